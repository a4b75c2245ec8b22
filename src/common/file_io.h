#pragma once
// Whole-file reads and safe whole-file writes. Paths are UTF-8 strings in the
// platform's own form ("\" and drive letters on Windows, "/" elsewhere).
//
// The one way a file is written (WriteFileAtomic, and WriteBatchFile for a batch):
// - a missing name or a regular file gets its new content complete before it
//   appears under its name: written into a file without a name where the system
//   has one (O_TMPFILE on Linux), else into a short temporary name beside it, made
//   durable, then linked or renamed into place. A failed write leaves the old file
//   as it was and nothing of its own behind. A replaced file keeps its access
//   rights, its ACL and extended attributes, and its owner and group where the
//   system lets us set them (copied to the new file before it takes the name);
// - a pipe or a character device (a terminal, /dev/null) is written straight into,
//   never replaced;
// - one of the process's own open files named by its descriptor (/dev/stdout,
//   /dev/fd/1, /proc/self/fd/1 ...) is that stream, whatever it is open on: written
//   into where it stands (at the end where the shell opened it to append), never
//   replaced nor read back;
// - a folder, a socket or a block device is refused.
// A single named output follows its symbolic link, as editors do; a batch writes
// only absent names and regular files, so a link planted in its folder never makes
// it write elsewhere.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

struct FileError {
  int code = 0;             // errno-style number; 0 when the refusal is this program's own
  std::string description;  // the system's text for the number, or the program's reason
};

// A message about a file: `heading`, a line break, then "Error N: text" with the
// system's number and text (or the program's own reason alone when the code is 0).
std::string FileErrorMessage(std::string_view heading, const FileError& error);
inline constexpr std::string_view kOpenErrorHeading = "Error opening file!";
inline constexpr std::string_view kReadErrorHeading = "Error reading file!";
inline constexpr std::string_view kSaveErrorHeading = "Error saving file!";
inline constexpr std::string_view kFolderErrorHeading = "Error creating folder!";

// A read that finds more bytes than its caller allows fails with this code (the
// system's "file too large"), before reading when the size is known, else as soon
// as the limit is passed.
inline constexpr int kTooLargeCode = EFBIG;
inline constexpr std::uint64_t kNoReadLimit = std::numeric_limits<std::uint64_t>::max();

// What a path names.
enum class FileType : std::uint8_t {
  Absent,
  Regular,
  Directory,
  Pipe,
  CharacterDevice,  // a terminal, /dev/null, NUL
  BlockDevice,
  Socket,
  SymbolicLink,  // only where links are not followed
  Other,
};

// What the system tells of a file. `volume` and `index` are its identity: the
// device and inode number, or the volume serial and file index on Windows; two
// paths name the same file when both match, however they are spelled.
struct FileInfo {
  FileType type = FileType::Absent;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  std::uint64_t links = 0;    // names of the file (hard links)
  bool operator==(const FileInfo&) const = default;
};

// Both exist and are one file.
bool SameFile(const FileInfo& a, const FileInfo& b);

// What a name in a folder is, its link not followed: a folder from someone else
// (a mod pack) is read only where its names are plain files, so that no name
// reaches outside its folder or into a device or a pipe.
enum class PathKind { Absent, PlainFile, Other };  // Other: a link, folder, device, pipe ...

// A file open for reading, closed when the object goes. Offsets and sizes are
// 64-bit, so a file past 2 GB is measured and read like any other. On failure each
// call returns false and fills `error` with the system's number and text; a read
// that finds the file ending before the bytes asked for leaves the code at 0.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path, FileError* error = nullptr);
  // Reads the process's standard input (left open when the object goes).
  bool OpenStandardInput(FileError* error = nullptr);
  // What the open file is; a pipe or a device has no size to go by.
  bool Info(FileInfo& info, FileError* error = nullptr);
  // The file's size in bytes; the read position is not moved.
  bool Size(std::uint64_t& size, FileError* error = nullptr);
  // Exactly `count` bytes at `offset`.
  bool ReadAt(std::uint64_t offset, std::size_t count, std::uint8_t* out, FileError* error = nullptr);
  // Everything from the first byte to the end, at most `limit` bytes: a regular
  // file is measured and read into one buffer of its size; a stream is read until
  // it ends, and refused (kTooLargeCode) as soon as it passes the limit.
  bool ReadAll(ByteBuffer& out, FileError* error = nullptr, std::uint64_t limit = kNoReadLimit);
  // Appends up to `count` more bytes from where the last read stopped (fewer where
  // the file ends), growing `out` as they come: for streams, which are read once.
  bool ReadOn(std::uint64_t count, ByteBuffer& out, FileError* error = nullptr);

 private:
  void Close();
  std::FILE* file_ = nullptr;
  bool owned_ = true;   // standard input is not closed
  bool moved_ = false;  // a read at an offset left the position elsewhere than the start
};

