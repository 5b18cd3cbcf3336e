// The host's standard MIDI file reader and WAV writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/host/HostOs_posix.cpp"
#include "tools/host/HostOs_win32.cpp"
#include "tools/host/HostPlugin.cpp"
#include "tools/host/MidiFile.cpp"
#include "tools/host/RenderCore.cpp"
#include "tools/host/WavWriter.cpp"

namespace {

using Bytes = std::vector<uint8_t>;

// MIDI files store numbers with the highest byte first, so a length of 19 becomes 00 00 00 13.
// Each cast keeps just the low 8 bits.
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The result is 14 bytes long: the id, the fixed length 6 and three 16-bit fields. The tests below
// use 14 as the offset of the first track.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (uint16_t v : {format, tracks, division}) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    return b;
}

// The length is taken from the body, so a case built with this has a correct chunk frame and is
// malformed only inside the track.
Bytes trackChunk(const Bytes& body) {
    Bytes b = {'M', 'T', 'r', 'k'};
    const Bytes len = be32(static_cast<uint32_t>(body.size()));
    b.insert(b.end(), len.begin(), len.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Format 1 at 480 ticks per quarter: a tempo track (120 BPM, then 60 BPM at
// tick 960) and a note track using running status, a sysex and a meta text.
Bytes songFile() {
    // Deltas carry 7 bits per byte, with the top bit set on all but the last: 0x87 0x40 is 7 * 128
    // + 64 = 960. This body is 19 bytes long, a number the missing-track case uses.
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 120 BPM
                         0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // +960: 60 BPM
                         0x00, 0xFF, 0x2F, 0x00};
    // 0x83 0x60 is 3 * 128 + 96 = 480. The event after the sysex has to spell out its status byte
    // again.
    const Bytes notes = {0x00, 0x90, 60, 100,                  // note on at 0
                         0x83, 0x60, 64, 90,                   // +480, running status: note on 64
                         0x00, 0xF0, 0x02, 0x7E, 0xF7,         // sysex, cancels running status
                         0x83, 0x60, 0x80, 60, 0,              // +480 (tick 960): note off 60
                         0x00, 0xFF, 0x01, 0x02, 'h', 'i',     // text
                         0x83, 0x60, 0xB0, 64, 127,            // +480 (tick 1440): sustain
                         0x00, 0xC0, 5,                        // program change (1 data byte)
                         0x00, 0xFF, 0x2F, 0x00};
    return join({header(1, 2, 480), trackChunk(tempo), trackChunk(notes)});
}

TEST(HostMidiFile, ReadsTracksRunningStatusAndTheTempoMap) {
    const Bytes file = songFile();
    MidiFile song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), song, error)) << error;
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.trackCount, 2);
    // Two note-ons, a note-off, the controller and the program change. Tempo, text and sysex are
    // not kept as events.
    ASSERT_EQ(song.events.size(), 5u);
    // The file omits this status byte; the reader has to put back the one from the previous event.
    EXPECT_EQ(song.events[1].data[0], 0x90);
    EXPECT_EQ(song.events[1].data[1], 64);
    // A program change is its status byte and one data byte.
    EXPECT_EQ(song.events[4].size, 2);
    // 480 ticks at 120 BPM = 0.5 s; from tick 960 on a quarter lasts 1 s.
    EXPECT_DOUBLE_EQ(song.events[1].seconds, 0.5);
    EXPECT_DOUBLE_EQ(song.events[2].seconds, 1.0);
    EXPECT_DOUBLE_EQ(song.events[3].seconds, 2.0);
    EXPECT_DOUBLE_EQ(song.lengthSeconds, 2.0);
    EXPECT_DOUBLE_EQ(song.bpmAt(0.9), 120.0);
    EXPECT_DOUBLE_EQ(song.bpmAt(1.5), 60.0);
    // The first second at 120 BPM holds 2 quarters, and the next half second at 60 BPM adds 0.5.
    EXPECT_DOUBLE_EQ(song.quartersAt(1.5), 2.5);
}

