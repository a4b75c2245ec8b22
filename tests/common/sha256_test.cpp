/*
 * Checks the hash and its hex form in three ways: fixed vectors hashed whole and in pieces, hex
 * text parsed back or refused, and real files compared with the system's sha256sum. Bytes turns
 * text into the buffer that both the one-call Sha256Of and the streaming Sha256 object read. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/sha256.h"
#include "support/test_support.h"

namespace {

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// The test vectors of FIPS 180-4's examples and NIST's SHA-256 test set: the
// padding's edge (55, 56 and 64 bytes leave no room, one byte short of a second
// block, a whole block) and a long message.
TEST(Sha256, StandardTestVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrst"
       "u",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToHex(Sha256Of(Bytes(c.message))), c.digest) << c.message.size() << " bytes";
    // The same message fed in pieces of every awkward size.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
      // A new object for each piece size, so no state carries over from the previous run.
      Sha256 hash;
      const ByteBuffer bytes = Bytes(c.message);
      // The last piece may be shorter: 56 bytes in pieces of 3 make 18 full pieces and one of 2.
      // The empty message never enters the loop, so Finish is then checked without any Update.
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        hash.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
      EXPECT_EQ(ToHex(hash.Finish()), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(Sha256, HexRoundTripAndRefusals) {
  const Sha256Digest digest = Sha256Of(Bytes("abc"));
  Sha256Digest parsed{};
  ASSERT_TRUE(ParseSha256Hex(ToHex(digest), parsed));
  EXPECT_EQ(parsed, digest);
  std::string upper = ToHex(digest);
  // The cast to unsigned char matters because toupper is undefined for negative values; digits
  // pass through unchanged.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(ParseSha256Hex(upper, parsed));
  EXPECT_EQ(parsed, digest);
  // Three of these have a wrong length (0, 63 and 65 characters); the other two have 64
  // characters, with one that is no hex digit at the start or at the end.
  for (const std::string& bad :
       std::vector<std::string>{std::string(), ToHex(digest).substr(1), ToHex(digest) + "0",
                                "g" + ToHex(digest).substr(1), ToHex(digest).substr(0, 63) + " "})
    EXPECT_FALSE(ParseSha256Hex(bad, parsed)) << bad;
}

#ifndef _WIN32
// What sha256sum says of real files: the demo library and a few corpus files.
TEST(Sha256, AgreesWithSha256sumOnRealFiles) {
  if (std::system("sha256sum --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sha256sum";
  const std::string dir = TestDir("sha256-");
  std::vector<std::string> files = {WriteDemoLibrary(dir)};
  // Files of other programs, of many sizes.
  for (const CorpusFile& file : CorpusFiles()) {
    // The cap counts the demo library, so at most 39 corpus files join it.
    if (files.size() == 40) break;
    // The path goes between single quotes in a shell command below, and a quote inside it would
    // end the quoting early.
    if (file.path.find('\'') == std::string::npos) files.push_back(file.path);
  }
  for (const std::string& path : files) {
    const ByteBuffer bytes = ReadBytes(path);
    if (bytes.empty()) continue;
    // Fed through standard input, so the digest comes first in the output whatever the file is
    // called.
    std::FILE* pipe = popen(("sha256sum < '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[65] = {};
    const std::size_t n = std::fread(line, 1, 64, pipe);
    pclose(pipe);
    ASSERT_EQ(n, 64u) << path;
    EXPECT_EQ(ToHex(Sha256Of(bytes)), std::string(line, 64)) << path;
  }
}
#endif

}  // namespace
