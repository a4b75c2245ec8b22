#pragma once
// A demo library on disk, an AppState and a scripted Ui for the command tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"

inline ByteBuffer ReadBytes(const std::string& path) {
  ByteBuffer bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

inline void WriteBytes(const std::string& path, const ByteBuffer& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline ByteBuffer Unpacked(const SongSlot& slot) {
  ByteBuffer bin;
  std::int32_t length = DecompressSong(slot.size, slot.data, bin);
  EXPECT_GT(length, 0);
  bin.resize(static_cast<std::size_t>(length));
  return bin;
}

// "Error N: text" as the system words it.
inline std::string SystemError(int code) { return "Error " + std::to_string(code) + ": " + std::strerror(code); }

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("app-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = TempDir(name);
    libPath = dir + "MIDIOUT.DLL";
    WriteBytes(libPath, DemoLibrary());
  }

  // Opens the demo library and forgets what that logged.
  void Open() {
    ui.paths.push_back(libPath);
    OpenDll(state, ui);
    ASSERT_EQ(state.bank.songCount, kSongCount) << ::testing::PrintToString(ui.log);
    ui.ClearLog();
  }

  std::string SongFile(int id, const char* extension) const {
    return SafeFileName(SongName(id, state.useLongTitles)) + extension;
  }

  AppState state;
  ScriptedUi ui;
  std::string dir;
  std::string libPath;
};

using Log = std::vector<std::string>;
