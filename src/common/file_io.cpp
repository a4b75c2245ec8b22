#include "common/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "common/large_pages.h"
#include "common/messages.h"

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string ToUtf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

bool Fail(FileError* error, int code) {
  if (error) {
    error->code = code ? code : EIO;
    error->description = std::strerror(error->code);
  }
  return false;
}

// A refusal of this program's own, naming the file.
bool Refuse(FileError* error, const fs::path& file, const std::string& reason) {
  if (error) {
    error->code = 0;
    error->description = ToUtf8(file.filename()) + " " + reason;
  }
  return false;
}

const char* TypeName(FileType kind) {
  switch (kind) {
    case FileType::Directory: return "a folder";
    case FileType::Pipe: return "a pipe";
    case FileType::CharacterDevice: return "a character device";
    case FileType::BlockDevice: return "a block device";
    case FileType::Socket: return "a socket";
    case FileType::SymbolicLink: return "a symbolic link";
    default: return "a special file";
  }
}

// What a single output may be besides a missing name or a regular file: it is
// written straight into.
bool WrittenStraight(FileType kind) { return kind == FileType::Pipe || kind == FileType::CharacterDevice; }

bool RefuseSingle(FileError* error, const fs::path& file, FileType kind) {
  return Refuse(error, file, std::string("is ") + TypeName(kind) + ", which cannot be written as a file.");
}

bool RefuseInBatch(FileError* error, const fs::path& file, FileType kind) {
  return Refuse(error, file,
                std::string("is ") + TypeName(kind) + ", not a regular file: a batch writes only regular files.");
}

// A short name for the temporary file beside a target, whatever the target's length.
std::string RandomTempName() {
  static std::mt19937 random{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = ".tarrow-";
  for (int i = 0; i < 6; ++i) name += kDigits[random() % 36];
  return name + ".tmp";
}

#ifndef _WIN32

// The short name under which a finished file replacing `name` waits for its rename
// (a moment between two system calls). Fixed for each name, so that the next save
// of the same file removes one that a killed save left there.
std::string PendingName(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  static const char kHex[] = "0123456789abcdef";
  std::string out = ".tarrow-";
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(hash >> shift) & 0xF];
  return out + ".new";
}

// A descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISFIFO(mode)) return FileType::Pipe;
  if (S_ISCHR(mode)) return FileType::CharacterDevice;
  if (S_ISBLK(mode)) return FileType::BlockDevice;
  if (S_ISSOCK(mode)) return FileType::Socket;
  if (S_ISLNK(mode)) return FileType::SymbolicLink;
  return FileType::Other;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.type = TypeOf(st.st_mode);
  info.volume = static_cast<std::uint64_t>(st.st_dev);
  info.index = static_cast<std::uint64_t>(st.st_ino);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  return info;
}

// stat or lstat; false with errno when it fails, `absent` set when nothing is there.
bool StatPath(const fs::path& p, bool followLinks, struct stat& st, bool& absent) {
  absent = false;
  if ((followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) == 0) return true;
  absent = errno == ENOENT || errno == ENOTDIR;
  return false;
}

