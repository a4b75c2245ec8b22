#pragma once
// Helpers shared by the tests: where the sources and the shared corpus are, files
// and fresh folders, the demo library, and the tools some tests check files with.
#include <string>
#include <vector>

#include "bank/song_bank.h"
#include "common/bytes.h"

// The repository's root folder.
std::string SourceDir();
// One file of the shared MIDI corpus: its path, and its name within the corpus
// ("jazz-soft/blues.mid", with "/" on every system).
struct CorpusFile {
  std::string path;
  std::string name;
};
// Every file of the MIDI corpus ($TARROW_CORPUS_DIR, else ../shared/corpus/midi
// beside the repository), sorted by name; none when there is no corpus, and a
// corpus test then skips (with kNoCorpus). Under CI=true, where every corpus test
// must run, a missing or empty corpus fails the running test instead.
std::vector<CorpusFile> CorpusFiles();
inline constexpr const char* kNoCorpus = "no MIDI corpus beside the repository";
// A test case's name from a description: letters and digits kept, anything else "_".
std::string TestCaseName(const char* description);

// A fresh empty folder (its path ends in "/"), removed by the next call with the
// same name and when the test program ends. One per process, so that builds
// testing side by side do not meet.
std::string TempDir(const std::string& name);
// `folder` (UTF-8) and all it holds are removed when the test program ends, as a
// TempDir is.
void RemoveAtExit(const std::string& folder);
// The small SoundFont the playback tests hear every song through; "" when the
// build found none.
std::string TestSoundFont();
// TempDir named `prefix` and the running GoogleTest test's suite and name.
std::string TestDir(const std::string& prefix);

// The whole file; a failed read fails the running test and gives an empty buffer.
ByteBuffer ReadBytes(const std::string& path);
// Writes `bytes` as the whole file, plainly (not through the code under test); a
// failed write fails the running test.
void WriteBytes(const std::string& path, const ByteBuffer& bytes);

// The demo library, built once per process.
const ByteBuffer& DemoLibrary();
// Writes the demo library as `folder` + "MIDIOUT.DLL" and returns its path.
std::string WriteDemoLibrary(const std::string& folder);
// The BIN sequence a slot's packed song unpacks to; a song that does not unpack
// fails the running test and gives an empty buffer.
ByteBuffer Unpacked(const SongSlot& slot);

// "Error N: text" as the system words error `code`.
std::string SystemError(int code);

// A python3 that can import `module`, or "" when there is none.
std::string PythonWith(const std::string& module);
