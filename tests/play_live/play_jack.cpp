// The player end to end under a private JACK server (dummy driver): a MIDI
// file played into its JACK MIDI port comes back as audio in tune, every note
// late by the same amount within one block, without xruns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "play_live/PlayFixture.h"
#include "tools/host/MidiFile.h"
#include "tools/host/RenderCore.h"

namespace {

// Start and length are in seconds. Key and velocity go into the track as data bytes without
// masking, so both must stay within 0 to 127.
struct Note {
    double start;
    double length;
    int key;
    int velocity;
};

/// A format-0 file at 120 BPM (960 ticks a second).
std::vector<uint8_t> midiFileOf(const std::vector<Note>& notes) {
    struct Ev {
        uint32_t tick;
        uint8_t status, key, velocity;
    };
    std::vector<Ev> evs;
    for (const Note& n : notes) {
        evs.push_back({uint32_t(std::lround(n.start * 960)), 0x90, uint8_t(n.key), uint8_t(n.velocity)});
        evs.push_back({uint32_t(std::lround((n.start + n.length) * 960)), 0x80, uint8_t(n.key), 0});
    }
    // Deltas are unsigned, so the events must be in tick order. A stable sort keeps the order of
    // insertion at equal ticks, which puts the release of an earlier note before the start of a
    // later one.
    std::stable_sort(evs.begin(), evs.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; });
    std::vector<uint8_t> track;
    // Collects groups of seven bits, lowest first, then writes them back highest first with the
    // top bit set on all but the last byte. A delta of 288 ticks (0.3 s) gives the groups 0x20 and
    // 0x02 and is written as 0x82 0x20; zero still gives one byte.
    auto vlq = [&track](uint32_t v) {
        uint8_t tmp[5];
        int n = 0;
        do tmp[n++] = uint8_t(v & 0x7F), v >>= 7;
        while (v);
        while (n--) track.push_back(uint8_t(tmp[n] | (n ? 0x80 : 0)));
    };
    uint32_t last = 0;
    for (const Ev& e : evs) {
        vlq(e.tick - last);
        last = e.tick;
        track.insert(track.end(), {e.status, e.key, e.velocity});
    }
    // The end-of-track event needs a delta of its own, like any other event.
    vlq(0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    // Header length 6, format 0, one track, 480 ticks to the quarter. No tempo event is written,
    // so the standard's default of 120 BPM holds: two quarters, or 960 ticks, a second.
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 480 >> 8, 480 & 0xFF, 'M', 'T', 'r', 'k'};
    // The length is big-endian and is taken once the end marker is in the track, because it must
    // count those bytes too.
    for (int i = 3; i >= 0; --i) file.push_back(uint8_t(track.size() >> (8 * i)));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

double equalTempered(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

}  // namespace

TEST(PlayJack, MidiFileComesBackInTuneOnTimeWithoutXruns) {
    if (!toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/setup-deps.sh installs jackd2)";
    constexpr int kRate = 48000, kBlock = 128;
    // The last note starts at 28.0 s and is released at 28.3 s, which leaves 1.7 s of recording
    // for its decay and the latency.
    constexpr double kSeconds = 30.0;

    // Single notes over five octaves, half a second apart.
    std::vector<Note> notes;
    // Each note is released 0.2 s before the next one starts. Velocities run from 60 to 119, never
    // zero, since a note-on with velocity zero means a release.
    for (int i = 0; i < 56; ++i) notes.push_back({0.5 + 0.5 * i, 0.3, 36 + (i * 7) % 49, 60 + (i * 13) % 60});
    const std::vector<uint8_t> bytes = midiFileOf(notes);
    MidiFile song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(bytes.data(), bytes.size(), song, error)) << error;

    // What the plug-in plays for the file offline, at exact frames.
    RenderResult reference;
    {
        LoadedPlugin plugin;
        ASSERT_TRUE(plugin.load(pluginPath(), error)) << error;
        RenderOptions options;
        options.sampleRate = kRate;
        options.blockSize = kBlock;
        // Song and tail together make the 30 s that are recorded live.
        options.tailSeconds = kSeconds - song.lengthSeconds;
        preparePlugin(plugin, options);
        ASSERT_TRUE(renderSong(plugin, song, options, reference, error)) << error;
        plugin.unload();
    }

