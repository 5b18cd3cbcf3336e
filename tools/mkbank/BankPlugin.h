#pragma once
#include <array>
#include <string>
#include <vector>

#include "instrument/Varuzi.h"
#include "plugin/VSTPellinBase.h"

/// The plug-in shell with the instrument engine, started without a host and
/// without any folder or settings of the user's: what the bank tool writes
/// and renders with.
class BankPlugin : public VSTPellinBase {
public:
    BankPlugin();
    ~BankPlugin() override;

    /// The parameter index for a name of the bank source: a parameter's key
    /// ("TremoloSpeed", "FilterCutoff") or host name; -1 if none.
    int32_t parameterIndex(const std::string& name);
    /// Menu entry names of an integer parameter ("sine", "1/8", "stereo").
    std::vector<std::string> valueNames(int32_t index);

    /// One block of stereo output at 44.1 kHz, with the given MIDI messages
    /// (status, data 1, data 2) at frame 0.
    void renderBlock(const std::vector<std::array<unsigned char, 3>>& midi, float* left, float* right, int32_t frames);

    Varuzi instrument;
};
