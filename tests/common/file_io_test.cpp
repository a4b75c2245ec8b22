#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_io.h"
#include "support/full_disk.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(StripExtension, CutsOnlyAnExtensionOfTheFileName) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"song.mid", "song"},
      {"/home/u/song.mid", "/home/u/song"},
      {"archive.tar.gz", "archive.tar"},
      {"noext", "noext"},
      {"", ""},
      {"/my.music/song", "/my.music/song"},  // the only "." is in a folder name
      {"/my.music/song.bin", "/my.music/song"},
      {"file.", "file"},
      {"dir/.hidden", "dir/"},
#ifdef _WIN32
      {"C:\\Music\\song.mid", "C:\\Music\\song"},
      {"C:\\My.Music\\song", "C:\\My.Music\\song"},
      {"C:\\a.b/c", "C:\\a.b/c"},  // mixed separators: the last one counts
      {"C:/a.b\\c", "C:/a.b\\c"},
      {"C:\\a/b.c", "C:\\a/b"},
#else
      // A backslash is part of a name here, not a separator.
      {"my.dir\\song", "my"},
      {"/m/a.b\\c", "/m/a"},
      {"/m.x/a\\b.c", "/m.x/a\\b"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(StripExtension(c.in), c.out) << c.in;
}

TEST(FolderPart, UpToTheLastSeparator) {
  struct Case {
    std::string in, out, name;
  };
  const Case cases[] = {
      {"a/b/c.mid", "a/b/", "c.mid"},
      {"file", "", "file"},
      {"dir/", "dir/", ""},
      {"", "", ""},
#ifdef _WIN32
      {"C:\\dir\\ignored", "C:\\dir\\", "ignored"},
      {"C:\\x/y.z", "C:\\x/", "y.z"},
      {"bs\\ignored", "bs\\", "ignored"},
#else
      {"bs\\/ignored", "bs\\/", "ignored"},
      {"bs\\ignored", "", "bs\\ignored"},
      {"/x\\y/z", "/x\\y/", "z"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPart(c.in), c.out) << c.in;
    EXPECT_EQ(NamePart(c.in), c.name) << c.in;
  }
}

