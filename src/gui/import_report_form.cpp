/*
 * Words the given imports once, while the dialog is built, and shows the text read-only; the list
 * of imports is not kept.
 */
#include "gui/import_report_form.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "views/import_report_views.h"

ImportReportForm::ImportReportForm(const std::vector<SongImport>& imports, bool longTitles, QWidget* owner)
    : QDialog(owner) {
  setObjectName("ImportReportForm");
  setWindowTitle(
      (imports.size() == 1 ? QString("Import Report") : QString("Import Report (%1 songs)").arg(imports.size())) +
      QString::fromUtf8(" \u2013 ") + kProgramTitle);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("ReportText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Set as plain text, so characters such as "&" in the report appear as they are.
  text_->setPlainText(QString::fromStdString(ImportsText(imports, longTitles)));
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  const QFontMetrics m(font());
  resize(m.horizontalAdvance('x') * 96, m.lineSpacing() * 24);
}

QString ImportReportForm::Text() const { return text_->toPlainText(); }
