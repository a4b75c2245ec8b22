/*
 * Sets a new loop on a song of the bank and searches a song or file for places where it could
 * loop. Setting works on an unpacked copy: SequenceWithLoop unpacks and loops it, then ApplyLoop
 * packs the result and stores it as one edit, so a refusal along the way leaves the bank as it
 * was. Both searches obtain a BIN sequence, set the bar map in the result and end in the same
 * helper, which measures and searches the song by that map.
 */
#include "app/loop_commands.h"

#include <string>
#include <utility>

#include "bank/song_bank.h"
#include "codec/lzss.h"
#include "import/loop_choice.h"
#include "sequence/bin_sequence.h"
#include "song/song.h"

namespace {

// The suggestions of a sequence; false, its refusal shown, when it is no song.
bool Suggest(Ui& ui, const ByteBuffer& bin, const std::string& file, LoopSuggestions& out) {
  const song::SongResult read = song::BuildSong(bin);
  if (!read.ok()) {
    ui.ShowMessage(Message{read.error, Icon::Error, Buttons::Ok, file});
    return false;
  }
  // A song past the search's limit has no repeats found, which is not to say it
  // has none.
  if (const std::int64_t bars = song::SongBars(read.song, out.bars); bars > song::kMaxSongBars) {
    // Only a song longer than the limit is refused; one of exactly kMaxSongBars bars is still
    // searched.
    ui.ShowMessage(Message{"The song is too long to search for loops: it lasts " + std::to_string(bars) +
                               " bars, and at most " + std::to_string(song::kMaxSongBars) + " are searched!",
                           Icon::Error, Buttons::Ok, file});
    return false;
  }
  out.suggestions = song::SuggestLoops(read.song, out.bars);
  return true;
}

}  // namespace

std::string ApplyLoopEditName(int id) { return "Apply Loop " + SongCode(id); }

LoopChoice TickLoopChoice(std::int64_t startTick, std::int64_t endTick) {
  LoopChoice loop;
  loop.kind = LoopChoice::Kind::Range;
  loop.from = LoopPosition{LoopPosition::Unit::Tick, 1, 1, startTick};
  loop.to = LoopPosition{LoopPosition::Unit::Tick, 1, 1, endTick};
  return loop;
}

bool SequenceWithLoop(const AppState& state, int id, const LoopChoice& choice, std::int32_t beatsPerBar,
                      ByteBuffer& bin, Message& why) {
  // This return leaves `why` untouched. ApplyLoop makes the same test on the selected song first,
  // so the message it shows has been filled by one of the later refusals.
  if (!IsLoaded(state.bank) || id < 0 || id >= state.bank.songCount) return false;
  const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
  // The result is the unpacked length, with 0 standing for failure.
  const std::int32_t unpacked = DecompressSong(slot.size, slot.data, bin);
  if (unpacked == 0) {
    why = Message{kDecompressFailed, Icon::Error, Buttons::Ok, state.bank.path};
    return false;
  }
  // The buffer is cut to the unpacked length before the division is read and the loop set, so both
  // work on the sequence alone.
  bin.resize(static_cast<std::size_t>(unpacked));
  auto length = unpacked;
  // With a division of 48 ticks to the quarter note and 4 beats, for example, a bar is 192 ticks.
  const bin::BarMap bars = bin::FixedBarMap(bin::Division(bin), beatsPerBar);
  const std::string refused = SetSongLoop(bin, length, choice, bars, state.options.fixLoopPoints);
  if (!refused.empty()) {
    why = Message{refused, Icon::Error, Buttons::Ok, state.bank.path, id};
    return false;
  }
  // SetSongLoop may leave another length than it was given, and ApplyLoop takes the sequence's
  // length from the buffer's size, so the two must agree here.
  bin.resize(static_cast<std::size_t>(length));
  return true;
}

bool ApplyLoop(AppState& state, Ui& ui, const LoopChoice& choice, std::int32_t beatsPerBar) {
  if (!IsLoaded(state.bank) || state.selectedSong < 0 || state.selectedSong >= state.bank.songCount) return false;
  ui.CommandStarted();
  const int id = state.selectedSong;
  ByteBuffer bin;
  Message why;
  if (!SequenceWithLoop(state, id, choice, beatsPerBar, bin, why)) {
    ui.ShowMessage(why);
    return false;
  }
  const auto length = static_cast<std::int32_t>(bin.size());
  ByteBuffer packed;
  // Packing comes before RecordEdit: a length of 0 means there is nothing to store, and returning
  // then records no edit.
  const std::int32_t packedLength = PackForStore(state, ui, "", length, bin, kNoSongId, packed);
  if (packedLength == 0) return false;
  RecordEdit(state, ui, ApplyLoopEditName(id), [&] { SetSongData(state.bank, id, std::move(packed), packedLength); });
  ui.SetStatus(kLoopAppliedStatus);
  ui.SongListChanged();
  return true;
}

bool SuggestSongLoops(const AppState& state, Ui& ui, int id, std::int32_t beatsPerBar, LoopSuggestions& out) {
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, kNoSongId, bin)) return false;
  // The bars must be set before Suggest, which reads them from `out` both for the length limit and
  // for the search.
  out.bars = bin::FixedBarMap(bin::Division(bin), beatsPerBar);
  return Suggest(ui, bin, state.bank.path, out);
}

bool SuggestFileLoops(const AppState& state, Ui& ui, const std::string& path, LoopSuggestions& out,
                      std::int32_t beatsPerBar) {
  ImportOptions unlooped = state.options;
  // The loop is cleared in a copy, so the choice held in state.options stays as it is.
  unlooped.loop = LoopChoice{LoopChoice::Kind::None, {}, {}};
  ByteBuffer bin;
  ImportReport report;
  SongFormat format = SongFormat::Bin;
  if (!SequenceFromAnyFile(state, ui, path, unlooped, bin, &report, &format)) return false;
  // The format found on reading picks the bars: a MIDI file's come from the time signatures in the
  // import report, and beatsPerBar counts only for the rest.
  out.bars = format == SongFormat::Midi ? bin::MakeBarMap(bin::Division(bin), report.timeSignatures)
                                        : bin::FixedBarMap(bin::Division(bin), beatsPerBar);
  return Suggest(ui, bin, path, out);
}
