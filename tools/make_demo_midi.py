#!/usr/bin/env python3
"""Writes the Vantrel demo piece, a short Standard MIDI File of our own, to the given path.

About 20 seconds in D minor: held chords, an eighth-note bass line and a melody on top.
Bars 1-4 run at 96 beats a minute, bars 5-8 move on to 108, and the closing chord slows to 84.
Python 3 standard library only.
"""

import argparse
import struct
import sys

TICKS_PER_QUARTER = 480
BAR = 4 * TICKS_PER_QUARTER  # the piece is in 4/4
EIGHTH = TICKS_PER_QUARTER // 2
CHANNEL = 0

# Tempo changes as (bar, beats a minute), bars counted from 0.
TEMPOS = [(0, 96), (4, 108), (8, 84)]

# One chord a bar (MIDI note numbers); the last bar holds the closing chord.
CHORDS = [
    (62, 65, 69),  # Dm
    (58, 62, 65),  # Bb
    (60, 65, 69),  # F
    (60, 64, 67),  # C
    (62, 65, 69),  # Dm
    (62, 67, 70),  # Gm
    (61, 64, 69),  # A
    (62, 65, 69),  # Dm
    (62, 65, 69, 74),  # Dm, closing
]
BASS_ROOTS = [38, 34, 41, 36, 38, 43, 33, 38, 26]

# Melody as (start in eighths from the beginning, length in eighths, note).
MELODY = [
    (0, 2, 74), (2, 1, 76), (3, 1, 77), (4, 4, 81),
    (8, 2, 77), (10, 2, 74), (12, 4, 70),
    (16, 3, 72), (19, 1, 74), (20, 2, 77), (22, 2, 81),
    (24, 6, 79), (30, 2, 76),
    (32, 2, 77), (34, 2, 76), (36, 2, 74), (38, 2, 72),
    (40, 3, 70), (43, 1, 72), (44, 4, 74),
    (48, 2, 73), (50, 2, 76), (52, 2, 79), (54, 2, 76),
    (56, 8, 74),
    (64, 8, 77),
]


def variable_length(value):
    """The file format's variable-length quantity: 7 bits a byte, high bit on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def note(events, start, length, key, velocity):
    events.append((start, 1, bytes([0x90 | CHANNEL, key, velocity])))
    # Note-offs sort before note-ons on the same tick (order 0), so repeated notes restart.
    events.append((start + length, 0, bytes([0x80 | CHANNEL, key, 0])))


def track_chunk(events):
    events.sort(key=lambda e: (e[0], e[1]))
    data = bytearray()
    now = 0
    for tick, _, message in events:
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(0) + bytes([0xFF, 0x2F, 0x00])  # end of track
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def conductor_track():
    events = [
        (0, 0, bytes([0xFF, 0x03, 12]) + b"Vantrel demo"),
        (0, 0, bytes([0xFF, 0x58, 0x04, 4, 2, 24, 8])),  # 4/4, 24 clocks a click, 8 32nds a quarter
    ]
    for bar, bpm in TEMPOS:
        micros = round(60_000_000 / bpm)
        events.append((bar * BAR, 0, bytes([0xFF, 0x51, 0x03]) + micros.to_bytes(3, "big")))
    return track_chunk(events)


def chord_track():
    events = []
    for bar, chord in enumerate(CHORDS):
        length = BAR if bar == len(CHORDS) - 1 else BAR - 20  # a breath between chords
        for key in chord:
            note(events, bar * BAR, length, key, 70)
    return track_chunk(events)


def bass_track():
    events = []
    for bar, root in enumerate(BASS_ROOTS[:-1]):
        # Root, root, fifth, octave on the eighths, accents on the beats.
        pattern = [root, root, root + 7, root + 12, root, root + 7, root + 12, root + 7]
        for step, key in enumerate(pattern):
            velocity = 96 if step % 2 == 0 else 78
            note(events, bar * BAR + step * EIGHTH, EIGHTH - 30, key, velocity)
    final_bar = len(BASS_ROOTS) - 1
    note(events, final_bar * BAR, BAR, BASS_ROOTS[-1], 100)
    return track_chunk(events)


def melody_track():
    events = []
    for start, length, key in MELODY:
        velocity = 104 if start % 8 == 0 else 90
        note(events, start * EIGHTH, length * EIGHTH - 10, key, velocity)
    return track_chunk(events)


def demo_file():
    tracks = [conductor_track(), chord_track(), bass_track(), melody_track()]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS_PER_QUARTER)
    return header + b"".join(tracks)


def main():
    parser = argparse.ArgumentParser(description="Write the Vantrel demo piece as a MIDI file.")
    parser.add_argument("output", help="path of the .mid file to write")
    arguments = parser.parse_args()
    try:
        with open(arguments.output, "wb") as out:
            out.write(demo_file())
    except OSError as error:
        print(f"make_demo_midi.py: cannot write {arguments.output}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