int WriteAllBytes(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int SyncFolder(const std::string& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return errno;
  return ::fsync(dir.Get()) == 0 ? 0 : errno;
}

// Gives the unnamed file `fd` the name `name` in `dir`; 0 or the errno-style code.
int LinkUnnamed(int fd, int dir, const char* name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  const int viaProc = errno;
  if (viaProc == EEXIST) return viaProc;
  // Without /proc the file can still be linked from its descriptor (this needs a
  // privilege that not every user has).
  if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
  return viaProc;
}

// Follows the links of a single named output to the file they name, as editors
// do; a dangling link gives the missing file it points at.
fs::path FollowLinks(fs::path p) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    fs::path next = fs::read_symlink(p, ec);
    if (ec) return p;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

fs::path FolderOf(const fs::path& p) {
  fs::path folder = p.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// The list or the value of an attribute, read by `read` (the system's
// llistxattr or lgetxattr with the buffer and its size) into `out`; false with
// errno when it cannot be read. Grown when it changes between two calls.
template <typename Read>
bool ReadAttributeBytes(std::vector<char>& out, Read read) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = read(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// Gives the new file `fd` the extended attributes of the file it replaces,
// `from`, as editors do: its POSIX ACL (the attribute system.posix_acl_access),
// the user's own attributes, its security label. A file system without them has
// none to copy. The names the new file could not take go into `report`.
void CopyAttributes(const fs::path& from, int fd, WriteReport* report) {
  std::vector<char> names;
  if (!ReadAttributeBytes(names, [&](char* b, std::size_t n) { return ::llistxattr(from.c_str(), b, n); })) return;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    int code = 0;
    if (!ReadAttributeBytes(value,
                            [&](char* b, std::size_t n) { return ::lgetxattr(from.c_str(), name.c_str(), b, n); })) {
      code = errno;
    } else if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      code = errno;
    }
    if (code == 0 || code == ENODATA) continue;  // gone meanwhile: nothing to keep
    if (report) {
      report->attributesLost.push_back(name);
      if (report->attributeError.code == 0) Fail(&report->attributeError, code);
    }
  }
}

#else  // _WIN32

FileType TypeOf(unsigned short mode) {
  if ((mode & _S_IFMT) == _S_IFREG) return FileType::Regular;
  if ((mode & _S_IFMT) == _S_IFDIR) return FileType::Directory;
  if ((mode & _S_IFMT) == _S_IFCHR) return FileType::CharacterDevice;
  if ((mode & _S_IFMT) == _S_IFIFO) return FileType::Pipe;
  return FileType::Other;
}

// Nanoseconds since 1970 of a FILETIME (100-nanosecond steps since 1601): finer
// than the seconds of _stat64, so that a change within a second shows.
std::int64_t UnixNanoseconds(const FILETIME& t) {
  const std::uint64_t steps = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return (static_cast<std::int64_t>(steps) - 116444736000000000LL) * 100;
}

// The identity, the link count and the time of the last write of an existing file or folder.
void AddIdentity(const fs::path& p, FileInfo& info) {
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION by{};
  if (GetFileInformationByHandle(h, &by)) {
    info.volume = by.dwVolumeSerialNumber;
    info.index = (static_cast<std::uint64_t>(by.nFileIndexHigh) << 32) | by.nFileIndexLow;
    info.links = by.nNumberOfLinks;
    info.modified = UnixNanoseconds(by.ftLastWriteTime);
  }
  CloseHandle(h);
}

int WriteAllBytes(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    const int n = _write(fd, data, chunk);
    if (n < 0) return errno ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

fs::path FolderOf(const fs::path& p) {
  fs::path folder = p.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

#endif

// What the open descriptor `fd` is (a file, a pipe, a device), and its identity.
bool DescriptorInfo(int fd, FileInfo& info, FileError* error) {
#ifdef _WIN32
  struct _stat64 st {};
  if (_fstat64(fd, &st) != 0) return Fail(error, errno);
  info = FileInfo{};
  info.type = TypeOf(st.st_mode);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.modified = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION by{};
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &by)) {
    info.volume = by.dwVolumeSerialNumber;
    info.index = (static_cast<std::uint64_t>(by.nFileIndexHigh) << 32) | by.nFileIndexLow;
    info.links = by.nNumberOfLinks;
    info.modified = UnixNanoseconds(by.ftLastWriteTime);
  }
#else
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail(error, errno);
  info = InfoOf(st);
#endif
  return true;
}

#ifndef _WIN32
// The folder of the process's own descriptors as the system names it (/proc/self/fd
// is /proc/PID/fd, and /dev/fd a link to it).
bool IsOwnDescriptorFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::path own = fs::canonical("/proc/self/fd", ec);
  if (ec) return false;
  const fs::path given = fs::canonical(folder, ec);
  return !ec && given == own;
}
#endif

}  // namespace

int OwnStreamOf(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return -1;
#else
  if (path.empty()) return -1;
  const fs::path p = ToPath(path).lexically_normal();
  const std::string name = ToUtf8(p.filename());
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  static const char* const kNames[] = {"stdin", "stdout", "stderr"};
  for (int fd = 0; fd < 3; ++fd) {
    if (name != kNames[fd]) continue;
    std::error_code ec;
    const fs::path dir = fs::canonical(folder, ec);
    return !ec && dir == "/dev" ? fd : -1;
  }
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  if (!IsOwnDescriptorFolder(folder)) return -1;
  return std::stoi(name);
#endif
}

