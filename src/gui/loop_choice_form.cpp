/*
 * Lets the user choose how an imported file loops and keeps the result in choice_. The constructor
 * builds the controls, sets them from the initial choice and only then connects their signals.
 * Typing and picking a suggestion both go through SetRangeText, and every path ends in Update,
 * which derives the choice, the problem text and the state of OK from the controls alone.
 */
#include "gui/loop_choice_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "import/loop_choice.h"
#include "song/facts.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A suggestion as the range text reads it: "5-13".
std::string RangeOf(const song::LoopSuggestion& s) {
  // Only the bars are set; beats keep their defaults. The text comes from the same formatter that
  // words an initial range, and Update parses it back like typed input.
  LoopChoice range;
  range.kind = LoopChoice::Kind::Range;
  range.from.bar = s.startBar;
  range.to.bar = s.endBar;
  return FormatLoopChoice(range);
}

}  // namespace

LoopChoiceForm::LoopChoiceForm(const QString& fileName, const LoopChoice& initial,
                               const std::vector<song::LoopSuggestion>& suggestions, QWidget* owner)
    : QDialog(owner), choice_(initial), suggestions_(suggestions) {
  setObjectName("LoopChoiceForm");
  setWindowTitle("Loop of the Imported Song");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Where should " + fileName + " loop?", this));
  autoOption_ = new QRadioButton("By the file's loop &marks (controller 111 and loop markers)", this);
  autoOption_->setObjectName("LoopAuto");
  noneOption_ = new QRadioButton("&No loop: every loop mark ignored", this);
  noneOption_->setObjectName("LoopNone");
  wholeOption_ = new QRadioButton("The &whole song: from the first note to the end of its last bar", this);
  wholeOption_->setObjectName("LoopWhole");
  rangeOption_ = new QRadioButton("&From - to:", this);
  rangeOption_->setObjectName("LoopRange");
  rangeText_ = new QLineEdit(this);
  rangeText_->setObjectName("LoopRangeText");
  rangeText_->setPlaceholderText("3-5, 3.3-5 or t960-t3840");
  rangeText_->setToolTip(
      "Positions as a sequencer shows them, bar[.beat] counted from 1, in the file's time signatures; or ticks as "
      "t960");
  for (QRadioButton* option : {autoOption_, noneOption_, wholeOption_}) layout->addWidget(option);
  // Only the layout is separate: the range button still has the dialog as its parent, and radio
  // buttons sharing a parent exclude one another, so all four form one group.
  auto* range = new QHBoxLayout;
  range->addWidget(rangeOption_);
  range->addWidget(rangeText_, 1);
  layout->addLayout(range);

  layout->addWidget(new QLabel(suggestions_.empty() ? QString("No section of the file repeats: no loop to suggest.")
                                                    : QString("Suggested loops (the longest repeats first):"),
                               this));
  suggestionList_ = new QListWidget(this);
  suggestionList_->setObjectName("LoopChoiceSuggestions");
  // Rows are added in the order of suggestions_, because TakeSuggestion uses the row number as an
  // index into it.
  for (const song::LoopSuggestion& s : suggestions_)
    suggestionList_->addItem(QString("%1: %2 bars, %3%4")
                                 .arg(Text(RangeOf(s)))
                                 .arg(s.lengthBars)
                                 .arg(Text(song::FormatSeconds(s.lengthSeconds)))
                                 .arg(s.wholeLoopRepeats ? QString(", heard twice in a row") : QString()));
  suggestionList_->setVisible(!suggestions_.empty());
  // Room for about four rows, the rest scrolls: a row height of 18 gives 78. Without rows the hint
  // is -1 and the height 2, which doesn't show because the list is hidden then.
  suggestionList_->setMaximumHeight(suggestionList_->sizeHintForRow(0) * 4 + 6);
  layout->addWidget(suggestionList_);
  problem_ = new QLabel(this);
  problem_->setObjectName("LoopChoiceProblem");
  problem_->setWordWrap(true);
  layout->addWidget(problem_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons_);

  switch (initial.kind) {
    case LoopChoice::Kind::Auto: autoOption_->setChecked(true); break;
    case LoopChoice::Kind::None: noneOption_->setChecked(true); break;
    case LoopChoice::Kind::Whole: wholeOption_->setChecked(true); break;
    case LoopChoice::Kind::Range:
      rangeOption_->setChecked(true);
      rangeText_->setText(Text(FormatLoopChoice(initial)));
      break;
  }
  // Connected after the initial state is set, so the setup above triggers no updates; the call at
  // the end does that once. Later a switch toggles two buttons and may run Update twice, which is
  // harmless as it only reads the controls.
  for (QRadioButton* option : {autoOption_, noneOption_, wholeOption_, rangeOption_})
    connect(option, &QRadioButton::toggled, this, [this] { Update(); });
  // textEdited fires for the user's edits only, so the setText in SetRangeText doesn't call back
  // into it.
  connect(rangeText_, &QLineEdit::textEdited, this, [this](const QString& text) { SetRangeText(text); });
  connect(suggestionList_, &QListWidget::currentRowChanged, this, [this](int row) { TakeSuggestion(row); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Update();
}

void LoopChoiceForm::SetRangeText(const QString& text) {
  // While typing, the field already holds this text; setting it again would move the cursor to the
  // end in the middle of an edit.
  if (rangeText_->text() != text) rangeText_->setText(text);
  rangeOption_->setChecked(true);
  // Needed even after setChecked, which signals nothing when the range option was already on,
  // though the text may have changed.
  Update();
}

void LoopChoiceForm::TakeSuggestion(int index) {
  // The list reports row -1 when no row is current; that leaves the text and the choice as they
  // are.
  if (index < 0 || index >= static_cast<int>(suggestions_.size())) return;
  // A suggestion from bar 5 to bar 13 puts "5-13" in the field, where it can be edited further.
  SetRangeText(Text(RangeOf(suggestions_[static_cast<std::size_t>(index)])));
}

void LoopChoiceForm::Update() {
  QString problem;
  if (autoOption_->isChecked()) {
    // A default-constructed choice is what stands for looping by the file's marks.
    choice_ = LoopChoice{};
  } else if (noneOption_->isChecked()) {
    choice_ = LoopChoice{LoopChoice::Kind::None, {}, {}};
  } else if (wholeOption_->isChecked()) {
    choice_ = LoopChoice{LoopChoice::Kind::Whole, {}, {}};
  } else {
    // If the text doesn't read, choice_ keeps its previous value, and the disabled OK button stops
    // that stale value from being accepted.
    const LoopChoiceText read = ParseLoopChoice(rangeText_->text().toStdString());
    if (!read.ok())
      problem = Text(read.error);
    else if (read.choice.kind != LoopChoice::Kind::Range)
      problem = "Give the loop as FROM-TO, or pick one of the choices above.";
    else
      choice_ = read.choice;
  }
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  // The problem text doubles as the validity flag: empty means that choice_ matches the controls.
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}
