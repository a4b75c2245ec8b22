// What the one write does with each kind of target, as a single output and as a
// name of a batch: pipes and devices are written into and stay what they are, a
// link in a batch folder never leads the write elsewhere, a replaced file keeps
// its owner and group, and other names of a file are reported.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "common/file_io.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Target {
  const char* name;
  // Makes the thing at `path`; false when the system does not let the test make it.
  bool (*make)(const std::string& path);
  FileType kindAfter;  // what the path names after the write
  bool single;         // a single output is written (else refused)
  bool batch;          // a batch name is written (else refused)
};

bool MakeNothing(const std::string&) { return true; }
bool MakeRegular(const std::string& path) {
  WriteBytes(path, ByteBuffer(5000, 'o'));
  return true;
}
bool MakeFolder(const std::string& path) { return fs::create_directory(path); }
bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
// A private null device (major 1, minor 3), so that a faulty write could only ever
// replace this one.
bool MakeNullDevice(const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }
bool MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}
// A link out of the folder, to a file the write must never touch.
bool MakeLinkOut(const std::string& path) {
  WriteBytes(FolderPart(path) + "../victim.txt", ByteBuffer{'v'});
  fs::create_symlink("../victim.txt", path);
  return true;
}

FileType TypeAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FileType::Absent;
  if (S_ISREG(st.st_mode)) return FileType::Regular;
  if (S_ISDIR(st.st_mode)) return FileType::Directory;
  if (S_ISFIFO(st.st_mode)) return FileType::Pipe;
  if (S_ISCHR(st.st_mode)) return FileType::CharacterDevice;
  if (S_ISSOCK(st.st_mode)) return FileType::Socket;
  if (S_ISLNK(st.st_mode)) return FileType::SymbolicLink;
  return FileType::Other;
}

const Target kTargets[] = {
    {"Absent", MakeNothing, FileType::Regular, true, true},
    {"Regular", MakeRegular, FileType::Regular, true, true},
    {"Folder", MakeFolder, FileType::Directory, false, false},
    {"Pipe", MakeFifo, FileType::Pipe, true, false},
    {"NullDevice", MakeNullDevice, FileType::CharacterDevice, true, false},
    {"Socket", MakeSocket, FileType::Socket, false, false},
    {"LinkOutOfTheFolder", MakeLinkOut, FileType::SymbolicLink, true, false},
};

class WriteTargets : public ::testing::TestWithParam<Target> {
 protected:
  void SetUp() override {
    root = TestDir("targets-");
    dir = root + "out/";
    fs::create_directories(dir);
    path = dir + "FM_00_Song.mid";
    if (!GetParam().make(path)) GTEST_SKIP() << "the system does not let the test make a " << GetParam().name;
  }
  std::string root, dir, path;
  const ByteBuffer data = ByteBuffer{'M', 'T', 'h', 'd', 0, 0, 0, 6};
};

TEST_P(WriteTargets, AsASingleOutput) {
  const Target& t = GetParam();
  // A reader waits on the pipe before the write, as a shell's would; opened without
  // blocking, it never makes the test hang, whatever the write does.
  const int reader = t.kindAfter == FileType::Pipe ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
  FileError error;
  EXPECT_EQ(CheckOutputFile(path, &error), t.single) << error.description;
  EXPECT_EQ(WriteFileAtomic(path, data, &error), t.single) << error.description;
  if (!t.single) {
    EXPECT_EQ(error.code, 0);
    EXPECT_NE(error.description.find("FM_00_Song.mid is "), std::string::npos) << error.description;
  }
  EXPECT_EQ(TypeAt(path), t.kindAfter);
  if (reader >= 0) {
    ByteBuffer got(64);
    pollfd p{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, data);
  } else if (t.kindAfter == FileType::Regular) {
    EXPECT_EQ(ReadBytes(path), data);
  } else if (t.kindAfter == FileType::SymbolicLink) {
    // A single named output follows its link, as editors do.
    EXPECT_EQ(ReadBytes(root + "victim.txt"), data);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
            t.kindAfter == FileType::Absent ? 0 : 1);
}