bool NamesStandardOutput(const std::string& path) { return path == kStandardStreamName || OwnStreamOf(path) == 1; }

std::string FileErrorMessage(std::string_view heading, const FileError& error) {
  if (error.code == 0) return std::string(heading) + kCrLf + error.description;
  return std::string(heading) + kCrLf + "Error " + std::to_string(error.code) + ": " + error.description;
}

bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.type != FileType::Absent && b.type != FileType::Absent && a.volume == b.volume && a.index == b.index;
}

// ---- reading ------------------------------------------------------------------

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = true;
  moved_ = false;
}

bool InputFile::Open(const std::string& path, FileError* error) {
  Close();
  errno = 0;
#ifdef _WIN32
  file_ = _wfopen(ToPath(path).c_str(), L"rb");
#else
  file_ = std::fopen(path.c_str(), "rbe");
#endif
  if (file_) return true;
  return Fail(error, errno ? errno : ENOENT);
}

bool InputFile::OpenStandardInput(FileError* error) {
  (void)error;
  Close();
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  file_ = stdin;
  owned_ = false;
  return true;
}

bool InputFile::Info(FileInfo& info, FileError* error) {
  if (!file_) return Fail(error, EBADF);
  return DescriptorInfo(fileno(file_), info, error);
}

bool InputFile::Size(std::uint64_t& size, FileError* error) {
  FileInfo info;
  if (!Info(info, error)) return false;
  size = info.size;
  return true;
}

bool InputFile::ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* out, FileError* error) {
  if (error) *error = FileError{};
  if (!file_) return Fail(error, EBADF);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  moved_ = true;
  errno = 0;
#ifdef _WIN32
  const int failed = _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET);
#else
  const int failed = ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
  if (failed != 0) return Fail(error, errno);
  const std::size_t n = std::fread(out, 1, count, file_);
  if (n == count) return true;
  if (std::ferror(file_)) return Fail(error, errno);
  return false;
}

bool InputFile::ReadAll(ByteBuffer& out, FileError* error, std::uint64_t limit) {
  if (!file_) return Fail(error, EBADF);
  errno = 0;
  if (moved_) {
    if (std::fseek(file_, 0, SEEK_SET) != 0) return Fail(error, errno);
    moved_ = false;
  }
  FileInfo info;
  if (!Info(info, error)) return false;
  const bool measured = info.type == FileType::Regular;
  if (measured && info.size > limit) return Fail(error, kTooLargeCode);
  // A regular file fills one buffer of its size (one byte more shows at once that
  // it ends there); a stream grows its buffer as it goes, never past limit + 1.
  ByteBuffer data;
  if (measured) {
    data.reserve(static_cast<std::size_t>(info.size + 1));
    PreferLargePages(data);
  }
  if (!ReadOn(limit == kNoReadLimit ? limit : limit + 1, data, error)) return false;
  if (data.size() > limit) return Fail(error, kTooLargeCode);
  out = std::move(data);
  return true;
}

bool InputFile::ReadOn(std::uint64_t count, ByteBuffer& out, FileError* error) {
  if (!file_) return Fail(error, EBADF);
  std::size_t n = out.size();
  const std::uint64_t end = count > kNoReadLimit - n ? kNoReadLimit : n + count;
  while (n < end) {
    if (n == out.size()) {
      const std::uint64_t grown =
          std::max<std::uint64_t>({std::uint64_t{n} * 2, std::uint64_t{1} << 16, out.capacity()});
      out.resize(static_cast<std::size_t>(std::min(grown, end)));
    }
    errno = 0;
    const std::size_t got = std::fread(out.data() + n, 1, out.size() - n, file_);
    n += got;
    if (got == 0) break;
  }
  out.resize(n);
  if (std::ferror(file_)) return Fail(error, errno);
  return true;
}

// ---- the disk -----------------------------------------------------------------

Disk& RealDisk() {
  static Disk disk;
  return disk;
}

bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error, std::uint64_t limit) {
  return RealDisk().ReadWholeFile(path, out, error, limit);
}

PathKind Disk::KindOf(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(ToPath(path), ec);
  if (status.type() == fs::file_type::not_found) return PathKind::Absent;
  if (ec) return PathKind::Other;  // the system cannot tell: neither read nor written
  return status.type() == fs::file_type::regular ? PathKind::PlainFile : PathKind::Other;
}

bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error) {
  return RealDisk().WriteFileAtomic(path, data, size, error);
}

bool CheckOutputFile(const std::string& path, FileError* error) {
  return RealDisk().CheckOutputFile(path, false, error);
}

bool FileExists(const std::string& path) { return RealDisk().FileExists(path); }

bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::size_t count, ByteBuffer& out) {
  InputFile file;
  ByteBuffer data(count);
  if (!file.Open(path) || !file.ReadAt(offset, count, data.data())) return false;
  out = std::move(data);
  return true;
}

bool Disk::OpenInput(const std::string& path, InputFile& file, FileError* error) { return file.Open(path, error); }

bool Disk::InspectOutput(const std::string& path, FileInfo& info, FileError* error) {
  if (const int fd = OwnStreamOf(path); fd >= 0) return DescriptorInfo(fd, info, error);
  return Inspect(path, info, error);
}

bool Disk::OpenOutputForReading(const std::string& path, InputFile& file, FileError* error) {
  if (OwnStreamOf(path) >= 0) return false;
  return OpenInput(path, file, error);
}

bool Disk::WriteIntoStream(int fd, const std::uint8_t* data, std::size_t size, FileError* error) {
  // What the C library still holds for the stream goes first.
  if (fd == 1) std::fflush(stdout);
  if (fd == 2) std::fflush(stderr);
#ifdef _WIN32
  if (fd == 1) _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (int code = WriteContent(fd, data, size)) return Fail(error, code);
  return true;
}

bool Disk::ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error, std::uint64_t limit) {
  InputFile file;
  return OpenInput(path, file, error) && file.ReadAll(out, error, limit);
}

bool Disk::ReadWholeFileStartingWith(const std::string& path, std::string_view start, ByteBuffer& out, FileError* error,
                                     std::uint64_t limit) {
  InputFile file;
  FileInfo info;
  if (!OpenInput(path, file, error) || !file.Info(info, error)) return false;
  if (info.type == FileType::Regular && info.size > limit) return Fail(error, kTooLargeCode);
  ByteBuffer data;
  if (!file.ReadOn(std::min<std::uint64_t>(start.size(), limit == kNoReadLimit ? limit : limit + 1), data, error))
    return false;
  if (BytesEqual(data, 0, start)) {
    if (info.type == FileType::Regular) data.reserve(static_cast<std::size_t>(info.size + 1));
    if (!file.ReadOn(limit == kNoReadLimit ? limit : limit + 1 - data.size(), data, error)) return false;
  }
  if (data.size() > limit) return Fail(error, kTooLargeCode);
  out = std::move(data);
  return true;
}

bool Disk::FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(ToPath(path), ec);
}

bool Disk::CreateFolders(const std::string& path, FileError* error) {
  std::error_code ec;
  const fs::path folder = ToPath(path);
  fs::create_directories(folder, ec);
  std::error_code probe;
  if (fs::is_directory(folder, probe)) return true;
  // create_directories says nothing when a file lies under the name. The
  // system's own code (a Windows one there) as the errno that strerror names.
  return Fail(error, ec ? ec.default_error_condition().value() : ENOTDIR);
}

int Disk::WriteContent(int fd, const std::uint8_t* data, std::size_t size) {
  // An empty buffer may come with a null pointer, which write must not see.
  if (size == 0) return 0;
  return WriteAllBytes(fd, data, size);
}

bool Disk::WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error,
                           WriteReport* report) {
  return Write(path, data, size, nullptr, error, report);
}

bool Disk::WriteBatchFile(OutputBatch& batch, const std::string& path, const std::uint8_t* data, std::size_t size,
                          FileError* error, WriteReport* report) {
  return Write(path, data, size, &batch, error, report);
}

#ifndef _WIN32

bool Disk::Inspect(const std::string& path, FileInfo& info, FileError* error) {
  struct stat st {};
  bool absent = false;
  info = FileInfo{};
  if (StatPath(ToPath(path), true, st, absent)) {
    info = InfoOf(st);
    return true;
  }
  return absent || Fail(error, errno);
}