class FileIoTest : public testing::Test {
 protected:
  void SetUp() override { dir_ = fs::path(TestDir("fileio-")); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static ByteBuffer Get(const std::string& path) {
    ByteBuffer b;
    EXPECT_TRUE(ReadWholeFile(path, b));
    return b;
  }
  std::size_t EntriesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(FileIoTest, WriteReplacesTheWholeFile) {
  const std::string path = Path("out.bin");
  Put(path, std::string(1000, 'x'));
  const ByteBuffer data = {1, 2, 3};
  ASSERT_TRUE(WriteFileAtomic(path, data));
  EXPECT_EQ(Get(path), data);  // no old bytes behind the shorter result
  ASSERT_TRUE(WriteFileAtomic(path, ByteBuffer{}));
  EXPECT_TRUE(Get(path).empty());
  EXPECT_EQ(EntriesInDir(), 1u);  // no temporary file left
}

TEST_F(FileIoTest, FailedWriteKeepsThePreviousFile) {
  const std::string path = Path("keep.dll");
  Put(path, "previous content");
  FullDisk disk(2);
  const ByteBuffer data(100, 7);
  FileError error;
  EXPECT_FALSE(disk.WriteFileAtomic(path, data.data(), data.size(), &error));
  EXPECT_EQ(error.code, ENOSPC);
  EXPECT_NE(error.code, 0);
  EXPECT_FALSE(error.description.empty());
  EXPECT_EQ(Get(path), ByteBuffer({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(FileIoTest, WriteIntoMissingFolderFailsWithSystemError) {
  FileError error;
  EXPECT_FALSE(WriteFileAtomic(Path("no/such/folder/x.bin"), ByteBuffer{1}, &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(error.description.empty());
}

TEST_F(FileIoTest, CheckingAnOutputCreatesNothing) {
  // Nothing appears before the write, so a command that stops in between (or a
  // write that fails) leaves no empty file behind.
  const std::string fresh = Path("new.mid");
  ASSERT_TRUE(CheckOutputFile(fresh));
  EXPECT_FALSE(fs::exists(fresh));

  // An existing file keeps its bytes until the real write replaces them, so that a
  // command that stops between the two loses nothing; the write leaves no old bytes.
  const std::string existing = Path("old.mid");
  Put(existing, "0123456789");
  ASSERT_TRUE(CheckOutputFile(existing));
  EXPECT_EQ(Get(existing).size(), 10u);
  ASSERT_TRUE(WriteFileAtomic(existing, ByteBuffer{'a', 'b'}));
  EXPECT_EQ(Get(existing), ByteBuffer({'a', 'b'}));

  FileError error;
  EXPECT_FALSE(CheckOutputFile(Path("missing/x.mid"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(error.description.empty());
  // A folder of that name cannot be written as a file, and the refusal names it.
  EXPECT_FALSE(CheckOutputFile(Path("sub/"), &error));
  fs::create_directory(Path("sub"));
  EXPECT_FALSE(CheckOutputFile(Path("sub"), &error));
  EXPECT_EQ(FileErrorMessage("Error saving file!", error),
            "Error saving file!\r\nsub is a folder, which cannot be written as a file.");
}

TEST_F(FileIoTest, FailedWriteToANewNameLeavesNothing) {
  FullDisk disk(2);
  FileError error;
  const ByteBuffer data(100, 7);
  EXPECT_FALSE(disk.WriteFileAtomic(Path("new.bin"), data.data(), data.size(), &error));
  EXPECT_EQ(error.code, ENOSPC);
  EXPECT_EQ(EntriesInDir(), 0u);
}

TEST_F(FileIoTest, NamesUpToTheSystemsLimitAreWrittenAndReplaced) {
  // The temporary file's name is short whatever the target's, so a name of 250 and
  // one of 255 bytes are saved and replaced like any other.
  for (std::size_t length : {250u, 255u}) {
    const std::string path = Path(std::string(length - 4, 'n') + ".dll");
    ASSERT_TRUE(WriteFileAtomic(path, ByteBuffer{1, 2})) << length;
    ASSERT_TRUE(WriteFileAtomic(path, ByteBuffer{3})) << length;
    EXPECT_EQ(Get(path), ByteBuffer{3});
    fs::remove(path);
  }
  EXPECT_EQ(EntriesInDir(), 0u);
}

TEST_F(FileIoTest, ReadsStopAtTheCallersLimit) {
  const std::string path = Path("big.bin");
  Put(path, std::string(1000, 'x'));
  ByteBuffer out{9};
  FileError error;
  EXPECT_FALSE(ReadWholeFile(path, out, &error, 999));
  EXPECT_EQ(error.code, kTooLargeCode);
  EXPECT_EQ(out, ByteBuffer{9});  // untouched
  ASSERT_TRUE(ReadWholeFile(path, out, &error, 1000));
  EXPECT_EQ(out.size(), 1000u);
#ifndef _WIN32
  // A stream without a size is read only up to the limit, then refused.
  EXPECT_FALSE(ReadWholeFile("/dev/zero", out, &error, 1 << 20));
  EXPECT_EQ(error.code, kTooLargeCode);
  EXPECT_EQ(out.size(), 1000u);
#endif
}

TEST_F(FileIoTest, ReadFileBytesStaysInsideTheFile) {
  const std::string path = Path("r.bin");
  Put(path, "MZabc");
  ByteBuffer out;
  ASSERT_TRUE(ReadFileBytes(path, 3, 2, out));
  EXPECT_EQ(out, ByteBuffer({'b', 'c'}));
  EXPECT_FALSE(ReadFileBytes(path, 4, 2, out));
  EXPECT_FALSE(ReadFileBytes(path, 100000, 3, out));
  EXPECT_FALSE(ReadFileBytes(Path("absent"), 0, 1, out));
  FileError error;
  EXPECT_FALSE(ReadWholeFile(Path("absent"), out, &error));
  EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileIoTest, SizesAndOffsetsPastFourGigabytes) {
  // A sparse file: 5 GB long, "xy" written 10 bytes past 4 GB.
  const std::string path = Path("big.bin");
  const std::uint64_t at = (std::uint64_t{1} << 32) + 10;
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out << "xy";
  }
  std::error_code ec;
  fs::resize_file(path, std::uint64_t{5} << 30, ec);
  if (ec) GTEST_SKIP() << "no sparse 5 GB file here: " << ec.message();

  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::uint64_t size = 0;
  ASSERT_TRUE(file.Size(size));
  EXPECT_EQ(size, std::uint64_t{5} << 30);
  std::uint8_t bytes[2] = {};
  ASSERT_TRUE(file.ReadAt(at, 2, bytes));
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[1], 'y');
  // The end is where the size says, not 4 GB earlier.
  FileError error;
  EXPECT_FALSE(file.ReadAt(size - 1, 2, bytes, &error));
  EXPECT_EQ(error.code, 0);
  EXPECT_TRUE(file.ReadAt(size - 1, 1, bytes));
}

TEST_F(FileIoTest, ReadAllStartsAtTheFirstByteAfterReadsAtOffsets) {
  const std::string path = Path("m.bin");
  Put(path, "MZ--CMP");
  InputFile file;
  ASSERT_TRUE(file.Open(path));
  std::uint8_t bytes[3] = {};
  ASSERT_TRUE(file.ReadAt(4, 3, bytes));
  ByteBuffer all;
  ASSERT_TRUE(file.ReadAll(all));
  EXPECT_EQ(all, ByteBuffer({'M', 'Z', '-', '-', 'C', 'M', 'P'}));
  FileError error;
  EXPECT_FALSE(InputFile().Open(Path("absent"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_EQ(FileErrorMessage("Error opening file!", error), "Error opening file!\r\n" + SystemError(ENOENT));
}

// The process's own streams by each of their names, however the folder is
// spelled; any other path names no stream.
TEST(OwnStreamOf, TheNamesOfTheProcesssOwnDescriptors) {
  const struct {
    const char* path;
    int fd;
  } cases[] = {
#ifndef _WIN32
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
      {"/dev//stdout", 1},
      {"/dev/./stderr", 2},
      {"/dev/fd/1", 1},
      {"/dev/fd/7", 7},
      {"/proc/self/fd/1", 1},
      {"/proc/self/fd/12", 12},
      {"/tmp/stdout", -1},
      {"/dev/fd/x", -1},
      {"/dev/fd/", -1},
      {"/dev/fd/99999999999", -1},
      {"/proc/self/fd/+1", -1},
      {"/dev/stdout/", -1},
#endif
      {"-", -1},
      {"", -1},
      {"stdout", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OwnStreamOf(c.path), c.fd) << c.path;
    EXPECT_EQ(NamesStandardOutput(c.path), c.fd == 1 || std::string(c.path) == "-") << c.path;
  }
}

}  // namespace