TEST_P(WriteTargets, AsANameOfABatch) {
  const Target& t = GetParam();
  FileError error;
  EXPECT_EQ(RealDisk().CheckOutputFile(path, true, &error), t.batch) << error.description;
  OutputBatch batch;
  EXPECT_EQ(RealDisk().WriteBatchFile(batch, path, data.data(), data.size(), &error), t.batch) << error.description;
  EXPECT_TRUE(batch.Finish(&error)) << error.description;
  if (!t.batch) {
    EXPECT_EQ(FileErrorMessage("Error saving file!", error),
              std::string("Error saving file!\r\nFM_00_Song.mid is ") +
                  (t.kindAfter == FileType::Pipe              ? "a pipe"
                   : t.kindAfter == FileType::CharacterDevice ? "a character device"
                   : t.kindAfter == FileType::Directory       ? "a folder"
                   : t.kindAfter == FileType::Socket          ? "a socket"
                                                              : "a symbolic link") +
                  ", not a regular file: a batch writes only regular files.");
  }
  EXPECT_EQ(TypeAt(path), t.kindAfter);
  if (t.batch) {
    EXPECT_EQ(ReadBytes(path), data);
  }
  // Nothing outside the folder is ever written by a batch.
  if (fs::exists(root + "victim.txt")) {
    EXPECT_EQ(ReadBytes(root + "victim.txt"), ByteBuffer{'v'});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteTargets, ::testing::ValuesIn(kTargets),
                         [](const auto& p) { return std::string(p.param.name); });

class ReplacedFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir = TestDir("replaced-"); }
  std::string dir;
};

TEST_F(ReplacedFiles, KeepOwnerGroupAndAccessRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string path = dir + "MIDIOUT.DLL";
  WriteBytes(path, ByteBuffer(100, 1));
  ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteReport report;
  FileError error;
  const ByteBuffer data(300, 2);
  ASSERT_TRUE(RealDisk().WriteFileAtomic(path, data.data(), data.size(), &error, &report)) << error.description;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(report.ownerChanged);
  EXPECT_EQ(ReadBytes(path), data);
}

// The POSIX ACL of a replaced file (the attribute system.posix_acl_access) and its
// other extended attributes go over to the new file, so the owning group keeps
// the rights its ACL entry gives it (not the mask's); skipped where the file
// system keeps none.
TEST_F(ReplacedFiles, KeepTheirAclAndExtendedAttributes) {
  const std::string path = dir + "MIDIOUT.DLL";
  WriteBytes(path, ByteBuffer(100, 1));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const std::string comment = "the game's own library";
  if (::setxattr(path.c_str(), "user.comment", comment.data(), comment.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
  // user::rw-, user:nobody:rw-, group::r--, mask::rw-, other::r-- as the
  // kernel stores it: a version, then (tag, permissions, id) entries.
  ByteBuffer acl;
  const auto put = [&acl](std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) acl.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
  };
  put(2, 4);
  for (const auto& [tag, perm, id] :
       {std::tuple{0x01u, 6u, 0xFFFFFFFFu}, std::tuple{0x02u, 6u, 65534u}, std::tuple{0x04u, 4u, 0xFFFFFFFFu},
        std::tuple{0x10u, 6u, 0xFFFFFFFFu}, std::tuple{0x20u, 4u, 0xFFFFFFFFu}}) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  const bool withAcl = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  WriteReport report;
  FileError error;
  const ByteBuffer data(300, 2);
  ASSERT_TRUE(RealDisk().WriteFileAtomic(path, data.data(), data.size(), &error, &report)) << error.description;
  EXPECT_EQ(ReadBytes(path), data);
  EXPECT_TRUE(report.attributesLost.empty());
  char value[256] = {};
  const ssize_t n = ::getxattr(path.c_str(), "user.comment", value, sizeof value);
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), comment);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  if (!withAcl) GTEST_SKIP() << "no POSIX ACLs here";
  std::uint8_t kept[256] = {};
  const ssize_t k = ::getxattr(path.c_str(), "system.posix_acl_access", kept, sizeof kept);
  ASSERT_GT(k, 0);
  EXPECT_EQ(ByteBuffer(kept, kept + k), acl);
}

