#pragma once
// The end-to-end fixture: the real tarrow-midi binary run on the demo library in a
// fresh folder, with its exit code, stdout and stderr.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "app/conversion_options.h"
#include "bank/song_bank.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"
#include "support/test_support.h"

struct CliResult {
  int code = -1;
  std::string out;
  std::string err;
};

#ifdef _WIN32
// cmd.exe: double quotes (no argument here holds one).
inline void AppendQuoted(std::string& line, const std::string& arg) {
  line.push_back('"');
  line.append(arg);
  // Backslashes before the closing quote are doubled, or they would escape it.
  for (auto c = arg.rbegin(); c != arg.rend() && *c == '\\'; ++c) line.push_back('\\');
  line.push_back('"');
}
// The binary's path as the build wrote it; under Wine a host path is reached through Z:.
inline std::string CliPath() {
  std::string path = TARROW_CLI_PATH;
  if (!path.empty() && path[0] == '/') {
    for (char& c : path)
      if (c == '/') c = '\\';
    path = "Z:" + path;
  }
  return path;
}
#else
// sh: single quotes, an embedded one closed, escaped and reopened.
inline void AppendQuoted(std::string& line, const std::string& arg) {
  line.push_back('\'');
  for (char c : arg) {
    if (c == '\'') {
      line.append("'\\''");
    } else {
      line.push_back(c);
    }
  }
  line.push_back('\'');
}
inline std::string CliPath() { return TARROW_CLI_PATH; }
#endif

// The tool's text output, with the platform's line breaks read as "\n".
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string out = text.str();
#ifdef _WIN32
  std::string lf;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) lf.push_back(out[i]);
  out = lf;
#endif
  return out;
}

inline SongBank LoadFile(const std::string& path) {
  SongBank bank;
  BankResult result = LoadBank(bank, path);
  EXPECT_TRUE(result.ok) << path << ": " << result.error;
  return bank;
}

inline ByteBuffer ToMid(const ByteBuffer& bin, const ConversionOptions& options) {
  ByteBuffer mid;
  Messages messages;
  EXPECT_GT(ConvertBinToMid(static_cast<std::int32_t>(bin.size()), bin, mid, options, messages), 0);
  return mid;
}

inline ByteBuffer ToBin(const ByteBuffer& mid, const ConversionOptions& options) {
  ByteBuffer bin;
  Messages messages;
  EXPECT_GT(ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, bin, options, messages), 0);
  return bin;
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestDir("cli-");
    lib = WriteDemoLibrary(dir);
    bank = LoadFile(lib);
  }

  // Runs the tool with `args`, its standard input from `input` when one is given;
  // runs at the same time need different `tag`s for their outputs.
  CliResult Run(const std::vector<std::string>& args, const std::string& input = "", const std::string& tag = "") {
    return Shell(CliPath(), args, input, tag);
  }

  // A program with these arguments, its output caught in files of the test's folder.
  CliResult Shell(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
                  const std::string& tag = "") {
    std::string command;
    AppendQuoted(command, program);
    for (const std::string& arg : args) {
      command.push_back(' ');
      AppendQuoted(command, arg);
    }
    if (!input.empty()) {
      command.append(" <");
      AppendQuoted(command, input);
    }
    command.append(" >");
    AppendQuoted(command, dir + "stdout" + tag + ".txt");
    command.append(" 2>");
    AppendQuoted(command, dir + "stderr" + tag + ".txt");
#ifdef _WIN32
    // cmd /c keeps the inner quotes only when the whole line is quoted once more.
    std::string wrapped(1, '"');
    wrapped += command;
    wrapped.push_back('"');
    command = wrapped;
#endif
#ifdef _WIN32
    // The line in UTF-16, as the tool reads it: the system's narrow code page holds
    // few of the letters a file name may have.
    const std::u8string utf8(command.begin(), command.end());
    int status = _wsystem(std::filesystem::path(utf8).wstring().c_str());
#else
    int status = std::system(command.c_str());
#endif
    CliResult result;
#ifdef _WIN32
    result.code = status;
#else
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    result.out = Slurp(dir + "stdout" + tag + ".txt");
    result.err = Slurp(dir + "stderr" + tag + ".txt");
    return result;
  }

  std::string SongFile(int id, const char* extension, bool longTitles = false) const {
    return SafeFileName(SongName(id, longTitles)) + extension;
  }

  std::string dir;
  std::string lib;
  SongBank bank;
};

inline const std::string kLoaded = "Loading ...\nDLL loaded.\n";

// A line on stderr: the tool, the kind, the file the message is about, the text.
inline std::string ErrorLine(const std::string& file, const std::string& text) {
  return "tarrow-midi: error: " + file + ": " + text + "\n";
}
inline std::string WarningLine(const std::string& file, const std::string& text) {
  return "tarrow-midi: warning: " + file + ": " + text + "\n";
}
// The messages of the tool's standard error, without its status lines: each line
// that names the tool, and the indented lines that go on its message.
inline std::string ErrorAndWarningLines(const std::string& err) {
  std::string messages;
  bool inMessage = false;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    inMessage = line.rfind("tarrow-midi: ", 0) == 0 || (inMessage && line.rfind("  ", 0) == 0);
    if (inMessage) messages += line + "\n";
  }
  return messages;
}

// The last line of a command that was to write `library` and did not.
inline std::string NotWritten(const std::string& library) { return ErrorLine(library, "The library was not written."); }

// How the tool joins a folder it was given without a separator and a file name.
inline std::string InGivenFolder(const std::string& folder, const std::string& name) {
#ifdef _WIN32
  return folder + "\\" + name;
#else
  return folder + "/" + name;
#endif
}