    // One performance: a server, the player, our client playing the file
    // and recording. A busy machine can make even an idle JACK graph miss a
    // cycle now and then, so a run with xruns is tried again, twice at most;
    // every other check is on the run that counts.
    struct Run {
        std::vector<float> live;
        long clientXruns = 0;
        std::string xrunText, out;
        int status = -1;
    };
    // A failed ASSERT only leaves this lambda, so results travel through `run` and the caller has
    // to check for fatal failures itself. Locals go in reverse order: the client before the
    // player, the player before its server.
    auto perform = [&](Run& run) {
        JackServer server;
        ASSERT_TRUE(server.start(kRate, kBlock)) << "jackd -d dummy did not come up";
        TempFolder config;
        ChildProcess player;
        // The environment ties the player to the private server, and the empty configuration
        // folder keeps settings saved by other runs out of this one.
        ASSERT_TRUE(player.start({playerPath(), "--no-window", "--audio", "jack", "--midi", "all", "--block",
                                  std::to_string(kBlock)},
                                 {{"JACK_DEFAULT_SERVER", server.name()}, {"XDG_CONFIG_HOME", config.path()}}));
        ASSERT_TRUE(player.waitFor("tolvane-play: ready", 20.0)) << player.output();

        TestClient client;
        ASSERT_TRUE(client.open(server.name(), int64_t(kSeconds * kRate)));
        ASSERT_EQ(client.rate(), kRate);
        ASSERT_EQ(client.period(), kBlock);
        // Port flags are seen from the port's owner: the player's MIDI port is an input, its audio
        // ports are outputs. The colon in the audio pattern keeps the MIDI client's ports from
        // matching.
        const auto midiIn = findPorts(client.client(), "tolvane-play-midi.*:midi_in", JACK_DEFAULT_MIDI_TYPE,
                                      JackPortIsInput, 1, 5.0);
        const auto outs =
            findPorts(client.client(), "tolvane-play:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 2, 5.0);
        ASSERT_EQ(midiIn.size(), 1u) << player.output();
        ASSERT_EQ(outs.size(), 2u) << player.output();
        ASSERT_TRUE(client.connect(midiIn[0], outs));

        std::vector<ScheduledMidi> events;
        for (const MidiFileEvent& e : song.events)
            events.push_back({int64_t(std::llround(e.seconds * kRate)), {e.data[0], e.data[1], e.data[2]}, e.size});
        client.play(events);
        ASSERT_TRUE(client.waitUntilRecorded(kSeconds + 15.0));
        // Read before anything is closed, so that xruns caused by the shutdown do not count.
        run.clientXruns = client.xruns();
        run.xrunText = client.xrunPositions();
        client.close();
        run.status = player.stop();
        // Taken after the stop, so that what the player prints while ending is included.
        run.out = player.output();
        run.live = client.channel(0);
    };
    Run run;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Starts from an empty result, so nothing of a rejected attempt reaches the checks.
        run = Run();
        perform(run);
        if (::testing::Test::HasFatalFailure()) return;
        // Both sides must be free of xruns. The leading space keeps "10 xruns," from passing as
        // zero. After a third bad attempt the loop simply ends and the expectations at the end of
        // the test fail.
        if (run.clientXruns == 0 && run.out.find(" 0 xruns,") != std::string::npos) break;
        std::printf("attempt %d: xruns at %s; trying again\n", attempt, run.xrunText.c_str());
    }
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string& out = run.out;
    const long clientXruns = run.clientXruns;
    const std::string& xrunText = run.xrunText;

    // Each note against the offline rendering: the lag of the best match is
    // the latency from MIDI in to audio out.
    const std::vector<float>& live = run.live;
    std::vector<int> lags;
    for (const Note& n : notes) {
        const int64_t at = std::llround(n.start * kRate);
        double match = 0.0;
        // Compares 4096 frames (85 ms) at lags up to 1024 frames (21 ms); a longer latency cannot
        // be found and would show as a poor match.
        const int lag = bestLag(live, reference.channels[0], at, 4096, 8 * kBlock, &match);
        EXPECT_GT(match, 0.95) << "note " << n.key << " at " << n.start << " s does not sound as rendered offline";
        lags.push_back(lag);
        // Skips the first 50 ms, where the attack would disturb the pitch, and measures the next
        // 200 ms. That ends 250 ms into the note, before its release at 300 ms.
        const size_t from = size_t(at + lag + kRate / 20), to = from + size_t(kRate / 5);
        const double f = fundamentalFrequency(live, kRate, equalTempered(n.key), from, to);
        // Moved back by the lag, so both measurements cover the same part of the note.
        const double offline =
            fundamentalFrequency(reference.channels[0], kRate, equalTempered(n.key), from - size_t(lag), to - size_t(lag));
        // The same pitch as offline (a wrong rate would be cents away), and that in tune.
        EXPECT_NEAR(1200.0 * std::log2(f / offline), 0.0, 0.5) << "note " << n.key << ": " << f << " Hz, offline " << offline;
        EXPECT_NEAR(1200.0 * std::log2(f / equalTempered(n.key)), 0.0, 3.0) << "note " << n.key << ": " << f << " Hz";
    }
    const int lo = *std::min_element(lags.begin(), lags.end());
    const int hi = *std::max_element(lags.begin(), lags.end());
    double mean = 0;
    for (int l : lags) mean += l;
    mean /= double(lags.size());
    EXPECT_LE(hi - lo, kBlock) << "timing spread over more than one block";
    EXPECT_GT(lo, 0);
    std::printf("MIDI in to audio out: %.1f frames mean (%d to %d) = %.2f ms at %d Hz, block %d\n", mean, lo, hi,
                mean * 1000.0 / kRate, kRate, kBlock);
    ::testing::Test::RecordProperty("latency_frames_mean", std::to_string(mean));

