/*
 * Builds the dialog from twips measures and moves the controller choice between the options and
 * the check boxes. The constructor scales the form, creates the widgets and fills the boxes from
 * options_.ControllerKeepTable; after that the boxes alone hold the edit. A preset overwrites the
 * boxes without touching the table. Only OnOk writes them back, so Cancel leaves the options as
 * they were. The dialog keeps a reference to the options, which must outlive it.
 */
#include "gui/stdz_ctrl_form.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <vector>

#include "gui/twips.h"

namespace {

// Three columns of boxes in box order: boxes 0-5, 6-11 and 12-18.
struct Column {
  int firstBox, lastBox, left, width;
};
// Measures are in twips. The ranges must cover each index of boxes_ exactly once, because Boxes()
// and SetBoxes() dereference every entry.
constexpr std::array<Column, 3> kColumns{{{0, 5, 240, 1815}, {6, 11, 2160, 2055}, {12, 18, 4320, 1455}}};
constexpr int kFirstRowTop = 960;
constexpr int kRowStep = 360;
constexpr int kBoxHeight = 255;

}  // namespace

StdzCtrlForm::StdzCtrlForm(ConversionOptions& options, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      options_(options) {
  setObjectName("StdzCtrlForm");
  setWindowTitle("Standardize Controllers");
  setModal(true);
  const std::array<const char*, 3> descLines{
      "Select the Controllers that will be checked/inserted while standardizing a file.",
      "Unchecked ones will be removed when \"No Uncommon Controllers\" is selected.",
      "Note that very common controllers have grayed boxes."};
  std::vector<TextRoom> texts;
  // 5775 is also the width given to the description label below; a change to one needs the other.
  for (const char* line : descLines) texts.push_back({line, 5775, 4});
  for (const Column& column : kColumns)
    for (int i = column.firstBox; i <= column.lastBox; ++i) {
      const std::string_view caption = kControllerBoxes[static_cast<std::size_t>(i)].caption;
      texts.push_back({QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())), column.width, 24});
    }
  texts.push_back({"GS/&XG", 735, 12});
  // One factor serves the whole form, so the texts are gathered before the first widget is placed.
  const TwipScale scale = FitScale(this, texts);
  setFixedSize(TwipsSize(scale, 6030, 4155));

  auto* desc = new QLabel(QString(descLines[0]) + "\n" + descLines[1] + "\n" + descLines[2], this);
  desc->setObjectName("DescLabel");
  desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceTwips(desc, scale, 120, 120, 5775, 615);

  for (const Column& column : kColumns) {
    for (int i = column.firstBox; i <= column.lastBox; ++i) {
      const ControllerBox& info = kControllerBoxes[static_cast<std::size_t>(i)];
      auto* box =
          new QCheckBox(QString::fromUtf8(info.caption.data(), static_cast<qsizetype>(info.caption.size())), this);
      box->setObjectName(QString("CtrlCheck%1").arg(i));
      box->setEnabled(info.enabled);
      // The row counts from the column's first box: box 8 is in the second column, at left 2160
      // and top 960 + (8 - 6) * 360 = 1680.
      PlaceTwips(box, scale, column.left, kFirstRowTop + (i - column.firstBox) * kRowStep, column.width, kBoxHeight);
      boxes_[static_cast<std::size_t>(i)] = box;
    }
  }

  auto* presetLabel = new QLabel("Presets:", this);
  presetLabel->setObjectName("PresetLabel");
  PlaceTwips(presetLabel, scale, 240, 3165, 855, 255);
  const std::array<const char*, 3> presetCaptions{"&FM", "&GM", "GS/&XG"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QPushButton(presetCaptions[static_cast<std::size_t>(i)], this);
    button->setObjectName(QString("PresetButton%1").arg(i));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press a
    // focused preset instead of OK.
    button->setAutoDefault(false);
    PlaceTwips(button, scale, 1200 + i * 960, 3120, 735, 315);
    // The index is captured by value, as the loop variable is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, i] { OnPresetButton(i); });
  }

  auto* notes = new QLabel("R - Reset by Reset-All-Ctrl-Message (done by Tarrow every song)", this);
  notes->setObjectName("NotesLabel");
  notes->setWordWrap(true);
  notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceTwips(notes, scale, 240, 3600, 2895, 495);

  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CancelButton");
  cancel->setAutoDefault(false);
  PlaceTwips(cancel, scale, 3360, 3600, 1095, 375);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  PlaceTwips(ok, scale, 4680, 3600, 1095, 375);
  connect(ok, &QPushButton::clicked, this, &StdzCtrlForm::OnOk);

  // Has to follow the loop that fills boxes_, since SetBoxes() goes through those pointers.
  SetBoxes(BoxesFromTable(options_.ControllerKeepTable));
}

BoxStates StdzCtrlForm::Boxes() const {
  BoxStates states{};
  for (std::size_t i = 0; i < states.size(); ++i) states[i] = boxes_[i]->isChecked();
  return states;
}

void StdzCtrlForm::SetBoxes(const BoxStates& boxes) {
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes_[i]->setChecked(boxes[i]);
}

// The button's position is cast straight to the enum, so the order of presetCaptions must match
// the values of ControllerPreset.
void StdzCtrlForm::OnPresetButton(int index) { SetBoxes(PresetBoxes(static_cast<ControllerPreset>(index))); }

void StdzCtrlForm::OnOk() {
  // The table is written before accept(), so whoever waits for the dialog finds it up to date.
  WriteBoxesToTable(Boxes(), options_.ControllerKeepTable);
  accept();
}
