#pragma once
// The product as a VST3 plug-in: the same instrument, identity, programs and
// parameters as the VST 2 library (TolvanePlugin), over the VST3 adapter.
#include "tolvane/TolvaneEngine.h"
#include "vst3/Vst3Entry.h"
#include "vst3/Vst3PellinBase.h"

class TolvaneVst3 : public Vst3PellinBase {
public:
    TolvaneVst3();
    ~TolvaneVst3() override;

    /// The class the library's factory serves.
    static const Vst3Product& product();
    /// The class id of the VST 2 library, which this class replaces in a host's projects.
    static void replacedClassWords(uint32_t words[4]);

    TolvaneEngine& getEngine() { return engineObject; }

private:
    TolvaneEngine engineObject;
};
