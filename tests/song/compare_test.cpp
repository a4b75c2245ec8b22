// What differs between two forms of one song, as `diff` names it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "sequence/bin_sequence.h"
#include "song/compare.h"
#include "support/records.h"

namespace {

using namespace rec;

// A looping song of a note on channel 1 and one on the channel given.
ByteBuffer Song(int loopEnd, int channel = 1, bool loop = true, bool extra = false, int key = 60) {
  // The first note fills ticks 0 to 96 and the second 96 to 192.
  std::vector<bin::Record> records = {Mark(0), On(0, key), Off(96, key), Ch(0, 0x90 | channel, 64, 100),
                                      Ch(96, 0x80 | channel, 64, 0)};
  // Placed at tick 192 on channel 0, which the first note already uses, so neither the length nor
  // the set of channels changes.
  if (extra) records.push_back(Ch(0, 0xB0, 7, 90));
  // The delta counts from tick 192, so the marker lands on `loopEnd`, which must be at least 192.
  records.push_back(Mark(loopEnd - 192));
  // The markers are the first and last records. With a loop end of 192 both have delta 0, so
  // dropping them keeps the length and changes only the loop and the record count.
  if (!loop) records = std::vector<bin::Record>(records.begin() + 1, records.end() - 1);
  return bin::MakeSequence(96, records, loop ? 1 : 0, 0);
}

TEST(CompareSong, NamesWhatDiffers) {
  const struct {
    const char* what;
    std::optional<ByteBuffer> b;
    bool unreadable, loop, length, records, channels, onlyEvents;
  } cases[] = {
      {"the loop end moves and the song with it", Song(288), false, true, true, false, false, false},
      {"no loop", Song(192, 1, false), false, true, false, true, false, false},
      {"another channel", Song(192, 2), false, false, false, false, true, false},
      {"one record more", Song(192, 1, true, true), false, false, false, true, false, false},
      {"the very same", Song(192), false, false, false, false, false, true},
      {"does not unpack", std::nullopt, true, false, false, false, false, false},
      {"no sequence the model reads", ByteBuffer{1, 2, 3}, true, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const song::SongSides sides = song::CompareSong(4, Song(192), c.b);
    EXPECT_TRUE(sides.a.has_value()) << c.what;
    // Missing bytes and bytes that do not parse end the same way, with an empty side.
    EXPECT_EQ(sides.b.has_value(), !c.unreadable) << c.what;
    const song::SongChanges changes = song::ChangesOf(sides);
    EXPECT_EQ(changes.unreadable, c.unreadable) << c.what;
    EXPECT_EQ(changes.loop, c.loop) << c.what;
    EXPECT_EQ(changes.length, c.length) << c.what;
    EXPECT_EQ(changes.records, c.records) << c.what;
    EXPECT_EQ(changes.channels, c.channels) << c.what;
    // OnlyEvents holds when no other difference is found, so two equal songs give true as well.
    EXPECT_EQ(changes.OnlyEvents(), c.onlyEvents) << c.what;
  }
  // Another key, the rest as it was: the events alone differ.
  EXPECT_TRUE(song::ChangesOf(song::CompareSong(4, Song(192), Song(192, 1, true, false, 61))).OnlyEvents());
}

}  // namespace
