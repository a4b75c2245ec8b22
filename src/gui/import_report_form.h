#pragma once
// "Import Report": what the last Insert File or replace-all run did to each MIDI
// file it imported (what was kept, dropped, looped, fixed, standardized and cut),
// worded by the core's report lines. A window of its own beside the song window,
// so that both can be read at once.
#include <QDialog>
#include <vector>

#include "app/commands.h"

class QPlainTextEdit;

class ImportReportForm : public QDialog {
  Q_OBJECT
 public:
  ImportReportForm(const std::vector<SongImport>& imports, bool longTitles, QWidget* owner);

  // The report as shown, for the tests.
  QString Text() const;

 private:
  QPlainTextEdit* text_ = nullptr;
};
