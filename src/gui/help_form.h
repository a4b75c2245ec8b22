#pragma once
// The window's help page (F1) and its About box.
#include <QDialog>
#include <QList>
#include <QString>

class CommandActions;
class QTextBrowser;
class QWidget;

// The help page as HTML: the song buttons, every menu entry and the song window's
// keys from the window's command table, each with its shortcut and the tip it
// shows in the status line (so the page says what the window says), the marker
// texts the import turns into loop points, and how the options apply and start.
QString HelpPageHtml(const CommandActions& commands);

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
