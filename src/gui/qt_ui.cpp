#include "gui/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>
#include <memory>
#include <utility>

#include "app/loop_commands.h"
#include "gui/chooser_rules.h"
#include "gui/loop_choice_form.h"
#include "gui/window_settings.h"

namespace {

QStringList NameFilters(const std::string& filter) {
  QStringList list;
  for (const std::string& f : QtNameFilters(filter)) list << QString::fromStdString(f);
  return list;
}

// Set up what both choosers share: the filter pairs with the first one chosen, and
// patterns matched without regard to case, as the library's own names are upper case.
// The dialog is the desktop's own where the platform has one (its portal or theme),
// Qt's own elsewhere and where the application asks for no native dialogs.
void PrepareDialog(QFileDialog& dialog, const std::string& filter) {
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  const QStringList filters = NameFilters(filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  }
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
}

QString ToText(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  return s;
}

// The folder a chooser of this kind starts in, when one was kept.
void StartIn(QFileDialog& dialog, FileKind kind) {
  const QString folder = LastFolder(kind);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
}

// Window managers put the caption, the window's icon and their buttons in the title
// bar; a box narrower than that shows its caption cut ("Tarro... Tool"). A spacer
// row across the box's grid keeps it wide enough.
void WidenForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont captionFont = box.font();
  captionFont.setBold(true);
  const int caption = QFontMetrics(captionFont).horizontalAdvance(box.windowTitle());
  const int frame = 8 * box.fontMetrics().height();  // icon, three buttons, margins
  grid->addItem(new QSpacerItem(caption + caption / 4 + frame, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QtUi::QtUi(QWidget* owner) : owner_(owner) {}

std::string QtUi::ChooseOpenPath(const std::string& filter) {
  if (pendingOpen_) {
    std::string path = *pendingOpen_;
    pendingOpen_.reset();
    return path;
  }
  return RunOpenDialog(filter);
}

std::string QtUi::ChooseSavePath(const std::string& filter, bool directoryMode, const std::string& title,
                                 const std::string& initialName) {
  return RunSaveDialog(filter, directoryMode, title, initialName);
}

std::string QtUi::RunOpenDialog(const std::string& filter) {
  QFileDialog dialog(owner_);
  dialog.setObjectName("OpenChooser");
  // The usual title, given outright: the desktop's own dialogs show none otherwise.
  dialog.setWindowTitle("Open");
  PrepareDialog(dialog, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromStdString(SuffixToApply(OpenDefaultExtension(filter))));
  const FileKind kind = FileKindOfFilter(filter);
  StartIn(dialog, kind);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().first();
  KeepLastFolder(kind, QFileInfo(path).absolutePath());
  return QDir::toNativeSeparators(path).toStdString();
}

std::string QtUi::RunSaveDialog(const std::string& filter, bool directoryMode, const std::string& title,
                                const std::string& initialName) {
  QString proposal = QString::fromStdString(initialName);
  const FileKind kind = directoryMode ? folderKind_ : FileKindOfFilter(filter);
  while (true) {
    QFileDialog dialog(owner_);
    dialog.setObjectName(directoryMode ? "FolderChooser" : "SaveChooser");
    dialog.setWindowTitle(!title.empty() ? QString::fromStdString(title) : QString("Save As"));
    StartIn(dialog, kind);
    if (directoryMode) {
      // A folder is chosen; the answer is the folder and the word "ignored" after a
      // separator, from which the caller takes the folder part.
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
      const QString folder = dialog.selectedFiles().first();
      KeepLastFolder(kind, QDir(folder).absolutePath());
      return (QDir::toNativeSeparators(QDir(folder).absolutePath() + "/") + "ignored").toStdString();
    }
    PrepareDialog(dialog, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(SuffixToApply(SaveDefaultExtension(filter))));
    if (!proposal.isEmpty()) {
      const QFileInfo info(proposal);
      if (proposal.contains('/') || proposal.contains('\\')) dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().first();
    const QFileInfo info(path);
    proposal = path;
    if (!info.absoluteDir().exists()) {
      RunBox({QDir::toNativeSeparators(path).toStdString() + kCrLf + "The folder does not exist." + kCrLf +
                  "Check the path and try again.",
              Icon::Warning, Buttons::Ok},
             false);
      continue;
    }
    // The overwrite question is the dialog's own; a new file is created only when allowed.
    if (!info.exists()) {
      const Answer answer = RunBox(
          {info.fileName().toStdString() + kCrLf + "This file does not exist." + kCrLf + "Do you want to create it?",
           Icon::Question, Buttons::YesNo},
          true);
      if (answer != Answer::Yes) continue;
    }
    KeepLastFolder(kind, info.absolutePath());
    return QDir::toNativeSeparators(path).toStdString();
  }
}

Answer QtUi::ShowMessage(const Message& message) { return ShowBox(message); }

Answer QtUi::ShowBox(const Message& message) { return RunBox(message, false); }

Answer QtUi::RunBox(const Message& message, bool yesByDefault) {
  // Over the window the user works in (the song window's Hear seam has its box
  // there), else over the owner.
  QWidget* active = QApplication::activeWindow();
  QMessageBox box(active ? active : owner_);
  box.setObjectName("MessageBox");
  box.setWindowTitle(kProgramTitle);
  box.setText(ToText(ShownText(message)));
  if (!message.file.empty()) {
    // The file the message is about, in full, under the text; it can be copied.
    box.setInformativeText(
        QDir::toNativeSeparators(QFileInfo(QString::fromStdString(message.file)).absoluteFilePath()));
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
      label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  switch (message.icon) {
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
  }
  switch (message.buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
    case Buttons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Retry);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      // Enter on a question that throws work away keeps it.
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
  WidenForCaption(box);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Ok: return Answer::Ok;
    default:
      // Closed some other way: the answer that gives up.
      if (message.buttons == Buttons::YesNo) return Answer::No;
      if (message.buttons == Buttons::RetryCancel) return Answer::Cancel;
      return Answer::Ok;
  }
}

void QtUi::CommandStarted() {
  if (onCommandStarted) onCommandStarted();
}

void QtUi::SetStatus(const std::string& text) {
  if (onStatus) onStatus(text);
}

void QtUi::Beep() { QApplication::beep(); }

void QtUi::SongListChanged() {
  if (onSongListChanged) onSongListChanged();
}

void QtUi::LibraryLoaded() {
  if (onLibraryLoaded) onLibraryLoaded();
}

void QtUi::Progress(int done, int total) {
  if (onProgress) onProgress(done, total);
}

void QtUi::BankEdited(BankEdit edit) {
  if (onBankEdited) onBankEdited(std::move(edit));
}

namespace {

// A front end that shows nothing: the loop dialog's suggestions are a help, and the
// import that follows says what is wrong with the file.
class QuietUi : public Ui {
 public:
  std::string ChooseOpenPath(const std::string&) override { return {}; }
  std::string ChooseSavePath(const std::string&, bool, const std::string&, const std::string&) override { return {}; }
  Answer ShowMessage(const Message&) override { return Answer::Cancel; }
  void SetStatus(const std::string&) override {}
  void Beep() override {}
  void SongListChanged() override {}
  void LibraryLoaded() override {}
};

}  // namespace

bool QtUi::ChooseImportLoop(const std::string& path, LoopChoice& choice) {
  return !askImportLoop || RunLoopDialog(path, choice);
}

bool QtUi::RunLoopDialog(const std::string& path, LoopChoice& choice) {
  LoopSuggestions found;
  QuietUi quiet;
  const AppState fresh;  // the file alone, read with the default options
  SuggestFileLoops(fresh, quiet, path, found);
  LoopChoiceForm form(QFileInfo(QString::fromStdString(path)).fileName(), choice, found.suggestions, owner_);
  if (form.exec() != QDialog::Accepted) return false;
  choice = form.Choice();
  return true;
}
