#include "app/commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "bank/init_data.h"
#include "codec/lzss.h"
#include "codec/pack_song.h"
#include "common/file_io.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_sequence.h"
#include "sequence/bin_to_mid.h"

namespace {

constexpr const char* kDiscardQuestion = "Do you really want to lose all work you've done?";
constexpr const char* kCompressFailed = "Error compressing data!";
constexpr const char* kBinToMidFailed = "Error converting BIN -> MID!";

// An error box, about `file` and the song `songId` when it concerns them.
Message ErrorBox(std::string text, std::string file = "", int songId = kNoSongId) {
  return Message{std::move(text), Icon::Error, Buttons::Ok, std::move(file), songId};
}

// "FM 04 Desert Stage from song.mid: 1760 bytes, packed into 572 (were 584)": what
// a song got, as a detail line.
void ReplacedDetail(const AppState& state, Ui& ui, int id, const std::string& path, std::int32_t before) {
  const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
  ByteBuffer bin;
  const std::int32_t unpacked = DecompressSong(slot.size, slot.data, bin);
  ui.Detail(SongName(id, state.useLongTitles) + " from " + NamePart(path) + ": " + std::to_string(unpacked) +
            " bytes, packed into " + std::to_string(slot.size) + " (were " + std::to_string(before) + ")");
}

// Callers go on to use selectedSong as an index into the slots, so this is also their range check.
bool SongSelected(const AppState& state) {
  return IsLoaded(state.bank) && state.selectedSong >= 0 && state.selectedSong < state.bank.songCount;
}

// An empty BIN file would be packed into a song whose header claims no data at all,
// which can never be unpacked again: such a file is refused before it reaches a slot.
bool RefuseEmpty(Ui& ui, const std::string& path, const ByteBuffer& bytes, int songId = kNoSongId) {
  if (!bytes.empty()) return false;
  ui.ShowMessage(ErrorBox("File " + NamePart(path) + " is empty!", path, songId));
  return true;
}

std::int32_t Length(const ByteBuffer& bytes) { return static_cast<std::int32_t>(bytes.size()); }

// What a song file of each format is: the choosers' filter, the extension of a
// batch's files, and the kind of file an output is.
struct SongFileForm {
  const char* filter;
  const char* extension;
  OutputKind kind;
};
const SongFileForm& FormOf(SongFormat format) {
  static const SongFileForm kBin{kFilterBin, ".bin", OutputKind::Bin};
  static const SongFileForm kMidi{kFilterMid, ".mid", OutputKind::Midi};
  return format == SongFormat::Midi ? kMidi : kBin;
}

// The first bytes of every Standard MIDI File.
constexpr std::string_view kMidiSignature = "MThd";

// Reads an input file whose length the converters take as a signed 32-bit count;
// a MIDI file (`asMid`) no further than its first bytes when they are not a MIDI
// file's, which the import then refuses.
bool ReadConvertible(const AppState& state, Ui& ui, const std::string& path, ByteBuffer& out, int songId = kNoSongId,
                     bool asMid = false) {
  return ReadInputFile(ui, path, out, songId, *state.disk, kMaxConvertibleSize, asMid ? kMidiSignature : "");
}

// The loaded library's file was changed by someone else since it was loaded or
// saved (it is `target`, by name or by identity).
bool ChangedOnDisk(const AppState& state, const std::string& target) {
  const FileInfo& known = state.bank.file;
  // Without a regular file on record there is nothing to compare with, and no question is asked.
  if (known.type != FileType::Regular) return false;
  FileInfo now;
  if (target == state.bank.path) {
    // The name it was loaded from, read as it was then: another file now, or new content.
    if (!state.disk->Inspect(target, now) || now.type != FileType::Regular) return false;
  } else if (!state.disk->InspectOutput(target, now) || !SameFile(now, known)) {
    // A different name that leads to the library's own file, such as a link, gets past this test
    // and is compared below.
    return false;  // another file than the library
  }
  // Identity counts as well as size and time: another file put under the library's name is a
  // change even if its size and time are equal.
  return !(SameFile(now, known) && now.size == known.size && now.modified == known.modified);
}

// The bytes of a song as a file: the unpacked sequence, or the MIDI file made
// from it. Shows the failure (the command's own naming the song `songId`) and
// returns false.
bool SongFileBytes(const AppState& state, Ui& ui, int id, SongFormat format, int songId, ByteBuffer& out) {
  ByteBuffer bin;
  if (!UnpackedSong(state, ui, id, songId, bin)) return false;
  if (format == SongFormat::Bin) {
    out = std::move(bin);
    return true;
  }
  Messages messages;
  std::int32_t midLength = ConvertBinToMid(Length(bin), bin, out, state.options, messages);
  ShowAll(ui, messages);
  if (midLength == 0) {
    ui.ShowMessage(ErrorBox(kBinToMidFailed, "", songId));
    return false;
  }
  out.resize(static_cast<std::size_t>(midLength));
  return true;
}

// Reads a song file and packs it as the library stores songs: a MIDI file is
// imported with `importOptions` first, a BIN file taken as it is once it passes the
// validity rule (or the user takes it anyway). Shows the failure and returns 0.
std::int32_t PackedSongFromFile(const AppState& state, Ui& ui, const std::string& path, SongFormat format,
                                const ImportOptions& importOptions, bool inBatch, int songId, ByteBuffer& packed,
                                ImportReport* report) {
  ByteBuffer bin;
  if (!SequenceFromFile(state, ui, path, format, importOptions, songId, bin, report)) return 0;
  if (format == SongFormat::Bin && !AcceptBinSequence(ui, path, bin, inBatch, songId, "Insert")) return 0;
  return PackForStore(state, ui, path, Length(bin), bin, songId, packed);
}

// The last steps of a single-file conversion: the output chooser, which offers the
// input's path without its extension, the output file and the success text.
void SaveConverted(const AppState& state, Ui& ui, const std::string& input, const char* filter, OutputKind kind,
                   const ByteBuffer& output, std::int32_t length, const char* success) {
  std::string target = ui.ChooseSavePath(filter, false, "", StripExtension(input));
  if (target.empty()) return;
  if (RefuseOverInput(ui, *state.disk, target, {input})) return;
  if (PrepareOutputFile(ui, target, kind, *state.disk) == -1) return;
  if (!WriteOutputFile(ui, target, output, static_cast<std::size_t>(length), kNoSongId, *state.disk)) return;
  ui.SetStatus(success);
}

}  // namespace

