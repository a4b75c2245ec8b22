#include "gui/loop_set_form.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "app/ui.h"
#include "gui/twips.h"

LoopSetForm::LoopSetForm(ConversionOptions& options, Ui& ui, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      options_(options),
      ui_(ui) {
  setObjectName("LoopSetForm");
  setWindowTitle("Set Loops");
  setModal(true);
  const TwipScale scale = FitScale(this, {{"Export Loops (1-255):", 1815, 4}, {"&Cancel", 855, 16}});
  setFixedSize(TwipsSize(scale, 3510, 1395));

  auto* label = new QLabel("Export Loops (1-255):", this);
  label->setObjectName("LoopLabel");
  PlaceTwips(label, scale, 240, 360, 1815, 255);

  loopText_ = new QLineEdit("0", this);
  loopText_->setObjectName("LoopText");
  loopText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  loopText_->setMaxLength(3);
  PlaceTwips(loopText_, scale, 2040, 315, 735, 285);
  loopText_->installEventFilter(this);

  loopScroll_ = new QScrollBar(Qt::Vertical, this);
  loopScroll_->setObjectName("LoopScroll");
  loopScroll_->setRange(-1, 1);
  loopScroll_->setValue(0);
  loopScroll_->setSingleStep(1);
  loopScroll_->setPageStep(1);
  // Clicking the arrows takes the focus, so a number typed before is committed first.
  loopScroll_->setFocusPolicy(Qt::ClickFocus);
  PlaceTwips(loopScroll_, scale, 2790, 315, 255, 255);
  connect(loopScroll_, &QScrollBar::valueChanged, this, &LoopSetForm::OnScroll);

  auto* ok = new QPushButton("&OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  ok->setAutoDefault(false);
  PlaceTwips(ok, scale, 2400, 840, 855, 375);
  connect(ok, &QPushButton::clicked, this, &LoopSetForm::OnOk);

  auto* cancel = new QPushButton("&Cancel", this);
  cancel->setObjectName("CancelButton");
  cancel->setAutoDefault(false);
  PlaceTwips(cancel, scale, 240, 840, 855, 375);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  setTabOrder(loopText_, ok);
  setTabOrder(ok, cancel);

  LoopSetLoad(model_, options_);
  ShowValue();
  loopText_->setFocus();
}

void LoopSetForm::setVisible(bool visible) {
  QDialog::setVisible(visible);
  // Showing the dialog focuses the text box as if by Tab, which selects its text:
  // the loaded value is shown plainly, with the cursor at position 0.
  if (visible) ShowValue();
}

void LoopSetForm::ShowValue() {
  loopText_->setText(QString::fromStdString(model_.text));
  loopText_->setCursorPosition(model_.cursor);
}

void LoopSetForm::OnScroll(int value) {
  if (!LoopSetStep(model_, value)) return;
  loopScroll_->setValue(0);  // the Change this raises finds 0 and does nothing
  ShowValue();
  loopText_->setFocus();
}

void LoopSetForm::OnOk() {
  // Enter in the text box presses OK without leaving it: commit the typed number
  // first. After a real focus change the text is the shown value, so this changes nothing.
  LoopSetCommit(model_, loopText_->text().toStdString());
  ShowValue();
  LoopSetConfirm(model_, options_);
  accept();
}

bool LoopSetForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == loopText_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool held = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0;
      LoopKey which = LoopKey::Other;
      switch (key->key()) {
        case Qt::Key_Up: which = LoopKey::Up; break;
        case Qt::Key_Down: which = LoopKey::Down; break;
        case Qt::Key_PageUp: which = LoopKey::PageUp; break;
        case Qt::Key_PageDown: which = LoopKey::PageDown; break;
        default: break;
      }
      if (LoopSetKey(model_, which, held)) {
        ShowValue();
        return true;
      }
      const QString text = key->text();
      if (!text.isEmpty() && !LoopSetAcceptsChar(text.at(0).unicode())) {
        ui_.Beep();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      // Only a real move of the focus commits, not a menu or another window.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return QDialog::eventFilter(watched, event);
      LoopSetCommit(model_, loopText_->text().toStdString());
      ShowValue();
    }
  }
  return QDialog::eventFilter(watched, event);
}
