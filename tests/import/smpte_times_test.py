#!/usr/bin/env python3
"""SMPTE-timed MIDI files through the real `tarrow-midi mid2bin`: every note of
the BIN sequence lies within one tick of the time another reader (python3-mido)
gives it, at 24, 25, 29.97 (drop-frame, counted as 30) and 30 frames per second.

SMPTE time runs at frames per second x ticks per frame ticks a second whatever
the file's tempo events say, so mido's ticks are turned into seconds at that
rate (mido.tick2second with one quarter note a second), and the sequence's
ticks by its own division and tempo records.

    smpte_times_test.py PATH/TO/tarrow-midi
Exit 0: passed; 1: failed; 77: skipped (mido missing).
"""
import os
import struct
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("python3-mido is not installed: skipped")
    sys.exit(77)

FRAME_RATES = [(0xE8, 24), (0xE7, 25), (0xE3, 30), (0xE2, 30)]  # (high byte, frames per second)
TICKS_PER_FRAME = 40


def make_file(path, high_byte):
    """A format-1 file: a tempo track whose tempo changes SMPTE time ignores,
    and two tracks of notes in running status, some on shared ticks."""
    division = (high_byte << 8) | TICKS_PER_FRAME
    song = mido.MidiFile(type=1, ticks_per_beat=division - 0x10000)  # written as the signed word
    tempo = mido.MidiTrack()
    tempo.append(mido.MetaMessage("set_tempo", tempo=400000, time=0))
    tempo.append(mido.MetaMessage("set_tempo", tempo=900000, time=1000))
    tempo.append(mido.MetaMessage("set_tempo", tempo=250000, time=3000))
    song.tracks.append(tempo)
    for channel, (start, step, length) in enumerate([(0, 97, 60), (13, 211, 150)]):
        track = mido.MidiTrack()
        time = start
        for k in range(40):
            note = 48 + (k * 7 + channel * 5) % 36
            track.append(mido.Message("note_on", channel=channel, note=note, velocity=90, time=time))
            track.append(mido.Message("note_off", channel=channel, note=note, velocity=0, time=length))
            time = step - length
        song.tracks.append(track)
    song.save(path)


def mido_notes(path, frames_per_second):
    """(seconds, channel, note) of every note-on, by mido's reading of the file."""
    song = mido.MidiFile(path)
    rate = frames_per_second * TICKS_PER_FRAME
    notes = []
    for track in song.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "note_on" and msg.velocity > 0:
                notes.append((mido.tick2second(tick, rate, 1000000), msg.channel, msg.note))
    return sorted(notes)


def bin_notes(path):
    """(seconds, channel, note) of every note-on of a BIN sequence, and its division."""
    data = open(path, "rb").read()
    division, count = struct.unpack_from("<ii", data, 0)
    division = ((division & 0xFFFF) ^ 0x8000) - 0x8000
    notes = []
    tick = 0
    seconds = 0.0
    tempo = 500000
    for k in range(count):
        delta, e0, e1, e2, kind = struct.unpack_from("<iBBBB", data, 16 + 8 * k)
        tick += delta
        seconds += delta * tempo / 1e6 / division
        if kind == 1:
            tempo = e0 | (e1 << 8) | (e2 << 16)
        elif kind == 0 and e0 & 0xF0 == 0x90 and e2 > 0:
            notes.append((seconds, e0 & 0x0F, e1))
    return division, sorted(notes)


def main():
    cli = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for high_byte, frames_per_second in FRAME_RATES:
            mid = os.path.join(folder, "smpte_%02X.mid" % high_byte)
            out = os.path.join(folder, "smpte_%02X.bin" % high_byte)
            make_file(mid, high_byte)
            run = subprocess.run([cli, "mid2bin", mid, out], capture_output=True, text=True)
            if run.returncode != 0:
                print("0x%02X: mid2bin failed: %s%s" % (high_byte, run.stdout, run.stderr))
                failures += 1
                continue
            division, ours = bin_notes(out)
            theirs = mido_notes(mid, frames_per_second)
            one_tick = 1.0 / (frames_per_second * TICKS_PER_FRAME)
            if division != frames_per_second * TICKS_PER_FRAME:
                print("0x%02X: division %d, expected %d" % (high_byte, division, frames_per_second * TICKS_PER_FRAME))
                failures += 1
                continue
            if len(ours) != len(theirs):
                print("0x%02X: %d notes, mido reads %d" % (high_byte, len(ours), len(theirs)))
                failures += 1
                continue
            worst = max(abs(a[0] - b[0]) for a, b in zip(ours, theirs))
            if worst > one_tick or [a[1:] for a in ours] != [b[1:] for b in theirs]:
                print("0x%02X: notes differ from mido's, by up to %.6f s (one tick %.6f s)" % (high_byte, worst, one_tick))
                failures += 1
            else:
                print("0x%02X (%d fps): %d notes within %.6f s of mido's" % (high_byte, frames_per_second, len(ours), worst))
    print("SMPTE frame rates matching mido: %d of %d" % (len(FRAME_RATES) - failures, len(FRAME_RATES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