void ShowAll(Ui& ui, const Messages& messages, const std::string& file) {
  for (Message m : messages) {
    if (m.file.empty()) m.file = file;
    ui.ShowMessage(m);
  }
}

std::int32_t PackForStore(const AppState& state, Ui& ui, const std::string& path, std::int32_t length,
                          const ByteBuffer& bin, int songId, ByteBuffer& packed) {
  Messages messages;
  const std::int32_t packedLength = PackSong(state.options.packMethod, length, bin, packed, messages);
  for (Message& m : messages) m.songId = songId;
  ShowAll(ui, messages, path);
  if (packedLength == 0) ui.ShowMessage(ErrorBox(kCompressFailed, path, songId));
  return packedLength;
}

bool UnpackedSong(const AppState& state, Ui& ui, int id, int songId, ByteBuffer& bin) {
  const SongSlot& slot = state.bank.slots[static_cast<std::size_t>(id)];
  const std::int32_t length = DecompressSong(slot.size, slot.data, bin);
  if (length == 0) {
    ui.ShowMessage(ErrorBox(kDecompressFailed, "", songId));
    return false;
  }
  bin.resize(static_cast<std::size_t>(length));
  return true;
}

namespace {

// The conversion half of SequenceFromFile, on a file already read.
bool SequenceFromBytes(Ui& ui, const std::string& path, ByteBuffer file, SongFormat format,
                       const ImportOptions& importOptions, int songId, ByteBuffer& bin, ImportReport* report) {
  if (format == SongFormat::Bin) {
    if (RefuseEmpty(ui, path, file, songId)) return false;
    bin = std::move(file);
    return true;
  }
  Messages messages;
  const std::int32_t binLength = report != nullptr
                                     ? ConvertMidToBin(Length(file), file, bin, importOptions, messages, *report)
                                     : ConvertMidToBin(Length(file), file, bin, importOptions, messages);
  ShowAll(ui, messages, path);
  if (binLength == 0) {
    ui.ShowMessage(ErrorBox(kMidToBinFailed, path, songId));
    return false;
  }
  bin.resize(static_cast<std::size_t>(binLength));
  return true;
}

}  // namespace

bool SequenceFromFile(const AppState& state, Ui& ui, const std::string& path, SongFormat format,
                      const ImportOptions& importOptions, int songId, ByteBuffer& bin, ImportReport* report) {
  ByteBuffer file;
  if (!ReadConvertible(state, ui, path, file, songId, format == SongFormat::Midi)) return false;
  return SequenceFromBytes(ui, path, std::move(file), format, importOptions, songId, bin, report);
}