TEST(HostMidiFile, TimeInfoFollowsTheTempoMap) {
    const Bytes file = songFile();
    MidiFile song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), song, error)) << error;
    // At 44100 Hz the positions are 0, 0.5, 1.0 and 1.5 s. The third falls exactly on the tempo
    // change, where the new tempo must already apply.
    struct Case {
        int64_t pos;
        double tempo, quarters;
    } cases[] = {{0, 120.0, 0.0}, {22050, 120.0, 1.0}, {44100, 60.0, 2.0}, {66150, 60.0, 2.5}};
    for (const Case& c : cases) {
        VstTimeInfo t{};
        fillTimeInfo(t, song, c.pos, 44100, c.pos == 0);
        EXPECT_EQ(t.samplePos, static_cast<double>(c.pos));
        EXPECT_EQ(t.sampleRate, 44100.0);
        EXPECT_DOUBLE_EQ(t.tempo, c.tempo) << c.pos;
        EXPECT_DOUBLE_EQ(t.ppqPos, c.quarters) << c.pos;
        EXPECT_TRUE(t.flags & kVstTempoValid);
        EXPECT_TRUE(t.flags & kVstPpqPosValid);
        // The last argument of fillTimeInfo is true only for position 0, and the flag must follow
        // it.
        EXPECT_EQ((t.flags & kVstTransportChanged) != 0, c.pos == 0);
    }
}

