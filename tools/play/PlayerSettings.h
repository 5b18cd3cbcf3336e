#pragma once
// What the player remembers between runs, in files of its own in the
// per-user settings folder (~/.config/Kessvik/Tolvane/ on Linux): the
// devices, the rate and block size, the program, and the computer keyboard's
// octave and velocity in `tolvane-play.conf`
// (key=value), and the plug-in's whole bank as its chunk in
// `tolvane-play.bank`. Both are replaced atomically; missing or damaged files
// give the defaults. Only regular files are read (a pipe or device in their
// place is refused at once), and one that is there but cannot be read is kept:
// it is not saved over for the rest of the run.
#include <cstdint>
#include <string>
#include <vector>

struct PlayerSettings {
    std::string audio;  ///< "" = the default device
    int rate = 48000;
    int block = 256;
    std::string midi = "all";
    int program = -1;  ///< -1 = the plug-in's own
    int octave = 3;     ///< of the computer keyboard's base note: 3 = C3 (MIDI 48), -1 to 8
    int velocity = 96;  ///< of the computer keyboard, 1 to 127

    /// The plug-in's own settings: the zoom the user picked for its editor
    /// (percent), 0 to follow the system's scale.
    static int editorZoomChoice();

    /// The folder (created on save), "" when there is no home folder.
    static std::string folder();
    static PlayerSettings load();
    bool save() const;

    /// The bank chunk saved last time (empty when none).
    static std::vector<uint8_t> loadBank();
    static bool saveBank(const std::vector<uint8_t>& chunk);
};