bool SequenceFromAnyFile(const AppState& state, Ui& ui, const std::string& path, const ImportOptions& importOptions,
                         ByteBuffer& bin, ImportReport* report, SongFormat* format, const char* verb) {
  ByteBuffer file;
  if (!ReadConvertible(state, ui, path, file)) return false;
  const SongFormat found = BytesEqual(file, 0, kMidiSignature) ? SongFormat::Midi : SongFormat::Bin;
  if (format != nullptr) *format = found;
  if (found == SongFormat::Bin && (RefuseEmpty(ui, path, file) || !AcceptBinFile(ui, path, file, verb))) return false;
  return SequenceFromBytes(ui, path, std::move(file), found, importOptions, kNoSongId, bin, report);
}

namespace {

// What a song file is instead where its signature tells so beyond doubt: a
// library, another program file or a MIDI file.
std::string WhatItIs(const ByteBuffer& file) {
  const OutputKind kind = KindOfContent(file);
  if (kind != OutputKind::Library && kind != OutputKind::Program && kind != OutputKind::Midi) return {};
  return std::string("it is ") + OutputKindName(kind);
}

}  // namespace

std::string BinFileFault(const ByteBuffer& file) {
  std::string fault = BinSequenceFault(file, Length(file));
  if (fault.empty()) {
    const std::int64_t end = bin::SequenceLength(bin::RecordCount(file));
    if (static_cast<std::int64_t>(file.size()) != end)
      fault = "its " + std::to_string(bin::RecordCount(file)) + " records end at byte " + std::to_string(end) + " of " +
              std::to_string(file.size());
  }
  if (fault.empty()) return fault;
  const std::string instead = WhatItIs(file);
  return instead.empty() ? fault : instead;
}

std::string PackedFileFault(const ByteBuffer& file) {
  if (std::string instead = WhatItIs(file); !instead.empty()) return instead;
  // A header that the unpacking itself refuses (too short, lengths it cannot
  // give) is its own to report.
  if (file.size() < static_cast<std::size_t>(kPackedHeaderSize)) return {};
  const std::uint64_t packedLength = GetU32LE(file.data());
  const std::uint64_t stream = file.size() - static_cast<std::size_t>(kPackedHeaderSize);
  if (packedLength == stream) return {};
  return "the header counts " + std::to_string(packedLength) + " packed bytes, the file holds " +
         std::to_string(stream);
}

bool AcceptBinSequence(Ui& ui, const std::string& path, const ByteBuffer& bin, bool inBatch, int songId,
                       const char* verb) {
  const std::string fault = BinFileFault(bin);
  if (fault.empty()) return true;
  const std::string what = "File " + NamePart(path) + " is not a valid BIN sequence (" + fault + ")";
  if (inBatch) {
    ui.ShowMessage(ErrorBox(what + "!", path, songId));
    return false;
  }
  return ui.ShowMessage(QuestionBox(what + ". " + verb + " it anyway?", Question::InvalidInput, path)) == Answer::Yes;
}

bool AcceptBinFile(Ui& ui, const std::string& path, const ByteBuffer& file, const char* verb) {
  // A sequence that breaks the rule is refused by the conversion itself, with its
  // own message, unless the file is plainly of another kind.
  if (!BinSequenceFault(file, Length(file)).empty() && WhatItIs(file).empty()) return true;
  return AcceptBinSequence(ui, path, file, false, kNoSongId, verb);
}

bool ReadInputFile(Ui& ui, const std::string& path, ByteBuffer& out, int songId, Disk& disk, std::uint64_t limit,
                   std::string_view start) {
  FileError error;
  if (start.empty() ? disk.ReadWholeFile(path, out, &error, limit)
                    : disk.ReadWholeFileStartingWith(path, start, out, &error, limit))
    return true;
  if (error.code == kTooLargeCode) {
    ui.ShowMessage(ErrorBox("File " + NamePart(path) + " is too large!", path, songId));
  } else {
    ui.ShowMessage(ErrorBox(FileErrorMessage(kReadErrorHeading, error), path, songId));
  }
  return false;
}

// Compares files by identity and not by path, so an input reached through a link or another
// spelling of its path is still found. An input that cannot be inspected is passed over.
bool IsAnInput(Disk& disk, const std::string& output, const std::vector<std::string>& inputs) {
  FileInfo target;
  // Only a file can be overwritten; a pipe or a terminal that is read and written
  // (standard input and output) loses nothing.
  if (!disk.InspectOutput(output, target) || target.type != FileType::Regular) return false;
  for (const std::string& input : inputs) {
    FileInfo source;
    if (disk.Inspect(input, source) && SameFile(source, target)) return true;
  }
  return false;
}

