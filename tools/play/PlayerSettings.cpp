/*
 * Reads and writes the settings text and the plug-in's bank, both in one folder. Each load notes
 * whether its file was there but unreadable, and the matching save then refuses to write, so a
 * load has to come before the first save for that protection to work. Numbers from the text go
 * through intOr(), which falls back to the struct's defaults.
 */
#include "tools/play/PlayerSettings.h"

#include <cstdio>
#include <map>

#include "platform/Directory.h"
#include "platform/Settings.h"
#include "plugin/Settings.h"
#include "tools/host/RenderCore.h"

namespace {
const char* const kKey = "Software\\Kessvik\\Tolvane";
const char* const kSettingsFile = "tolvane-play.conf";
const char* const kBankFile = "tolvane-play.bank";
// Read limits handed to readFile(): 65536 bytes for the settings, 64 MiB for the bank.
constexpr size_t kMaxSettingsBytes = 1 << 16;
constexpr size_t kMaxBankBytes = 64u << 20;

// A file of ours that is there but could not be read (no permission, a pipe
// or a device in its place) is the user's: it is never written over, and
// saying so once at the start is enough.
bool settingsFileKept = false;
bool bankFileKept = false;

void sayKept(const std::string& path) {
    std::fprintf(stderr, "tolvane-play: %s could not be read; it is kept as it is and not saved.\n", path.c_str());
}

// Both bounds are inclusive, and a value outside them is replaced, not clamped: a rate of 4000
// gives the fallback 48000, not the lowest allowed 8000. The range check comes before the cast, so
// the long fits an int.
int intOr(const std::map<std::string, std::string>& values, const char* name, int fallback, int lo, int hi) {
    const auto found = values.find(name);
    long v = 0;
    if (found == values.end() || !parseInt(found->second, v) || v < lo || v > hi) return fallback;
    return int(v);
}
}  // namespace

int PlayerSettings::editorZoomChoice() { return int(zoom::readSetting(kKey)); }

std::string PlayerSettings::folder() {
    // The same folder as the plug-in's own settings file.
    const std::string location = platform::userSettingsLocation(kKey);
    return location.empty() ? std::string() : platform::folderOfPath(location);
}

PlayerSettings PlayerSettings::load() {
    PlayerSettings s;
    const std::string dir = folder();
    std::string bytes;
    if (dir.empty()) return s;
    const std::string path = dir + "/" + kSettingsFile;
    const platform::ReadFileResult read = platform::readFile(path, kMaxSettingsBytes, bytes);
    settingsFileKept = platform::isUnreadable(read);
    if (settingsFileKept) sayKept(path);
    // A missing file ends here too, without a message, and leaves the defaults.
    if (read != platform::ReadFileResult::ok) return s;
    const auto values = platform::parseSettingsText(bytes.data(), bytes.size());
    // An empty audio value is valid and means the default device; an empty midi value names
    // nothing, so "all" stays.
    if (values.count("audio")) s.audio = values.at("audio");
    if (values.count("midi") && !values.at("midi").empty()) s.midi = values.at("midi");
    s.rate = intOr(values, "rate", s.rate, 8000, 384000);
    s.block = intOr(values, "block", s.block, 16, 8192);
    // The upper bound is only a rough limit; Player::load() checks the number against the
    // plug-in's own count.
    s.program = intOr(values, "program", s.program, -1, 1 << 20);
    s.octave = intOr(values, "octave", s.octave, -1, 8);
    s.velocity = intOr(values, "velocity", s.velocity, 1, 127);
    return s;
}

bool PlayerSettings::save() const {
    const std::string dir = folder();
    // makeDirectories() is tested last, so no folder is created when the save is refused anyway.
    if (dir.empty() || settingsFileKept || !platform::makeDirectories(dir)) return false;
    // The map sorts its keys, so equal settings are always handed over in the same order, which
    // suits writeFileIfChanged().
    const std::map<std::string, std::string> values = {{"audio", audio},
                                                       {"rate", std::to_string(rate)},
                                                       {"block", std::to_string(block)},
                                                       {"midi", midi},
                                                       {"program", std::to_string(program)},
                                                       {"octave", std::to_string(octave)},
                                                       {"velocity", std::to_string(velocity)}};
    const std::string text = platform::formatSettingsText(values);
    return platform::writeFileIfChanged(dir + "/" + kSettingsFile, text.data(), text.size());
}

std::vector<uint8_t> PlayerSettings::loadBank() {
    std::vector<uint8_t> bytes;
    const std::string dir = folder();
    if (dir.empty()) return bytes;
    const std::string path = dir + "/" + kBankFile;
    const platform::ReadFileResult read = platform::readFile(path, kMaxBankBytes, bytes);
    bankFileKept = platform::isUnreadable(read);
    if (bankFileKept) sayKept(path);
    // The caller gets a bank that was read successfully or nothing; Player::load() skips an empty
    // one.
    if (read != platform::ReadFileResult::ok) bytes.clear();
    return bytes;
}

bool PlayerSettings::saveBank(const std::vector<uint8_t>& chunk) {
    const std::string dir = folder();
    // An empty chunk is refused, so it cannot replace a bank saved earlier.
    if (dir.empty() || chunk.empty() || bankFileKept || !platform::makeDirectories(dir)) return false;
    return platform::writeFileIfChanged(dir + "/" + kBankFile, chunk.data(), chunk.size());
}
