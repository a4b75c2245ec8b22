#include "app/render_commands.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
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

// The messages of song `id`'s rendering in a batch: its errors name the song, its
// warnings and notes stand as they are.
void ShowSongMessages(Ui& ui, Messages messages, int id) {
  for (Message& m : messages)
    if (m.icon == Icon::Error) m.songId = id;
  ShowAll(ui, messages);
}

// The song model of a sequence; shows why it was refused (naming the song `songId`).
bool SongOf(Ui& ui, const ByteBuffer& bin, int songId, const std::string& file, song::Song& out) {
  song::SongResult result = song::BuildSong(bin);
  if (!result.ok()) {
    ui.ShowMessage(Message(result.error, Icon::Error, Buttons::Ok, file, songId));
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
  if (found.ok()) ui.Detail("SoundFont of the " + std::string(DefaultSoundFont(kind).kindName) + " songs: " + path);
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

// "+13.2 dB"
std::string Decibels(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f dB", db);
  return text;
}

std::string Level(double value, const char* unit) {
  if (!std::isfinite(value)) return std::string("silence");
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

// What normalizing did: "Loudness -29.2 LUFS, true peak -15.1 dBTP: gain +13.2 dB."
Message GainNote(const std::string& what, double lufs, double truePeak, double gain) {
  return Message(
      what + " " + Level(lufs, "LUFS") + ", true peak " + Level(truePeak, "dBTP") + ": gain " + Decibels(gain) + ".",
      Icon::Information);
}

// The settings of one song's render: with a target, the gain that brings the
// song there (its loudness measured by a render of its own first).
bool SettingsFor(const song::Song& song, const std::string& soundFont, const RenderOptions& options,
                 RenderSettings& settings, Messages& messages, std::optional<Message>* note,
                 const RenderGoOn& goOn = {}, const Synth* loader = nullptr) {
  settings = options.settings;
  if (!options.normalizeLufs) return true;
  MeasuredSong measured = MeasureSongLoudness(song, soundFont, options.settings, goOn, loader);
  messages.insert(messages.end(), measured.messages.begin(), measured.messages.end());
  if (!measured.ok) return false;
  const double lufs = measured.meter->Integrated(), peak = measured.meter->TruePeakDb();
  settings.gainDb = NormalizingGainDb(lufs, peak, *options.normalizeLufs);
  if (note) *note = GainNote("Loudness", lufs, peak, settings.gainDb);
  return true;
}

// `inputs`: the files the song came from, which the audio file never replaces.
void RenderToFile(const AppState& state, Ui& ui, const song::Song& song, const std::string& soundFont,
                  const RenderOptions& options, AudioFormat format, const std::string& path,
                  const std::vector<std::string>& inputs, const char* doneText) {
  if (RefuseOverInput(ui, *state.disk, path, inputs)) return;
  ui.SetStatus("Rendering ...");
  // The window's progress dialog can stop the render (the command line's never does).
  bool stopped = false;
  const RenderGoOn goOn = [&ui, &stopped] { return !(stopped = stopped || ui.CancelRequested()); };
  Messages messages;
  RenderSettings settings;
  std::optional<Message> gainNote;
  const bool measured = SettingsFor(song, soundFont, options, settings, messages, &gainNote, goOn);
  ShowAll(ui, messages);
  RenderedAudio audio;
  if (measured && !stopped) {
    audio = RenderSongAudio(song, soundFont, settings, format, goOn);
    ShowAll(ui, audio.messages);
  }
  if (stopped) ui.SetStatus("Stopped: nothing was written.");
  if (!audio.ok) return;
  if (gainNote) ui.ShowMessage(*gainNote);
  if (!audio.substitutions.empty()) ui.ShowMessage(SubstitutionNote(soundFont, audio.substitutions));
  if (PrepareOutputFile(ui, path, OutputKind::Audio, *state.disk) == -1) return;
  if (!WriteOutputFile(ui, path, audio.file, audio.file.size(), kNoSongId, *state.disk)) return;
  ui.SetStatus(doneText);
}

// The libraries a render with `options` loads, before anything is asked or
// read; shows what to install when one is missing.
bool LibrariesFor(Ui& ui, const RenderOptions& options) {
  if (!RenderLibrariesLoaded(ui)) return false;
  Messages messages;
  const bool ok = !options.normalizeLufs || LoudnessAvailable(messages);
  ShowAll(ui, messages);
  return ok;
}

// Runs produce(0 .. total - 1) on `workers` threads and hands each result to
// consume(id, result) on this thread, in order of id; consume returning false
// stops the run (the results after it are not made). Workers stay at most two
// results each ahead of the consuming. No exception leaves a worker: one
// thrown by produce is thrown again here, after every worker has stopped, as
// one thrown by consume is.
template <typename T>
void InOrder(int total, int workers, const std::function<T(int)>& produce,
             const std::function<bool(int, T&)>& consume) {
  struct Slot {
    std::optional<T> value;
    std::exception_ptr error;
  };
  const int window = 2 * workers;
  std::mutex mutex;
  std::condition_variable changed;
  int next = 0;
  int consumed = 0;
  bool stop = false;
  std::vector<Slot> slots(static_cast<std::size_t>(total));
  auto work = [&] {
    for (;;) {
      int id = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || next >= total || next < consumed + window; });
        if (stop || next >= total) return;
        id = next++;
      }
      Slot slot;
      try {
        slot.value.emplace(produce(id));
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        slots[static_cast<std::size_t>(id)] = std::move(slot);
      }
      changed.notify_all();
    }
  };
  // The workers are stopped and joined however this function is left.
  struct Workers {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    std::vector<std::thread> threads;
    ~Workers() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      changed.notify_all();
      for (std::thread& thread : threads) thread.join();
    }
  } running{mutex, changed, stop, {}};
  for (int i = 0; i < workers; ++i) {
    try {
      running.threads.emplace_back(work);
    } catch (const std::system_error&) {
      if (running.threads.empty()) throw std::bad_alloc();  // not even one thread could be had
      break;
    }
  }
  for (int id = 0; id < total; ++id) {
    Slot slot;
    {
      std::unique_lock<std::mutex> lock(mutex);
      Slot& ready = slots[static_cast<std::size_t>(id)];
      changed.wait(lock, [&] { return ready.value.has_value() || ready.error; });
      slot = std::move(ready);
      ready = Slot{};
    }
    if (slot.error) std::rethrow_exception(slot.error);
    const bool goOn = consume(id, *slot.value);
    {
      std::lock_guard<std::mutex> lock(mutex);
      consumed = id + 1;
      stop = !goOn;
    }
    changed.notify_all();
    if (!goOn) return;
  }
}

}  // namespace

