#pragma once
// Helpers shared by the tests: where the sources and the shared corpus are.
#include <string>

#include "common/bytes.h"

// The repository's root folder.
std::string SourceDir();
// The MIDI corpus folder: $TARROW_CORPUS_DIR, else the one beside the repository;
// "" when it is not there.
std::string CorpusMidiDir();
// A fresh empty folder for one test, removed by the next call with the same name.
std::string TempDir(const std::string& name);
// The small SoundFont the playback tests hear every song through; "" when the
// build found none.
std::string TestSoundFont();
// The demo library, built once per process.
const ByteBuffer& DemoLibrary();
