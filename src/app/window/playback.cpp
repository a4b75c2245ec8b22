/*
 * Reads a slot into a song that can be played and answers questions about times on it.
 * ReadPlayableSong unpacks the slot or its original, ReadPendingLoopSong has SequenceWithLoop
 * build the sequence, and both finish in ReadSong, which leaves either a song or a message. The
 * time helpers work on the finished song alone and share PlayThroughSeconds as the length of one
 * play.
 */
#include "app/window/playback.h"

#include <algorithm>
#include <utility>

#include "app/loop_commands.h"
#include "app/render_commands.h"
#include "bank/song_bank.h"
#include "codec/lzss.h"
#include "song/facts.h"

namespace {

// The packed bytes a slot holds (of its data, the first `size`).
ByteBuffer PackedBytes(const SongSlot& slot) {
  // The clamp keeps the copy inside the data when the size is negative or larger than what the
  // slot holds.
  const auto size = static_cast<std::size_t>(std::clamp<std::int64_t>(slot.size, 0, std::ssize(slot.data)));
  return ByteBuffer(slot.data.begin(), slot.data.begin() + static_cast<std::ptrdiff_t>(size));
}

// `playable`'s song read from its sequence, or the message that says why it cannot be.
void ReadSong(const ByteBuffer& bin, PlayableSong& playable) {
  song::SongResult result = song::BuildSong(bin);
  if (!result.ok()) {
    playable.messages.push_back(Message{result.error, Icon::Error, Buttons::Ok, "", playable.id});
    return;
  }
  // Copies of the PlayableSong share this one song, and being const it cannot be changed through
  // any of them.
  playable.song = std::make_shared<const song::Song>(std::move(result.song));
}

}  // namespace

PlayableSong ReadPlayableSong(const AppState& state, int id, SongVersion version) {
  PlayableSong playable;
  playable.id = id;
  if (!IsLoaded(state.bank) || id < 0 || id >= state.bank.songCount) return playable;
  const SongSlot* slot = &state.bank.slots[static_cast<std::size_t>(id)];
  // Declared outside the if because `slot` may point to it until the function returns.
  SongSlot original;
  // The version becomes Original only when the image's song was really fetched. For an unmodified
  // slot, or when OriginalSong fails, the current song is read and the version stays Current, so
  // callers must look at the result's version, not at the one they asked for.
  if (version == SongVersion::Original && slot->modified && OriginalSong(state.bank, id, original)) {
    slot = &original;
    playable.version = SongVersion::Original;
  }
  // Taken before unpacking, so the packed bytes are there even when the song cannot be read.
  playable.packed = PackedBytes(*slot);
  ByteBuffer bin;
  const std::int32_t length = DecompressSong(slot->size, slot->data, bin);
  if (length == 0) {
    playable.messages.push_back(Message{kDecompressFailed, Icon::Error, Buttons::Ok, "", id});
    return playable;
  }
  // Makes the buffer exactly as long as the unpacked song, since BuildSong gets no separate
  // length.
  bin.resize(static_cast<std::size_t>(length));
  ReadSong(bin, playable);
  return playable;
}

PlayableSong ReadPendingLoopSong(const AppState& state, const PendingLoop& loop) {
  PlayableSong playable;
  playable.id = loop.id;
  if (!IsLoaded(state.bank) || loop.id < 0 || loop.id >= state.bank.songCount) return playable;
  // These are the slot's bytes without the pending loop; the loop is only in the sequence built
  // below.
  playable.packed = PackedBytes(state.bank.slots[static_cast<std::size_t>(loop.id)]);
  ByteBuffer bin;
  Message why;
  if (!SequenceWithLoop(state, loop.id, loop.choice, loop.beatsPerBar, bin, why)) {
    playable.messages.push_back(why);
    return playable;
  }
  ReadSong(bin, playable);
  return playable;
}

bool HasOriginal(const AppState& state, int id) {
  return IsLoaded(state.bank) && id >= 0 && id < state.bank.songCount &&
         state.bank.slots[static_cast<std::size_t>(id)].modified;
}

// Any kind other than FM takes the GM choice.
SoundFontFound SoundFontForSong(int id, const std::string& chosenFm, const std::string& chosenGm) {
  const SongKind kind = KindOfSong(id);
  return SoundFontFor(kind, kind == SongKind::FM ? chosenFm : chosenGm);
}

std::optional<double> SeamStartSeconds(const song::Song& song) {
  if (!song.loop) return std::nullopt;
  // A loop ending at 45.2 starts the play at 42.2; one ending at 2.0 would give -1.0 and starts at
  // 0 instead.
  return std::max(0.0, song.loop->endSeconds - kSeamLeadSeconds);
}

double SamePlaceSeconds(const song::Song& to, double seconds) {
  // Written as a negation so that a NaN also ends up at the start.
  if (!(seconds > 0)) return 0;
  // With a loop from 5 to 45 seconds, 30 stays 30, while 45 or 50 goes to 5.
  if (seconds < PlayThroughSeconds(to)) return seconds;
  return to.loop ? to.loop->startSeconds : 0;
}

double PlayThroughSeconds(const song::Song& song) { return song.loop ? song.loop->endSeconds : song.endSeconds; }

std::string PlaceText(const song::Song& song, const PlayPosition& position) {
  std::string text = song::ClockText(position.seconds) + " / " + song::ClockText(PlayThroughSeconds(song));
  // Pass 0 adds no pass number, even when the song has a loop.
  if (song.loop && position.pass > 0) text += ", pass " + std::to_string(position.pass);
  return text;
}

// The two pass lengths are compared as clock texts, so a difference too small to be displayed adds
// no "then" part.
std::string LengthsText(const song::Song& song) {
  if (!song.loop) return "no loop";
  std::string text =
      "intro " + song::ClockText(song.loop->introSeconds) + " + loop " + song::ClockText(song.loop->firstPassSeconds);
  // A tempo change inside the loop that carries over the jump makes the later passes
  // last another time.
  if (song::ClockText(song.loop->passSeconds) != song::ClockText(song.loop->firstPassSeconds))
    text += " (then " + song::ClockText(song.loop->passSeconds) + ")";
  return text;
}
