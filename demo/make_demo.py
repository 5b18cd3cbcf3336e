#!/usr/bin/env python3
"""Writes demo/demo.mid: a short electric-piano piece (format 1, three tracks).

Track 0 holds the tempo map (100 BPM, then 112 BPM from bar 5, easing back to
88 BPM over the last bar); track 1 the left-hand voicings with the sustain
pedal and a mod-wheel swell; track 2 the melody. Run it from anywhere:
    python3 demo/make_demo.py
"""
import os
import struct

TPQ = 480
BAR = 4 * TPQ


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    """events: (tick, bytes) pairs; sorted stably, written with delta times."""
    events = sorted(events, key=lambda e: e[0])
    data = bytearray()
    last = 0
    for tick, payload in events:
        data += vlq(tick - last) + payload
        last = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def tempo(tick, bpm):
    micros = int(round(60_000_000 / bpm))
    return (tick, b"\xff\x51\x03" + micros.to_bytes(3, "big"))


def note(events, tick, length, key, velocity, channel=0):
    events.append((tick, bytes([0x90 | channel, key, velocity])))
    events.append((tick + length, bytes([0x80 | channel, key, 0])))


def cc(events, tick, number, value, channel=0):
    events.append((tick, bytes([0xB0 | channel, number, value])))


# Voicings (left hand, rootless-ish) for eight bars: ii-V-I in F, then a turn.
CHORDS = [
    [50, 57, 60, 64],  # Dm9  (D A C E)
    [43, 53, 57, 59],  # G13  (G F A B)
    [41, 52, 55, 57],  # Fmaj9 (F E G A)
    [38, 53, 57, 60],  # Dm11 over D (D F A C)
    [46, 53, 57, 62],  # Bbmaj7 (Bb F A D)
    [45, 55, 60, 64],  # Am7 (A G C E)
    [43, 53, 57, 59],  # G13
    [48, 52, 55, 58],  # C7 (C E G Bb)
]
FINAL = [41, 48, 52, 57, 64]  # Fmaj7 spread

# Melody: (bar, beat in eighths, length in eighths, key, velocity)
MELODY = [
    (0, 2, 2, 69, 84), (0, 4, 1, 72, 78), (0, 5, 3, 74, 88),
    (1, 0, 2, 71, 80), (1, 2, 2, 67, 74), (1, 4, 4, 65, 82),
    (2, 1, 1, 67, 70), (2, 2, 2, 69, 86), (2, 4, 2, 72, 90), (2, 6, 2, 76, 96),
    (3, 0, 6, 74, 88), (3, 6, 2, 72, 70),
    (4, 0, 2, 74, 92), (4, 2, 1, 77, 84), (4, 3, 1, 76, 80), (4, 4, 4, 74, 90),
    (5, 0, 2, 72, 86), (5, 2, 2, 76, 88), (5, 4, 2, 79, 100), (5, 6, 2, 76, 84),
    (6, 0, 3, 77, 96), (6, 3, 1, 76, 80), (6, 4, 2, 74, 82), (6, 6, 2, 71, 76),
    (7, 0, 2, 72, 84), (7, 2, 2, 70, 78), (7, 4, 4, 67, 74),
    (8, 0, 8, 69, 80),
]


def main():
    eighth = TPQ // 2
    tempo_events = [tempo(0, 100), tempo(4 * BAR, 112)]
    tempo_events += [tempo(8 * BAR + i * TPQ, 112 - 6 * (i + 1)) for i in range(4)]
    tempo_events.append((0, b"\xff\x58\x04\x04\x02\x18\x08"))  # 4/4

    left = [(0, b"\xff\x03\x09Left hand")]
    for bar, chord in enumerate(CHORDS):
        start = bar * BAR
        # Pedal: lift just before the bar line, press just after the chord.
        if bar:
            cc(left, start - 20, 64, 0)
        cc(left, start + 30, 64, 127)
        # Chord on beat 1, a softer re-strike on the "and" of 3.
        for i, key in enumerate(chord):
            note(left, start + 4 * i, 5 * eighth, key, 64 + 6 * i)
        for i, key in enumerate(chord[1:]):
            note(left, start + 5 * eighth + 3 * i, 3 * eighth - 20, key, 50 + 4 * i)
    end = 8 * BAR
    cc(left, end - 20, 64, 0)
    cc(left, end + 30, 64, 127)
    for i, key in enumerate(FINAL):
        note(left, end + 18 * i, 4 * TPQ - 40, key, 60 + 5 * i)
    cc(left, end + 5 * TPQ, 64, 0)
    # Mod wheel: a swell over bars 5 to 7 and back to rest.
    for step in range(0, 49):
        tick = 4 * BAR + step * (2 * BAR // 48)
        value = int(round(96 * (step / 48) if step <= 24 else 96 * ((48 - step) / 24)))
        cc(left, tick, 1, max(0, min(127, value if step <= 24 else value)))
    cc(left, 7 * BAR, 1, 0)

    melody = [(0, b"\xff\x03\x06Melody")]
    for bar, beat, length, key, velocity in MELODY:
        start = bar * BAR + beat * eighth
        note(melody, start, length * eighth - 30, key, velocity, channel=1)

    header = b"MThd" + struct.pack(">IHHH", 6, 1, 3, TPQ)
    data = header + track(tempo_events) + track(left) + track(melody)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.mid")
    with open(out, "wb") as f:
        f.write(data)
    print(f"wrote {out} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
