#!/usr/bin/env python3
"""Rendered files as a game-music ripper publishes them, checked with readers
that are not ours: the real `tarrow-midi render` and `render-all`, read back by
python3-soundfile (libsndfile), a RIFF chunk walk of our own for the WAV `smpl`
loop, `metaflac`, `vorbiscomment` and ffmpeg's EBU R128 meter.

- Loop tags: the loop points of the last pass, in samples, in WAV, FLAC and Ogg;
  the loop region played three times over has no step at its jumps larger than
  the largest step inside it.
- Ogg files are the same bytes on every run.
- A normalized render's integrated loudness lies within 0.5 LU of the target and
  its true peak at or below -1 dBTP; an album gives every song one gain.

    published_audio_test.py PATH/TO/tarrow-midi SOUNDFONT
Exit 0: passed; 1: failed; 77: skipped (a reader is missing).
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    import numpy
    import soundfile
except ImportError:
    print("python3-soundfile is not installed: skipped")
    sys.exit(77)
for tool in ("metaflac", "vorbiscomment", "ffmpeg"):
    if shutil.which(tool) is None:
        print(tool + " is not installed: skipped")
        sys.exit(77)

TOOL, SOUNDFONT = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def run(*args):
    result = subprocess.run([TOOL, *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("tarrow-midi %s failed: %s" % (" ".join(args), result.stderr))
    return result.stdout


def smpl_loop(path):
    """The first loop of the WAV file's smpl chunk: (start, end), end the last frame."""
    data = open(path, "rb").read()
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"smpl":
            chunk = data[at + 8:at + 8 + size]
            loops = struct.unpack("<I", chunk[28:32])[0]
            if loops < 1:
                return None
            start, end = struct.unpack("<II", chunk[44:52])
            return start, end
        at += 8 + size + (size & 1)
    return None


def comments(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def largest_step(samples):
    return float(numpy.max(numpy.abs(numpy.diff(samples, axis=0))))


def loudness(path):
    """ffmpeg's integrated loudness (LUFS) and true peak (dBTP) of a file."""
    result = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true",
                             "-f", "null", "-"], capture_output=True, text=True)
    summary = result.stderr[result.stderr.rfind("Summary:"):]
    lufs = float(re.search(r"I:\s+(-?[\d.]+) LUFS", summary).group(1))
    peak = float(re.search(r"True peak:\s+Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return lufs, peak


with tempfile.TemporaryDirectory() as work:
    library = os.path.join(work, "MIDIOUT.DLL")
    run("demo-library", library)
    fm = ["--soundfont", SOUNDFONT] if SOUNDFONT != "-" else []

    # Loop tags: the same loop, in samples, in every format; the file ends with it.
    loops = {}
    for fmt in ("wav", "flac", "ogg"):
        path = os.path.join(work, "tagged." + fmt)
        run("render", library, "0", path, "--loop-tags", "-q", *fm)
        frames = soundfile.info(path).frames
        if fmt == "wav":
            start, last = smpl_loop(path)
            loops[fmt] = (start, last + 1 - start)
        else:
            lister = ["metaflac", "--export-tags-to=-", path] if fmt == "flac" else ["vorbiscomment", "-l", path]
            tags = comments(subprocess.run(lister, capture_output=True, text=True).stdout)
            loops[fmt] = (int(tags["LOOPSTART"]), int(tags["LOOPLENGTH"]))
        check(loops[fmt][0] + loops[fmt][1] == frames, "%s: the loop ends with the file (%s, %d frames)" %
              (fmt, loops[fmt], frames))
    check(loops["wav"] == loops["flac"] == loops["ogg"], "one loop in every format: %s" % loops)
    start, length = loops["wav"]
    check(length % 64 == 0 and length > 0 and start > 0, "a pass of whole synth blocks after the intro: %s" %
          (loops["wav"],))

    # The loop played three times over: the jumps are no steps.
    for fmt in ("wav", "flac"):
        audio, _ = soundfile.read(os.path.join(work, "tagged." + fmt), dtype="float64")
        region = audio[start:start + length]
        looped = numpy.concatenate([region, region, region])
        jumps = [float(numpy.max(numpy.abs(looped[k * length] - looped[k * length - 1]))) for k in (1, 2)]
        inside = largest_step(region)
        check(max(jumps) <= inside, "%s: steps at the jumps %s, at most %.5f inside the pass" % (fmt, jumps, inside))

    # Ogg: the same bytes every time.
    again = os.path.join(work, "again.ogg")
    run("render", library, "0", again, "--loop-tags", "-q", *fm)
    check(open(again, "rb").read() == open(os.path.join(work, "tagged.ogg"), "rb").read(),
          "two Ogg renders of one song are the same bytes")

    # Normalized: at the target, or held back by the true-peak ceiling.
    for song in ("0", "60"):
        path = os.path.join(work, "normalized%s.wav" % song)
        run("render", library, song, path, "--normalize", "-q", *fm)
        lufs, peak = loudness(path)
        check(peak <= -1.0, "song %s: true peak %.1f dBTP, at most -1" % (song, peak))
        check(abs(lufs + 16) <= 0.5 or (lufs < -16 and peak >= -1.2),
              "song %s: %.1f LUFS: -16 within 0.5 LU, or less with the peak at the ceiling (%.1f)" %
              (song, lufs, peak))
    lufs, _ = loudness(os.path.join(work, "normalized0.wav"))
    check(abs(lufs + 16) <= 0.5, "FM song 0 reaches -16 LUFS: %.1f" % lufs)
    path = os.path.join(work, "quieter.flac")
    run("render", library, "0", path, "--normalize=-23", "-q", *fm)
    lufs, _ = loudness(path)
    check(abs(lufs + 23) <= 0.5, "--normalize=-23 gives %.1f LUFS" % lufs)

    # An album: every song the same gain, so the songs keep their levels.
    short = ["--loops", "1", "--fade", "0", "--rate", "22050", "-q", *fm]
    run("render-all", library, os.path.join(work, "plain"), *short)
    run("render-all", library, os.path.join(work, "album"), "--normalize", "--album", *short)
    gains = []
    for name in sorted(os.listdir(os.path.join(work, "plain")))[::37]:
        plain, _ = soundfile.read(os.path.join(work, "plain", name), dtype="float64")
        album, _ = soundfile.read(os.path.join(work, "album", name), dtype="float64")
        gains.append(20 * numpy.log10(numpy.sqrt(numpy.mean(album ** 2)) / numpy.sqrt(numpy.mean(plain ** 2))))
    check(max(gains) - min(gains) < 0.05, "one gain for every song of an album: %s dB" % gains)

print("%d failed" % len(failures) if failures else "passed")
sys.exit(1 if failures else 0)
