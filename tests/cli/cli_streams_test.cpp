// The real tarrow-midi binary and its standard streams: every name of standard
// output is the stream itself (appended to, never replaced), a document that
// cannot be written fails the run, and a reader that goes away ends it quietly.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cli_fixture.h"

namespace {

#ifndef _WIN32

// A shell line that runs the tool with `args`, each quoted.
std::string ToolLine(const std::vector<std::string>& args) {
  std::string line;
  AppendQuoted(line, CliPath());
  for (const std::string& arg : args) {
    line.push_back(' ');
    AppendQuoted(line, arg);
  }
  return line;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// How a run that wrote into a pipe without a reader ended.
struct PipeRun {
  bool killedBySigpipe = false;
  int exitCode = -1;  // when it exited
  std::string err;
};

// Runs the tool with its standard output a pipe whose reader is gone already.
PipeRun RunIntoClosedPipe(const std::vector<std::string>& args, const std::string& errPath) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    // The tool starts as a shell would start it: SIGPIPE at its default.
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> argv = {CliPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  PipeRun run;
  run.killedBySigpipe = WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.err = Slurp(errPath);
  return run;
}

// /dev/stdout, /dev/fd/1 and /proc/self/fd/1 are standard output itself: the
// shell's ">> log" keeps the log's lines and gets the song after them (the log is
// the same file still), a pipe gets the song alone, and the status texts go to
// stderr as they do for "-".
TEST_F(Cli, EveryNameOfStandardOutputIsTheStreamItself) {
  const std::string song = dir + "song.mid";
  ASSERT_EQ(Run({"-q", "dump", lib, "3", song}).code, 0);
  const ByteBuffer mid = ReadBytes(song);
  const std::string earlier = "line 1\nline 2\n";
  for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev/./stdout"}) {
    SCOPED_TRACE(name);
    const std::string log = dir + "log.txt";
    WriteBytes(log, ByteBuffer(earlier.begin(), earlier.end()));
    const ino_t before = InodeOf(log);
    std::string line = ToolLine({"dump", lib, "3", name}) + " >>";
    AppendQuoted(line, log);
    CliResult r = Shell("sh", {"-c", line});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, kLoaded + "Song dumped.\n");
    ByteBuffer expected(earlier.begin(), earlier.end());
    expected.insert(expected.end(), mid.begin(), mid.end());
    EXPECT_EQ(ReadBytes(log), expected);
    EXPECT_EQ(InodeOf(log), before);

    line = ToolLine({"dump", lib, "3", name}) + " | cat >";
    AppendQuoted(line, dir + "piped.mid");
    r = Shell("sh", {"-c", line});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, kLoaded + "Song dumped.\n");
    EXPECT_EQ(ReadBytes(dir + "piped.mid"), mid);
  }
  // A library saved to standard output by another of its names.
  CliResult r = Run({"insert", lib, "3", song, "-o", "/dev/stdout"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Song replaced.\nDLL saved.\n");
  WriteBytes(dir + "saved.dll", ByteBuffer(r.out.begin(), r.out.end()));
  EXPECT_EQ(Unpacked(LoadFile(dir + "saved.dll").slots[3]), ToBin(mid, ConversionOptions{}));
  // /dev/stderr is standard error itself.
  r = Run({"-q", "dump", lib, "3", "/dev/stderr"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(ByteBuffer(r.err.begin(), r.err.end()), mid);
  // A descriptor that is not open is refused with the system's reason.
  r = Run({"dump", lib, "3", "/dev/fd/9"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kLoaded + ErrorLine("/dev/fd/9", "Error saving file! " + SystemError(EBADF)));
}

// Every document on stdout is written, flushed and closed with its errors looked
// at: on a full device the run fails with one line, whatever the command.
TEST_F(Cli, ADocumentThatCannotBeWrittenFailsTheRun) {
  const std::string song = dir + "song.mid";
  ASSERT_EQ(Run({"-q", "dump", lib, "3", song}).code, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"list", lib},
      {"list", lib, "--json"},
      {"info", lib, "3"},
      {"info", lib, "3", "--json"},
      {"info", "--input", song},
      {"events", lib, "3"},
      {"events", lib, "3", "--json"},
      {"check", song},
      {"check", song, "--json"},
      {"suggest-loops", lib, "3"},
      {"suggest-loops", song, "--json"},
      {"help"},
      {"help", "insert"},
      {"--version"},
      {"--help"},
      {"list", "--help"},
      {"-q", "insert", lib, "3", song, "-o", dir + "out.dll", "--report"},
      {"-q", "insert", lib, "3", song, "-o", dir + "out.dll", "--report", "--json"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(ToolLine(args));
    CliResult r = Shell("sh", {"-c", ToolLine(args) + " >/dev/full"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tarrow-midi: error: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
  }
  // A command that prints nothing on stdout does not fail for it.
  CliResult r = Shell("sh", {"-c", ToolLine({"dump", lib, "3", dir + "again.mid"}) + " >/dev/full"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Song dumped.\n");
  EXPECT_EQ(ReadBytes(dir + "again.mid"), ReadBytes(song));
}

// A reader that goes away (as "| head" leaves the pipe) ends the run quietly, as
// it ends other tools; a command that prints nothing there saves its library whole.
TEST_F(Cli, AClosedPipeEndsTheRunQuietly) {
  const std::string song = dir + "song.mid";
  ASSERT_EQ(Run({"-q", "dump", lib, "3", song}).code, 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } documents[] = {
      {{"list", lib}, ""},
      {{"events", lib, "60", "--json"}, ""},
      {{"help"}, ""},
      {{"--version"}, ""},
      {{"dump", lib, "60", "-"}, kLoaded},
      {{"insert", lib, "3", song, "-o", "-"}, kLoaded + "Song replaced.\n"},
  };
  for (const auto& c : documents) {
    SCOPED_TRACE(c.args[0]);
    const PipeRun run = RunIntoClosedPipe(c.args, dir + "err.txt");
    EXPECT_TRUE(run.killedBySigpipe) << run.exitCode;
    EXPECT_EQ(run.err, c.err);
  }
  const PipeRun saved = RunIntoClosedPipe({"insert", lib, "3", song, "-o", dir + "out.dll"}, dir + "err.txt");
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.err, kLoaded + "Song replaced.\nDLL saved.\n");
  EXPECT_EQ(Unpacked(LoadFile(dir + "out.dll").slots[3]), ToBin(ReadBytes(song), ConversionOptions{}));
}

#endif  // !_WIN32

}  // namespace
