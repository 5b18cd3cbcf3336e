#pragma once
// The product as a CLAP plug-in: the same instrument, identity, programs and
// parameters as the VST 2 library (TolvanePlugin), over the CLAP adapter.
#include "clap/ClapEntry.h"
#include "clap/ClapPellinBase.h"
#include "tolvane/TolvaneEngine.h"

class TolvaneClap : public ClapPellinBase {
public:
    static constexpr const char* kClapId = "com.kessvik.tolvane";

    explicit TolvaneClap(const clap_host_t* host);
    ~TolvaneClap() override;

    /// The descriptor and the maker the library's entry serves.
    static const ClapProduct& product();

    /// The Voices parameter's value, out of its largest.
    bool voices(uint32_t& count, uint32_t& capacity) override;

    TolvaneEngine& getEngine() { return engineObject; }

private:
    TolvaneEngine engineObject;
};
