#pragma once
// The product: an electric-piano instrument with 64 programs of the
// parameter table's parameters, no audio inputs and a stereo output.
#include "plugin/VSTPellinBase.h"
#include "tolvane/TolvaneEngine.h"
#include "tolvane/TolvaneIdentity.h"

class TolvanePlugin : public VSTPellinBase {
public:
    static constexpr VstInt32 kNumPrograms = tolvane::kNumPrograms;
    static constexpr VstInt32 kNumParams = tolvane::kNumParams;
    static constexpr VstInt32 kNumOutputs = tolvane::kNumOutputs;
    static constexpr VstInt32 kUniqueId = tolvane::kUniqueId;
    /// Also the vendor version.
    static constexpr VstInt32 kVersion = tolvane::kVersion;

    /// audioMaster may be null: the record's set-up and the editor are then skipped.
    explicit TolvanePlugin(audioMasterCallback audioMaster);
    ~TolvanePlugin() override;

    /// Outputs 0 and 1: labelled with the product name, active and stereo.
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;

    TolvaneEngine& getEngine() { return engineObject; }

private:
    TolvaneEngine engineObject;
};
