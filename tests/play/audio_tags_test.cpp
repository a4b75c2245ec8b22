#include "play/audio_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// A FLAC file's head as libsndfile writes it: STREAMINFO (34 bytes) as the last
// block, then a frame.
ByteBuffer FlacHead(bool streamInfoLast) {
  ByteBuffer file = Bytes("fLaC");
  file.push_back(streamInfoLast ? 0x80 : 0x00);
  file.insert(file.end(), {0, 0, 34});
  file.insert(file.end(), 34, 0x11);
  if (!streamInfoLast) {
    // A PADDING block of 3 bytes, the last.
    file.insert(file.end(), {0x81, 0, 0, 3, 0, 0, 0});
  }
  file.insert(file.end(), {0xFF, 0xF8, 0x69});  // a frame's first bytes
  return file;
}

TEST(AudioTagsTest, OggCrcIsTheOggPolynomialUnreflected) {
  // The check value of CRC-32/MPEG-2's polynomial with initial 0 and no final xor.
  const ByteBuffer digits = Bytes("123456789");
  EXPECT_EQ(OggCrc(digits.data(), digits.size()), 0x89A1897Fu);
  EXPECT_EQ(OggCrc(nullptr, 0), 0u);
}

TEST(AudioTagsTest, FlacCommentsGoRightAfterStreamInfo) {
  for (bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "STREAMINFO alone" : "STREAMINFO and PADDING");
    ByteBuffer file = FlacHead(alone);
    const ByteBuffer before = file;
    ASSERT_TRUE(AddFlacComments(file, {"LOOPSTART=5", "LOOPLENGTH=64"}));
    // fLaC, STREAMINFO no longer the last, then the comment block.
    EXPECT_EQ(file[4], 0x00);
    const std::size_t at = 4 + 4 + 34;
    EXPECT_EQ(file[at] & 0x7F, 4);
    EXPECT_EQ((file[at] & 0x80) != 0, alone);
    const std::size_t length = (std::size_t{file[at + 1]} << 16) | (std::size_t{file[at + 2]} << 8) | file[at + 3];
    const std::string vendor = "Tarrow MIDI Tool";
    EXPECT_EQ(length, 4 + vendor.size() + 4 + (4 + 11) + (4 + 13));
    const std::string block(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    EXPECT_EQ(block.substr(4, vendor.size()), vendor);
    EXPECT_NE(block.find("LOOPSTART=5"), std::string::npos);
    // What followed STREAMINFO follows the comments unchanged.
    EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(at), before.end(),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 4 + length)));
    // A second call adds to the same block.
    ASSERT_TRUE(AddFlacComments(file, {"TITLE=x"}));
    EXPECT_EQ(file.size(), before.size() + 4 + length + 4 + 7);
  }
}

TEST(AudioTagsTest, WhatIsNotTheFormatIsLeftAsItWas) {
  ByteBuffer truncated = FlacHead(true);
  truncated.resize(20);  // STREAMINFO says 34 bytes
  ByteBuffer lyingLength = FlacHead(false);
  lyingLength[4 + 4 + 34 + 3] = 200;  // PADDING longer than the file
  for (ByteBuffer file : {Bytes("RIFF....WAVE"), truncated, lyingLength, ByteBuffer{}}) {
    const ByteBuffer before = file;
    EXPECT_FALSE(AddFlacComments(file, {"LOOPSTART=1"}));
    EXPECT_EQ(file, before);
    EXPECT_FALSE(RewriteOggVorbis(file, 7, {}));
    EXPECT_EQ(file, before);
  }
  // An Ogg page whose lacing promises more than the file holds.
  ByteBuffer page = Bytes("OggS");
  page.insert(page.end(), 22, 0);
  page.insert(page.end(), {1, 200});
  page.insert(page.end(), 10, 0);
  const ByteBuffer before = page;
  EXPECT_FALSE(RewriteOggVorbis(page, 7, {"LOOPSTART=1"}));
  EXPECT_EQ(page, before);
}

}  // namespace
