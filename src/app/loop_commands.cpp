#include "app/loop_commands.h"

#include <utility>

#include "bank/song_bank.h"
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
  out.suggestions = song::SuggestLoops(read.song, out.bars);
  return true;
}

}  // namespace

std::string ApplyLoopEditName(int id) { return "Apply Loop " + SongCode(id); }

bool SongBars(const AppState& state, Ui& ui, int id, std::int32_t beatsPerBar, bin::BarMap& bars) {
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, "", bin)) return false;
  bars = bin::FixedBarMap(bin::Division(bin), beatsPerBar);
  return true;
}

bool ApplyLoop(AppState& state, Ui& ui, const LoopChoice& choice, const bin::BarMap& bars) {
  if (!IsLoaded(state.bank) || state.selectedSong < 0 || state.selectedSong >= state.bank.songCount) return false;
  ui.CommandStarted();
  const int id = state.selectedSong;
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, "", bin)) return false;
  auto length = static_cast<std::int32_t>(bin.size());
  const std::string refused = SetSongLoop(bin, length, choice, bars, state.options.fixLoopPoints);
  if (!refused.empty()) {
    ui.ShowMessage(Message{refused + SongIdSuffix(id), Icon::Error});
    return false;
  }
  ByteBuffer packed;
  const std::int32_t packedLength = PackForStore(state, ui, "", length, bin, "", packed);
  if (packedLength == 0) return false;
  RecordEdit(state, ui, ApplyLoopEditName(id), [&] { SetSongData(state.bank, id, std::move(packed), packedLength); });
  ui.SetStatus(kLoopAppliedStatus);
  ui.SongListChanged();
  return true;
}

bool SuggestSongLoops(const AppState& state, Ui& ui, int id, std::int32_t beatsPerBar, LoopSuggestions& out) {
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, "", bin)) return false;
  out.bars = bin::FixedBarMap(bin::Division(bin), beatsPerBar);
  return Suggest(ui, bin, "", out);
}

bool SuggestFileLoops(const AppState& state, Ui& ui, const std::string& path, LoopSuggestions& out) {
  AppState unlooped;
  unlooped.options = state.options;
  unlooped.options.loop = LoopChoice{LoopChoice::Kind::None, {}, {}};
  unlooped.disk = state.disk;
  ByteBuffer bin;
  ImportReport report;
  if (!SequenceFromFile(unlooped, ui, path, true, "", bin, &report)) return false;
  out.bars = bin::MakeBarMap(bin::Division(bin), report.timeSignatures);
  return Suggest(ui, bin, path, out);
}