// What a replace could not carry over from the file it replaced (the write itself
// succeeded), for the caller to tell the user.
struct WriteReport {
  std::uint64_t otherLinks = 0;  // other names of the old file (hard links): they keep the old content
  bool ownerChanged = false;     // the system did not let the new file keep the old owner and group
  // The extended attributes of the old file (its POSIX ACL is one of them,
  // system.posix_acl_access) that the new file could not take, and why.
  std::vector<std::string> attributesLost;
  FileError attributeError;
};

// The files a batch wrote into its folders and has not made durable yet. Finish
// makes them durable together: on Linux with one sync of their file system (every
// file's data and the folder at once), elsewhere each file's data, then each folder
// once. A batch dropped unfinished is synced as well, without a report. Not copied.
class OutputBatch {
 public:
  OutputBatch() = default;
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  bool Finish(FileError* error = nullptr);

 private:
  friend class Disk;
  std::vector<int> files_;            // written, their data not yet synced
  std::vector<std::string> folders_;  // whose entries changed
};

// The file operations of the command flows behind one interface, so that a test
// can put a disk of its own under a command (one whose writes fail part way, or
// one that records what was read and written). The methods are the real
// operations; the free functions below call them on RealDisk().
class Disk {
 public:
  virtual ~Disk() = default;

  virtual bool OpenInput(const std::string& path, InputFile& file, FileError* error);
  // The whole file, at most `limit` bytes (see InputFile::ReadAll).
  virtual bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error,
                             std::uint64_t limit = kNoReadLimit);
  // The same for a file that is only taken when it starts with `start` (a MIDI
  // file's "MThd"): one that does not is read no further than those first bytes,
  // which `out` then holds, so that an endless stream of something else is turned
  // away at once.
  bool ReadWholeFileStartingWith(const std::string& path, std::string_view start, ByteBuffer& out, FileError* error,
                                 std::uint64_t limit = kNoReadLimit);
  // What `path` names, its links followed; type Absent when there is nothing.
  // False (and `error`) only when the system cannot tell.
  virtual bool Inspect(const std::string& path, FileInfo& info, FileError* error = nullptr);
  // The same for a path that names an output (the two differ where one name
  // means one stream when read and another when written, and for the process's
  // own streams: the file they are open on).
  virtual bool InspectOutput(const std::string& path, FileInfo& info, FileError* error = nullptr);
  // Opens for reading the file that an output of that name would replace (a
  // standard stream is written into, never read back: false).
  virtual bool OpenOutputForReading(const std::string& path, InputFile& file, FileError* error);
  // What the name itself is, a link not followed (Other when the system cannot tell).
  virtual PathKind KindOf(const std::string& path);
  // True when a regular file (hidden ones included) of that path exists.
  virtual bool FileExists(const std::string& path);
  // Makes the folder `path` and the missing folders above it; true when it is a
  // folder now (one that was there already included). The refusal names the
  // system's error: a file in the way, no rights, ...
  virtual bool CreateFolders(const std::string& path, FileError* error);

  // Checks, without creating or changing anything, that `path` can be written as
  // a single output (its link followed) or, `inBatch`, as a name of a batch (absent
  // or a regular file). The refusal names the file.
  virtual bool CheckOutputFile(const std::string& path, bool inBatch, FileError* error);
  // True when writing `path` would replace a regular file that has no write
  // permission for anyone: one its owner made read-only. The system may let the
  // write through all the same (root's rights), but such a file is replaced only
  // when the user says so. A stream written into is never such a file.
  virtual bool ReplacesReadOnlyFile(const std::string& path, bool inBatch);
  // Writes `size` bytes as the whole new content of `path`, as described at the top.
  virtual bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error,
                               WriteReport* report = nullptr);
  // The same for one name of a batch: an absent name is written whole but synced
  // only by `batch`.Finish; an existing regular file is replaced as safely as by
  // WriteFileAtomic (its folder synced at Finish); anything else is refused.
  virtual bool WriteBatchFile(OutputBatch& batch, const std::string& path, const std::uint8_t* data, std::size_t size,
                              FileError* error, WriteReport* report = nullptr);

 protected:
  // Puts the new content into the file open as `fd` (a POSIX or C runtime
  // descriptor); 0, or the errno-style code of the failure (the write then cleans up).
  virtual int WriteContent(int fd, const std::uint8_t* data, std::size_t size);
  // Writes into the process's own open stream `fd` where it stands, after what
  // the C library holds for it.
  bool WriteIntoStream(int fd, const std::uint8_t* data, std::size_t size, FileError* error);

 private:
  bool Write(const std::string& path, const std::uint8_t* data, std::size_t size, OutputBatch* batch, FileError* error,
             WriteReport* report);
};

