#pragma once
// The window's help page (F1) and its About box.
#include <QDialog>
#include <QList>
#include <QString>

class QMenuBar;
class QTextBrowser;
class QWidget;

// The help page as HTML: the song buttons and every menu entry with its shortcut
// and the tip it shows in the status line (so the page says what the window says),
// the marker texts the import turns into loop points, and how the options apply.
QString HelpPageHtml(const QMenuBar* menus, const QList<QWidget*>& buttons);

// "Tarrow MIDI Tool Help": the page in a window of its own, beside the main window.
class HelpForm : public QDialog {
  Q_OBJECT
 public:
  HelpForm(const QString& html, QWidget* owner);

 private:
  QTextBrowser* page_ = nullptr;
};

// The About box's text: version, licence, the Qt it was built with and runs on.
QString AboutText();
void ShowAboutBox(QWidget* owner);
