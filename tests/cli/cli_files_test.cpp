// The real tarrow-midi binary and the user's files: "-" for standard input and
// output, devices and pipes written into and left as they are, no output over an
// input, batches that stay in their folder, --force for inputs that fail their
// check, two edits of one library at once, and an allocation failure.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/commands.h"
#include "bank/init_data.h"
#include "cli_fixture.h"
#include "codec/lzss.h"
#include "common/file_io.h"
#include "sequence/bin_sequence.h"

namespace {

namespace fs = std::filesystem;

// Builds a two-record sequence with division 96: note 60 on (0x90), then the same note off (0x80)
// at 96. Its callers all sit in the part left out on Windows, so without maybe_unused a Windows
// build could warn about an unused function.
[[maybe_unused]] ByteBuffer ValidSequence() {
  return bin::MakeSequence(96, {bin::Record{0, 0x90, 60, 100, bin::RecordType::Channel},
                                bin::Record{96, 0x80, 60, 64, bin::RecordType::Channel}});
}

TEST_F(Cli, NoOutputOverAnInput) {
  WriteBytes(dir + "song.mid", ToMid(Unpacked(bank.slots[1]), ConversionOptions{}));
  const ByteBuffer song = ReadBytes(dir + "song.mid");
  const ByteBuffer library = ReadBytes(lib);
  // Every name in these two lists reaches the same file by another spelling. A check that compares
  // path strings would catch the first entry and miss "./" and the links.
  std::vector<std::string> libraryNames = {lib, dir + "./MIDIOUT.DLL"};
  std::vector<std::string> songNames = {dir + "song.mid", dir + "./song.mid"};
#ifndef _WIN32
  // The link target is relative, so it resolves from the link's own folder, which is dir.
  fs::create_symlink("MIDIOUT.DLL", dir + "lib-link.dll");
  fs::create_symlink("song.mid", dir + "song-link.mid");
  libraryNames.push_back(dir + "lib-link.dll");
  songNames.push_back(dir + "song-link.mid");
#endif
  // Output repeats the name that is also somewhere in args, so the expected message can be built
  // from the name as the user gave it.
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  std::vector<Case> cases;
  for (const std::string& name : libraryNames) {
    cases.push_back({{"dump", lib, "0", name}, name});
    cases.push_back({{"sysex-dump", lib, name}, name});
  }
  for (const std::string& name : songNames) {
    // The library is an input here too, but the clash under test is with the song file that insert
    // reads.
    cases.push_back({{"insert", lib, "3", dir + "song.mid", "--output", name}, name});
    cases.push_back({{"mid2bin", dir + "song.mid", name}, name});
  }
  for (const Case& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.output;
    // The message carries the last part of the given output name, so a run through lib-link.dll
    // reports lib-link.dll and not the file it points to.
    EXPECT_NE(r.err.find("File " + NamePart(c.output) + " is an input and cannot be overwritten by this output!"),
              std::string::npos)
        << r.err;
    // Both inputs are compared after each run, since an exit code of 1 alone would not show that
    // the file was left untouched before the refusal.
    EXPECT_EQ(ReadBytes(lib), library) << c.output;
    EXPECT_EQ(ReadBytes(dir + "song.mid"), song) << c.output;
  }
}

TEST_F(Cli, ABackslashIsAFolderSeparatorOnlyOnWindows) {
  // The folder argument ends in one backslash. Windows takes it as the separator after "bs";
  // elsewhere it belongs to the folder's name, and the tool has to add a slash of its own.
  CliResult r = Run({"dump-all", lib, dir + "bs\\", "--format", "bin"});
  ASSERT_EQ(r.code, 0) << r.err;
#ifdef _WIN32
  const std::string folder = dir + "bs\\";
#else
  const std::string folder = dir + "bs\\/";  // a folder whose name ends in a backslash
#endif
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ReadBytes(folder + SongFile(0, ".bin")), Unpacked(bank.slots[0]));
  // The iterator does not descend, so the songs inside the new folder are not looked at. A match
  // here would be a song written beside the folder, with the folder's text glued to the front of
  // its file name.
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find("FM_"), std::string::npos) << entry.path();
  }
}

