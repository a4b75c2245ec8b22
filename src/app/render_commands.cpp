#include "app/render_commands.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "bank/song_bank.h"
#include "common/file_io.h"
#include "play/synth.h"
#include "song/song.h"

namespace {

// Shows messages with `suffix` behind each error text.
void ShowAll(Ui& ui, const Messages& messages, const std::string& suffix = "") {
  for (Message m : messages) {
    if (m.icon == Icon::Error) m.text += suffix;
    ui.ShowMessage(m);
  }
}

// The song model of a sequence; shows why it was refused.
bool SongOf(Ui& ui, const ByteBuffer& bin, const std::string& suffix, const std::string& file, song::Song& out) {
  song::SongResult result = song::BuildSong(bin);
  if (!result.ok()) {
    ui.ShowMessage(Message(result.error + suffix, Icon::Error, Buttons::Ok, file));
    return false;
  }
  out = std::move(result.song);
  return true;
}

// The synthesizer and the audio file library, loaded before anything is asked or
// read; shows what to install when one is missing.
bool RenderLibrariesLoaded(Ui& ui) {
  Messages messages;
  const bool ok = SynthAvailable(messages) && AudioFilesAvailable(messages);
  ShowAll(ui, messages);
  return ok;
}

bool SoundFontOf(Ui& ui, SongKind kind, const RenderOptions& options, std::string& path) {
  SoundFontFound found = SoundFontFor(kind, options.soundFont);
  ShowAll(ui, found.messages);
  path = found.path;
  return found.ok();
}

// The extensions of the formats this build writes: ".wav, .flac or .ogg".
std::string ExtensionList() {
  std::vector<std::string_view> extensions;
  for (const AudioFormatInfo& info : AudioFormats())
    if (AudioFormatAvailable(info.format)) extensions.push_back(info.extension);
  std::string list;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) list += i + 1 == extensions.size() ? " or " : ", ";
    list += extensions[i];
  }
  return list;
}

// A format this build's libsndfile cannot write.
Message CannotWriteFormat(AudioFormat format, const std::string& file) {
  return Message("Cannot write " + std::string(InfoOf(format).name) + " audio files!", Icon::Error, Buttons::Ok, file);
}

// The format of an output file: the one its name asks for, else the one chosen
// for a name without an audio extension. Shows the choices when neither names one,
// and refuses a choice that the name contradicts.
bool FormatOfPath(Ui& ui, const std::string& path, const std::optional<AudioFormat>& chosen, AudioFormat& format) {
  const std::optional<AudioFormat> named = AudioFormatOfPath(path);
  if (named && chosen && *named != *chosen) {
    ui.ShowMessage(Message("The file name ends in " + std::string(InfoOf(*named).extension) + ", not in " +
                               std::string(InfoOf(*chosen).extension) + "!",
                           Icon::Error, Buttons::Ok, path));
    return false;
  }
  const std::optional<AudioFormat> wanted = named ? named : chosen;
  if (wanted && AudioFormatAvailable(*wanted)) {
    format = *wanted;
    return true;
  }
  if (wanted) {
    ui.ShowMessage(CannotWriteFormat(*wanted, path));
    return false;
  }
  ui.ShowMessage(
      Message(std::string("Unknown audio file type!") + kCrLf + "The file name must end in " + ExtensionList() + ".",
              Icon::Error, Buttons::Ok, path));
  return false;
}

// `inputs`: the files the song came from, which the audio file never replaces.
void RenderToFile(const AppState& state, Ui& ui, const song::Song& song, const std::string& soundFont,
                  const RenderOptions& options, AudioFormat format, const std::string& path,
                  const std::vector<std::string>& inputs, const char* doneText) {
  if (RefuseOverInput(ui, *state.disk, path, inputs)) return;
  ui.SetStatus("Rendering ...");
  RenderedAudio audio = RenderSongAudio(song, soundFont, options.settings, format);
  ShowAll(ui, audio.messages);
  if (!audio.ok) return;
  if (PrepareOutputFile(ui, path, OutputKind::Audio, *state.disk) == -1) return;
  if (!WriteOutputFile(ui, path, audio.file, audio.file.size(), "", *state.disk)) return;
  ui.SetStatus(doneText);
}

}  // namespace

std::string AudioFileFilter() {
  std::string filter;
  for (const AudioFormatInfo& info : AudioFormats()) {
    if (!AudioFormatAvailable(info.format)) continue;
    if (!filter.empty()) filter += "|";
    filter += std::string(info.title) + " (*" + std::string(info.extension) + ")|*" + std::string(info.extension);
  }
  return filter;
}

SongKind KindOfSong(int id) { return id < kPieceCount ? SongKind::FM : SongKind::GM; }

void RenderSong(AppState& state, Ui& ui, const RenderOptions& options) {
  if (!IsLoaded(state.bank) || state.selectedSong < 0 || state.selectedSong >= state.bank.songCount) return;
  if (!RenderLibrariesLoaded(ui)) return;
  const int id = state.selectedSong;
  const std::string path =
      ui.ChooseSavePath(AudioFileFilter(), false, "", SafeFileName(SongName(id, state.useLongTitles)));
  if (path.empty()) return;
  AudioFormat format{};
  if (!FormatOfPath(ui, path, options.fileFormat, format)) return;
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, "", bin)) return;
  song::Song song;
  if (!SongOf(ui, bin, "", "", song)) return;
  std::string soundFont;
  if (!SoundFontOf(ui, KindOfSong(id), options, soundFont)) return;
  RenderToFile(state, ui, song, soundFont, options, format, path, {state.bank.path}, "Song rendered.");
}