bool RefuseOverInput(Ui& ui, Disk& disk, const std::string& output, const std::vector<std::string>& inputs,
                     int songId) {
  if (!IsAnInput(disk, output, inputs)) return false;
  ui.ShowMessage(
      ErrorBox("File " + NamePart(output) + " is an input and cannot be overwritten by this output!", output, songId));
  return true;
}

// Runs a command so that running out of memory leaves the state as it was before. Only
// std::bad_alloc is handled, other exceptions pass through, and files the command has already
// written are not taken back.
void RunGuarded(AppState& state, Ui& ui, const std::function<void()>& command) {
  std::optional<AppState> before;
  try {
    // The copy is made inside the try because it can run out of memory itself; `before` is then
    // empty, the command has not run and there is nothing to restore.
    before.emplace(state);
    command();
  } catch (const std::bad_alloc&) {
    if (before) state = std::move(*before);
    ui.ShowMessage(ErrorBox(kOutOfMemoryText));
  }
}

bool WriteOutputFile(Ui& ui, const std::string& path, const ByteBuffer& data, std::size_t size, int songId, Disk& disk,
                     OutputBatch* batch) {
  FileError error;
  WriteReport report;
  const std::size_t length = std::min(size, data.size());
  const bool written = batch ? disk.WriteBatchFile(*batch, path, data.data(), length, &error, &report)
                             : disk.WriteFileAtomic(path, data.data(), length, &error, &report);
  if (!written) {
    ui.ShowMessage(ErrorBox(FileErrorMessage(kSaveErrorHeading, error), path, songId));
    return false;
  }
  // What the new file could not take over from the one it replaced is said, not hidden.
  const std::string name = NamePart(path);
  if (report.otherLinks == 1) {
    ui.ShowMessage(Message{"File " + name + " had another name (a hard link), which keeps the old content.",
                           Icon::Warning, Buttons::Ok, path, songId});
  } else if (report.otherLinks > 1) {
    ui.ShowMessage(Message{"File " + name + " had " + std::to_string(report.otherLinks) +
                               " other names (hard links), which keep the old content.",
                           Icon::Warning, Buttons::Ok, path, songId});
  }
  if (!report.attributesLost.empty()) {
    std::string names;
    for (const std::string& attribute : report.attributesLost) names += (names.empty() ? "" : ", ") + attribute;
    ui.ShowMessage(Message{"File " + name + " could not keep its extended attributes " + names + " (" +
                               report.attributeError.description + ").",
                           Icon::Warning, Buttons::Ok, path, songId});
  }
  if (report.ownerChanged) {
    ui.ShowMessage(Message{"File " + name + " could not keep its owner and group: it now belongs to you.",
                           Icon::Warning, Buttons::Ok, path, songId});
  }
  return true;
}

// Finds the import report that still describes a slot. The slot must hold exactly the bytes that
// the import stored, so a reset or another replacement makes the report go away without anyone
// deleting it. The pointer leads into state.lastImports and is good only until that list changes.
const SongImport* ImportOfSlot(const AppState& state, int id) {
  if (id < 0 || id >= kSongCount) return nullptr;
  for (const SongImport& import : state.lastImports)
    if (import.id == id && import.stored == state.bank.slots[static_cast<std::size_t>(id)].data) return &import;
  return nullptr;
}

std::string ReplaceSongEditName(int id) { return "Replace " + SongCode(id); }
std::string ResetSongEditName(int id) { return "Reset " + SongCode(id); }

bool HasUnsavedWork(const AppState& state) { return AnySongModified(state.bank) || InitDataModified(state.bank); }

bool ConfirmDiscardChanges(AppState& state, Ui& ui, const std::string& text) {
  if (!HasUnsavedWork(state)) return true;
  const Answer answer = ui.ShowMessage(QuestionBox("You made changes. " + text, Question::DiscardChanges));
  return answer == Answer::Yes;
}

bool ConfirmClose(AppState& state, Ui& ui) {
  return ConfirmDiscardChanges(state, ui, std::string("Are you sure to quit?") + kCrLf + "You'll lose them all!");
}

