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

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestDir("app-");
    libPath = WriteDemoLibrary(dir);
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