void RenderFile(AppState& state, Ui& ui, const RenderOptions& options) {
  if (!RenderLibrariesLoaded(ui)) return;
  const std::string input = ui.ChooseOpenPath(kFilterSongFile);
  if (input.empty()) return;
  ByteBuffer head;
  const bool asMid = ReadFileBytes(input, 0, 4, head) && BytesEqual(head, 0, "MThd");
  ByteBuffer bin;
  if (!SequenceFromFile(state, ui, input, asMid, "", bin)) return;
  song::Song song;
  if (!SongOf(ui, bin, "", input, song)) return;
  const std::string path = ui.ChooseSavePath(AudioFileFilter(), false, "", StripExtension(input));
  if (path.empty()) return;
  AudioFormat format{};
  if (!FormatOfPath(ui, path, options.fileFormat, format)) return;
  std::string soundFont;
  if (!SoundFontOf(ui, SongKind::GM, options, soundFont)) return;
  RenderToFile(state, ui, song, soundFont, options, format, path, {input}, "File rendered.");
}

void RenderAllSongs(AppState& state, Ui& ui, const RenderOptions& options) {
  if (!IsLoaded(state.bank)) return;
  if (!RenderLibrariesLoaded(ui)) return;
  const std::string chosen = ui.ChooseSavePath(kFilterAll, true, "Choose a directory ...", "");
  if (chosen.empty()) return;
  if (!AudioFormatAvailable(options.format)) {
    ui.ShowMessage(CannotWriteFormat(options.format, ""));
    return;
  }
  const std::string folder = FolderPart(chosen);
  const int total = state.bank.songCount;

  // Everything that can fail before a song is rendered fails first.
  std::string soundFonts[2];
  for (SongKind kind : {SongKind::FM, SongKind::GM}) {
    const bool used = kind == SongKind::FM ? total > 0 : total > kPieceCount;
    if (used && !SoundFontOf(ui, kind, options, soundFonts[kind == SongKind::FM ? 0 : 1])) return;
  }
  std::vector<song::Song> songs(static_cast<std::size_t>(total));
  for (int id = 0; id < total; ++id) {
    ByteBuffer bin;
    if (!UnpackedSong(state, ui, id, SongIdSuffix(id), bin)) return;
    if (!SongOf(ui, bin, SongIdSuffix(id), "", songs[static_cast<std::size_t>(id)])) return;
  }
  ui.SetStatus("Rendering all files ...");

  // Workers render; this thread writes the files in song order, so a failure
  // stops the run as the batch dump does (the songs before it written, none
  // after). Workers stay at most `window` songs ahead of the writing.
  const int workers =
      std::clamp(options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency()), 1, total);
  const int window = 2 * workers;
  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;
  int written = 0;
  bool stop = false;
  std::vector<std::optional<RenderedAudio>> results(static_cast<std::size_t>(total));
  auto work = [&] {
    for (;;) {
      int id = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || next >= total || next < written + window; });
        if (stop || next >= total) return;
        id = next++;
      }
      const SongKind kind = KindOfSong(id);
      RenderedAudio audio = RenderSongAudio(songs[static_cast<std::size_t>(id)],
                                            soundFonts[kind == SongKind::FM ? 0 : 1], options.settings, options.format);
      {
        std::lock_guard<std::mutex> lock(mutex);
        results[static_cast<std::size_t>(id)] = std::move(audio);
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) threads.emplace_back(work);

  // The files are names of a batch: only new names and regular files are written,
  // never through a link in the folder, and they are made durable together.
  OutputBatch batch;
  bool failed = false;
  for (int id = 0; id < total && !failed; ++id) {
    RenderedAudio audio;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return results[static_cast<std::size_t>(id)].has_value(); });
      audio = std::move(*results[static_cast<std::size_t>(id)]);
      results[static_cast<std::size_t>(id)].reset();
    }
    const std::string suffix = SongIdSuffix(id);
    ShowAll(ui, audio.messages, suffix);
    const std::string file =
        folder + SafeFileName(SongName(id, state.useLongTitles)) + std::string(InfoOf(options.format).extension);
    failed = !audio.ok || RefuseOverInput(ui, *state.disk, file, {state.bank.path}, suffix) ||
             PrepareOutputFile(ui, file, OutputKind::Audio, *state.disk, true) == -1 ||
             !WriteOutputFile(ui, file, audio.file, audio.file.size(), suffix, *state.disk, &batch);
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = id + 1;
      stop = failed;
    }
    changed.notify_all();
    if (!failed) ui.Progress(id + 1, total);
  }
  for (std::thread& thread : threads) thread.join();
  if (FileError error; !batch.Finish(&error)) {
    ui.ShowMessage(Message(FileErrorMessage(kSaveErrorHeading, error), Icon::Error, Buttons::Ok, folder));
    return;
  }
  if (!failed) ui.SetStatus("Done.");
}
