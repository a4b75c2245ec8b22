// Saves killed at random moments: the library is always either the old one or the
// new one, and no file is left beside it.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "sequence/bin_sequence.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts the tool with `args`, its output discarded; the process id.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<std::string> all = {CliPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST_F(Cli, KilledSavesLeaveTheLibraryOldOrNewAndNothingBeside) {
  // The new library: song 3 replaced by a long sequence, so that the save has a
  // little work to do.
  std::vector<bin::Record> records(60000, bin::Record{1, 0x90, 60, 100});
  WriteBytes(dir + "song.bin", bin::MakeSequence(96, records));
  const std::vector<std::string> args = {"insert", lib, "3", dir + "song.bin", "--format", "bin", "--output", lib};
  const ByteBuffer before = ReadBytes(lib);
  ASSERT_EQ(Wait(Start(args)), 0);
  const ByteBuffer after = ReadBytes(lib);
  ASSERT_NE(after, before);

  // How long one whole run takes here, so that the kills fall across all of it.
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    WriteBytes(lib, before);
    ASSERT_EQ(Wait(Start(args)), 0);
  }
  const auto span = (std::chrono::steady_clock::now() - started) / 5;
  const auto spanNs = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count() * 6 / 5;

  std::mt19937 random(12345);
  int old = 0, replaced = 0, waiting = 0;
  for (int kill = 0; kill < 200; ++kill) {
    WriteBytes(lib, before);
    const pid_t pid = Start(args);
    ASSERT_GT(pid, 0);
    const long delay = static_cast<long>(random() % static_cast<unsigned long>(spanNs));
    const timespec pause{delay / 1000000000, delay % 1000000000};
    nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    Wait(pid);

    const ByteBuffer now = ReadBytes(lib);
    ASSERT_TRUE(now == before || now == after) << "kill " << kill << " after " << delay << " ns";
    (now == before ? old : replaced) += 1;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name == "MIDIOUT.DLL" || name == "song.bin") continue;
      // The one moment between the finished file's link and its rename: the name
      // holds the complete new library, and the next save of the library takes it.
      ASSERT_TRUE(name.rfind(".tarrow-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".new")
          << "left behind: " << name;
      EXPECT_EQ(ReadBytes(entry.path().string()), after) << name;
      ++waiting;
    }
  }
  // The kills fell before the save and after it.
  EXPECT_GT(old, 0);
  EXPECT_GT(replaced, 0);
  RecordProperty("kept_old", old);
  RecordProperty("saved_new", replaced);
  RecordProperty("pending_names_seen", waiting);

  // One more save: nothing at all is left beside the library.
  ASSERT_EQ(Wait(Start(args)), 0);
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "MIDIOUT.DLL" || name == "song.bin") << "left behind: " << name;
  }
}

}  // namespace

#endif