// The descriptor of the process's own open file that `path` names: /dev/stdin,
// /dev/stdout, /dev/stderr (0, 1, 2), /dev/fd/N and /proc/self/fd/N; -1 for any
// other path (and on Windows, which has no such names).
int OwnStreamOf(const std::string& path);

// The disk of the command-line tool: "-" names standard input where a file is
// read and standard output where one is written (written straight, never
// replaced); every other path is a file as on RealDisk.
class CommandLineDisk : public Disk {
 public:
  // Runs when a write into standard output finds its reader gone (a closed
  // pipe): the tool ends there as other tools do.
  std::function<void()> onReaderGone;

  bool OpenInput(const std::string& path, InputFile& file, FileError* error) override;
  // "-": the file or stream standard input reads from.
  bool Inspect(const std::string& path, FileInfo& info, FileError* error = nullptr) override;
  // "-": the file or stream standard output writes into.
  bool InspectOutput(const std::string& path, FileInfo& info, FileError* error = nullptr) override;
  // "-": nothing to read back.
  bool OpenOutputForReading(const std::string& path, InputFile& file, FileError* error) override;
  bool CheckOutputFile(const std::string& path, bool inBatch, FileError* error) override;
  bool ReplacesReadOnlyFile(const std::string& path, bool inBatch) override;
  bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error,
                       WriteReport* report = nullptr) override;
};
inline constexpr std::string_view kStandardStreamName = "-";
// "-" or another name of standard output (/dev/stdout, /dev/fd/1, ...): a file
// written there is the command's output stream, and its status texts go to stderr.
bool NamesStandardOutput(const std::string& path);

// The disk the program works on.
Disk& RealDisk();

// The same operations on RealDisk().
bool ReadWholeFile(const std::string& path, ByteBuffer& out, FileError* error = nullptr,
                   std::uint64_t limit = kNoReadLimit);
bool WriteFileAtomic(const std::string& path, const std::uint8_t* data, std::size_t size, FileError* error = nullptr);
inline bool WriteFileAtomic(const std::string& path, const ByteBuffer& data, FileError* error = nullptr) {
  return WriteFileAtomic(path, data.data(), data.size(), error);
}
bool CheckOutputFile(const std::string& path, FileError* error = nullptr);
bool FileExists(const std::string& path);

// Reads `count` bytes at `offset`; false when the file cannot be opened or is too short.
bool ReadFileBytes(const std::string& path, std::uint64_t offset, std::size_t count, ByteBuffer& out);

// An advisory lock on a file, held until the object goes: a second holder of one
// on the same file waits until the first lets go. When the file was replaced under
// its name while this one waited, the new file is locked instead, so the holder
// always has the file that its path names now. (On Windows an open file cannot be
// replaced, so the lock is a named mutex of the file's identity instead.)
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False (nothing locked) when the file cannot be opened. `onWait` runs once,
  // before waiting, when another holder has the lock.
  bool Acquire(const std::string& path, const std::function<void()>& onWait = {}, FileError* error = nullptr);

 private:
  void Release();
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The characters that separate folders in a path: "\" and "/" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kFolderSeparators = "\\/";
#else
inline constexpr std::string_view kFolderSeparators = "/";
#endif

// Everything up to and including the last folder separator; "" when there is none.
std::string FolderPart(std::string_view path);
// The file name: everything after the last folder separator.
std::string NamePart(std::string_view path);

// The path without its extension: when the last "." lies after the last
// separator, everything before it; otherwise the path unchanged.
std::string StripExtension(std::string_view path);
