#pragma once
// The kinds of file the tool writes, and what an existing file is by its first
// bytes, so that an output never silently replaces a file of another kind (a
// mistyped name that would turn a MIDI file into a library, or the game's library
// into a MIDI file).
#include <string>

#include "common/file_io.h"

enum class OutputKind {
  Unknown,   // no signature to tell it by: text, BIN and packed songs, anything else
  Library,   // the music library: "MZ" and "CMP"
  Program,   // another Windows program file: "MZ" alone
  Midi,      // "MThd"
  SysEx,     // a SysEx message first
  Audio,     // RIFF WAVE, FLAC, Ogg
  Bin,       // written only: a BIN sequence has no signature
  Packed,    // written only: neither has a packed song
  Manifest,  // written only: a mod pack's manifest
};

// "a music library", "an audio file", ...: the kind as the questions name it.
const char* OutputKindName(OutputKind kind);

// What the existing file `path` (an output's name, its link followed) is, told
// by a few bytes at its start (and the library's second signature): Unknown for a
// missing or empty file, for anything but a regular file (a pipe, a terminal or a
// device is never read), for one that cannot be read, and for a file with no
// signature the tool knows.
OutputKind KindOfExistingFile(Disk& disk, const std::string& path);

// What the bytes of a file read whole are, told by the same signatures: how an
// input that is not what it was given as says what it is instead.
OutputKind KindOfContent(const ByteBuffer& bytes);