bool Disk::CheckOutputFile(const std::string& path, bool inBatch, FileError* error) {
  const fs::path given = ToPath(path);
  struct stat st {};
  bool absent = false;
  // One of the process's own streams is written where it stands: it must be open
  // for writing.
  if (const int fd = inBatch ? -1 : OwnStreamOf(path); fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1) return Fail(error, errno);
    return (flags & O_ACCMODE) != O_RDONLY || Fail(error, EBADF);
  }
  // A pipe or a device is written through the name it was given (/dev/stdout names
  // its stream through a link that no path spells).
  if (!inBatch && StatPath(given, true, st, absent) && WrittenStraight(TypeOf(st.st_mode)))
    return ::access(given.c_str(), W_OK) == 0 || Fail(error, errno);
  const fs::path target = inBatch ? given : FollowLinks(given);
  if (StatPath(target, false, st, absent)) {
    const FileType kind = TypeOf(st.st_mode);
    if (inBatch && kind != FileType::Regular) return RefuseInBatch(error, target, kind);
    if (WrittenStraight(kind)) return ::access(target.c_str(), W_OK) == 0 || Fail(error, errno);
    if (kind != FileType::Regular) return RefuseSingle(error, target, kind);
    // A file that its owner made read-only is not replaced behind its back (the
    // rename would need the folder's rights only).
    if (::access(target.c_str(), W_OK) != 0) return Fail(error, errno);
  } else if (!absent) {
    return Fail(error, errno);
  }
  // A new file, or the replacement of one, appears in the folder.
  const fs::path folder = FolderOf(target);
  if (!StatPath(folder, true, st, absent)) return Fail(error, errno);
  if (!S_ISDIR(st.st_mode)) return Fail(error, ENOTDIR);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 || Fail(error, errno);
}