    EXPECT_EQ(clientXruns, 0) << "the server reported xruns at " << xrunText;
    EXPECT_NE(out.find(" 0 xruns,"), std::string::npos) << out;
    // One note-on and one note-off per note: 56 notes must be counted as 112 events.
    EXPECT_NE(out.find(std::to_string(2 * notes.size()) + " events"), std::string::npos) << out;
}

TEST(PlayJack, AServerThatStopsIsSaidAndPlayingGoesOnWhenItIsBack) {
    if (!toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/setup-deps.sh installs jackd2)";
    constexpr int kRate = 48000;
    JackServer server;
    ASSERT_TRUE(server.start(kRate, 256));
    const std::string name = server.name();
    TempFolder config;
    ChildProcess player;
    ASSERT_TRUE(player.start({playerPath(), "--no-window", "--audio", "jack", "--midi", "all"},
                             {{"JACK_DEFAULT_SERVER", name}, {"XDG_CONFIG_HOME", config.path()}}));
    ASSERT_TRUE(player.waitFor("tolvane-play: ready", 20.0)) << player.output();

    server.stop();
    EXPECT_TRUE(player.waitFor("Audio stopped", 10.0)) << player.output();
    EXPECT_TRUE(player.running()) << player.output();

    JackServer again;
    ASSERT_TRUE(again.start(kRate, 256, name));
    ASSERT_TRUE(player.waitFor("Audio is back on jack:system", 15.0)) << player.output();

    TestClient client;
    ASSERT_TRUE(client.open(name, kRate));
    const auto midiIn = findPorts(client.client(), "tolvane-play-midi.*:midi_in", JACK_DEFAULT_MIDI_TYPE,
                                  JackPortIsInput, 1, 5.0);
    const auto outs = findPorts(client.client(), "tolvane-play:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 2, 5.0);
    ASSERT_EQ(midiIn.size(), 1u) << player.output();
    ASSERT_EQ(outs.size(), 2u) << player.output();
    ASSERT_TRUE(client.connect(midiIn[0], outs));
    client.play({{kRate / 10, {0x90, 60, 100}, 3}});
    ASSERT_TRUE(client.waitUntilRecorded(10.0));
    client.close();
    const std::vector<float>& x = client.channel(0);
    double energy = 0;
    for (size_t i = kRate / 10; i < x.size(); ++i) energy += double(x[i]) * x[i];
    // A single note of the first factory program at velocity 100 (the bank
    // leaves room for full-velocity chords): far above silence.
    EXPECT_GT(std::sqrt(energy / double(x.size() - kRate / 10)), 0.002) << "no sound after the server came back";
    EXPECT_EQ(player.stop(), 0) << player.output();
}

// The plug-in carries out MIDI program changes in the idle calls it asked
// for: the player makes them, so a change on any channel switches the
// program, and the next start is on it.
TEST(PlayJack, ProgramChangesOnItsMidiInputSwitchTheProgram) {
    if (!toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed (scripts/setup-deps.sh installs jackd2)";
    constexpr int kRate = 48000;
    JackServer server;
    ASSERT_TRUE(server.start(kRate, 256));
    TempFolder config;
    const std::map<std::string, std::string> env = {{"JACK_DEFAULT_SERVER", server.name()},
                                                    {"XDG_CONFIG_HOME", config.path()}};
    ChildProcess player;
    ASSERT_TRUE(player.start({playerPath(), "--no-window", "--audio", "jack", "--midi", "all", "--program", "0"}, env));
    ASSERT_TRUE(player.waitFor("tolvane-play: ready", 20.0)) << player.output();

    TestClient client;
    ASSERT_TRUE(client.open(server.name(), 2 * kRate));
    const auto midiIn = findPorts(client.client(), "tolvane-play-midi.*:midi_in", JACK_DEFAULT_MIDI_TYPE,
                                  JackPortIsInput, 1, 5.0);
    ASSERT_EQ(midiIn.size(), 1u) << player.output();
    ASSERT_TRUE(client.connect(midiIn[0], {}));
    // One on channel 1, one on channel 10, and one past the last program,
    // which takes the last.
    client.play({{kRate / 10, {0xC0, 7, 0}, 2},
                 {kRate * 6 / 10, {0xC9, 12, 0}, 2},
                 {kRate * 11 / 10, {0xC0, 127, 0}, 2}});
    EXPECT_TRUE(player.waitFor("tolvane-play: program 7 ", 5.0)) << player.output();
    EXPECT_TRUE(player.waitFor("tolvane-play: program 12 ", 5.0)) << player.output();
    EXPECT_TRUE(player.waitFor("tolvane-play: program 63 ", 5.0)) << player.output();
    client.close();
    EXPECT_EQ(player.stop(), 0) << player.output();

    ChildProcess again;
    ASSERT_TRUE(again.start({playerPath(), "--no-window", "--midi", "none", "--seconds", "0.2"},
                            {{"JACK_DEFAULT_SERVER", "tolvane-test-none"}, {"XDG_CONFIG_HOME", config.path()}}));
    ASSERT_TRUE(again.waitFor("blocks,", 20.0)) << again.output();
    EXPECT_NE(again.output().find("tolvane-play: program 63"), std::string::npos) << again.output();
}