bool AcceptOutputKind(Ui& ui, Disk& disk, const std::string& path, OutputKind kind, bool inBatch) {
  const OutputKind existing = KindOfExistingFile(disk, path);
  if (existing == OutputKind::Unknown || existing == kind) return true;
  const std::string what =
      "File " + NamePart(path) + " is " + OutputKindName(existing) + ", not " + OutputKindName(kind);
  if (inBatch) {
    ui.ShowMessage(ErrorBox(what + "!", path));
    return false;
  }
  return ui.ShowMessage(QuestionBox(what + ". Replace it anyway?", Question::OtherKindOutput, path)) == Answer::Yes;
}

bool AcceptReadOnly(Ui& ui, Disk& disk, const std::string& path, bool inBatch) {
  if (!disk.ReplacesReadOnlyFile(path, inBatch)) return true;
  const std::string what = "File " + NamePart(path) + " is read-only";
  if (inBatch) {
    ui.ShowMessage(ErrorBox(what + "!", path));
    return false;
  }
  return ui.ShowMessage(QuestionBox(what + ". Replace it anyway?", Question::ReadOnlyOutput, path)) == Answer::Yes;
}

int PrepareOutputFile(Ui& ui, const std::string& path, OutputKind kind, Disk& disk, bool inBatch) {
  for (;;) {
    FileError error;
    if (disk.CheckOutputFile(path, inBatch, &error)) {
      if (AcceptReadOnly(ui, disk, path, inBatch) && AcceptOutputKind(ui, disk, path, kind, inBatch)) return 0;
      if (!inBatch) ui.SetStatus(kSaveCancelledStatus);
      return -1;
    }
    Answer answer =
        ui.ShowMessage(Message{FileErrorMessage(kSaveErrorHeading, error), Icon::Warning, Buttons::RetryCancel, path});
    if (answer != Answer::Retry) {
      ui.SetStatus(kSaveCancelledStatus);
      return -1;
    }
  }
}

void OpenDll(AppState& state, Ui& ui) {
  ui.CommandStarted();
  if (!ConfirmDiscardChanges(state, ui, std::string(kCrLf) + kDiscardQuestion)) return;
  std::string path = ui.ChooseOpenPath(kFilterLibraryOpen);
  if (path.empty()) return;
  BankResult result = LoadBank(
      state.bank, path, [&ui] { ui.SetStatus("Loading ..."); }, *state.disk);
  if (!result.ok) {
    ui.ShowMessage(ErrorBox(result.error, path));
    return;
  }
  state.bankInputs.clear();
  ui.SetStatus("DLL loaded.");
  ui.Detail(NamePart(path) + ": " + std::to_string(state.bank.songCount) + " songs, " +
            std::to_string(state.bank.image.size()) + " bytes");
  ui.LibraryLoaded();
  ui.SongListChanged();
}

void SaveDll(AppState& state, Ui& ui) {
  if (!IsLoaded(state.bank)) return;
  ui.CommandStarted();
  std::string target = ui.ChooseSavePath(kFilterLibrarySave, false, "", state.bank.path);
  if (target.empty()) return;
  // The library may be saved over the file it was loaded from, never over a file
  // that was read into it (unless that is the library itself).
  std::vector<std::string> inputs;
  FileInfo library;
  state.disk->Inspect(state.bank.path, library);
  for (const std::string& input : state.bankInputs) {
    FileInfo info;
    if (state.disk->Inspect(input, info) && !SameFile(info, library)) inputs.push_back(input);
  }
  if (RefuseOverInput(ui, *state.disk, target, inputs)) return;
  if (ChangedOnDisk(state, target)) {
    const Message question =
        QuestionBox("File " + NamePart(target) + " was changed on disk after it was loaded. Save over it anyway?",
                    Question::ChangedOnDisk, target);
    if (ui.ShowMessage(question) != Answer::Yes) return;
  }
  if (PrepareOutputFile(ui, target, OutputKind::Library, *state.disk) == -1) return;
  // The rebuilt image becomes the bank's only once the file is written: a failed
  // write leaves the bank as it was, its marks and path included. Nothing else of
  // the bank is copied, so a save holds the old image and the new one, no more.
  RebuiltBank rebuilt;
  BankResult result = RebuildBank(state.bank, rebuilt);
  if (!result.ok) {
    ui.ShowMessage(ErrorBox(result.error, target));
    return;
  }
  if (!WriteOutputFile(ui, target, rebuilt.image, rebuilt.image.size(), kNoSongId, *state.disk)) return;
  AdoptRebuild(state.bank, std::move(rebuilt));
  state.bank.path = target;
  state.disk->InspectOutput(target, state.bank.file);
  state.bankInputs.clear();
  ui.SetStatus("DLL saved.");
  ui.Detail(NamePart(target) + ": " + std::to_string(state.bank.image.size()) + " bytes written");
  ui.SongListChanged();
}

