#pragma once
// Drives a loaded plug-in through a performance block by block: MIDI with
// the right delta frames, time info with the tempo of the moment, and the
// rendered output collected per channel.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/HostPlugin.h"
#include "tools/host/MidiFile.h"

/// A parameter moved in a straight line from one normalised value to another
/// over the song, set at the start of each block, as a host plays automation
/// (render --ramp).
struct ParameterRamp {
    int64_t id;  ///< the format's id of the parameter (VST 2 index, LV2 port)
    double from, to;
    /// The value in the block that starts at frame `pos` of `total`.
    double at(int64_t pos, int64_t total) const {
        return total > 0 ? from + (to - from) * static_cast<double>(pos) / static_cast<double>(total) : from;
    }
};

struct RenderOptions {
    std::vector<ParameterRamp> ramps;
    int sampleRate = 44100;
    int blockSize = 256;
    double tailSeconds = 2.0;  ///< rendered after the last event
    bool keepOutput = true;    ///< false: render and discard (bench)
};

struct RenderResult {
    std::vector<std::vector<float>> channels;
    int64_t frames = 0;
    long blocks = 0;
    long eventsSent = 0;
};

/// A song on the sample timeline: its length with the tail, and the MIDI
/// events of each block with their offsets in it, for every plug-in format
/// the host drives.
class SongSchedule {
public:
    struct Event {
        int32_t offset;  ///< frames from the block start
        const MidiFileEvent* event;
    };
    SongSchedule(const MidiFile& song, int rate, double tailSeconds);
    /// Frames to render: the song and the tail.
    int64_t totalFrames() const { return total_; }
    /// The events of the block [pos, pos + n), in order; blocks must come in
    /// order, each starting where the last one ended.
    void eventsOfBlock(int64_t pos, int n, std::vector<Event>& out);

private:
    const MidiFile& song_;
    std::vector<int64_t> frames_;
    int64_t total_ = 0;
    size_t next_ = 0;
};

/// The output buffers of one block and the song's channels they are kept in
/// (when the options keep the output).
class BlockOutput {
public:
    BlockOutput(int channels, const RenderOptions& options, int64_t totalFrames, RenderResult& result);
    /// The buffers, zeroed for the next `frames` frames.
    float** clear(int frames);
    /// Appends the block's `frames` frames to the result.
    void keep(int frames);

private:
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> pointers_;
    const RenderOptions& options_;
    RenderResult& result_;
};

/// Sets sample rate and block size and resumes the plug-in (effMainsChanged 1,
/// effStartProcess); call before set-up that depends on them, then render().
void preparePlugin(LoadedPlugin& plugin, const RenderOptions& options);

/// Renders the whole song; the plug-in must be prepared. Suspends it afterwards.
bool renderSong(LoadedPlugin& plugin, const MidiFile& song, const RenderOptions& options, RenderResult& result,
                std::string& error);

/// The time info of the block starting at sample `pos`: tempo and position in
/// quarters from the song's tempo map, 4/4, transport playing.
void fillTimeInfo(VstTimeInfo& time, const MidiFile& song, int64_t pos, int rate, bool first);

/// A MIDI file image of the built-in bench pattern: a sustained chord
/// progression with a melody over it, `seconds` long at 120 BPM.
std::vector<uint8_t> benchPatternFile(double seconds);

/// Parses "--name value" options: finds `name`, answers its value or `fallback`.
struct ArgList {
    std::vector<std::string> args;
    ArgList(int argc, char** argv, int first);
    bool has(const std::string& name) const;
    std::string value(const std::string& name, const std::string& fallback = std::string()) const;
    std::vector<std::string> values(const std::string& name) const;
    /// Positional arguments (those not consumed by an option that takes a value).
    std::vector<std::string> positional(const std::vector<std::string>& valueOptions) const;
};

/// Whole-string integer / number parsing independent of the C locale; false on junk.
bool parseInt(const std::string& text, long& out);
bool parseNumber(const std::string& text, double& out);
