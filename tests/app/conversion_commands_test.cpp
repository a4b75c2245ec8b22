// The single-file conversions of the Extras menu, with and without a library.
#include "app_fixture.h"
#include "import/mid_to_bin.h"
#include "sequence/bin_to_mid.h"
#include "support/records.h"

namespace {

// Checks the four single-file conversions, BIN to MIDI, MIDI to BIN, unpacking and packing, by
// queuing an input and an output path, running the command and comparing the written file with
// what the converter functions return directly. The successful cases run both with and without an
// open library and require the bank to stay as it was. The failing cases require the error boxes
// and no request for an output path, and a last test cancels the output chooser.
enum class Kind { BinToMid, MidToBin, Unpack, Pack };

struct ConversionCase {
  const char* name;
  Kind kind;
  const char* inputFilter;
  const char* outputFilter;
  const char* inputExtension;
  const char* status;
};

void RunConversion(AppState& state, Ui& ui, Kind kind) {
  switch (kind) {
    case Kind::BinToMid: ConvertBinFile(state, ui); break;
    case Kind::MidToBin: ConvertMidFile(state, ui); break;
    case Kind::Unpack: UnpackFile(state, ui); break;
    case Kind::Pack: PackFile(state, ui); break;
  }
}

// The bool in the tuple says whether a library is open in the state under test.
class Conversions : public AppTest, public ::testing::WithParamInterface<std::tuple<ConversionCase, bool>> {};

TEST_P(Conversions, WriteTheConverterOutputAndLeaveTheBank) {
  const auto& [c, withLibrary] = GetParam();
  if (withLibrary) Open();
  const SongBank before = state.bank;

  // The inputs: song 10 of the demo library in each form.
  AppState demo;
  // The demo library is opened in a state and Ui of its own, so that the state under test stays
  // empty in the runs without a library and its log holds only the conversion.
  ScriptedUi quiet;
  quiet.paths.push_back(libPath);
  OpenDll(demo, quiet);
  const SongSlot& slot = demo.bank.slots[10];
  // The slot's buffer can be longer than the song, so only the first size bytes make up the packed
  // file.
  const ByteBuffer packed(slot.data.begin(), slot.data.begin() + slot.size);
  const ByteBuffer bin = Unpacked(slot);
  Messages messages;
  ByteBuffer mid;
  // The options of the state under test are used, so the expected bytes are made under the same
  // settings as the command's output.
  ASSERT_GT(ConvertBinToMid(static_cast<std::int32_t>(bin.size()), bin, mid, state.options, messages), 0);
  // Converted from the MIDI bytes instead of reusing bin, as the round trip need not give the
  // original sequence back.
  ByteBuffer fromMid;
  ASSERT_GT(ConvertMidToBin(static_cast<std::int32_t>(mid.size()), mid, fromMid, state.options, messages), 0);
  // The expected packed file comes from this project's packer; the library's own packed bytes may
  // differ from it for the same song.
  ByteBuffer repacked;
  ASSERT_GT(CompressSong(static_cast<std::int32_t>(bin.size()), bin, repacked), 0);

  const ByteBuffer* input = nullptr;
  const ByteBuffer* expected = nullptr;
  switch (c.kind) {
    case Kind::BinToMid: input = &bin, expected = &mid; break;
    case Kind::MidToBin: input = &mid, expected = &fromMid; break;
    case Kind::Unpack: input = &packed, expected = &bin; break;
    case Kind::Pack: input = &bin, expected = &repacked; break;
  }
  const std::string inPath = dir + "title" + c.inputExtension;
  WriteBytes(inPath, *input);
  ui.paths = {inPath, dir + "result"};
  RunConversion(state, ui, c.kind);
  // The save chooser is offered the input path without its extension, and the status line appears
  // only after both choosers.
  EXPECT_EQ(ui.log,
            (Log{std::string("open: ") + c.inputFilter, std::string("save: ") + c.outputFilter + "|0||" + dir + "title",
                 std::string("status: ") + c.status}));
  EXPECT_EQ(ReadBytes(dir + "result"), *expected);
  EXPECT_EQ(state.bank.image, before.image);
  for (int id = 0; id < kSongCount; ++id) {
    EXPECT_EQ(state.bank.slots[static_cast<std::size_t>(id)].data, before.slots[static_cast<std::size_t>(id)].data);
    EXPECT_FALSE(state.bank.slots[static_cast<std::size_t>(id)].modified);
  }
}

const ConversionCase kConversions[] = {
    {"BinToMid", Kind::BinToMid, kFilterBin, kFilterMid, ".bin", "File converted."},
    {"MidToBin", Kind::MidToBin, kFilterMid, kFilterBin, ".mid", "File converted."},
    {"Unpack", Kind::Unpack, kFilterPacked, kFilterBin, ".cmp", "File decompressed."},
    {"Pack", Kind::Pack, kFilterBin, kFilterPacked, ".bin", "File compressed."},
};

// Combine pairs the four conversions with both bool values, giving eight tests with names such as
// BinToMidWithLibrary.
INSTANTIATE_TEST_SUITE_P(All, Conversions, ::testing::Combine(::testing::ValuesIn(kConversions), ::testing::Bool()),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) ? "WithLibrary" : "WithoutLibrary");
                         });

struct FailedConversion {
  const char* name;
  Kind kind;
  ByteBuffer input;
  std::vector<std::string> texts;
};

class FailedConversions : public AppTest, public ::testing::WithParamInterface<FailedConversion> {};

TEST_P(FailedConversions, ShowTheMessagesAndAskForNoOutput) {
  const FailedConversion& c = GetParam();
  // The same file name serves each kind, so the errors must come from the content and not from the
  // extension.
  WriteBytes(dir + "in.bin", c.input);
  ui.paths = {dir + "in.bin"};
  RunConversion(state, ui, c.kind);
  EXPECT_EQ(ui.MessageTexts(), c.texts);
  for (const Message& m : ui.messages) {
    EXPECT_EQ(m.icon, Icon::Error);
    EXPECT_EQ(m.file, dir + "in.bin");  // every box names the input it is about
  }
  EXPECT_TRUE(ui.statuses.empty());
  // The single queued path was used up by the open chooser.
  EXPECT_TRUE(ui.paths.empty());
  // One line for the chooser plus one per message box, so three for BinToMid with its two texts.
  EXPECT_EQ(ui.log.size(), 1 + c.texts.size());  // only the open chooser was asked
}

INSTANTIATE_TEST_SUITE_P(
    All, FailedConversions,
    ::testing::Values(
        FailedConversion{"BinToMid", Kind::BinToMid, {1, 2, 3}, {"Error in BIN-File!", "Error converting BIN -> MID!"}},
        FailedConversion{"MidToBin", Kind::MidToBin, {}, {"This is no MIDI-File!", "Error converting MID -> BIN!"}},
        FailedConversion{"Unpack", Kind::Unpack, {1, 2, 3}, {"Error decompressing data!"}},
        FailedConversion{"PackEmpty", Kind::Pack, {}, {"File in.bin is empty!"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppTest, CancelledOutputWritesNothing) {
  WriteBytes(dir + "in.bin", bin::MakeSequence(96, {rec::On(0, 60)}));
  ui.paths = {dir + "in.bin", ""};
  PackFile(state, ui);
  EXPECT_EQ(ui.log.size(), 2u);
  EXPECT_TRUE(ui.statuses.empty());
}

}  // namespace
