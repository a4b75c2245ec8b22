#pragma once
// "Set Loops": the modal dialog that sets the export loop count.
#include <QDialog>

#include "app/conversion_options.h"
#include "app/window/loop_set_model.h"

class QLineEdit;
class QScrollBar;
class QPushButton;
class Ui;

class LoopSetForm : public QDialog {
  Q_OBJECT
 public:
  void setVisible(bool visible) override;
  // `ui` gives the beep for refused characters.
  LoopSetForm(ConversionOptions& options, Ui& ui, QWidget* owner);

  const LoopSetModel& Model() const { return model_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowValue();
  void OnScroll(int value);
  void OnOk();

  ConversionOptions& options_;
  Ui& ui_;
  LoopSetModel model_;
  QLineEdit* loopText_ = nullptr;
  QScrollBar* loopScroll_ = nullptr;
};
