#pragma once
// The small dialog Insert File shows when "Ask for the Loop on Insert" is on: where
// the MIDI file is to loop. By its loop marks, not at all, the whole song, or from
// one position to another (bar[.beat] or ticks, as --loop takes them), with the
// loops its repeats suggest a click away.
#include <QDialog>
#include <QString>
#include <vector>

#include "import/loop_choice.h"
#include "song/suggest.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

class LoopChoiceForm : public QDialog {
  Q_OBJECT
 public:
  // For the file named `fileName`, `initial` chosen at first.
  LoopChoiceForm(const QString& fileName, const LoopChoice& initial,
                 const std::vector<song::LoopSuggestion>& suggestions, QWidget* owner);

  // The loop chosen; meaningful once the dialog was accepted.
  LoopChoice Choice() const { return choice_; }
  // Sets the range text and picks "From … to …", as typing does.
  void SetRangeText(const QString& text);
  // Takes suggestion `index` (best first), as a click in the list does.
  void TakeSuggestion(int index);

 private:
  // The choice from the controls; OK only for a loop that reads.
  void Update();

  LoopChoice choice_;
  std::vector<song::LoopSuggestion> suggestions_;
  QRadioButton* autoOption_ = nullptr;
  QRadioButton* noneOption_ = nullptr;
  QRadioButton* wholeOption_ = nullptr;
  QRadioButton* rangeOption_ = nullptr;
  QLineEdit* rangeText_ = nullptr;
  QListWidget* suggestionList_ = nullptr;
  QLabel* problem_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};
