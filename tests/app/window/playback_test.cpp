// What the window's playback plays: a slot's song or its original, the song with a
// loop that is not applied yet, the SoundFont of its kind, where a play starts, and
// the texts of the play bar.
#ifdef TARROW_HAVE_PLAYBACK
#include "app/window/playback.h"

#include <cmath>
#include <limits>

#include "app/loop_commands.h"
#include "app/app_fixture.h"
#include "play/play_fixture.h"

namespace {

using namespace playtest;

class PlaybackTest : public AppTest {};

song::Song ModelOf(const ByteBuffer& bin) {
  song::SongResult result = song::BuildSong(bin);
  EXPECT_TRUE(result.ok()) << result.error;
  return result.song;
}

TEST_F(PlaybackTest, ReadsTheSlotOrTheLibrarysOriginal) {
  EXPECT_FALSE(ReadPlayableSong(state, 4, SongVersion::Current).ok());  // no library yet
  Open();
  const SongSlot original = state.bank.slots[4];

  // A slot that is not replaced is its own original.
  for (SongVersion asked : {SongVersion::Current, SongVersion::Original}) {
    const PlayableSong playable = ReadPlayableSong(state, 4, asked);
    ASSERT_TRUE(playable.ok());
    EXPECT_EQ(playable.version, SongVersion::Current);
    EXPECT_EQ(playable.packed, original.data);
    EXPECT_EQ(*playable.song, ModelOf(Unpacked(original)));
  }
  EXPECT_FALSE(HasOriginal(state, 4));

  // Replaced by song 10: the slot plays the new song, its original the library's.
  const SongSlot other = state.bank.slots[10];
  SetSongData(state.bank, 4, other.data, other.size);
  EXPECT_TRUE(HasOriginal(state, 4));
  const PlayableSong now = ReadPlayableSong(state, 4, SongVersion::Current);
  const PlayableSong before = ReadPlayableSong(state, 4, SongVersion::Original);
  ASSERT_TRUE(now.ok() && before.ok());
  EXPECT_EQ(now.version, SongVersion::Current);
  EXPECT_EQ(*now.song, ModelOf(Unpacked(other)));
  EXPECT_EQ(before.version, SongVersion::Original);
  EXPECT_EQ(before.packed, original.data);
  EXPECT_EQ(*before.song, ModelOf(Unpacked(original)));

  // Nothing, and nothing said, for a slot that does not exist.
  for (int id : {-1, kSongCount}) {
    const PlayableSong none = ReadPlayableSong(state, id, SongVersion::Current);
    EXPECT_FALSE(none.ok());
    EXPECT_TRUE(none.messages.empty());
    EXPECT_FALSE(HasOriginal(state, id));
  }
}

TEST_F(PlaybackTest, SongThatCannotBeReadSaysWhy) {
  Open();
  SetSongData(state.bank, 5, ByteBuffer{1, 2, 3}, 3);  // packed bytes that do not unpack
  const PlayableSong broken = ReadPlayableSong(state, 5, SongVersion::Current);
  EXPECT_FALSE(broken.ok());
  EXPECT_EQ(broken.messages, (Messages{Message{"Error decompressing data!", Icon::Error, Buttons::Ok, "", 5}}));
  // Its original still plays.
  EXPECT_TRUE(ReadPlayableSong(state, 5, SongVersion::Original).ok());

  // A sequence that unpacks but is no BIN sequence.
  ByteBuffer packed;
  const ByteBuffer notASequence(40, 0xFF);
  const std::int32_t length = CompressSong(static_cast<std::int32_t>(notASequence.size()), notASequence, packed);
  ASSERT_GT(length, 0);
  SetSongData(state.bank, 6, packed, length);
  const PlayableSong refused = ReadPlayableSong(state, 6, SongVersion::Current);
  EXPECT_FALSE(refused.ok());
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_EQ(refused.messages[0].icon, Icon::Error);
  EXPECT_EQ(ShownText(refused.messages[0]), song::BuildSong(notASequence).error + SongIdSuffix(6));
}

// The slots as they stand, to see that nothing in the bank changed.
std::vector<std::pair<ByteBuffer, bool>> Slots(const SongBank& bank) {
  std::vector<std::pair<ByteBuffer, bool>> slots;
  for (const SongSlot& slot : bank.slots) slots.emplace_back(slot.data, slot.modified);
  return slots;
}

TEST_F(PlaybackTest, PendingLoopIsHeardAsApplyWillStoreItAndTheBankStays) {
  Open();
  const int id = 60;
  const song::Song own = ModelOf(Unpacked(state.bank.slots[id]));
  ASSERT_TRUE(own.loop.has_value());
  // A loop of its own: a beat after the song's loop start, two bars long.
  const std::int64_t start = own.loop->startTick + own.division;
  const std::int64_t end = start + 8 * own.division;
  const auto slots = Slots(state.bank);
  const PendingLoop loop{id, TickLoopChoice(start, end), 4};

  const PlayableSong pending = ReadPendingLoopSong(state, loop);
  ASSERT_TRUE(pending.ok()) << ::testing::PrintToString(pending.messages);
  EXPECT_EQ(pending.id, id);
  EXPECT_EQ(pending.version, SongVersion::Current);
  EXPECT_EQ(pending.packed, state.bank.slots[id].data);
  ASSERT_TRUE(pending.song->loop.has_value());
  EXPECT_EQ(pending.song->loop->startTick, start);
  EXPECT_EQ(pending.song->loop->endTick, end);
  // What the player is given loops there: the intro up to the new loop start,
  // the first play up to the new loop end, at the song's own tempo.
  constexpr int kRate = 22050;
  const Schedule schedule = BuildSchedule(*pending.song, kRate);
  EXPECT_TRUE(schedule.loops);
  const double frame = 1.0 / kRate;
  EXPECT_NEAR(static_cast<double>(schedule.loopStartFrame) / kRate, song::TicksToSeconds(own.tempo, start), frame);
  EXPECT_NEAR(static_cast<double>(schedule.onceFrames) / kRate, song::TicksToSeconds(own.tempo, end), frame);
  EXPECT_EQ(Slots(state.bank), slots);
  EXPECT_TRUE(ui.log.empty()) << ::testing::PrintToString(ui.log);

  // Apply then stores the very song that was heard.
  state.selectedSong = id;
  ASSERT_TRUE(ApplyLoop(state, ui, loop.choice, loop.beatsPerBar));
  EXPECT_EQ(ModelOf(Unpacked(state.bank.slots[id])), *pending.song);
}

TEST_F(PlaybackTest, PendingLoopTheSongCannotTakeSaysWhy) {
  EXPECT_FALSE(ReadPendingLoopSong(state, PendingLoop{4, TickLoopChoice(0, 96), 4}).ok());  // no library yet
  Open();
  const auto slots = Slots(state.bank);
  // Ends that run backwards: the refusal Apply loop would show.
  const LoopChoice backwards = TickLoopChoice(960, 480);
  const PlayableSong refused = ReadPendingLoopSong(state, PendingLoop{60, backwards, 4});
  EXPECT_FALSE(refused.ok());
  ASSERT_EQ(refused.messages.size(), 1u);
  state.selectedSong = 60;
  EXPECT_FALSE(ApplyLoop(state, ui, backwards, 4));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{ShownText(refused.messages[0])});
  EXPECT_NE(refused.messages[0].text.find("runs backwards"), std::string::npos);
  EXPECT_EQ(Slots(state.bank), slots);
  for (int id : {-1, kSongCount})
    EXPECT_TRUE(ReadPendingLoopSong(state, PendingLoop{id, backwards, 4}).messages.empty());
}

