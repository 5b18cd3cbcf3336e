/*
 * Turns the bytes of a Standard MIDI File into one list of channel messages ordered by tick, each
 * with its time in seconds, and answers tempo and position queries on the result. readMidiFile
 * loads the bytes, parseMidiFile walks the chunks with a Reader, and parseTrack appends each
 * track's messages and tempo changes to lists shared by the tracks. The tempo map is built only
 * after the last track is read, because a change in one track governs the others too; secondsAt
 * then needs that map to time the events.
 */
#include "tools/host/MidiFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/Directory.h"

namespace {

// 64 MiB, the size limit handed to platform::readFile.
constexpr size_t kMaxMidiFileBytes = size_t(1) << 26;

// Bounds-checked cursor over bytes it does not own, so the buffer must outlive it. No method moves
// pos_ past size_, which keeps the subtraction in remaining() from wrapping.
class Reader {
public:
    // `base` is where `data` starts within the whole file, so that a reader over one track still
    // reports file offsets in error messages.
    Reader(const uint8_t* data, size_t size, size_t base = 0) : data_(data), size_(size), base_(base) {}

    bool atEnd() const { return pos_ >= size_; }
    size_t offset() const { return base_ + pos_; }
    size_t remaining() const { return size_ - pos_; }

    bool byte(uint8_t& b) {
        if (pos_ >= size_) return false;
        b = data_[pos_++];
        return true;
    }
    bool peek(uint8_t& b) const {
        if (pos_ >= size_) return false;
        b = data_[pos_];
        return true;
    }
    // Big-endian, at most four bytes to fit `v`. When too few bytes remain it consumes nothing and
    // leaves `v` unset.
    bool be(int bytes, uint32_t& v) {
        if (remaining() < static_cast<size_t>(bytes)) return false;
        v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | data_[pos_++];
        return true;
    }
    /// A variable-length quantity: at most four bytes (28 bits).
    bool vlq(uint32_t& v) {
        // Seven bits per byte, high bit set on all but the last: 0x81 0x48 gives (1 << 7) | 0x48 =
        // 200. A fourth byte that still has its high bit set makes the read fail.
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool skip(size_t n) {
        if (remaining() < n) return false;
        pos_ += n;
        return true;
    }
    const uint8_t* here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t base_;
};

std::string at(const char* what, size_t offset) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s at byte %zu", what, offset);
    return buf;
}

struct RawTempo {
    uint64_t tick;
    uint32_t micros;
    uint16_t track;
    size_t order;
};

// Appends to `events` and `tempos` and raises `lastTick` to the furthest tick seen in the tracks
// so far. Ticks count from the start of the track, so the lists are not in time order across
// tracks until the caller sorts them.
bool parseTrack(Reader& r, uint16_t track, std::vector<MidiFileEvent>& events, std::vector<RawTempo>& tempos,
                uint64_t& lastTick, std::string& error) {
    uint64_t tick = 0;
    // Last channel status, reused when a message omits its own; 0 means there is none to reuse.
    uint8_t running = 0;
    while (!r.atEnd()) {
        uint32_t delta;
        if (!r.vlq(delta)) {
            error = at("truncated or overlong delta time", r.offset());
            return false;
        }
        tick += delta;
        // Taken before the event is decoded, so the delta before an end-of-track event counts too
        // and silence at the end adds to the song's length.
        lastTick = std::max(lastTick, tick);
        uint8_t status;
        // Only peeked, because under running status this byte is already the message's first data
        // byte and must stay for the loop below.
        if (!r.peek(status)) {
            error = at("track ends after a delta time", r.offset());
            return false;
        }
        if (status & 0x80) {
            r.byte(status);
        } else {
            if (!running) {
                error = at("data byte without a running status", r.offset());
                return false;
            }
            status = running;
        }
        if (status == 0xFF) {
            uint8_t type;
            uint32_t length;
            if (!r.byte(type) || !r.vlq(length)) {
                error = at("truncated meta event", r.offset());
                return false;
            }
            if (length > r.remaining()) {
                error = at("meta event longer than its track", r.offset());
                return false;
            }
            // Tempo is a three-byte count of microseconds per quarter note. Zero is refused since
            // bpmAt and quartersAt divide by it.
            if (type == 0x51 && length == 3) {
                uint32_t micros = 0;
                r.be(3, micros);
                if (micros == 0) {
                    error = at("tempo of zero microseconds per quarter", r.offset());
                    return false;
                }
                tempos.push_back({tick, micros, track, tempos.size()});
            } else {
                r.skip(length);
            }
            if (type == 0x2F) return true;  // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!r.vlq(length) || length > r.remaining()) {
                error = at("system-exclusive event longer than its track", r.offset());
                return false;
            }
            r.skip(length);
            running = 0;  // a system message cancels the running status
            continue;
        }
        if (status >= 0xF1) {
            error = at("system message not allowed in a file", r.offset());
            return false;
        }
        // Only 0x80 to 0xEF get this far, so system and meta bytes never become the running
        // status.
        running = status;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two.
        const int dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        MidiFileEvent e;
        e.tick = tick;
        e.track = track;
        e.data[0] = status;
        e.size = static_cast<uint8_t>(1 + dataBytes);
        for (int i = 0; i < dataBytes; ++i) {
            uint8_t b;
            if (!r.byte(b)) {
                error = at("truncated channel message", r.offset());
                return false;
            }
            if (b & 0x80) {
                // The offending byte has already been consumed, hence the offset less one.
                error = at("status byte where a data byte belongs", r.offset() - 1);
                return false;
            }
            e.data[1 + i] = b;
        }
        events.push_back(e);
    }
    return true;  // a track without an end-of-track event is accepted
}

}  // namespace

