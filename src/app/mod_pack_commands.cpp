#include "app/mod_pack_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank/init_data.h"
#include "common/version.h"
#include "modpack/mod_pack.h"

namespace {

Message ErrorBox(std::string text, std::string file = "") {
  return Message{std::move(text), Icon::Error, Buttons::Ok, std::move(file)};
}

// "5 songs and the SysEx init-data", "1 song", "the SysEx init-data".
std::string Contents(std::size_t songs, bool initData) {
  std::string text;
  if (songs > 0) text = std::to_string(songs) + (songs == 1 ? " song" : " songs");
  if (initData) text += std::string(songs > 0 ? " and " : "") + "the SysEx init-data";
  return text;
}

// One line per song, by the names of our own title list (never the manifest's).
std::string SongLines(const std::vector<int>& ids) {
  std::string lines;
  for (int id : ids) lines += kCrLf + SongName(id, false);
  return lines;
}

// What a file of the pack is: its manifest, its SysEx data, or a song's BIN sequence.
OutputKind PackFileKind(const std::string& name) {
  if (name == kManifestName) return OutputKind::Manifest;
  if (name == kPackInitDataName) return OutputKind::SysEx;
  return OutputKind::Bin;
}

// A file of the pack: a plain file of at most `limit` bytes in its folder.
bool ReadPackFile(const AppState& state, Ui& ui, const std::string& path, std::uint64_t limit, ByteBuffer& out) {
  const std::string name = path.substr(FolderPart(path).size());
  switch (state.disk->KindOf(path)) {
    case PathKind::Absent:
      ui.ShowMessage(ErrorBox("File " + name + " of the mod pack is missing!", path));
      return false;
    case PathKind::Other:
      ui.ShowMessage(ErrorBox("File " + name + " of the mod pack is not a plain file!", path));
      return false;
    case PathKind::PlainFile: break;
  }
  FileError error;
  if (state.disk->ReadWholeFile(path, out, &error, limit)) return true;
  if (error.code == kTooLargeCode) {
    ui.ShowMessage(ErrorBox("File " + name + " of the mod pack is too large!", path));
  } else {
    ui.ShowMessage(ErrorBox(FileErrorMessage(kReadErrorHeading, error), path));
  }
  return false;
}

}  // namespace

void ExportChanges(AppState& state, Ui& ui) {
  if (!IsLoaded(state.bank)) return;
  ui.CommandStarted();
  const std::string originalPath = ui.ChooseOpenPath(kFilterOriginalLibrary);
  if (originalPath.empty()) return;
  SongBank original;
  if (BankResult loaded = LoadBank(original, originalPath, {}, *state.disk); !loaded.ok) {
    ui.ShowMessage(ErrorBox(loaded.error, originalPath));
    return;
  }
  PackBuild pack = BuildModPack(original, state.bank, kProgramVersion);
  if (!pack.ok()) {
    ui.ShowMessage(ErrorBox(pack.error));
    return;
  }
  const std::size_t songs = pack.manifest.songs.size();
  const bool initData = pack.manifest.initData.has_value();
  if (songs == 0 && !initData) {
    ui.ShowMessage(Message{"The library does not differ from the original: there are no changes to export.",
                           Icon::Information, Buttons::Ok, originalPath});
    return;
  }

  const std::string chosen = ui.ChooseSavePath(kFilterAll, true, "Choose a folder for the mod pack ...", "");
  if (chosen.empty()) return;
  const std::string folder = FolderPart(chosen);
  // A name in the folder that is a link or anything but a plain file is never
  // written through; nothing is written before all names are known to be fine.
  // Nor is a library the pack is made from ever written over.
  for (const ModPackFile& file : pack.files) {
    const std::string path = folder + file.name;
    if (state.disk->KindOf(path) == PathKind::Other) {
      ui.ShowMessage(
          ErrorBox("File " + file.name + " in the folder is not a plain file: the mod pack is not written!", path));
      return;
    }
    if (IsAnInput(*state.disk, path, {originalPath, state.bank.path})) {
      ui.ShowMessage(ErrorBox("File " + file.name +
                                  " in the folder is a library the mod pack is made from: "
                                  "the mod pack is not written!",
                              path));
      return;
    }
    if (!AcceptOutputKind(ui, *state.disk, path, PackFileKind(file.name), true)) return;
  }
  ui.SetStatus("Writing the mod pack ...");
  // The manifest comes last: a pack whose writing failed part way has none, and
  // cannot be applied half. The files are names of a batch, so that a link or a
  // pipe put in the folder meanwhile is refused, not written through; they are
  // made durable together at the end.
  OutputBatch batch;
  for (const ModPackFile& file : pack.files)
    if (!WriteOutputFile(ui, folder + file.name, file.bytes, file.bytes.size(), kNoSongId, *state.disk, &batch)) return;
  if (FileError error; !batch.Finish(&error)) {
    ui.ShowMessage(ErrorBox(FileErrorMessage(kSaveErrorHeading, error), folder + kManifestName));
    return;
  }
  ui.SetStatus("Changes exported.");
  std::vector<int> ids;
  for (const PackSong& s : pack.manifest.songs) ids.push_back(s.id);
  ui.ShowMessage(Message{"The mod pack holds " + Contents(songs, initData) + "." + SongLines(ids) + kCrLf + kCrLf +
                             "Share the whole folder; it holds nothing of the original library.",
                         Icon::Information, Buttons::Ok, folder + kManifestName});
}