TEST_F(Cli, InputsThatFailTheirCheckNeedForce) {
  WriteBytes(dir + "sound.bin", {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  WriteBytes(dir + "hello.syx", {'h', 'e', 'l', 'l', 'o'});
  const std::string binQuestion =
      "File sound.bin is not a valid BIN sequence (the header counts 36 records, the file holds 0). ";
  const std::string syxFault =
      "File hello.syx does not hold closed SysEx messages (byte 0 is 0x68, not the 0xF0 that starts a message). ";
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string question;
    std::string answered;  // what --force did
    const char* output;
    bool library;
  } cases[] = {
      {{"insert", lib, "4", dir + "sound.bin", "--format", "bin", "--output", dir + "o.dll"},
       "sound.bin",
       binQuestion + "Insert it anyway?",
       binQuestion + "Inserted it anyway (--force).",
       "o.dll",
       true},
      {{"pack", dir + "sound.bin", dir + "o.cmp"},
       "sound.bin",
       binQuestion + "Compress it anyway?",
       binQuestion + "Compressed it anyway (--force).",
       "o.cmp",
       false},
      {{"sysex-insert", lib, dir + "hello.syx", "--output", dir + "o2.dll"},
       "hello.syx",
       syxFault + "Insert it anyway?",
       syxFault + "Inserted it anyway (--force).",
       "o2.dll",
       true},
  };
  for (const auto& c : cases) {
    // Refused, saying which option takes it; taken with it, the question a warning.
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(ErrorAndWarningLines(r.err), ErrorLine(dir + c.input, c.question + " Not without --force.") +
                                               (c.library ? NotWritten(dir + c.output) : ""))
        << c.args[0];
    EXPECT_FALSE(FileExists(dir + c.output)) << c.args[0];
    std::vector<std::string> forced = c.args;
    forced.push_back("--force");
    r = Run(forced);
    EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(ErrorAndWarningLines(r.err), WarningLine(dir + c.input, c.answered)) << c.args[0];
    EXPECT_TRUE(FileExists(dir + c.output)) << c.args[0];
  }
  EXPECT_EQ(Unpacked(LoadFile(dir + "o.dll").slots[4]), ReadBytes(dir + "sound.bin"));
}

// The library itself, a BIN file with bytes after its records, a MIDI file and a
// BIN file given where a BIN file or a packed song goes: each command asks (no:
// fails with the question) and says what the file is; --force goes on.
TEST_F(Cli, InputsThatAreNotWhatTheyAreGivenAsSaySo) {
  const ByteBuffer bin = Unpacked(bank.slots[20]);
  ByteBuffer longer = bin;
  longer.resize(bin.size() + 800, 0x55);
  WriteBytes(dir + "song.bin", bin);
  WriteBytes(dir + "longer.bin", longer);
  WriteBytes(dir + "tune.bin", ToMid(bin, ConversionOptions{}));  // a MIDI file named as a BIN file
  const std::string asBin = "File MIDIOUT.DLL is not a valid BIN sequence (it is a music library). ";
  const std::string records = std::to_string(bin::RecordCount(bin));
  const std::string trailing = "File longer.bin is not a valid BIN sequence (its " + records + " records end at byte " +
                               std::to_string(bin.size()) + " of " + std::to_string(longer.size()) + "). ";
  const struct {
    std::vector<std::string> args;
    std::string file;  // the input the question is about
    std::string question;
    std::string before;  // what the run says before it
  } cases[] = {
      {{"insert", lib, "4", lib, "--format", "bin", "-o", dir + "o.dll"}, lib, asBin + "Insert it anyway?", kLoaded},
      {{"insert", lib, "4", dir + "longer.bin", "--format", "bin", "-o", dir + "o.dll"},
       dir + "longer.bin",
       trailing + "Insert it anyway?",
       kLoaded},
      {{"insert", lib, "4", dir + "tune.bin", "-o", dir + "o.dll"},
       dir + "tune.bin",
       "File tune.bin is not a valid BIN sequence (it is a MIDI file). Insert it anyway?",
       kLoaded},
      {{"pack", lib, dir + "o.cmp"}, lib, asBin + "Compress it anyway?", ""},
      {{"bin2mid", lib, dir + "o.mid"}, lib, asBin + "Convert it anyway?", ""},
      {{"bin2mid", dir + "longer.bin", dir + "o.mid"}, dir + "longer.bin", trailing + "Convert it anyway?", ""},
      {{"info", "--input", lib}, lib, asBin + "Use it anyway?", ""},
      {{"events", "--input", dir + "longer.bin"}, dir + "longer.bin", trailing + "Use it anyway?", ""},
      {{"unpack", lib, dir + "o.bin"},
       lib,
       "File MIDIOUT.DLL is not a packed song (it is a music library). "
       "Decompress it anyway?",
       ""},
      {{"unpack", dir + "song.bin", dir + "o.bin"},
       dir + "song.bin",
       "File song.bin is not a packed song (the header counts " + std::to_string(bin::Division16(bin)) +
           " packed bytes, the file holds " + std::to_string(bin.size() - 8) + "). Decompress it anyway?",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.file);
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    const bool library = c.args[0] == "insert";
    EXPECT_EQ(r.err, c.before + ErrorLine(c.file, c.question + " Not without --force.") +
                         (library ? NotWritten(dir + "o.dll") : ""));
  }
  EXPECT_FALSE(FileExists(dir + "o.dll"));
  // With --force a BIN file's records are taken, the bytes after them left out.
  CliResult r = Run({"bin2mid", dir + "longer.bin", dir + "o.mid", "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, WarningLine(dir + "longer.bin", trailing + "Converted it anyway (--force).") + "File converted.\n");
  EXPECT_EQ(ReadBytes(dir + "o.mid"), ToMid(bin, ConversionOptions{}));
  r = Run({"info", "--input", dir + "longer.bin", "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, Run({"info", "--input", dir + "song.bin"}).out);
}

TEST_F(Cli, AnOutputOfAnotherKindIsReplacedOnlyWithForce) {
  const ByteBuffer midi = ToMid(Unpacked(bank.slots[1]), ConversionOptions{});
  const ByteBuffer library = ReadBytes(lib);
  const std::string song = dir + "song.mid";
  const std::string other = dir + "other.dll";
  const struct {
    std::vector<std::string> args;
    std::string output;
    ByteBuffer before;
    std::string what;  // the question is what + "Replace it anyway?"
    bool library;      // the command writes a library
  } cases[] = {
      {{"set-loop", lib, "60", "2-3", "-o", song},
       song,
       midi,
       "File song.mid is a MIDI file, not a music library. ",
       true},
      {{"dump", lib, "0", other}, other, library, "File other.dll is a music library, not a MIDI file. ", false},
      {{"sysex-dump", lib, song}, song, midi, "File song.mid is a MIDI file, not a SysEx file. ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    WriteBytes(c.output, c.before);
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(ErrorAndWarningLines(r.err), ErrorLine(c.output, c.what + "Replace it anyway? Not without --force.") +
                                               (c.library ? NotWritten(c.output) : ""));
    EXPECT_EQ(ReadBytes(c.output), c.before);
    std::vector<std::string> forced = c.args;
    forced.push_back("--force");
    r = Run(forced);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ErrorAndWarningLines(r.err), WarningLine(c.output, c.what + "Replaced it anyway (--force)."));
    EXPECT_NE(ReadBytes(c.output), c.before);
    SongBank saved;
    if (c.library) {
      EXPECT_TRUE(LoadBank(saved, c.output).ok);
    }
  }
  // The same kind, or a file of no kind the tool knows, is replaced as always.
  WriteBytes(other, library);
  CliResult r = Run({"set-loop", lib, "60", "2-3", "-o", other});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ErrorAndWarningLines(r.err), "");
  WriteBytes(dir + "notes.txt", {'h', 'i', '\n'});
  r = Run({"dump", lib, "0", dir + "notes.txt"});
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Run({"dump", lib, "0", dir + "fresh.mid"}).code, 0);
  EXPECT_EQ(ReadBytes(dir + "notes.txt"), ReadBytes(dir + "fresh.mid"));
  // A batch refuses the name and stops there; --force is none of its options.
  fs::create_directories(dir + "songs");
  const std::string inTheWay = dir + "songs/" + SongFile(5, ".mid");
  WriteBytes(inTheWay, library);
  r = Run({"dump-all", lib, dir + "songs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(ErrorAndWarningLines(r.err),
            ErrorLine(InGivenFolder(dir + "songs", SongFile(5, ".mid")),
                      "File " + SongFile(5, ".mid") + " is a music library, not a MIDI file!"));
  EXPECT_EQ(ReadBytes(inTheWay), library);
  EXPECT_FALSE(FileExists(dir + "songs/" + SongFile(6, ".mid")));
}

TEST_F(Cli, ALongFileNameSaves) {
  // The four characters of ".dll" are part of the length: 246 or 251 times 'x' give names of 250
  // and 255 characters. 255 is the usual limit for one name, so a save through a temporary file
  // has no room to extend the target's name.
  for (std::size_t length : {250u, 255u}) {
    const std::string name = dir + std::string(length - 4, 'x') + ".dll";
    // The library doubles as the song to insert, which is not a valid BIN sequence, hence --force.
    // This run creates the file and the next one replaces it, so both ways of saving meet the long
    // name.
    CliResult r = Run({"insert", lib, "2", lib, "--format", "bin", "--force", "--output", name});
    EXPECT_EQ(r.code, 0) << length << ": " << r.err;
    r = Run({"demo-library", name});
    EXPECT_EQ(r.code, 0) << length << ": " << r.err;
    EXPECT_EQ(ReadBytes(name), DemoLibrary());
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    // rfind with position 0 can match only at the start, so this asks whether a name begins with
    // ".tarrow", as a leftover temporary file would.
    EXPECT_NE(entry.path().filename().string().rfind(".tarrow", 0), 0u) << "left behind: " << entry.path();
  }
}

#ifndef _WIN32

TEST_F(Cli, DashIsStandardInputAndOutput) {
  const ByteBuffer bin = Unpacked(bank.slots[20]);
  const ByteBuffer mid = ToMid(bin, ConversionOptions{});
  WriteBytes(dir + "song.bin", bin);
  WriteBytes(dir + "song.mid", mid);
  ByteBuffer packed;
  CompressSong(static_cast<std::int32_t>(bin.size()), bin, packed);

  // Outputs: the bytes on stdout, the status texts on stderr.
  const struct {
    std::vector<std::string> args;
    std::string input;
    ByteBuffer out;
    std::string err;
  } cases[] = {
      {{"dump", lib, "20", "-", "--format", "bin"}, "", bin, kLoaded + "Song dumped.\n"},
      {{"dump", "-", "20", "-"}, lib, mid, kLoaded + "Song dumped.\n"},
      {{"bin2mid", "-", "-"}, dir + "song.bin", mid, "File converted.\n"},
      {{"pack", dir + "song.bin", "-"}, "", packed, "File compressed.\n"},
      {{"sysex-dump", lib, "-"}, "", DecodeInitDataBlock(bank.image), kLoaded + "SysEx-Data dumped.\n"},
      {{"demo-library", "-"}, "", DemoLibrary(), "Demo library written.\n"},
      {{"insert", "-", "20", "-", "--output", "-"}, dir + "song.mid", {}, ""},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args, c.input);
    if (c.args[0] == "insert") {
      // The library and the song cannot both come from standard input.
      EXPECT_EQ(r.code, 1) << r.err;
      continue;
    }
    EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(ByteBuffer(r.out.begin(), r.out.end()), c.out) << c.args[0];
  }
  // A library from stdin, saved to stdout.
  CliResult r = Run({"insert", "-", "20", dir + "song.mid", "--output", "-"}, lib);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Song replaced.\nDLL saved.\n");
  WriteBytes(dir + "from-stdout.dll", ByteBuffer(r.out.begin(), r.out.end()));
  EXPECT_EQ(Unpacked(LoadFile(dir + "from-stdout.dll").slots[20]), ToBin(mid, ConversionOptions{}));
  // The listing reads its library from stdin.
  r = Run({"list", "-"}, lib);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Run({"list", lib}).out);

#ifndef _WIN32
  // A file given on stdin is an input like any other: no output replaces it.
  const ByteBuffer library = ReadBytes(lib);
  r = Run({"dump", "-", "20", lib}, lib);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(ErrorAndWarningLines(r.err),
            ErrorLine(lib, "File MIDIOUT.DLL is an input and cannot be overwritten by this output!"));
  EXPECT_EQ(ReadBytes(lib), library);
  // Standard output into a pipe, as "-" and as /dev/stdout (a link to the pipe).
  for (const char* target : {"-", "/dev/stdout"}) {
    std::string line;
    AppendQuoted(line, CliPath());
    line += " -q dump ";
    AppendQuoted(line, lib);
    line += std::string(" 20 ") + target + " --format bin | cat >";
    AppendQuoted(line, dir + "piped.bin");
    r = Shell("sh", {"-c", line});
    EXPECT_EQ(r.code, 0) << target << ": " << r.err;
    EXPECT_EQ(ReadBytes(dir + "piped.bin"), bin) << target;
  }
#endif
}

// A file written to - never goes to a terminal, where it would only be noise; a
// listing does, and to a pipe the file goes as always.
TEST_F(Cli, BinaryDataIsNotWrittenToATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to make a terminal";
  const auto onTerminal = [&](const std::string& command) {
    // script runs the command with a terminal as its standard streams, and exits as it does.
    return Shell("script", {"-qec", command, "/dev/null"});
  };
  std::string tool;
  AppendQuoted(tool, CliPath());
  std::string library;
  AppendQuoted(library, lib);
  const std::string refused =
      ErrorLine("-",
                "Standard output is a terminal: a file written to - is not shown there. Send it into a file or a "
                "pipe.");
  for (const std::string& args :
       std::vector<std::string>{" dump " + library + " 4 -", " -q demo-library -", " sysex-dump " + library + " -",
                                " insert " + library + " 4 " + library + " --format bin --force -o -"}) {
    CliResult r = onTerminal(tool + args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_NE(r.out.find(refused.substr(0, refused.size() - 1)), std::string::npos) << args << ": " << r.out;
  }
  CliResult r = onTerminal(tool + " list " + library);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("FM 00"), std::string::npos) << r.out;
  r = onTerminal(tool + " -q dump " + library + " 4 - --format bin | wc -c");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(std::to_string(Unpacked(bank.slots[4]).size())), std::string::npos) << r.out;
}

TEST_F(Cli, EndlessInputsAreRefusedAsTheyAreRead) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"list", "/dev/zero"}, ErrorLine("/dev/zero", "Not a Win32 DLL!")},
      {{"sysex-insert", lib, "/dev/zero", "--output", dir + "o.dll"},
       kLoaded + ErrorLine("/dev/zero", "You can't insert more than 21 bytes!") + NotWritten(dir + "o.dll")},
      // A MIDI input that does not start as one is refused at its first bytes.
      {{"mid2bin", "/dev/zero", dir + "o.bin"},
       ErrorLine("/dev/zero", "This is no MIDI-File!") + ErrorLine("/dev/zero", "Error converting MID -> BIN!")},
      {{"insert", lib, "3", "/dev/zero", "--output", dir + "o.dll"},
       kLoaded + ErrorLine("/dev/zero", "This is no MIDI-File!") +
           ErrorLine("/dev/zero", "Error converting MID -> BIN!") + NotWritten(dir + "o.dll")},
  };
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0];
    EXPECT_EQ(r.out + r.err, c.err) << c.args[0];
  }
  EXPECT_FALSE(FileExists(dir + "o.dll"));
  EXPECT_FALSE(FileExists(dir + "o.bin"));
}

