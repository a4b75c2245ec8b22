/*
 * Loads a second library picked by the user into a local SongBank, then either lists how it
 * differs from the loaded one or copies one song's packed bytes into the selected slot. Both
 * commands share one loader that shows a load failure itself, so its callers just return on false.
 * Comparing takes the state as const; only the restore changes the bank, inside RecordEdit.
 */
#include "app/compare_commands.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "modpack/library_diff.h"
#include "modpack/mod_pack.h"

namespace {

// The library the chooser names, loaded; its refusal shown.
bool LoadOther(const AppState& state, Ui& ui, SongBank& other, std::string& path) {
  path = ui.ChooseOpenPath(kFilterLibraryOpen);
  // An empty path means nothing was chosen, so the command ends without a message.
  if (path.empty()) return false;
  if (BankResult loaded = LoadBank(other, path, {}, *state.disk); !loaded.ok) {
    ui.ShowMessage(Message{loaded.error, Icon::Error, Buttons::Ok, path});
    return false;
  }
  return true;
}

}  // namespace

bool CompareLibraries(const AppState& state, Ui& ui, std::int32_t beatsPerBar, LibraryComparison& out) {
  if (!IsLoaded(state.bank)) return false;
  ui.CommandStarted();
  SongBank other;
  if (!LoadOther(state, ui, other, out.other)) return false;
  const LibraryDifference diff = DiffLibraries(state.bank, other);
  // A failed load returns before this point: out.other is then already overwritten, while songs
  // and initData keep their former values.
  out.songs.clear();
  for (const SongDifference& song : diff.songs)
    out.songs.push_back(song::CompareSong(song.id, song.a, song.b, beatsPerBar));
  out.initData = diff.initData;
  return true;
}

std::string RestoreSongEditName(int id) { return "Restore " + SongCode(id); }

void RestoreSongFrom(AppState& state, Ui& ui) {
  if (!IsLoaded(state.bank) || state.selectedSong < 0 || state.selectedSong >= state.bank.songCount) return;
  ui.CommandStarted();
  const int id = state.selectedSong;
  SongBank other;
  std::string path;
  if (!LoadOther(state, ui, other, path)) return;
  const SongSlot& slot = other.slots[static_cast<std::size_t>(id)];
  // What the slot takes is the other library's song exactly: one that the game
  // could not unpack is not taken.
  if (!SongSequence(slot)) {
    ui.ShowMessage(Message{kDecompressFailed, Icon::Error, Buttons::Ok, path, id});
    return;
  }
  // The slot's stated size is held between 0 and the bytes present, so the copy cannot run past
  // the buffer: size 500 over 300 bytes copies 300, and size -1 copies none.
  const auto size = std::min(slot.data.size(), static_cast<std::size_t>(std::max(slot.size, 0)));
  ByteBuffer bytes(slot.data.begin(), slot.data.begin() + static_cast<std::ptrdiff_t>(size));
  const auto length = static_cast<std::int32_t>(size);
  RecordEdit(state, ui, RestoreSongEditName(id), [&] { SetSongData(state.bank, id, std::move(bytes), length); });
  state.bankInputs.push_back(path);
  ui.SetStatus(kSongRestoredStatus);
  ui.SongListChanged();
}