TEST_F(PlaybackTest, EachKindOfSongHasItsOwnSoundFont) {
  TARROW_NEED_SOUNDFONT();
  const std::string font = TestSoundFont();
  const std::string missing = dir + "none.sf2";
  // FM songs (0 to 55) take the FM choice, GM songs (56 to 111) the GM one.
  EXPECT_EQ(SoundFontForSong(0, font, missing).path, font);
  EXPECT_EQ(SoundFontForSong(55, font, missing).path, font);
  EXPECT_EQ(SoundFontForSong(56, missing, font).path, font);
  EXPECT_EQ(SoundFontForSong(111, missing, font).path, font);
  const SoundFontFound notThere = SoundFontForSong(60, font, missing);
  EXPECT_FALSE(notThere.ok());
  EXPECT_EQ(notThere.messages,
            (Messages{Message("SoundFont " + missing + " not found!", Icon::Error, Buttons::Ok, missing)}));
}

// A song of two quarters at 120 bpm (1 s), then a loop of `loopQuarters`.
song::Song Looped(int introQuarters, int loopQuarters) {
  return Build(96, {On(0, 60, 0), Off(96 * introQuarters, 60, 0), Mark(0), On(0, 62, 0), Off(96 * loopQuarters, 62, 0),
                    Mark(0)});
}