TEST_F(Cli, DevicesAndPipesAreWrittenIntoAndStayWhatTheyAre) {
  // /dev/null takes the song and stays the system's null device.
  CliResult r = Run({"dump", lib, "0", "/dev/null"});
  EXPECT_EQ(r.code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // A pipe with a reader gets the song and stays a pipe.
  const std::string fifo = dir + "song.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets this open return although no writer exists yet; a blocking one would hang the
  // test. The open reader in turn lets the tool open the pipe for writing at once.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Nothing is read until Run returns, so the dumped song has to fit into the pipe's buffer; a
  // larger one would block the tool.
  r = Run({"dump", lib, "0", fifo, "--format", "bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  ByteBuffer got;
  std::uint8_t chunk[4096];
  for (;;) {
    pollfd p{reader, POLLIN, 0};
    // The two-second limit keeps a silent pipe from hanging the test. Once the writer has closed
    // and the data is drained, read returns 0 and ends the loop.
    if (::poll(&p, 1, 2000) != 1) break;
    const ssize_t n = ::read(reader, chunk, sizeof chunk);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  ::close(reader);
  EXPECT_EQ(got, Unpacked(bank.slots[0]));
  // lstat looks at the path itself without following a link, so a link put in the pipe's place
  // would not pass.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Cli, ABatchStopsAtAPipeOrALinkInItsFolder) {
  const std::string songs = dir + "songs/";
  fs::create_directories(songs);
  ASSERT_EQ(::mkfifo((songs + SongFile(1, ".mid")).c_str(), 0600), 0);
  CliResult r = Run({"dump-all", lib, songs});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kLoaded + "Dumping all files ...\n" +
                       ErrorLine(songs + SongFile(1, ".mid"),
                                 "Error saving file! " + SongFile(1, ".mid") +
                                     " is a pipe, not a regular file: a batch writes only regular files."));
  EXPECT_EQ(r.out, "");
  fs::remove(songs + SongFile(1, ".mid"));

  WriteBytes(dir + "victim.txt", {'v'});
  fs::create_symlink("../victim.txt", songs + SongFile(2, ".mid"));
  r = Run({"dump-all", lib, songs});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(SongFile(2, ".mid") + " is a symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir + "victim.txt"), ByteBuffer{'v'});
  EXPECT_TRUE(fs::is_symlink(songs + SongFile(2, ".mid")));
  EXPECT_EQ(ReadBytes(songs + SongFile(1, ".mid")), ToMid(Unpacked(bank.slots[1]), ConversionOptions{}));
}

// The mod-pack commands: pack-changes never writes into a pipe or through a link
// in its folder (and never hangs on a pipe); apply-changes never saves the library
// over a file of the pack it read.
TEST_F(Cli, ModPacksKeepToTheFileRules) {
  WriteBytes(dir + "s9.bin", Unpacked(bank.slots[9]));
  ASSERT_EQ(Run({"insert", lib, "4", dir + "s9.bin", "--format", "bin", "-o", dir + "mod.dll"}).code, 0);
  const std::string pack = dir + "pack/";
  fs::create_directories(pack);
  ASSERT_EQ(::mkfifo((pack + "manifest.json").c_str(), 0600), 0);
  CliResult r = Run({"pack-changes", lib, dir + "mod.dll", pack});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(ErrorAndWarningLines(r.err),
            ErrorLine(pack + "manifest.json",
                      "File manifest.json in the folder is not a plain file: the mod pack is not written!"));
  EXPECT_FALSE(fs::exists(pack + SongFile(4, ".bin")));
  fs::remove(pack + "manifest.json");

  ASSERT_EQ(Run({"pack-changes", lib, dir + "mod.dll", pack}).code, 0);
  for (const std::string& name : {std::string("manifest.json"), SongFile(4, ".bin")}) {
    const ByteBuffer kept = ReadBytes(pack + name);
    r = Run({"apply-changes", lib, pack, "-o", pack + "./" + name});
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_EQ(ErrorAndWarningLines(r.err),
              ErrorLine(pack + "./" + name, "File " + name + " is an input and cannot be overwritten by this output!") +
                  NotWritten(pack + "./" + name));
    EXPECT_EQ(ReadBytes(pack + name), kept) << name;
  }
  EXPECT_EQ(ReadBytes(lib), DemoLibrary());
}

// An edit of a library that another holder has locked says so and waits; it goes
// on once the lock is let go.
TEST_F(Cli, AnEditWaitsWhileTheLibraryIsLocked) {
  WriteBytes(dir + "a.bin", ValidSequence());
  std::optional<FileLock> held(std::in_place);
  ASSERT_TRUE(held->Acquire(lib));
  CliResult r;
  std::thread edit([&] { r = Run({"insert", lib, "10", dir + "a.bin", "--format", "bin", "-o", lib}, "", "w"); });
  const std::string waiting = WarningLine(lib, "Another command is editing this library: waiting until it is done ...");
  for (int i = 0; i < 500 && Slurp(dir + "stderrw.txt") != waiting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Slurp(dir + "stderrw.txt"), waiting);
  EXPECT_EQ(ReadBytes(lib), DemoLibrary());
  held.reset();
  edit.join();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ErrorAndWarningLines(r.err), waiting);
  EXPECT_EQ(Unpacked(LoadFile(lib).slots[10]), ValidSequence());
}

// A library that another program changed while the command waited for its input
// (here a pipe) is saved over only with --overwrite-changed: --force answers the
// questions its help names, and this is none of them.
TEST_F(Cli, ALibraryChangedOnDiskIsOverwrittenOnlyWithItsOwnOption) {
  WriteBytes(dir + "a.bin", ValidSequence());
  const std::string fifo = dir + "in.fifo";
  ByteBuffer changed = DemoLibrary();
  changed.back() ^= 0xFF;  // another program's edit, in the tail
  const struct {
    std::vector<std::string> options;
    bool saved;
  } cases[] = {
      {{}, false},
      {{"--force"}, false},
      {{"--overwrite-changed"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "no option" : c.options[0]);
    WriteBytes(lib, DemoLibrary());
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> args = {"insert", lib, "10", fifo, "--format", "bin", "-o", lib};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliResult r;
    std::thread edit([&] { r = Run(args, "", "c"); });
    // The pipe finds its reader once the library is loaded: then the other program
    // writes the library, and the song follows.
    int writer = -1;
    for (int i = 0; i < 1000 && writer < 0; ++i) {
      writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(writer, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a newer time stamp
    WriteBytes(lib, changed);
    const ByteBuffer song = ValidSequence();
    ASSERT_EQ(::write(writer, song.data(), song.size()), static_cast<ssize_t>(song.size()));
    ::close(writer);
    edit.join();
    if (c.saved) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Unpacked(LoadFile(lib).slots[10]), song);
      continue;
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kLoaded + "Song replaced.\n" +
                         ErrorLine(lib,
                                   "File MIDIOUT.DLL was changed on disk after it was loaded. Save over it anyway? Not "
                                   "without --overwrite-changed.") +
                         NotWritten(lib));
    EXPECT_EQ(ReadBytes(lib), changed);
  }
}

// Root may write any file, but a file its owner made read-only is replaced only
// with --force, keeping its mode, and a batch refuses it (checked as root; as
// another user the system refuses such a file anyway).
TEST_F(Cli, AReadOnlyFileIsReplacedOnlyWithForceAsRootToo) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write a read-only file";
  WriteBytes(dir + "a.bin", ValidSequence());
  const std::string ro = dir + "ro.dll";
  WriteBytes(ro, DemoLibrary());
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  std::vector<std::string> args = {"insert", lib, "3", dir + "a.bin", "-o", ro};
  CliResult r = Run(args);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, kLoaded + "Song replaced.\n" +
                       ErrorLine(ro, "File ro.dll is read-only. Replace it anyway? Not without --force.") +
                       NotWritten(ro));
  EXPECT_EQ(ReadBytes(ro), DemoLibrary());
  args.push_back("--force");
  r = Run(args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, kLoaded + "Song replaced.\n" +
                       WarningLine(ro, "File ro.dll is read-only. Replaced it anyway (--force).") + "DLL saved.\n");
  EXPECT_EQ(Unpacked(LoadFile(ro).slots[3]), ValidSequence());
  struct stat st {};
  ASSERT_EQ(::stat(ro.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  const std::string folder = dir + "songs";
  ASSERT_EQ(Run({"-q", "dump-all", lib, folder}).code, 0);
  const std::string kept = InGivenFolder(folder, SongFile(0, ".mid"));
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  r = Run({"-q", "dump-all", lib, folder});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, ErrorLine(kept, "File " + SongFile(0, ".mid") + " is read-only!"));
}

TEST_F(Cli, TwoEditsOfOneLibraryAtOnceAreBothKept) {
  const ByteBuffer a = ValidSequence();
  ByteBuffer b = ValidSequence();
  // A division of 120 instead of 96 makes b differ from a, so songs that landed in each other's
  // slots would be noticed.
  bin::SetDivision(b, 120);
  WriteBytes(dir + "a.bin", a);
  WriteBytes(dir + "b.bin", b);
  // How the two processes overlap varies from run to run, so several trials are made, each from a
  // fresh library.
  for (int trial = 0; trial < 10; ++trial) {
    WriteBytes(lib, DemoLibrary());
    CliResult ra, rb;
    std::thread first([&] {
      ra = Run({"insert", lib, "10", dir + "a.bin", "--format", "bin", "--output", lib}, "", "a");
    });
    // The tags "a" and "b" keep the captured output of the two simultaneous runs apart.
    rb = Run({"insert", lib, "90", dir + "b.bin", "--format", "bin", "--output", lib}, "", "b");
    first.join();
    EXPECT_EQ(ra.code, 0) << ra.err;
    EXPECT_EQ(rb.code, 0) << rb.err;
    // If both edits read the library before either saved it, the later save would drop the other's
    // song; one of the two slots would then fail.
    const SongBank saved = LoadFile(lib);
    EXPECT_EQ(Unpacked(saved.slots[10]), a) << trial;
    EXPECT_EQ(Unpacked(saved.slots[90]), b) << trial;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, which reserves far more address space than the limit set here
// and could not start.
TEST_F(Cli, RunningOutOfMemoryGivesItsMessage) {
  // With 512 MB of address space: packing a sparse 1.5 GB BIN file (its buffer), and
  // a 20 MB sequence exported with 255 loop passes (the export's one allocation).
  const std::string big = dir + "big.bin";
  { std::ofstream(big, std::ios::binary).put('\0'); }
  std::error_code ec;
  // 3 shifted left by 29 is 1,610,612,736 bytes. Growing the file this way stores no data where
  // sparse files are supported; elsewhere the error leads to a skip.
  fs::resize_file(big, std::uint64_t{3} << 29, ec);
  if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
  ByteBuffer song = bin::MakeSequence(96, std::vector<bin::Record>(2500000, bin::Record{1, 0x90, 60, 100}));
  WriteBytes(dir + "song.bin", song);
  const std::vector<std::vector<std::string>> cases = {{"pack", big, dir + "o.cmp"},
                                                       {"bin2mid", dir + "song.bin", dir + "o.mid", "--loops", "255"}};
  for (const auto& args : cases) {
    // ulimit -v counts in units of 1024 bytes, so 524288 is 512 MB. It binds the shell started by
    // system and not the test. exec then puts the tool in the shell's place, so the status is the
    // tool's own.
    std::string command = "ulimit -v 524288 && exec '" + CliPath() + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " >'" + dir + "out.txt' 2>'" + dir + "err.txt'";
    const int status = std::system(command.c_str());
    // An uncaught allocation failure would abort the process with a signal, which this tells apart
    // from an orderly exit with code 1.
    ASSERT_TRUE(WIFEXITED(status)) << args[0];
    EXPECT_EQ(WEXITSTATUS(status), 1) << args[0];
    EXPECT_EQ(Slurp(dir + "err.txt"), std::string("tarrow-midi: error: ") + kOutOfMemoryText + "\n") << args[0];
    // In both argument lists the output path is at index 2; no partial file may remain there.
    EXPECT_FALSE(FileExists(args[2])) << args[0];
  }
}
#endif

#endif  // !_WIN32

}  // namespace