bool Disk::ReplacesReadOnlyFile(const std::string& path, bool inBatch) {
  if (!inBatch && OwnStreamOf(path) >= 0) return false;
  struct stat st {};
  bool absent = false;
  // The file the write would replace: a single output's link is followed, a batch's name is not.
  const fs::path target = inBatch ? ToPath(path) : FollowLinks(ToPath(path));
  if (!StatPath(target, false, st, absent)) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool Disk::Write(const std::string& path, const std::uint8_t* data, std::size_t size, OutputBatch* batch,
                 FileError* error, WriteReport* report) {
  if (report) *report = WriteReport{};
  if (!batch) {
    // The process's own stream is written where it stands, whatever it is open on.
    if (const int fd = OwnStreamOf(path); fd >= 0) return WriteIntoStream(fd, data, size, error);
    // A pipe or a device is written into through the name it was given, never
    // replaced: a pipe keeps its reader, a device stays a device.
    struct stat st {};
    bool absent = false;
    if (StatPath(ToPath(path), true, st, absent) && WrittenStraight(TypeOf(st.st_mode))) {
      Fd out(::open(ToPath(path).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
      if (!out.Valid()) return Fail(error, errno);
      if (int code = WriteContent(out.Get(), data, size)) return Fail(error, code);
      return ::close(out.Release()) == 0 || Fail(error, errno);
    }
  }
  // A batch writes the name it was given, never where a link there points.
  const fs::path target = batch ? ToPath(path) : FollowLinks(ToPath(path));
  const fs::path folder = FolderOf(target);
  const std::string name = ToUtf8(target.filename());
  if (name.empty() || name == "." || name == "..") return Fail(error, EISDIR);

  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return Fail(error, errno);
  struct stat previous {};
  bool exists = ::fstatat(dir.Get(), name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return Fail(error, errno);
  if (exists) {
    const FileType kind = TypeOf(previous.st_mode);
    if (batch && kind != FileType::Regular) return RefuseInBatch(error, target, kind);
    if (!batch && WrittenStraight(kind)) {
      // Written into, never replaced: a pipe keeps its reader, a device stays a device.
      Fd out(::openat(dir.Get(), name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
      if (!out.Valid()) return Fail(error, errno);
      if (int code = WriteContent(out.Get(), data, size)) return Fail(error, code);
      return ::close(out.Release()) == 0 || Fail(error, errno);
    }
    if (kind != FileType::Regular) return RefuseSingle(error, target, kind);
    if (::faccessat(dir.Get(), name.c_str(), W_OK, 0) != 0) return Fail(error, errno);
  }
  // A new name in a batch is synced by the batch; everything else here and now.
  const bool syncNow = !batch || exists;

  // The new content goes into a file without a name where the system has one, so
  // that nothing is left behind whatever happens before it is complete; else into
  // a short temporary name that a failure removes.
  bool unnamedAllowed = true;
  for (;;) {
    const mode_t mode = exists ? 0600 : 0666;
    Fd file;
    std::string tempName;
    if (unnamedAllowed) file.Reset(::openat(dir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!file.Valid()) {
      unnamedAllowed = false;
      for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
        tempName = RandomTempName();
        file.Reset(::openat(dir.Get(), tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!file.Valid() && errno != EEXIST) break;
      }
      if (!file.Valid()) return Fail(error, errno);
    }
    // Whatever goes wrong from here removes the temporary name.
    struct Cleanup {
      int dir;
      const std::string& name;
      bool armed = true;
      ~Cleanup() {
        if (armed && !name.empty()) ::unlinkat(dir, name.c_str(), 0);
      }
    } cleanup{dir.Get(), tempName};

    if (int code = WriteContent(file.Get(), data, size)) return Fail(error, code);
    if (exists) {
      // The owner and group of the replaced file first (a change of owner clears the
      // set-id bits), then its access rights.
      if (::fchown(file.Get(), previous.st_uid, previous.st_gid) != 0)
        (void)::fchown(file.Get(), static_cast<uid_t>(-1), previous.st_gid);
      struct stat now {};
      if (report && ::fstat(file.Get(), &now) == 0)
        report->ownerChanged = now.st_uid != previous.st_uid || now.st_gid != previous.st_gid;
      if (::fchmod(file.Get(), previous.st_mode & 07777) != 0) return Fail(error, errno);
      // The ACL last: its mask, not the mode's group bits, gives the group's rights.
      CopyAttributes(target, file.Get(), report);
      if (report && previous.st_nlink > 1) report->otherLinks = static_cast<std::uint64_t>(previous.st_nlink - 1);
    }
    if (syncNow && ::fsync(file.Get()) != 0) return Fail(error, errno);

    if (tempName.empty() && !exists) {
      // A new name gets the finished file in one step.
      const int code = LinkUnnamed(file.Get(), dir.Get(), name.c_str());
      if (code == EEXIST) {
        // Someone made the name meanwhile: replace it as a whole below.
        exists = ::fstatat(dir.Get(), name.c_str(), &previous, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && TypeOf(previous.st_mode) != FileType::Regular) {
          return batch ? RefuseInBatch(error, target, TypeOf(previous.st_mode))
                       : RefuseSingle(error, target, TypeOf(previous.st_mode));
        }
        continue;
      }
      if (code != 0) {
        unnamedAllowed = false;  // the system cannot name it: write it again under a temporary name
        continue;
      }
    } else {
      if (tempName.empty()) {
        // The finished file gets a name beside the target for the moment of the
        // rename; a name of this kind left by a killed save is its complete content,
        // and the next save of the same file takes its place.
        const std::string pending = PendingName(name);
        struct stat old {};
        if (::fstatat(dir.Get(), pending.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
          ::unlinkat(dir.Get(), pending.c_str(), 0);
        const int code = LinkUnnamed(file.Get(), dir.Get(), pending.c_str());
        if (code != 0) {
          unnamedAllowed = false;
          continue;
        }
        tempName = pending;
      }
      if (::renameat(dir.Get(), tempName.c_str(), dir.Get(), name.c_str()) != 0) return Fail(error, errno);
    }
    cleanup.armed = false;

    const std::string folderName = ToUtf8(folder);
    if (batch) {
      if (!syncNow) batch->files_.push_back(file.Release());
      if (std::find(batch->folders_.begin(), batch->folders_.end(), folderName) == batch->folders_.end())
        batch->folders_.push_back(folderName);
      return true;
    }
    return ::fsync(dir.Get()) == 0 || Fail(error, errno);
  }
}

OutputBatch::~OutputBatch() { Finish(); }

bool OutputBatch::Finish(FileError* error) {
  int failure = 0;
#ifdef __linux__
  // One sync of the file system makes every file's data, its inode and the
  // folders' entries durable together: one journal commit and one cache flush,
  // where a sync per file costs a flush of the disk's cache each.
  if (!files_.empty() && ::syncfs(files_.front()) != 0) failure = errno;
  for (int fd : files_) ::close(fd);
  files_.clear();
  if (failure == 0) folders_.clear();
#else
  for (int fd : files_) {
    if (::fsync(fd) != 0 && failure == 0) failure = errno;
    ::close(fd);
  }
  files_.clear();
#endif
  // Folders whose only change was a replaced file (its data synced before its
  // rename), or all of them where the system has no sync of a whole file system.
  for (const std::string& folder : folders_)
    if (int code = SyncFolder(folder); code != 0 && failure == 0) failure = code;
  folders_.clear();
  return failure == 0 || Fail(error, failure);
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FileLock::Acquire(const std::string& path, const std::function<void()>& onWait, FileError* error) {
  Release();
  bool told = false;
  for (;;) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return Fail(error, errno);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return Fail(error, errno);
      if (!told && onWait) onWait();
      told = true;
      while (::flock(fd.Get(), LOCK_EX) != 0)
        if (errno != EINTR) return Fail(error, errno);
    }
    // The holder before us may have replaced the file: then lock the one the path names now.
    struct stat locked {
    }, named{};
    if (::fstat(fd.Get(), &locked) != 0) return Fail(error, errno);
    if (::stat(path.c_str(), &named) != 0) return Fail(error, errno);
    if (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
      fd_ = fd.Release();
      return true;
    }
  }
}

#else  // _WIN32

bool Disk::Inspect(const std::string& path, FileInfo& info, FileError* error) {
  const fs::path p = ToPath(path);
  struct _stat64 st {};
  info = FileInfo{};
  if (_wstat64(p.c_str(), &st) != 0) return errno == ENOENT || Fail(error, errno);
  info.type = TypeOf(st.st_mode);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.modified = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
  if (info.type == FileType::Regular || info.type == FileType::Directory) AddIdentity(p, info);
  return true;
}

bool Disk::CheckOutputFile(const std::string& path, bool inBatch, FileError* error) {
  const fs::path target = ToPath(path);
  FileInfo info;
  if (!Inspect(path, info, error)) return false;
  if (info.type != FileType::Absent) {
    if (inBatch && info.type != FileType::Regular) return RefuseInBatch(error, target, info.type);
    if (WrittenStraight(info.type)) return true;
    if (info.type != FileType::Regular) return RefuseSingle(error, target, info.type);
  }
  std::error_code ec;
  if (!fs::is_directory(FolderOf(target), ec)) return Fail(error, ENOENT);
  return true;
}

bool Disk::ReplacesReadOnlyFile(const std::string& path, bool inBatch) {
  (void)inBatch;
  struct _stat64 st {};
  if (_wstat64(ToPath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & _S_IFMT) == _S_IFREG && (st.st_mode & _S_IWRITE) == 0;
}

bool Disk::Write(const std::string& path, const std::uint8_t* data, std::size_t size, OutputBatch* batch,
                 FileError* error, WriteReport* report) {
  if (report) *report = WriteReport{};
  const fs::path target = ToPath(path);
  FileInfo info;
  if (!Inspect(path, info, error)) return false;
  if (info.type != FileType::Absent && info.type != FileType::Regular) {
    if (batch) return RefuseInBatch(error, target, info.type);
    if (!WrittenStraight(info.type)) return RefuseSingle(error, target, info.type);
    int fd = _wopen(target.c_str(), _O_WRONLY | _O_BINARY);
    if (fd < 0) return Fail(error, errno);
    const int code = WriteContent(fd, data, size);
    _close(fd);
    return code == 0 || Fail(error, code);
  }
  const fs::path folder = FolderOf(target);
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / ToPath(RandomTempName());
    fd = _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(error, errno);
  int code = WriteContent(fd, data, size);
  if (code == 0 && _commit(fd) != 0) code = errno;
  if (_close(fd) != 0 && code == 0) code = errno;
  std::error_code ec;
  if (code != 0) {
    fs::remove(temp, ec);
    return Fail(error, code);
  }
  if (info.type == FileType::Regular) {
    fs::file_status previous = fs::status(target, ec);
    if (!ec) fs::permissions(temp, previous.permissions(), ec);
    if (report && info.links > 1) report->otherLinks = info.links - 1;
  }
  // The rename is written through to the disk before it returns.
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD last = GetLastError();
    fs::remove(temp, ec);
    return Fail(error, last == ERROR_ACCESS_DENIED ? EACCES : EIO);
  }
  return true;
}

OutputBatch::~OutputBatch() { Finish(); }

// Every file of a batch was written through already.
bool OutputBatch::Finish(FileError* error) {
  (void)error;
  files_.clear();
  folders_.clear();
  return true;
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (handle_) {
    ReleaseMutex(static_cast<HANDLE>(handle_));
    CloseHandle(static_cast<HANDLE>(handle_));
  }
  handle_ = nullptr;
}

bool FileLock::Acquire(const std::string& path, const std::function<void()>& onWait, FileError* error) {
  Release();
  const fs::path p = ToPath(path);
  bool told = false;
  for (;;) {
    FileInfo locked;
    AddIdentity(p, locked);
    if (locked.volume == 0 && locked.index == 0) return Fail(error, ENOENT);
    char name[96];
    std::snprintf(name, sizeof name, "Local\\tarrow-midi-lock-%llx-%llx",
                  static_cast<unsigned long long>(locked.volume), static_cast<unsigned long long>(locked.index));
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    if (!h) return Fail(error, EIO);
    DWORD waited = WaitForSingleObject(h, 0);
    if (waited == WAIT_TIMEOUT) {
      if (!told && onWait) onWait();
      told = true;
      waited = WaitForSingleObject(h, INFINITE);
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(h);
      return Fail(error, EIO);
    }
    // The holder before us may have replaced the file: then lock the one the path names now.
    FileInfo named;
    AddIdentity(p, named);
    if (named.volume == locked.volume && named.index == locked.index) {
      handle_ = h;
      return true;
    }
    ReleaseMutex(h);
    CloseHandle(h);
  }
}

#endif

// ---- the command line's standard streams ----------------------------------------

namespace {
bool IsStandardStream(const std::string& path) { return path == kStandardStreamName; }
}  // namespace

bool CommandLineDisk::OpenInput(const std::string& path, InputFile& file, FileError* error) {
  if (IsStandardStream(path)) return file.OpenStandardInput(error);
  return Disk::OpenInput(path, file, error);
}

bool CommandLineDisk::OpenOutputForReading(const std::string& path, InputFile& file, FileError* error) {
  if (IsStandardStream(path)) return false;
  return Disk::OpenInput(path, file, error);
}

bool CommandLineDisk::Inspect(const std::string& path, FileInfo& info, FileError* error) {
  // A file given on standard input is compared with the outputs like any other.
  if (IsStandardStream(path)) return DescriptorInfo(fileno(stdin), info, error);
  return Disk::Inspect(path, info, error);
}

bool CommandLineDisk::InspectOutput(const std::string& path, FileInfo& info, FileError* error) {
  if (IsStandardStream(path)) return DescriptorInfo(fileno(stdout), info, error);
  return Disk::InspectOutput(path, info, error);
}

bool CommandLineDisk::CheckOutputFile(const std::string& path, bool inBatch, FileError* error) {
  if (IsStandardStream(path) && !inBatch) return true;
  return Disk::CheckOutputFile(path, inBatch, error);
}

bool CommandLineDisk::ReplacesReadOnlyFile(const std::string& path, bool inBatch) {
  if (IsStandardStream(path) && !inBatch) return false;
  return Disk::ReplacesReadOnlyFile(path, inBatch);
}

bool CommandLineDisk::WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size,
                                      FileError* error, WriteReport* report) {
  FileError failure;
  bool written = false;
  if (IsStandardStream(path)) {
    if (report) *report = WriteReport{};
    written = WriteIntoStream(fileno(stdout), data, size, &failure);
  } else {
    written = Disk::WriteFileAtomic(path, data, size, &failure, report);
  }
  if (written) return true;
  if (failure.code == EPIPE && onReaderGone && NamesStandardOutput(path)) onReaderGone();
  if (error) *error = failure;
  return false;
}

// ---- paths --------------------------------------------------------------------

std::string FolderPart(std::string_view path) {
  std::size_t cut = path.find_last_of(kFolderSeparators);
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut + 1));
}

std::string NamePart(std::string_view path) { return std::string(path.substr(FolderPart(path).size())); }

std::string StripExtension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string(path);
  std::size_t sep = path.find_last_of(kFolderSeparators);
  if (sep != std::string_view::npos && dot < sep) return std::string(path);
  return std::string(path.substr(0, dot));
}
