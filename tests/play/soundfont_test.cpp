/*
 * Checks how a SoundFont path is chosen and what is reported when none can be used. FindSoundFont
 * takes a song kind, a chosen file and a folder list, while SoundFontFor also takes the
 * TARROW_SOUNDFONT variable into account. A chosen file comes before the variable, and the
 * variable before the folders. A choice that does not exist is an error and does not fall through
 * to the next source. Synth::Create is where a file's content gets tested, so the lookup tests
 * make do with dummy files.
 */
#include "play/soundfont.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "play/synth.h"
#include "play_fixture.h"

namespace {

using namespace playtest;

// One byte is enough because the lookup accepts a file without parsing it. The temporary stream
// closes at the end of the statement, so the file is on disk before the next call looks for it.
void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

TEST(SoundFontTest, DefaultsAreFoundByNameBeforeFolder) {
  const std::string dir = TempDir("soundfont-lookup");
  const std::string user = dir + "user", system = dir + "system";
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(system);
  const std::vector<std::string> folders = {user, system};
  Touch(system + "/TimGM6mb.sf2");
  struct Case {
    const char* name;
    std::vector<std::string> files;  // added before the lookup
    SongKind kind;
    std::string found;  // "" = none
  };
  // The folders carry no trailing slash, and the expected paths show the lookup joining folder and
  // name with exactly one.
  const Case cases[] = {
      {"only the small GM SoundFont", {}, SongKind::GM, system + "/TimGM6mb.sf2"},
      {"no FM SoundFont", {}, SongKind::FM, ""},
      {"the large GM one wins over the small, in any folder",
       {system + "/FluidR3_GM.sf2"},
       SongKind::GM,
       system + "/FluidR3_GM.sf2"},
      {"the user's folder comes first for the same name",
       {user + "/FluidR3_GM.sf2"},
       SongKind::GM,
       user + "/FluidR3_GM.sf2"},
      {"the FM SoundFont", {system + "/OPL-3_FM_128M.sf2"}, SongKind::FM, system + "/OPL-3_FM_128M.sf2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files stay in place for the cases after, so the order of the table matters. By the fourth
    // case FluidR3_GM.sf2 is in both folders, and only the folder order decides for the user's
    // copy.
    for (const std::string& file : c.files) Touch(file);
    const SoundFontFound found = FindSoundFont(c.kind, "", folders);
    EXPECT_EQ(found.path, c.found);
    EXPECT_EQ(found.ok(), !c.found.empty());
    EXPECT_EQ(found.messages.empty(), !c.found.empty());
  }
}

TEST(SoundFontTest, MissingSoundFontNamesThePackageToInstall) {
  const std::vector<std::string> none = {TempDir("soundfont-none")};
  struct Case {
    SongKind kind;
    const char* text;
  };
  for (const Case c : {Case{SongKind::FM,
                            "No FM SoundFont found!\r\nInstall the Debian package opl3-soundfont, or "
                            "choose a SoundFont file."},
                       Case{SongKind::GM,
                            "No GM SoundFont found!\r\nInstall the Debian package fluid-soundfont-gm, "
                            "or choose a SoundFont file."}}) {
    const SoundFontFound found = FindSoundFont(c.kind, "", none);
    EXPECT_FALSE(found.ok());
    EXPECT_EQ(found.messages, (Messages{{c.text, Icon::Error, Buttons::Ok}}));
  }
}

TEST(SoundFontTest, ChosenFileMustExist) {
  const std::string dir = TempDir("soundfont-chosen");
  Touch(dir + "mine.sf2");
  // The choice wins over every folder, and over the kind.
  const SoundFontFound chosen = FindSoundFont(SongKind::FM, dir + "mine.sf2", DefaultSoundFontFolders());
  EXPECT_EQ(chosen.path, dir + "mine.sf2");
  // The default folders are passed here too, so an installed GM SoundFont must not stand in for
  // the missing choice.
  const SoundFontFound missing = FindSoundFont(SongKind::GM, dir + "gone.sf2", DefaultSoundFontFolders());
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.messages,
            (Messages{{"SoundFont " + dir + "gone.sf2 not found!", Icon::Error, Buttons::Ok, dir + "gone.sf2"}}));
}

TEST(SoundFontTest, FileThatIsNoSoundFontIsRefused) {
  const std::string dir = TempDir("soundfont-bad");
  Touch(dir + "short.sf2");
  std::ofstream(dir + "wave.sf2", std::ios::binary) << "RIFF\x04\0\0\0WAVE";
  // A SoundFont's header with nothing behind it: FluidSynth's loader gives the reason.
  std::ofstream(dir + "empty.sf2", std::ios::binary) << "RIFF\x04\0\0\0sfbk";
  for (const char* name : {"short.sf2", "wave.sf2", "missing.sf2", "empty.sf2"}) {
    SCOPED_TRACE(name);
    // Fresh for each file, so the count below covers this load alone.
    Messages messages;
    EXPECT_EQ(Synth::Create(dir + name, SynthSettings{}, messages), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    const std::string head = "Cannot load the SoundFont " + dir + name + "!\r\n";
    EXPECT_EQ(messages[0].text.substr(0, head.size()), head);
    EXPECT_GT(messages[0].text.size(), head.size());  // and why
    EXPECT_EQ(messages[0].icon, Icon::Error);
    EXPECT_EQ(messages[0].file, dir + name);
  }
}

TEST(SoundFontTest, EnvironmentChoosesForEverySongUnlessTheUserDoes) {
  const std::string dir = TempDir("soundfont-environment");
  Touch(dir + "env.sf2");
  Touch(dir + "mine.sf2");
  // setenv copies the value, so the temporary string may die after the call.
  ASSERT_EQ(setenv("TARROW_SOUNDFONT", (dir + "env.sf2").c_str(), 1), 0);
  EXPECT_EQ(SoundFontFor(SongKind::FM, "").path, dir + "env.sf2");
  EXPECT_EQ(SoundFontFor(SongKind::GM, "").path, dir + "env.sf2");
  EXPECT_EQ(SoundFontFor(SongKind::FM, dir + "mine.sf2").path, dir + "mine.sf2");
  ASSERT_EQ(setenv("TARROW_SOUNDFONT", (dir + "gone.sf2").c_str(), 1), 0);
  EXPECT_FALSE(SoundFontFor(SongKind::GM, "").ok());  // a wrong setting is said, not passed over
  ASSERT_EQ(setenv("TARROW_SOUNDFONT", "", 1), 0);
  // An empty variable counts as no choice. The result is compared with a plain folder lookup, not
  // a fixed path, because it depends on what the machine has installed.
  EXPECT_EQ(SoundFontFor(SongKind::GM, "").path, FindSoundFont(SongKind::GM, "", DefaultSoundFontFolders()).path);
  // The environment is shared by the whole process, so later tests would see the variable.
  unsetenv("TARROW_SOUNDFONT");
}

TEST(SoundFontTest, SystemFoldersAreSearched) {
  const std::vector<std::string> folders = DefaultSoundFontFolders();
  // Folders must match to the letter, but their order and any further entries are left open.
  for (const char* folder : {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts"})
    EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end()) << folder;
}

}  // namespace
