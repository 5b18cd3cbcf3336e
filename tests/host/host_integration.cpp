// The built tolvane-host against the built plug-in, the way a host loads it:
// natively the .so, under Wine the .exe with the .dll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/ParameterTable.h"

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace {

#if defined(_WIN32)
const std::string kHost = "tolvane-host.exe";
const std::string kPlugin = "tolvane.dll";
#else
const std::string kHost = "tolvane-host";
const std::string kPlugin = "tolvane.so";
#endif

// Host and plug-in are both looked up in out/ under the build directory, which the build passes in
// as the string macro TOLVANE_BINARY_DIR. Both have to be built before these tests run.
std::string outDir() { return std::string(TOLVANE_BINARY_DIR) + "/out/"; }

// Paths are kept with forward slashes and converted only where they reach the system or a command
// line. The argument is a copy, so the caller's string stays as it was, and converting a path
// twice changes nothing.
std::string nativePath(std::string p) {
#if defined(_WIN32)
    for (char& c : p)
        if (c == '/') c = '\\';
#endif
    return p;
}

// Creates the scratch directory on demand and returns a path in it, still with forward slashes.
// The result of mkdir is ignored because the directory usually exists already; only the last level
// is made, so its parent must be there. Files stay behind between runs, so a test that needs an
// absent file must use a name that no test writes.
std::string scratch(const std::string& name) {
    const std::string dir = std::string(TOLVANE_BINARY_DIR) + "/tests/host-scratch";
#if defined(_WIN32)
    _mkdir(nativePath(dir).c_str());
#else
    mkdir(dir.c_str(), 0755);
#endif
    return dir + "/" + name;
}

// exitCode is -1 when the command could not be started at all, and output is then empty.
struct HostRun {
    int exitCode;
    std::string output;
};

/// Runs the host with the arguments; output is standard output and error.
/// A launcher (such as "timeout 60") goes in front of the host's path.
HostRun runHost(const std::string& arguments, const std::string& launcher = "") {
    // The host's path is quoted here, but the arguments are passed on as they are: callers quote
    // every path that may contain spaces. Standard error is merged into the same pipe, so tests
    // can search for messages without knowing which stream carried them.
    const std::string command =
        launcher + (launcher.empty() ? "" : " ") + "\"" + nativePath(outDir() + kHost) + "\" " + arguments + " 2>&1";
#if defined(_WIN32)
    // cmd.exe drops the first and the last quote of the line: wrap it once more.
    FILE* pipe = _popen(("\"" + command + "\"").c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    HostRun run{-1, ""};
    if (!pipe) return run;
    // The pipe is drained to its end before it is closed; a host that prints more than the pipe
    // holds would otherwise be cut off. Appending by count keeps output intact even if it contains
    // zero bytes.
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
#if defined(_WIN32)
    run.exitCode = _pclose(pipe);
#else
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code. A death by signal is turned into 128 plus
    // the signal number, as shells do: a segmentation fault (11) gives 139, which cannot be
    // mistaken for the host's own error codes 1 and 2.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
    return run;
}

std::string plugin() { return "\"" + nativePath(outDir() + kPlugin) + "\""; }

// A file that cannot be opened reads as an empty vector, not as an error. Tests that compare two
// files therefore also check that one of them is not empty.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Format 0, 96 ticks per quarter at 120 BPM (a tick is 1/192 s): a chord at
// 0.25 s (tick 48) held for half a second, with the sustain pedal.
std::vector<uint8_t> chordFile() {
    // Each event starts with its delta time in ticks: 0x30 is 48 and 0x60 is 96, so the releases
    // fall at tick 144, or 0.75 s. The second and third note of each chord leave out the status
    // byte (running status). The tempo bytes 07 A1 20 are 500000 microseconds per quarter.
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 BPM
                                  0x30, 0x90, 60, 100, 0x00, 64, 90, 0x00, 67, 80,
                                  0x00, 0xB0, 64, 127,
                                  0x60, 0x80, 60, 0, 0x00, 64, 0, 0x00, 67, 0,
                                  0x00, 0xB0, 64, 0,
                                  0x00, 0xFF, 0x2F, 0x00};
    // The header declares format 0, one track and 96 ticks per quarter. The track length is
    // big-endian and only its lowest byte is filled in, so the track must stay below 256 bytes; it
    // has 39 now, which makes the file 61 bytes long.
    const uint8_t head[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                            static_cast<uint8_t>(track.size())};
    std::vector<uint8_t> file(std::begin(head), std::end(head));
    for (uint8_t byte : track) file.push_back(byte);
    return file;
}

// samples is indexed by channel first, then by frame; the interleaved file data is taken apart by
// parseWav.
struct Wav {
    int channels = 0, rate = 0, bits = 0, format = 0;
    std::vector<std::vector<float>> samples;
};

// Walks the RIFF chunks until the data chunk has been decoded, skipping those it does not know.
// The fmt chunk has to come before data, since the sample layout is taken from it. Returns false
// for a wrong header, for data that runs past the end of the file, or when there is no data chunk.
bool parseWav(const std::vector<uint8_t>& b, Wav& w) {
    auto u16 = [&](size_t i) { return int(b[i] | (b[i + 1] << 8)); };
    // The top byte is widened to unsigned before the shift, because shifting a value of 0x80 or
    // more by 24 would not fit in an int.
    auto u32 = [&](size_t i) { return uint32_t(b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (uint32_t(b[i + 3]) << 24)); };
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const uint32_t len = u32(pos + 4);
        if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
            w.format = u16(pos + 8);
            w.channels = u16(pos + 10);
            w.rate = static_cast<int>(u32(pos + 12));
            w.bits = u16(pos + 22);
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            if (w.channels <= 0 || pos + 8 + len > b.size()) return false;
            const size_t bytes = static_cast<size_t>(w.bits / 8);
            const size_t frames = len / (bytes * static_cast<size_t>(w.channels));
            w.samples.assign(static_cast<size_t>(w.channels), std::vector<float>(frames));
            for (size_t f = 0; f < frames; ++f)
                for (int c = 0; c < w.channels; ++c) {
                    const size_t at = pos + 8 + (f * static_cast<size_t>(w.channels) + static_cast<size_t>(c)) * bytes;
                    float v;
                    // Format 3 is IEEE float and is copied bit for bit; everything else is read as
                    // signed 16-bit and scaled so that -32768 becomes -1.0. These are the two
                    // formats the render test asks for.
                    if (w.format == 3) {
                        std::memcpy(&v, &b[at], 4);
                    } else {
                        v = static_cast<float>(static_cast<int16_t>(u16(at))) / 32768.0f;
                    }
                    w.samples[static_cast<size_t>(c)][f] = v;
                }
            return true;
        }
        // RIFF chunks are padded to an even length, and the pad byte is not counted in len: a
        // chunk of 5 bytes moves the position on by 8 + 5 + 1 = 14.
        pos += 8 + len + (len & 1);
    }
    return false;
}