ApplyResult ApplyChanges(AppState& state, Ui& ui) {
  if (!IsLoaded(state.bank)) return ApplyResult::NotApplied;
  ui.CommandStarted();
  const std::string chosen = ui.ChooseOpenPath(kFilterManifest);
  if (chosen.empty()) return ApplyResult::NotApplied;
  const std::string folder = FolderPart(chosen);
  const std::string manifestPath = folder + kManifestName;
  ByteBuffer manifestText;
  if (!ReadPackFile(state, ui, manifestPath, kMaxManifestSize, manifestText)) return ApplyResult::NotApplied;
  ManifestResult read = ParseManifest(manifestText);
  if (!read.ok()) {
    ui.ShowMessage(ErrorBox(read.error, manifestPath));
    return ApplyResult::NotApplied;
  }
  const PackManifest& manifest = read.manifest;
  if (manifest.songs.empty() && !manifest.initData) {
    ui.ShowMessage(Message{"The mod pack holds no changes.", Icon::Information, Buttons::Ok, manifestPath});
    return ApplyResult::Unchanged;
  }

  // Every file first, each checked against its hash: an altered pack is refused
  // whole, whatever else it holds.
  ui.SetStatus("Checking the mod pack ...");
  std::vector<ByteBuffer> packed(manifest.songs.size());
  for (std::size_t i = 0; i < manifest.songs.size(); ++i) {
    const PackSong& song = manifest.songs[i];
    const std::string path = folder + PackSongFileName(song.id);
    ByteBuffer bin;
    if (!ReadPackFile(state, ui, path, kMaxPackSongSize, bin)) return ApplyResult::NotApplied;
    if (Sha256Of(bin) != song.hash || bin.empty()) {
      ui.ShowMessage(ErrorBox("File " + PackSongFileName(song.id) +
                                  " of the mod pack is not the one its manifest names: the pack was altered!",
                              path));
      return ApplyResult::NotApplied;
    }
    // A file that matches its manifest may still be no song the game can play.
    if (!AcceptBinSequence(ui, path, bin, true, song.id, "Apply")) return ApplyResult::NotApplied;
    const std::int32_t length =
        PackForStore(state, ui, path, static_cast<std::int32_t>(bin.size()), bin, song.id, packed[i]);
    if (length == 0) return ApplyResult::NotApplied;
    packed[i].resize(static_cast<std::size_t>(length));
  }
  ByteBuffer initData;
  if (manifest.initData) {
    const std::string path = folder + kPackInitDataName;
    if (!ReadPackFile(state, ui, path, kMaxInitDataFileSize, initData)) return ApplyResult::NotApplied;
    ByteBuffer probe = state.bank.image;
    if (Sha256Of(initData) != manifest.initData->hash || EncodeInitDataBlock(probe, initData)) {
      ui.ShowMessage(ErrorBox(
          std::string(kPackInitDataName) + " of the mod pack is not the one its manifest names: the pack was altered!",
          path));
      return ApplyResult::NotApplied;
    }
    if (const std::string fault = InitDataFault(initData); !fault.empty()) {
      ui.ShowMessage(ErrorBox(std::string("File ") + kPackInitDataName +
                                  " of the mod pack does not hold closed SysEx messages (" + fault + ")!",
                              path));
      return ApplyResult::NotApplied;
    }
  }

  // The songs the pack was made from, against the ones this library holds. A song
  // that the library holds already as the pack has it (a pack applied twice) is
  // left as it is.
  std::vector<std::size_t> apply;
  std::vector<int> others;
  for (std::size_t i = 0; i < manifest.songs.size(); ++i) {
    const PackSong& song = manifest.songs[i];
    const std::optional<Sha256Digest> hash = SongHash(state.bank.slots[static_cast<std::size_t>(song.id)]);
    if (hash && *hash == song.hash) continue;
    apply.push_back(i);
    if (!hash || *hash != song.originalHash) others.push_back(song.id);
  }
  const bool applyInitData = manifest.initData && InitDataHash(state.bank) != manifest.initData->hash;
  const bool otherInitData = applyInitData && InitDataHash(state.bank) != manifest.initData->originalHash;
  if (apply.empty() && !applyInitData) {
    ui.ShowMessage(Message{"The library holds every change of the mod pack already.", Icon::Information, Buttons::Ok,
                           manifestPath});
    return ApplyResult::Unchanged;
  }
  if (!others.empty() || otherInitData) {
    std::string text = "The mod pack was made from other songs than this library holds:" + SongLines(others);
    if (otherInitData) text += std::string(kCrLf) + "the SysEx init-data";
    text += std::string(kCrLf) + kCrLf + "Apply the pack anyway?";
    if (ui.ShowMessage(QuestionBox(text, Question::OtherSongs, manifestPath)) != Answer::Yes) {
      ui.SetStatus("");
      return ApplyResult::Declined;
    }
  }

  std::vector<int> ids;
  RecordEdit(state, ui, kApplyChangesEditName, [&] {
    for (std::size_t i : apply) {
      const auto length = static_cast<std::int32_t>(packed[i].size());
      SetSongData(state.bank, manifest.songs[i].id, std::move(packed[i]), length);
      ids.push_back(manifest.songs[i].id);
    }
    if (applyInitData) EncodeInitDataBlock(state.bank.image, initData);
  });
  // The library is never saved over a file of the pack.
  state.bankInputs.push_back(manifestPath);
  for (const PackSong& song : manifest.songs) state.bankInputs.push_back(folder + PackSongFileName(song.id));
  if (manifest.initData) state.bankInputs.push_back(folder + kPackInitDataName);
  ui.SetStatus("Changes applied.");
  ui.SongListChanged();
  ui.ShowMessage(Message{"Applied " + Contents(ids.size(), applyInitData) + " from the mod pack." + SongLines(ids),
                         Icon::Information, Buttons::Ok, manifestPath});
  return ApplyResult::Applied;
}