// `out` is reset first and filled along the way, so its contents are complete only when this
// returns true; on false `error` is set.
bool parseMidiFile(const uint8_t* data, size_t size, MidiFile& out, std::string& error) {
    out = MidiFile();
    if (!data || size < 14) {
        error = "not a MIDI file: shorter than its header";
        return false;
    }
    Reader r(data, size);
    uint32_t magic, headerLength, format, tracks, division;
    // The results of these header reads can go unchecked: the 14-byte minimum covers both
    // four-byte fields and the three two-byte ones.
    r.be(4, magic);
    r.be(4, headerLength);
    if (magic != 0x4D546864u) {  // "MThd"
        error = "not a MIDI file: no MThd header";
        return false;
    }
    // The lower bound keeps `headerLength - 6` from wrapping; a longer header is accepted and its
    // extra bytes skipped.
    if (headerLength < 6 || headerLength > r.remaining()) {
        error = at("bogus header length", 4);
        return false;
    }
    r.be(2, format);
    r.be(2, tracks);
    r.be(2, division);
    r.skip(headerLength - 6);
    if (format > 1) {
        error = "MIDI file format " + std::to_string(format) + " is not supported (only 0 and 1)";
        return false;
    }
    if (tracks == 0) {
        error = "MIDI file has no tracks";
        return false;
    }
    if (format == 0 && tracks != 1) {
        error = "format 0 MIDI file with more than one track";
        return false;
    }
    if (division & 0x8000) {
        // The high byte is the negated frame rate and the low byte the ticks per frame: 0xE728
        // gives 25 frames of 40 ticks, or 1000 ticks per second. A rate of 29 means 29.97.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if (fps <= 0 || perFrame == 0) {
            error = "bogus SMPTE time division";
            return false;
        }
        // Zero marks SMPTE timing; secondsAt, bpmAt and quartersAt all test for it before
        // dividing.
        out.ticksPerQuarter = 0;
        out.ticksPerSecond = (fps == 29 ? 29.97 : fps) * perFrame;
    } else {
        if (division == 0) {
            error = "time division of zero ticks per quarter";
            return false;
        }
        out.ticksPerQuarter = static_cast<int>(division);
    }
    out.format = static_cast<int>(format);

    std::vector<RawTempo> tempos;
    uint64_t lastTick = 0;
    uint32_t found = 0;
    // Only MTrk chunks count towards `tracks`, and whatever follows the last declared track is
    // left unread.
    while (found < tracks && !r.atEnd()) {
        uint32_t chunk, length;
        const size_t chunkOffset = r.offset();
        if (!r.be(4, chunk) || !r.be(4, length)) {
            error = at("truncated chunk header", chunkOffset);
            return false;
        }
        if (length > r.remaining()) {
            error = at("chunk length runs past the end of the file", chunkOffset);
            return false;
        }
        if (chunk != 0x4D54726Bu) {  // not "MTrk": skip unknown chunks
            r.skip(length);
            continue;
        }
        Reader track(r.here(), length, r.offset());
        if (!parseTrack(track, static_cast<uint16_t>(found), out.events, tempos, lastTick, error)) return false;
        // Moves on by the chunk's stated length, wherever parseTrack stopped, so bytes after an
        // end-of-track event are ignored.
        r.skip(length);
        ++found;
    }
    if (found < tracks) {
        error = "MIDI file is truncated: " + std::to_string(found) + " of " + std::to_string(tracks) +
                " tracks present";
        return false;
    }
    out.trackCount = static_cast<int>(found);

    // Tempo map: sorted by tick, the last change at a tick wins; 120 BPM at 0.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const RawTempo& a, const RawTempo& b) { return a.tick < b.tick; });
    out.tempoMap.push_back(MidiTempoChange{});
    for (const RawTempo& t : tempos) {
        // The stable sort kept reading order within a tick, so overwriting lets the later change
        // win. A change at tick 0 replaces the default entry the same way.
        if (out.tempoMap.back().tick == t.tick)
            out.tempoMap.back().microsPerQuarter = t.micros;
        else
            out.tempoMap.push_back({t.tick, 0.0, t.micros});
    }
    // Each entry's time builds on the one before, so this must run in tick order. At 480 ticks per
    // quarter and 500000 microseconds, a change at tick 960 falls at 1.0 s.
    for (size_t i = 1; i < out.tempoMap.size(); ++i) {
        const MidiTempoChange& p = out.tempoMap[i - 1];
        out.tempoMap[i].seconds = p.seconds + static_cast<double>(out.tempoMap[i].tick - p.tick) *
                                                  p.microsPerQuarter * 1e-6 / out.ticksPerQuarter;
        // Under SMPTE timing tempo has no effect on time, so this replaces the value just
        // computed.
        if (out.ticksPerQuarter == 0) out.tempoMap[i].seconds = out.tempoMap[i].tick / out.ticksPerSecond;
    }

    // Stable, so messages on the same tick stay in track order and, within a track, in file order.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
    for (MidiFileEvent& e : out.events) e.seconds = out.secondsAt(e.tick);
    out.lengthSeconds = out.secondsAt(lastTick);
    return true;
}