std::string AudioFileFilter(AudioFormat first) {
  std::string filter;
  for (int pass = 0; pass < 2; ++pass) {
    for (const AudioFormatInfo& info : AudioFormats()) {
      if ((info.format == first) != (pass == 0) || !AudioFormatAvailable(info.format)) continue;
      if (!filter.empty()) filter += "|";
      filter += std::string(info.title) + " (*" + std::string(info.extension) + ")|*" + std::string(info.extension);
    }
  }
  return filter;
}

SongKind KindOfSong(int id) { return id < kPieceCount ? SongKind::FM : SongKind::GM; }

void RenderSong(AppState& state, Ui& ui, const RenderOptions& options) {
  if (!IsLoaded(state.bank) || state.selectedSong < 0 || state.selectedSong >= state.bank.songCount) return;
  if (!LibrariesFor(ui, options)) return;
  const int id = state.selectedSong;
  const std::string path =
      ui.ChooseSavePath(AudioFileFilter(options.format), false, "", SafeFileName(SongName(id, state.useLongTitles)));
  if (path.empty()) return;
  AudioFormat format{};
  if (!FormatOfPath(ui, path, options.fileFormat, format)) return;
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, kNoSongId, bin)) return;
  song::Song song;
  if (!SongOf(ui, bin, kNoSongId, "", song)) return;
  std::string soundFont;
  if (!SoundFontOf(ui, KindOfSong(id), options, soundFont)) return;
  RenderToFile(state, ui, song, soundFont, options, format, path, {state.bank.path}, "Song rendered.");
}

