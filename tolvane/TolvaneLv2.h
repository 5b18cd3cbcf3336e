#pragma once
// The product as an LV2 plug-in (Linux): the same instrument, identity,
// programs and parameters as the VST 2 library (TolvanePlugin), over the LV2
// adapter. Its description (the bundle's .ttl files) is written at build
// time from the parameter table and the factory programs (tools/lv2ttl).
#include "lv2/Lv2PellinBase.h"
#include "tolvane/TolvaneEngine.h"

class TolvaneLv2 : public Lv2PellinBase {
public:
    static constexpr const char* kUri = "http://kessvik.com/plugins/tolvane";
    static constexpr const char* kUiUri = "http://kessvik.com/plugins/tolvane#ui";
    /// The library files inside the bundle.
    static constexpr const char* kBinary = "tolvane_dsp.so";
    static constexpr const char* kUiBinary = "tolvane_ui.so";

    TolvaneLv2();
    ~TolvaneLv2() override;

    /// The URI and the maker the library's descriptor serves.
    static const Lv2Product& product();

    TolvaneEngine& getEngine() { return engineObject; }

private:
    TolvaneEngine engineObject;
};