TEST(HostMidiFile, MalformedFilesGiveAMessageNeverACrash) {
    const Bytes good = songFile();
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    Bytes bogusTrackLength = good;
    // This is the highest byte of the length field, which follows the 14-byte header and the
    // 4-byte track id.
    bogusTrackLength[14 + 4] = 0x7F;  // first track claims ~2 GB
    Bytes bogusHeader = good;
    // The lowest byte of the header's length field, which is 6 in a good file.
    bogusHeader[7] = 200;
    // The missing-track case cuts after 14 + 8 + 19 bytes, exactly between the two tracks, so the
    // reader has to miss a track instead of finding a truncated one. The overlong delta has four
    // continuation bytes, while MIDI allows four bytes in total.
    const Case cases[] = {
        {"empty", {}, "shorter than its header"},
        {"not midi", Bytes(20, 'x'), "no MThd"},
        {"bogus header length", bogusHeader, "bogus header length"},
        {"truncated in the header", Bytes(good.begin(), good.begin() + 13), "shorter than its header"},
        {"truncated inside a track", Bytes(good.begin(), good.end() - 10), "past the end"},
        {"bogus track length", bogusTrackLength, "past the end"},
        {"missing track", Bytes(good.begin(), good.begin() + 14 + 8 + 19), "1 of 2 tracks"},
        {"format 2", join({header(2, 1, 96), trackChunk({0x00, 0xFF, 0x2F, 0x00})}), "format 2"},
        {"zero division", join({header(0, 1, 0), trackChunk({0x00, 0xFF, 0x2F, 0x00})}), "zero ticks"},
        {"data without status", join({header(0, 1, 96), trackChunk({0x00, 0x40, 0x40})}), "running status"},
        {"overlong delta", join({header(0, 1, 96), trackChunk({0xFF, 0xFF, 0xFF, 0xFF, 0x7F})}), "delta"},
        {"meta past its track", join({header(0, 1, 96), trackChunk({0x00, 0xFF, 0x01, 0x40, 'a'})}), "meta"},
        {"truncated note", join({header(0, 1, 96), trackChunk({0x00, 0x90, 60})}), "truncated channel"},
        {"status as data", join({header(0, 1, 96), trackChunk({0x00, 0x90, 60, 0x90})}), "status byte"},
        {"zero tempo", join({header(0, 1, 96), trackChunk({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})}), "tempo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile song;
        std::string error;
        EXPECT_FALSE(parseMidiFile(c.file.data(), c.file.size(), song, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Every prefix of a good file either parses or fails with a message.
    for (size_t n = 0; n <= good.size(); ++n) {
        MidiFile song;
        // A fresh string for each length, so a message left from a shorter prefix cannot hide a
        // silent failure.
        std::string error;
        if (!parseMidiFile(good.data(), n, song, error)) {
            EXPECT_FALSE(error.empty()) << n;
        }
    }
}

// In 0xE728 the high byte is -25 as a signed number, which marks SMPTE timing, and the low byte is
// 40. The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, so the note falls at one second whatever
// the tempo.
TEST(HostMidiFile, SmpteDivisionCountsFramesPerSecond) {
    // 25 frames per second, 40 ticks per frame: 1000 ticks per second.
    const Bytes file = join({header(0, 1, 0xE728), trackChunk({0x87, 0x68, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00})});
    MidiFile song;
    std::string error;
    ASSERT_TRUE(parseMidiFile(file.data(), file.size(), song, error)) << error;
    ASSERT_EQ(song.events.size(), 1u);
    EXPECT_DOUBLE_EQ(song.events[0].seconds, 1.0);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(HostWav, WritesFloatAndPcm16WithConsistentHeaders) {
    // The values past 1 and -1 are there to test clipping.
    const std::vector<std::vector<float>> channels = {{0.0f, 0.5f, -1.0f, 2.0f}, {1.0f, -0.25f, 0.0f, -3.0f}};
    const auto pcm = encodeWav(channels, 48000, WavFormat::pcm16);
    // A 44-byte header, then 4 frames of 2 channels with 2 bytes each.
    ASSERT_EQ(pcm.size(), 44u + 16u);
    EXPECT_EQ(std::string(pcm.begin(), pcm.begin() + 4), "RIFF");
    // The RIFF size leaves out the id and the size field itself, 8 bytes together.
    EXPECT_EQ(le32(pcm, 4), pcm.size() - 8);
    EXPECT_EQ(pcm[20] | (pcm[21] << 8), 1);  // PCM
    EXPECT_EQ(pcm[22], 2);
    EXPECT_EQ(le32(pcm, 24), 48000u);
    EXPECT_EQ(le32(pcm, 40), 16u);
    // Indexes the interleaved data: even numbers are the first channel, odd ones the second. The
    // expected values come from a scale of 32767, so 0.5 gives 16383.5 and -0.25 gives -8191.75
    // before rounding. Full negative scale is thus -32767, and -32768 appears only through
    // clipping.
    auto sample = [&](size_t i) { return int16_t(pcm[44 + 2 * i] | (pcm[45 + 2 * i] << 8)); };
    EXPECT_EQ(sample(0), 0);
    EXPECT_EQ(sample(1), 32767);
    EXPECT_EQ(sample(2), 16384);     // 0.5 rounds up
    EXPECT_EQ(sample(3), -8192);     // -0.25
    EXPECT_EQ(sample(4), -32767);    // -1.0
    EXPECT_EQ(sample(6), 32767);     // clipped
    EXPECT_EQ(sample(7), -32768);    // clipped

    const auto fl = encodeWav(channels, 44100, WavFormat::float32);
    EXPECT_EQ(le32(fl, 4), fl.size() - 8);
    EXPECT_EQ(fl[20] | (fl[21] << 8), 3);  // IEEE float
    // Found from the end, 8 samples of 4 bytes, so the test does not depend on how long the float
    // header is. The chunk id sits 8 bytes before the data.
    const size_t data = fl.size() - 32;
    EXPECT_EQ(std::string(fl.begin() + static_cast<long>(data) - 8, fl.begin() + static_cast<long>(data) - 4), "data");
    float third;
    std::memcpy(&third, &fl[data + 4 * 3], 4);
    // Sample 3 is the second channel in frame 1. Floats are stored unscaled, so an exact
    // comparison holds.
    EXPECT_EQ(third, -0.25f);
}

}  // namespace
