#include "common/file_io.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/messages.h"

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

void SetError(FileError* error, int code) {
  if (!error) return;
  error->code = code;
  error->description = std::strerror(code);
}

std::FILE* OpenFile(const fs::path& p, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::strlen(mode));
  return _wfopen(p.c_str(), wmode.c_str());
#else
  return std::fopen(p.c_str(), mode);
#endif
}

// Creates a file that must not exist yet, for writing.
std::FILE* OpenNewFile(const fs::path& p) {
#ifdef _WIN32
  int fd = _wopen(p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
#endif
  return f;
}

}  // namespace

std::string FileErrorMessage(std::string_view heading, const FileError& error) {
  return std::string(heading) + kCrLf + "Error " + std::to_string(error.code) + ": " + error.description;
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

bool InputFile::Open(const std::string& path, FileError* error) {
  if (file_) std::fclose(file_);
  moved_ = false;
  errno = 0;
  file_ = OpenFile(ToPath(path), "rb");
  if (file_) return true;
  SetError(error, errno ? errno : ENOENT);
  return false;
}

bool InputFile::Size(std::uint64_t& size, FileError* error) {
  if (!file_) {
    SetError(error, EBADF);
    return false;
  }
#ifdef _WIN32
  struct _stat64 info {};
  const int failed = _fstat64(_fileno(file_), &info);
#else
  struct stat info {};
  const int failed = ::fstat(fileno(file_), &info);
#endif
  if (failed != 0 || info.st_size < 0) {
    SetError(error, failed != 0 && errno ? errno : EIO);
    return false;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool InputFile::ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* out, FileError* error) {
  if (error) *error = FileError{};
  if (!file_) {
    SetError(error, EBADF);
    return false;
  }
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  moved_ = true;
  errno = 0;
#ifdef _WIN32
  const int failed = _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET);
#else
  const int failed = ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET);
#endif
  if (failed != 0) {
    SetError(error, errno ? errno : EIO);
    return false;
  }
  const std::size_t n = std::fread(out, 1, count, file_);
  if (n == count) return true;
  if (std::ferror(file_)) SetError(error, errno ? errno : EIO);
  return false;
}

bool InputFile::ReadAll(ByteBuffer& out, FileError* error, std::uint64_t limit) {
  if (!file_) {
    SetError(error, EBADF);
    return false;
  }
  errno = 0;
  if (moved_) {
    if (std::fseek(file_, 0, SEEK_SET) != 0) {
      SetError(error, errno ? errno : EIO);
      return false;
    }
    moved_ = false;
  }
  ByteBuffer data;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
    if (n > limit - std::min<std::uint64_t>(limit, data.size())) {
      SetError(error, kTooLargeCode);
      return false;
    }
    data.insert(data.end(), chunk, chunk + n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(file_)) {
    SetError(error, errno ? errno : EIO);
    return false;
  }
  out = std::move(data);
  return true;
}

bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error) {
  return RealDisk().ReadWholeFile(path, out, error);
}

bool CreateEmptyFile(const std::string& path, FileError* error) { return RealDisk().CreateEmptyFile(path, error); }

bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error) {
  return RealDisk().WriteFileAtomic(path, data, size, error);
}

bool FileExists(const std::string& path) { return RealDisk().FileExists(path); }

bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const bool same = fs::equivalent(ToPath(a), ToPath(b), ec);
  return !ec && same;
}

Disk& RealDisk() {
  static Disk disk;
  return disk;
}

bool Disk::ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error, std::uint64_t limit) {
  InputFile file;
  return file.Open(path, error) && file.ReadAll(out, error, limit);
}

PathKind Disk::KindOf(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(ToPath(path), ec);
  if (status.type() == fs::file_type::not_found) return PathKind::Absent;
  if (ec) return PathKind::Other;  // the system cannot tell: neither read nor written
  return status.type() == fs::file_type::regular ? PathKind::PlainFile : PathKind::Other;
}

bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::size_t count, ByteBuffer& out) {
  InputFile file;
  ByteBuffer data(count);
  if (!file.Open(path) || !file.ReadAt(offset, count, data.data())) return false;
  out = std::move(data);
  return true;
}

bool Disk::CreateEmptyFile(const std::string& path, FileError* error) {
  // Opening for append creates a missing file without touching an existing one;
  // an existing file is emptied only when it is really written (WriteFileAtomic),
  // so a failed write never destroys the old content.
  std::FILE* f = OpenFile(ToPath(path), "ab");
  if (!f) {
    SetError(error, errno);
    return false;
  }
  if (std::fclose(f) != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

int Disk::WriteContent(std::FILE* file, const std::uint8_t* data, std::size_t size) {
  // An empty buffer may come with a null pointer, which fwrite must not see.
  if (size == 0) return 0;
  errno = 0;
  if (std::fwrite(data, 1, size, file) == size) return 0;
  return errno ? errno : EIO;
}

bool Disk::WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error) {
  fs::path target = ToPath(path);
  std::error_code linkError;
  // A link is followed: the file it names is replaced, and the link stays.
  if (fs::is_symlink(target, linkError)) {
    fs::path resolved = fs::weakly_canonical(target, linkError);
    if (!linkError) target = resolved;
  }
  fs::path folder = target.parent_path();
  std::random_device rd;
  fs::path temp;
  std::FILE* f = nullptr;
  // The temporary file is created exclusively, so no file that happens to carry
  // its name is ever overwritten.
  for (int attempt = 0; attempt < 100 && !f; ++attempt) {
    temp = folder / fs::path(target.filename().native() + fs::path(".tmp" + std::to_string(rd() % 1000000)).native());
    f = OpenNewFile(temp);
    if (!f && errno != EEXIST) break;
  }
  if (!f) {
    SetError(error, errno);
    return false;
  }
  int code = WriteContent(f, data, size);
  bool ok = code == 0;
  if (ok && std::fflush(f) != 0) {
    ok = false;
    code = errno;
  }
#ifndef _WIN32
  if (ok && ::fsync(fileno(f)) != 0) {
    ok = false;
    code = errno;
  }
#else
  if (ok && _commit(_fileno(f)) != 0) {
    ok = false;
    code = errno;
  }
#endif
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    code = errno;
  }
  std::error_code ec;
  if (!ok) {
    fs::remove(temp, ec);
    SetError(error, code ? code : EIO);
    return false;
  }
  // The new file keeps the access rights of the one it replaces.
  fs::file_status previous = fs::status(target, ec);
  if (!ec && fs::is_regular_file(previous)) fs::permissions(temp, previous.permissions(), ec);
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    SetError(error, ec.value() ? ec.value() : EIO);
    return false;
  }
  return true;
}

bool Disk::FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(ToPath(path), ec);
}

std::string FolderPart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return {};
  return std::string(path.substr(0, cut + 1));
}

std::string StripExtension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string(path);
  std::size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos && dot < sep) return std::string(path);
  return std::string(path.substr(0, dot));
}
