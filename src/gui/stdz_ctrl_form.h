#pragma once
// "Standardize Controllers": the modal dialog that edits the controller keep table.
#include <QDialog>
#include <array>

#include "app/conversion_options.h"
#include "standardize/settings.h"

class QCheckBox;

class StdzCtrlForm : public QDialog {
  Q_OBJECT
 public:
  StdzCtrlForm(ConversionOptions& options, QWidget* owner);

  BoxStates Boxes() const;

 private:
  void SetBoxes(const BoxStates& boxes);
  void OnPresetButton(int index);
  void OnOk();

  ConversionOptions& options_;
  std::array<QCheckBox*, kControllerBoxCount> boxes_{};
};