void DumpInitData(AppState& state, Ui& ui) {
  if (!IsLoaded(state.bank)) return;
  ui.CommandStarted();
  std::string path = ui.ChooseSavePath(kFilterSysEx, false, "", "Init.syx");
  if (path.empty()) return;
  ByteBuffer output = DecodeInitDataBlock(state.bank.image);
  if (output.empty()) output.push_back(0);
  if (RefuseOverInput(ui, *state.disk, path, {state.bank.path})) return;
  if (PrepareOutputFile(ui, path, OutputKind::SysEx, *state.disk) == -1) return;
  if (!WriteOutputFile(ui, path, output, output.size(), kNoSongId, *state.disk)) return;
  ui.SetStatus("SysEx-Data dumped.");
}

void InsertInitData(AppState& state, Ui& ui) {
  if (!IsLoaded(state.bank)) return;
  ui.CommandStarted();
  std::string path = ui.ChooseOpenPath(kFilterSysEx);
  if (path.empty()) return;
  ByteBuffer bytes;
  // A file longer than the block takes is refused before it is read, a stream as
  // soon as it passes the limit.
  FileError error;
  if (!state.disk->ReadWholeFile(path, bytes, &error, kMaxInitDataFileSize)) {
    ui.ShowMessage(ErrorBox(
        error.code == kTooLargeCode ? std::string(kInitDataTooLongText) : FileErrorMessage(kReadErrorHeading, error),
        path));
    return;
  }
  if (const std::string fault = InitDataFault(bytes); !fault.empty()) {
    const Message question = QuestionBox(
        "File " + NamePart(path) + " does not hold closed SysEx messages (" + fault + "). Insert it anyway?",
        Question::InvalidInput, path);
    if (ui.ShowMessage(question) != Answer::Yes) return;
  }
  if (bytes.empty()) bytes.push_back(0);
  std::optional<std::string> failure;
  RecordEdit(state, ui, kInitDataEditName, [&] { failure = EncodeInitDataBlock(state.bank.image, bytes); });
  if (failure) {
    ui.ShowMessage(ErrorBox(*failure, path));
    return;
  }
  state.bankInputs.push_back(path);
  ui.SetStatus("SysEx-Data replaced.");
}

void DumpSong(AppState& state, Ui& ui, SongFormat format) {
  if (!SongSelected(state)) return;
  ui.CommandStarted();
  const int id = state.selectedSong;
  const SongFileForm& form = FormOf(format);
  std::string path = ui.ChooseSavePath(form.filter, false, "", SafeFileName(SongName(id, state.useLongTitles)));
  if (path.empty()) return;
  ByteBuffer bytes;
  if (!SongFileBytes(state, ui, id, format, kNoSongId, bytes)) return;
  if (RefuseOverInput(ui, *state.disk, path, {state.bank.path})) return;
  if (PrepareOutputFile(ui, path, form.kind, *state.disk) == -1) return;
  if (!WriteOutputFile(ui, path, bytes, bytes.size(), kNoSongId, *state.disk)) return;
  ui.SetStatus("Song dumped.");
}

void InsertSong(AppState& state, Ui& ui, SongFormat format) {
  if (!SongSelected(state)) return;
  ui.CommandStarted();
  const int id = state.selectedSong;
  std::string path = ui.ChooseOpenPath(FormOf(format).filter);
  if (path.empty()) return;
  const bool midi = format == SongFormat::Midi;
  // The loop for this import alone: the options keep their own choice.
  ImportOptions importOptions = state.options;
  if (midi && !ui.ChooseImportLoop(path, importOptions.loop)) return;
  state.lastImports.clear();
  ByteBuffer packed;
  SongImport imported{id, path, {}, {}};
  std::int32_t packedLength = PackedSongFromFile(state, ui, path, format, importOptions, false, kNoSongId, packed,
                                                 midi ? &imported.report : nullptr);
  if (packedLength == 0) return;
  const std::int32_t before = state.bank.slots[static_cast<std::size_t>(id)].size;
  RecordEdit(state, ui, ReplaceSongEditName(id), [&] { SetSongData(state.bank, id, std::move(packed), packedLength); });
  ReplacedDetail(state, ui, id, path, before);
  state.bankInputs.push_back(path);
  if (midi) {
    imported.stored = state.bank.slots[static_cast<std::size_t>(id)].data;
    state.lastImports.push_back(std::move(imported));
  }
  ui.SetStatus("Song replaced.");
  ui.SongListChanged();
}

