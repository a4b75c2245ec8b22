/*
 * Turns a library slot or a file into a song model by getting its BIN bytes first and passing them
 * to song::BuildSong; slot errors are returned, file errors shown.
 */
#include "app/song_queries.h"

#include <utility>

#include "codec/lzss.h"

song::SongResult SongOfSlot(const AppState& state, int id) {
  // An id outside 0 to songCount - 1 gets the same error as no library, before slots is indexed.
  if (!IsLoaded(state.bank) || id < 0 || id >= state.bank.songCount) return {{}, kNoLibraryText};
  const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
  ByteBuffer bin;
  const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
  if (length == 0) return {{}, kDecompressFailed};
  // BuildSong receives the whole buffer, so its size must equal the decoded length.
  bin.resize(static_cast<std::size_t>(length));
  return song::BuildSong(bin);
}

bool SongOfFile(const AppState& state, Ui& ui, const std::string& path, song::Song& out, ImportReport* report) {
  ByteBuffer bin;
  if (!SequenceFromAnyFile(state, ui, path, state.options, bin, report)) return false;
  song::SongResult result = song::BuildSong(bin);
  if (!result.ok()) {
    ui.ShowMessage(Message(result.error, Icon::Error, Buttons::Ok, path));
    return false;
  }
  // Assigned only on success: a refused file leaves the caller's song untouched.
  out = std::move(result.song);
  return true;
}

bool CheckMidiFile(const AppState& state, Ui& ui, const std::string& path, ImportReport& report) {
  // Receives the converted sequence and is dropped on return.
  ByteBuffer bin;
  return SequenceFromFile(state, ui, path, SongFormat::Midi, state.options, kNoSongId, bin, &report);
}