// Returns the size of the vector when nothing exceeds the threshold, so a silent render fails the
// upper bound on the onset instead of passing unnoticed.
size_t firstSound(const std::vector<float>& x, float threshold) {
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

TEST(HostIntegration, InfoReportsTheIdentity) {
    const HostRun run = runHost("info " + plugin());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The leading newline in "\nversion: 1000\n" matters: without it the text would also be found
    // inside "vendor version: 1000". The flags value is the sum of the four named bits, 256 + 32 +
    // 16 + 1 = 305. Programs count from 0, so program 63 is the last of 64.
    for (const char* line :
         {"effect name: Tolvane\n", "vendor: Kessvik\n", "product: Tolvane\n", "vendor version: 1000\n",
          "unique id: Tqvl (1416722028)\n", "\nversion: 1000\n", "vst version: 2400\n", "category: 2\n",
          "flags: 305 (HasEditor CanReplacing ProgramChunks IsSynth)\n", "programs: 64\n",
          "inputs: 0\n", "outputs: 2\n", "initial delay: 0\n", "output 0: yes label \"Tolvane\" flags 3\n",
          "output 1: yes label \"Tolvane\" flags 3\n", "canDo receiveVstEvents: 1\n",
          "canDo receiveVstMidiEvent: 1\n", "canDo sendVstMidiEvent: -1\n", "parameter 36: name \"HpGain\" label \"dB\"",
          "program 63: "}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("parameters: " + std::to_string(param::kParameterCount) + "\n"), std::string::npos);
}

TEST(HostIntegration, RenderPlaysEventsAtTheirFramesWhateverTheBlockSize) {
    const std::string midi = scratch("chord.mid");
    writeBytes(midi, chordFile());
    // The block sizes put the chord at different offsets inside a block. At 44100 Hz it is due at
    // frame 11025, which is offset 17 in a block of 256 and 25 in one of 100; at 48000 Hz it is
    // frame 12000, offset 12 in a block of 37.
    struct Case {
        const char* block;
        const char* format;
        int rate;
    } cases[] = {{"256", "float", 44100}, {"100", "pcm16", 44100}, {"37", "float", 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const std::string wav = scratch(std::string("chord-") + c.block + ".wav");
        const HostRun run = runHost("render " + plugin() + " --midi \"" + nativePath(midi) + "\" --out \"" +
                                nativePath(wav) + "\" --block " + c.block + " --format " + c.format +
                                " --rate " + std::to_string(c.rate) + " --tail 1");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Wav w;
        ASSERT_TRUE(parseWav(readBytes(wav), w));
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.bits, std::strcmp(c.format, "pcm16") == 0 ? 16 : 32);
        // The last event is at 0.75 s; one second of tail follows.
        EXPECT_EQ(w.samples[0].size(), static_cast<size_t>(std::ceil(1.75 * c.rate)));
        // The chord starts at 0.25 s, on the shell's 4-frame grid.
        const size_t onset = static_cast<size_t>(std::lround(0.25 * c.rate)) & ~size_t(3);
        const size_t heard = firstSound(w.samples[0], 1e-4f);
        // At 44100 Hz the event at frame 11025 is rounded down to 11024, so sound must begin
        // between 11024 and 11040. The 16 frames leave room for the attack to rise above the
        // threshold.
        EXPECT_GE(heard, onset);
        EXPECT_LE(heard, onset + 16);
        float peak = 0;
        for (const auto& ch : w.samples)
            for (float v : ch) peak = std::fmax(peak, std::fabs(v));
        // Audible and sane; the level itself belongs to the engine's programs.
        EXPECT_GT(peak, 0.01f);
        EXPECT_TRUE(std::isfinite(peak));
    }
}

TEST(HostIntegration, BankChunkSurvivesARoundTripThroughTheHost) {
    const std::string midi = scratch("chunk.mid");
    writeBytes(midi, chordFile());
    const std::string a = scratch("bank-a.chunk"), b = scratch("bank-b.chunk"), wav = scratch("chunk.wav");
    const std::string base = "render " + plugin() + " --midi \"" + nativePath(midi) + "\" --out \"" +
                             nativePath(wav) + "\" --tail 0 ";
    const std::string set =
        "--set " + std::to_string(param::kGain) + "=0.3 --set " + std::to_string(param::kCutoff) + "=0.8 ";
    // The first run changes two parameters and saves the bank. The second run gets no --set, so
    // the values in its own bank can only match if they came in through --chunk-in.
    HostRun run = runHost(base + set + "--chunk-out \"" + nativePath(a) + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runHost(base + "--chunk-in \"" + nativePath(a) + "\" --chunk-out \"" + nativePath(b) + "\"");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint8_t> first = readBytes(a), second = readBytes(b);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // Parameters named by key, by the name the host lists and by the long
    // name set the same values as their indexes.
    for (const char* named : {"--set Gain=0.3 --set FilterCutoff=0.8", "--set gain=0.3 --set Cutoff=0.8",
                              "--set Gain=0.3 --set \"Filter Cutoff=0.8\""}) {
        const std::string c = scratch("bank-named.chunk");
        run = runHost(base + named + " --chunk-out \"" + nativePath(c) + "\"");
        ASSERT_EQ(run.exitCode, 0) << named << "\n" << run.output;
        EXPECT_EQ(readBytes(c), first) << named;
    }
}

TEST(HostIntegration, BadInputFailsWithAMessageAndNoCrash) {
    std::vector<uint8_t> truncated = chordFile();
    // Cuts the file from 61 to 49 bytes while the header still announces a track of 39, of which
    // 27 are left.
    truncated.resize(truncated.size() - 12);
    std::vector<uint8_t> bogus = chordFile();
    // Byte 18 is the highest byte of the big-endian track length, so the length becomes
    // 0x40000027.
    bogus[18] = 0x40;  // track length far past the end of the file
    writeBytes(scratch("truncated.mid"), truncated);
    writeBytes(scratch("bogus.mid"), bogus);
    writeBytes(scratch("text.mid"), {'h', 'e', 'l', 'l', 'o'});
    writeBytes(scratch("good.mid"), chordFile());
    const std::string wav = nativePath(scratch("bad.wav"));
    // Each message is tied to one cause. The --set cases use a valid MIDI file so that nothing
    // else can fail, and the parameter index equal to kParameterCount is the first one out of
    // range. The --block case names files that are never written, so the option has to be rejected
    // before they are opened.
    struct Case {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"render " + plugin() + " --midi \"" + nativePath(scratch("truncated.mid")) + "\" --out \"" + wav + "\"",
         "past the end"},
        {"render " + plugin() + " --midi \"" + nativePath(scratch("bogus.mid")) + "\" --out \"" + wav + "\"",
         "past the end"},
        {"render " + plugin() + " --midi \"" + nativePath(scratch("text.mid")) + "\" --out \"" + wav + "\"",
         "not a MIDI file"},
        {"render " + plugin() + " --midi \"" + nativePath(scratch("missing.mid")) + "\" --out \"" + wav + "\"",
         "cannot open"},
        {"render " + plugin() + " --midi \"" + nativePath(scratch("bogus.mid")) + "\"", "--out are required"},
        {"render " + plugin() + " --midi x.mid --out y.wav --block 0", "bad --block"},
        {"render " + plugin() + " --midi \"" + nativePath(scratch("good.mid")) + "\" --out \"" + wav + "\" --set NoSuchKnob=1",
         "bad --set"},
        {"render " + plugin() + " --midi \"" + nativePath(scratch("good.mid")) + "\" --out \"" + wav + "\" --set " +
             std::to_string(param::kParameterCount) + "=1",
         "bad --set"},
        {"info \"" + nativePath(scratch("no-such-plugin")) + "\"", "cannot load"},
        {"frobnicate", "unknown command"},
    };
    for (const Case& c : cases) {
        const HostRun run = runHost(c.arguments);
        // Only the codes 1 and 2 count as an orderly failure. A crash (128 and up) or a command
        // the shell could not find (127) fails here even if the expected message was printed.
        EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 2) << c.arguments << " exit " << run.exitCode;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

#if !defined(_WIN32)
TEST(HostIntegration, EditorCyclesEndAfterTheLastOne) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    // A last cycle that waits for the window to be closed runs into the
    // time-out, which exits with 124.
    const HostRun run = runHost("editor " + plugin() + " --cycles 3", "timeout 60");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(HostIntegration, TheClapEditorShowsWhatTheVst2EditorShows) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    const std::string clap = "\"" + nativePath(outDir() + "tolvane.clap") + "\"";
    const std::string vst2Shot = scratch("editor-vst2.png"), clapShot = scratch("editor-clap.png");
    HostRun run = runHost("editor " + plugin() + " --screenshot \"" + nativePath(vst2Shot) + "\"", "timeout 60");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = runHost("editor " + clap + " --screenshot \"" + nativePath(clapShot) + "\"", "timeout 60");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<uint8_t> a = readBytes(vst2Shot), b = readBytes(clapShot);
    // Two missing screenshots would both read as empty and compare equal.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b) << "the same editor, skin and program, pixel for pixel";
    // Opened and closed again through the gui extension, the run ends.
    run = runHost("editor " + clap + " --cycles 3", "timeout 60");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}
#endif

TEST(HostIntegration, BenchReportsRealTimeFactorAndCpuTime) {
    // Two seconds and a single repeat keep the test short. Only the labels of the report are
    // checked, since the figures depend on the machine.
    const HostRun run = runHost("bench " + plugin() + " --seconds 2 --repeat 1");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("real-time factor"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ms per rendered second"), std::string::npos) << run.output;
}

}  // namespace