TEST(PlaybackPlaces, SeamStartsShortlyBeforeTheLoopEnd) {
  // Intro 1 s, loop 5 s: the seam is heard 3 s before 6 s.
  EXPECT_DOUBLE_EQ(SeamStartSeconds(Looped(2, 10)).value(), 6.0 - kSeamLeadSeconds);
  // A loop that ends sooner than that is heard from the song's start.
  EXPECT_DOUBLE_EQ(SeamStartSeconds(Looped(1, 2)).value(), 0.0);
  EXPECT_FALSE(SeamStartSeconds(Build(96, {On(0, 60, 0), Off(96, 60, 0)})).has_value());
}

TEST(PlaybackPlaces, SamePlaceInTheOtherVersion) {
  const song::Song looped = Looped(2, 10);                                 // loop from 1 s to 6 s
  const song::Song plain = Build(96, {On(0, 60, 0), Off(96 * 8, 60, 0)});  // 4 s, no loop
  struct Case {
    const song::Song* to;
    double seconds;
    double expected;
  };
  const Case cases[] = {
      {&looped, 0, 0},     {&looped, 2.5, 2.5}, {&looped, 5.99, 5.99},
      {&looped, 6.0, 1.0},  // past its loop end: its loop start
      {&looped, 50, 1.0},  {&looped, -3, 0},    {&looped, std::numeric_limits<double>::quiet_NaN(), 0},
      {&plain, 3.5, 3.5},  {&plain, 4.0, 0},  // past its end: its start
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(SamePlaceSeconds(*c.to, c.seconds), c.expected) << c.seconds;
  EXPECT_DOUBLE_EQ(PlayThroughSeconds(looped), 6.0);
  EXPECT_DOUBLE_EQ(PlayThroughSeconds(plain), 4.0);
}

TEST(PlaybackTexts, PlaceAndLengths) {
  const song::Song looped = Looped(2, 10);
  EXPECT_EQ(LengthsText(looped), "intro 00:01.0 + loop 00:05.0");
  EXPECT_EQ(PlaceText(looped, PlayPosition{0, 0.5, 0}), "00:00.5 / 00:06.0");
  EXPECT_EQ(PlaceText(looped, PlayPosition{2, 3.25, 0}), "00:03.2 / 00:06.0, pass 2");

  const song::Song plain = Build(96, {On(0, 60, 0), Off(96 * 8, 60, 0)});
  EXPECT_EQ(LengthsText(plain), "no loop");
  EXPECT_EQ(PlaceText(plain, PlayPosition{0, 1, 0}), "00:01.0 / 00:04.0");

  // A tempo change inside the loop that carries over the jump: the later passes
  // last longer than the first, and the text says so.
  const song::Song slower = Build(96, {On(0, 60, 0), Off(96, 60, 0), Mark(0), On(0, 62, 0), Off(96, 62, 0),
                                       Tmp(0, 1'000'000), On(0, 64, 0), Off(96, 64, 0), Mark(0)});
  ASSERT_TRUE(slower.loop.has_value());
  EXPECT_EQ(LengthsText(slower), "intro 00:00.5 + loop 00:01.5 (then 00:02.0)");
}

}  // namespace
#endif  // TARROW_HAVE_PLAYBACK