void RenderFile(AppState& state, Ui& ui, const RenderOptions& options) {
  if (!LibrariesFor(ui, options)) return;
  const std::string input = ui.ChooseOpenPath(kFilterSongFile);
  if (input.empty()) return;
  // Read once, through the one input path of the views: standard input and a
  // pipe (<(cat song.mid)) can be read only once.
  ByteBuffer bin;
  if (!SequenceFromAnyFile(state, ui, input, state.options, bin, nullptr, nullptr, "Render")) return;
  song::Song song;
  if (!SongOf(ui, bin, kNoSongId, input, song)) return;
  const std::string path = ui.ChooseSavePath(AudioFileFilter(options.format), false, "", StripExtension(input));
  if (path.empty()) return;
  AudioFormat format{};
  if (!FormatOfPath(ui, path, options.fileFormat, format)) return;
  std::string soundFont;
  if (!SoundFontOf(ui, SongKind::GM, options, soundFont)) return;
  RenderToFile(state, ui, song, soundFont, options, format, path, {input}, "File rendered.");
}

void RenderAllSongs(AppState& state, Ui& ui, const RenderOptions& options) {
  if (!IsLoaded(state.bank)) return;
  if (!LibrariesFor(ui, options)) return;
  const std::string chosen = ui.ChooseSavePath(kFilterAll, true, "Choose a directory ...", "");
  if (chosen.empty()) return;
  if (!AudioFormatAvailable(options.format)) {
    ui.ShowMessage(CannotWriteFormat(options.format, ""));
    return;
  }
  const std::string folder = FolderPart(chosen);
  const int total = state.bank.songCount;

  // Everything that can fail before a song is rendered fails first: each
  // SoundFont is loaded once to see that it loads, one after the other.
  std::string soundFonts[2];
  for (SongKind kind : {SongKind::FM, SongKind::GM}) {
    const bool used = kind == SongKind::FM ? total > 0 : total > kPieceCount;
    std::string& path = soundFonts[kind == SongKind::FM ? 0 : 1];
    if (!used) continue;
    if (!SoundFontOf(ui, kind, options, path)) return;
    Messages messages;
    const bool loads = SoundFontLoads(path, options.settings.sampleRate, messages);
    ShowAll(ui, messages);
    if (!loads) return;
  }
  auto soundFontOf = [&soundFonts](int id) -> const std::string& {
    return soundFonts[KindOfSong(id) == SongKind::FM ? 0 : 1];
  };
  std::vector<song::Song> songs(static_cast<std::size_t>(total));
  for (int id = 0; id < total; ++id) {
    ByteBuffer bin;
    if (!UnpackedSong(state, ui, id, id, bin)) return;
    if (!SongOf(ui, bin, id, "", songs[static_cast<std::size_t>(id)])) return;
  }
  const int workers =
      std::clamp(options.jobs > 0 ? options.jobs : static_cast<int>(std::thread::hardware_concurrency()), 1, total);
  std::vector<PresetSubstitution> substitutions[2];

  // Each worker renders a song with a synth that shares the SoundFont of a loader
  // taken from the pool, and a SoundFont's loaders go after its last song (the
  // FM songs come first): every synth uses the one copy of its samples.
  SoundFontPool pool;
  std::mutex counting;
  int left[2] = {};
  auto holding = [&](int id, const std::function<void(const Synth*)>& render) {
    const int k = KindOfSong(id) == SongKind::FM ? 0 : 1;
    std::unique_ptr<Synth> loader = pool.Take(soundFonts[k], options.settings.sampleRate);
    render(loader.get());
    pool.Give(std::move(loader));
    std::lock_guard<std::mutex> lock(counting);
    if (--left[k] == 0) pool.Release(soundFonts[k]);
  };
  auto countSongs = [&] {
    left[0] = std::min(total, kPieceCount);
    left[1] = total - left[0];
  };

  // An album: every song measured first, then one gain for all of them.
  RenderOptions each = options;
  if (options.normalizeLufs && options.album) {
    ui.SetStatus("Measuring the loudness of all songs ...");
    std::vector<std::unique_ptr<LoudnessMeter>> meters(static_cast<std::size_t>(total));
    bool failed = false;
    countSongs();
    InOrder<MeasuredSong>(
        total, workers,
        [&](int id) {
          MeasuredSong measured;
          holding(id, [&](const Synth* loader) {
            measured =
                MeasureSongLoudness(songs[static_cast<std::size_t>(id)], soundFontOf(id), options.settings, {}, loader);
          });
          return measured;
        },
        [&](int id, MeasuredSong& measured) {
          ShowSongMessages(ui, measured.messages, id);
          failed = !measured.ok || ui.CancelRequested();
          if (!failed) meters[static_cast<std::size_t>(id)] = std::move(measured.meter);
          return !failed;
        });
    if (failed) return;
    std::vector<const LoudnessMeter*> all;
    double peak = -HUGE_VAL;
    for (const auto& meter : meters) {
      all.push_back(meter.get());
      peak = std::max(peak, meter->TruePeakDb());
    }
    const double lufs = LoudnessMeter::Integrated(all);
    each.normalizeLufs.reset();
    each.settings.gainDb = NormalizingGainDb(lufs, peak, *options.normalizeLufs);
    ui.ShowMessage(GainNote("All songs together: loudness", lufs, peak, each.settings.gainDb));
  }
  ui.SetStatus("Rendering all files ...");
  ui.Progress(0, total);

  // The files are names of a batch: only new names and regular files are written,
  // never through a link in the folder, and they are made durable together. A
  // failure stops the run as the batch dump does (the songs before it written,
  // none after).
  OutputBatch batch;
  bool failed = false;
  countSongs();
  InOrder<RenderedAudio>(
      total, workers,
      [&](int id) {
        const song::Song& song = songs[static_cast<std::size_t>(id)];
        RenderedAudio audio;
        holding(id, [&](const Synth* loader) {
          RenderSettings settings;
          if (!SettingsFor(song, soundFontOf(id), each, settings, audio.messages, nullptr, {}, loader)) return;
          Messages measuring = std::move(audio.messages);
          audio = RenderSongAudio(song, soundFontOf(id), settings, options.format, {}, loader);
          audio.messages.insert(audio.messages.begin(), measuring.begin(), measuring.end());
        });
        return audio;
      },
      [&](int id, RenderedAudio& audio) {
        ShowSongMessages(ui, audio.messages, id);
        const std::string file =
            folder + SafeFileName(SongName(id, state.useLongTitles)) + std::string(InfoOf(options.format).extension);
        failed = !audio.ok || RefuseOverInput(ui, *state.disk, file, {state.bank.path}, id) ||
                 PrepareOutputFile(ui, file, OutputKind::Audio, *state.disk, true) == -1 ||
                 !WriteOutputFile(ui, file, audio.file, audio.file.size(), id, *state.disk, &batch);
        if (failed) return false;
        MergeSubstitutions(substitutions[KindOfSong(id) == SongKind::FM ? 0 : 1], audio.substitutions);
        ui.Progress(id + 1, total);
        if (ui.CancelRequested()) {
          failed = true;
          ui.SetStatus("Stopped: " + std::to_string(id + 1) + " of " + std::to_string(total) + " files written.");
          return false;
        }
        return true;
      });
  for (int k = 0; k < 2; ++k)
    if (!substitutions[k].empty()) ui.ShowMessage(SubstitutionNote(soundFonts[k], substitutions[k]));
  if (FileError error; !batch.Finish(&error)) {
    ui.ShowMessage(Message(FileErrorMessage(kSaveErrorHeading, error), Icon::Error, Buttons::Ok, folder));
    return;
  }
  if (!failed) ui.SetStatus("Done.");
}
