#pragma once
// The product: an electric-piano instrument with 64 programs of the
// parameter table's parameters, no audio inputs and a stereo output.
#include "plugin/VSTPellinBase.h"
#include "tolvane/TolvaneEngine.h"

class TolvanePlugin : public VSTPellinBase {
public:
    static constexpr VstInt32 kNumPrograms = 64;
    static constexpr VstInt32 kNumParams = param::kParameterCount;
    static constexpr VstInt32 kNumOutputs = 2;
    static constexpr VstInt32 kUniqueId = fourCharCode("Tqvl");
    /// 1.0.0.0 in the encoding hosts read from the record (1100 is 1.1.0.0);
    /// also the vendor version and the plug-in version of fxp and fxb files.
    static constexpr VstInt32 kVersion = 1000;

    /// audioMaster may be null: the record's set-up and the editor are then skipped.
    explicit TolvanePlugin(audioMasterCallback audioMaster);
    ~TolvanePlugin() override;

    /// Outputs 0 and 1: labelled with the product name, active and stereo.
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;

    TolvaneEngine& getEngine() { return engineObject; }

private:
    TolvaneEngine engineObject;
    static_assert(kNumParams == TolvaneEngine::kParameterCount, "the host sees every parameter of the engine");
};
