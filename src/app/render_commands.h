#pragma once
// Songs as audio files: the selected song, a BIN or MIDI file, or every song of
// the library into a folder, rendered on all cores. Written once against Ui like
// the other commands; only in builds with playback.
#include <optional>
#include <string>

#include "app/commands.h"
#include "play/audio_file.h"
#include "play/render.h"
#include "play/soundfont.h"

struct RenderOptions {
  RenderSettings settings;  // rate, loop passes, fade
  std::string soundFont;    // for every song; empty = the default of each song's kind
  // The files of RenderAllSongs; a single file's comes from its name (the
  // chooser offers this one first).
  AudioFormat format = AudioFormat::Wav;
  // A single file's format where its name has no audio extension (standard output);
  // a name that has one must agree with it.
  std::optional<AudioFormat> fileFormat;
  int jobs = 0;  // songs rendered at once by RenderAllSongs; 0 = one per core
  // Loudness (see loudness.h): with a target in LUFS each song is measured and
  // given the gain that brings it there (settings.gainDb is then not used);
  // with `album` too, RenderAllSongs gives every song one gain, from the
  // loudness of all of them together.
  std::optional<double> normalizeLufs;
  bool album = false;
};

inline const char* const kFilterSongFile = "Tarrow Binary MIDIs and Standard MIDI Files (*.bin; *.mid)|*.bin; *.mid";
// The audio files this build can write, for the save chooser; `first` leads
// (the chooser gives a name without an extension the first one's).
std::string AudioFileFilter(AudioFormat first = AudioFormat::Wav);

// FM renderings are heard through the FM SoundFont, GM ones through the GM one.
SongKind KindOfSong(int id);

// The selected song into the file the chooser names (its extension picks the format).
void RenderSong(AppState& state, Ui& ui, const RenderOptions& options);
// A BIN or MIDI file (told apart by its content; a MIDI file is imported with the
// import options first), heard as a GM song unless a SoundFont is chosen.
void RenderFile(AppState& state, Ui& ui, const RenderOptions& options);
// Every song into the chosen folder, named as the batch dump names its files.
// The songs are rendered on `jobs` threads while this one writes the files in
// song order; what the SoundFonts lacked is said once at the end.
void RenderAllSongs(AppState& state, Ui& ui, const RenderOptions& options);