// Measures from the last change at or before `tick`. If the tempo becomes 250000 microseconds at
// tick 960 (1.0 s, 480 ticks per quarter), tick 1440 is at 1.0 + 0.25 = 1.25 s. Outside SMPTE
// timing the map must not be empty.
double MidiFile::secondsAt(uint64_t tick) const {
    if (ticksPerQuarter == 0) return ticksPerSecond > 0 ? tick / ticksPerSecond : 0.0;
    auto it = std::upper_bound(tempoMap.begin(), tempoMap.end(), tick,
                               [](uint64_t t, const MidiTempoChange& c) { return t < c.tick; });
    const MidiTempoChange& c = it == tempoMap.begin() ? tempoMap.front() : *std::prev(it);
    return c.seconds + static_cast<double>(tick - c.tick) * c.microsPerQuarter * 1e-6 / ticksPerQuarter;
}

// A time exactly on a change gets the new tempo; SMPTE files report a fixed 120.
double MidiFile::bpmAt(double seconds) const {
    if (tempoMap.empty() || ticksPerQuarter == 0) return 120.0;
    auto it = std::upper_bound(tempoMap.begin(), tempoMap.end(), seconds,
                               [](double s, const MidiTempoChange& c) { return s < c.seconds; });
    const MidiTempoChange& c = it == tempoMap.begin() ? tempoMap.front() : *std::prev(it);
    return 60.0e6 / c.microsPerQuarter;
}

// The inverse of secondsAt, in quarter notes: with the same map, 1.25 s gives 960 / 480 + 0.25 s
// at 0.25 s per quarter = 3. SMPTE files count two quarters per second, matching bpmAt's 120.
double MidiFile::quartersAt(double seconds) const {
    if (ticksPerQuarter == 0 || tempoMap.empty()) return seconds * 2.0;
    auto it = std::upper_bound(tempoMap.begin(), tempoMap.end(), seconds,
                               [](double s, const MidiTempoChange& c) { return s < c.seconds; });
    const MidiTempoChange& c = it == tempoMap.begin() ? tempoMap.front() : *std::prev(it);
    const double quartersAtChange = static_cast<double>(c.tick) / ticksPerQuarter;
    return quartersAtChange + (seconds - c.seconds) * 1e6 / c.microsPerQuarter;
}

bool readMidiFile(const std::string& path, MidiFile& out, std::string& error) {
    std::vector<uint8_t> bytes;
    // Any result but ok ends up as the same "cannot open" message.
    if (platform::readFile(path, kMaxMidiFileBytes, bytes) != platform::ReadFileResult::ok) {
        error = "cannot open MIDI file " + path;
        return false;
    }
    if (!parseMidiFile(bytes.data(), bytes.size(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