void ResetTrack(AppState& state, Ui& ui) {
  if (!SongSelected(state)) return;
  ui.CommandStarted();
  const int id = state.selectedSong;
  RecordEdit(state, ui, ResetSongEditName(id), [&] { RestoreSong(state.bank, id); });
  ui.SetStatus("Original song restored.");
  ui.SongListChanged();
}

void DumpAllSongs(AppState& state, Ui& ui, SongFormat format) {
  if (!IsLoaded(state.bank)) return;
  ui.CommandStarted();
  std::string chosen = ui.ChooseSavePath(kFilterAll, true, "Choose a directory ...", "");
  if (chosen.empty()) return;
  ui.SetStatus("Dumping all files ...");
  const std::string folder = FolderPart(chosen);
  const SongFileForm& form = FormOf(format);
  const int total = state.bank.songCount;
  // The new files are synced together once the run ends, however it ends; a file
  // that replaces an existing one is replaced as safely as any single output.
  OutputBatch batch;
  const auto finished = [&] {
    FileError error;
    if (batch.Finish(&error)) return true;
    ui.ShowMessage(ErrorBox(FileErrorMessage(kSaveErrorHeading, error)));
    return false;
  };
  for (int id = 0; id < total; ++id) {
    const std::string file = folder + SafeFileName(SongName(id, state.useLongTitles)) + form.extension;
    ByteBuffer bytes;
    if (!SongFileBytes(state, ui, id, format, id, bytes) ||
        RefuseOverInput(ui, *state.disk, file, {state.bank.path}, id) ||
        PrepareOutputFile(ui, file, form.kind, *state.disk, true) == -1 ||
        !WriteOutputFile(ui, file, bytes, bytes.size(), id, *state.disk, &batch)) {
      finished();
      return;
    }
    ui.Detail(SongName(id, state.useLongTitles) + " to " + NamePart(file) + ": " + std::to_string(bytes.size()) +
              " bytes");
    ui.Progress(id + 1, total);
  }
  if (!finished()) return;
  ui.SetStatus("Done.");
}

void ReplaceAllSongs(AppState& state, Ui& ui, SongFormat format) {
  if (!IsLoaded(state.bank)) return;
  ui.CommandStarted();
  const SongFileForm& form = FormOf(format);
  std::string chosen = ui.ChooseOpenPath(form.filter);
  if (chosen.empty()) return;
  ui.SetStatus("Checking for availablility ...");
  const std::string folder = FolderPart(chosen);
  const int total = state.bank.songCount;
  for (int id = 0; id < total; ++id) {
    const std::string name = SafeFileName(SongName(id, state.useLongTitles)) + form.extension;
    if (!state.disk->FileExists(folder + name)) {
      ui.ShowMessage(ErrorBox("File " + name + " not available!", folder + name));
      ui.SetStatus("");
      return;
    }
  }
  ui.SetStatus("Replacing all files ...");
  state.lastImports.clear();
  const bool midi = format == SongFormat::Midi;
  // One edit, also when a song fails part way: the songs replaced before it stay
  // replaced, and one undo takes them all back.
  bool complete = false;
  RecordEdit(state, ui, kReplaceAllEditName, [&] {
    for (int id = 0; id < total; ++id) {
      const std::string path = folder + SafeFileName(SongName(id, state.useLongTitles)) + form.extension;
      ByteBuffer packed;
      SongImport imported{id, path, {}, {}};
      std::int32_t packedLength = PackedSongFromFile(state, ui, path, format, state.options, true, id, packed,
                                                     midi ? &imported.report : nullptr);
      if (packedLength == 0) {
        // The songs replaced before the failing one keep their new data: show their marks.
        if (id > 0) ui.SongListChanged();
        return;
      }
      const std::int32_t before = state.bank.slots[static_cast<std::size_t>(id)].size;
      SetSongData(state.bank, id, std::move(packed), packedLength);
      ReplacedDetail(state, ui, id, path, before);
      state.bankInputs.push_back(path);
      if (midi) {
        imported.stored = state.bank.slots[static_cast<std::size_t>(id)].data;
        state.lastImports.push_back(std::move(imported));
      }
      ui.Progress(id + 1, total);
    }
    complete = true;
  });
  if (!complete) return;
  ui.SetStatus("Done.");
  ui.SongListChanged();
}

