// The tool on the names users give their files: letters beyond ASCII (a German
// user's "Musik\Überfall – Thema.mid"), full names past 260 characters, and on
// Windows a UNC path. A library is written, a song dumped and inserted back, the
// edited library saved, read back and listed, every song dumped into a folder.
#include <filesystem>

#include "cli_fixture.h"
#include "support/file_names.h"

namespace {

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

class CliFileNames : public Cli, public ::testing::WithParamInterface<Awkward> {};

TEST_P(CliFileNames, EveryCommandReadsAndWritesThere) {
  const std::string folder = AwkwardFolder(GetParam(), dir);
  if (folder.empty()) GTEST_SKIP() << "no " << AwkwardName(GetParam()) << " folder on this system";
  const std::string library = AwkwardLibrary(folder), midi = AwkwardMidi(folder);
  const std::string edited = folder + "MIDIOUT – bearbeitet.DLL", songs = folder + "Alle Lieder";

  CliResult r = Run({"-q", "demo-library", library});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run({"-q", "dump", library, "60", midi});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_TRUE(std::filesystem::is_regular_file(Utf8Path(midi)));
  r = Run({"-q", "insert", "-o", edited, library, "4", midi});
  ASSERT_EQ(r.code, 0) << r.err;

  const SongBank original = LoadFile(library), saved = LoadFile(edited);
  ASSERT_EQ(saved.songCount, kSongCount);
  EXPECT_NE(Unpacked(saved.slots[4]), Unpacked(original.slots[4]));
  r = Run({"-q", "list", edited});
  EXPECT_EQ(r.code, 0) << r.err;
  r = Run({"-q", "dump-all", edited, songs});
  ASSERT_EQ(r.code, 0) << r.err;
  for (int id = 0; id < kSongCount; ++id)
    EXPECT_TRUE(std::filesystem::is_regular_file(Utf8Path(InGivenFolder(songs, SongFile(id, ".mid"))))) << id;
}

INSTANTIATE_TEST_SUITE_P(Places, CliFileNames, ::testing::ValuesIn(kAwkwardPlaces),
                         [](const auto& param) { return TestCaseName(AwkwardName(param.param)); });