// A file without write access is not replaced, however writable its folder is:
// checked and written by a user who is not root (root may write any file).
TEST_F(ReplacedFiles, AReadOnlyFileIsNotReplaced) {
  const std::string path = dir + "MIDIOUT.DLL";
  const ByteBuffer old{'o', 'l', 'd'};
  WriteBytes(path, old);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 65534: the unprivileged "nobody" of most systems.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    FileError error;
    const ByteBuffer data{'n', 'e', 'w'};
    const bool checked = RealDisk().CheckOutputFile(path, false, &error);
    const bool checkedInBatch = RealDisk().CheckOutputFile(path, true, &error);
    const bool written = RealDisk().WriteFileAtomic(path, data.data(), data.size(), &error);
    ::_exit(!checked && !checkedInBatch && !written && error.code == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), old);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "MIDIOUT.DLL") << "left behind: " << entry.path();
}

TEST_F(ReplacedFiles, OtherNamesOfTheFileAreReported) {
  const std::string path = dir + "MIDIOUT.DLL";
  WriteBytes(path, ByteBuffer{'o', 'l', 'd'});
  fs::create_hard_link(path, dir + "copy.dll");
  WriteReport report;
  FileError error;
  const ByteBuffer data{'n', 'e', 'w'};
  ASSERT_TRUE(RealDisk().WriteFileAtomic(path, data.data(), data.size(), &error, &report));
  EXPECT_EQ(report.otherLinks, 1u);
  EXPECT_EQ(ReadBytes(path), data);
  EXPECT_EQ(ReadBytes(dir + "copy.dll"), (ByteBuffer{'o', 'l', 'd'}));
  // The new file has one name, so the next write has nothing to report.
  ASSERT_TRUE(RealDisk().WriteFileAtomic(path, data.data(), data.size(), &error, &report));
  EXPECT_EQ(report.otherLinks, 0u);
}

TEST_F(ReplacedFiles, IdentityHoldsThroughLinksAndSpellings) {
  const std::string path = dir + "a.mid";
  WriteBytes(path, ByteBuffer{1});
  WriteBytes(dir + "b.mid", ByteBuffer{1});
  fs::create_symlink("a.mid", dir + "link.mid");
  fs::create_hard_link(path, dir + "hard.mid");
  FileInfo a;
  ASSERT_TRUE(RealDisk().Inspect(path, a));
  EXPECT_EQ(a.type, FileType::Regular);
  const struct {
    std::string other;
    bool same;
  } cases[] = {{dir + "link.mid", true},
               {dir + "./a.mid", true},
               {dir + "../" + NamePart(dir.substr(0, dir.size() - 1)) + "/a.mid", true},
               {dir + "hard.mid", true},
               {dir + "b.mid", false},
               {dir + "absent.mid", false}};
  for (const auto& c : cases) {
    FileInfo other;
    ASSERT_TRUE(RealDisk().Inspect(c.other, other)) << c.other;
    EXPECT_EQ(SameFile(a, other), c.same) << c.other;
  }
}

TEST_F(ReplacedFiles, ALockWaitsForItsHolderAndFollowsAReplacedFile) {
  const std::string path = dir + "MIDIOUT.DLL";
  WriteBytes(path, ByteBuffer{1});
  auto first = std::make_unique<FileLock>();
  ASSERT_TRUE(first->Acquire(path));
  std::atomic<bool> waited{false}, locked{false};
  FileInfo lockedFile;
  std::thread second([&] {
    FileLock lock;
    ASSERT_TRUE(lock.Acquire(path, [&] { waited = true; }));
    locked = true;
    RealDisk().Inspect(path, lockedFile);
  });
  while (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(locked);
  // The holder saves: the path now names a new file.
  ASSERT_TRUE(WriteFileAtomic(path, ByteBuffer{2}));
  FileInfo saved;
  ASSERT_TRUE(RealDisk().Inspect(path, saved));
  first.reset();
  second.join();
  EXPECT_TRUE(locked);
  EXPECT_TRUE(SameFile(lockedFile, saved));
}

}  // namespace

#endif