namespace {

// One file made from another: what is read, what is written and how.
struct FileConversion {
  const char* inputFilter;
  bool midiInput;  // read no further than the first bytes of a file that is no MIDI file
  const char* outputFilter;
  OutputKind outputKind;
  const char* success;
  // The output of `input`'s bytes `file`: its length, or 0 with the failure shown;
  // an import says what it did in `report` when it is given.
  std::int32_t (*convert)(const AppState& state, Ui& ui, const std::string& input, const ByteBuffer& file,
                          ByteBuffer& output, ImportReport* report);
};

// The steps every conversion shares: the input chooser, the read, the conversion,
// then the output chooser (the input's path without its extension) and the write.
void ConvertOneFile(AppState& state, Ui& ui, const FileConversion& conversion, ImportReport* report = nullptr) {
  ui.CommandStarted();
  std::string input = ui.ChooseOpenPath(conversion.inputFilter);
  if (input.empty()) return;
  ByteBuffer file;
  if (!ReadConvertible(state, ui, input, file, kNoSongId, conversion.midiInput)) return;
  ByteBuffer output;
  const std::int32_t length = conversion.convert(state, ui, input, file, output, report);
  if (length == 0) return;
  SaveConverted(state, ui, input, conversion.outputFilter, conversion.outputKind, output, length, conversion.success);
}

// A converter's result: its messages shown, and `failed` when it made nothing.
std::int32_t Shown(Ui& ui, const std::string& input, const Messages& messages, std::int32_t length,
                   const char* failed) {
  ShowAll(ui, messages, input);
  if (length == 0) ui.ShowMessage(ErrorBox(failed, input));
  return length;
}

std::int32_t MidToBin(const AppState& state, Ui& ui, const std::string& input, const ByteBuffer& file,
                      ByteBuffer& output, ImportReport* report) {
  Messages messages;
  const std::int32_t length = report != nullptr
                                  ? ConvertMidToBin(Length(file), file, output, state.options, messages, *report)
                                  : ConvertMidToBin(Length(file), file, output, state.options, messages);
  return Shown(ui, input, messages, length, kMidToBinFailed);
}

std::int32_t BinToMid(const AppState& state, Ui& ui, const std::string& input, const ByteBuffer& file,
                      ByteBuffer& output, ImportReport*) {
  if (!AcceptBinFile(ui, input, file, "Convert")) return 0;
  Messages messages;
  const std::int32_t length = ConvertBinToMid(Length(file), file, output, state.options, messages);
  return Shown(ui, input, messages, length, kBinToMidFailed);
}

std::int32_t Pack(const AppState& state, Ui& ui, const std::string& input, const ByteBuffer& file, ByteBuffer& output,
                  ImportReport*) {
  if (RefuseEmpty(ui, input, file)) return 0;
  if (!AcceptBinSequence(ui, input, file, false, kNoSongId, "Compress")) return 0;
  return PackForStore(state, ui, input, Length(file), file, kNoSongId, output);
}

std::int32_t Unpack(const AppState&, Ui& ui, const std::string& input, const ByteBuffer& file, ByteBuffer& output,
                    ImportReport*) {
  // Unpacking what is no packed song gives nothing but zeros.
  if (const std::string fault = PackedFileFault(file); !fault.empty()) {
    const std::string question =
        "File " + NamePart(input) + " is not a packed song (" + fault + "). Decompress it anyway?";
    if (ui.ShowMessage(QuestionBox(question, Question::InvalidInput, input)) != Answer::Yes) return 0;
  }
  const std::int32_t length = DecompressSong(Length(file), file, output);
  if (length == 0) ui.ShowMessage(ErrorBox(kDecompressFailed, input));
  return length;
}

}  // namespace

void ConvertMidFile(AppState& state, Ui& ui, ImportReport* report) {
  ConvertOneFile(state, ui, {kFilterMid, true, kFilterBin, OutputKind::Bin, "File converted.", MidToBin}, report);
}

void ConvertBinFile(AppState& state, Ui& ui) {
  ConvertOneFile(state, ui, {kFilterBin, false, kFilterMid, OutputKind::Midi, "File converted.", BinToMid});
}

void PackFile(AppState& state, Ui& ui) {
  ConvertOneFile(state, ui, {kFilterBin, false, kFilterPacked, OutputKind::Packed, "File compressed.", Pack});
}

void UnpackFile(AppState& state, Ui& ui) {
  ConvertOneFile(state, ui, {kFilterPacked, false, kFilterBin, OutputKind::Bin, "File decompressed.", Unpack});
}
