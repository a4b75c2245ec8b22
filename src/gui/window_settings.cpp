/*
 * Each getter and setter opens the settings store anew through one helper, reads or writes a
 * single key and closes it again. No store object outlives its call, so a change of file takes
 * effect from the next call on.
 */
#include "gui/window_settings.h"

#include <QDir>
#include <QSettings>
#include <memory>

#include "gui/platform.h"

namespace {

QString& SettingsFile() {
  // Empty stands for the system's own store; built on first use.
  static QString file;
  return file;
}

// The system's store for a user's settings (gui/platform.h), or the file asked for.
std::unique_ptr<QSettings> Store() {
  if (!SettingsFile().isEmpty()) return std::make_unique<QSettings>(SettingsFile(), QSettings::IniFormat);
  return std::make_unique<QSettings>(NativeSettingsFormat(), QSettings::UserScope, "tarrow-midi-tool",
                                     "tarrow-midi-tool");
}

// The stored key hangs on FileKindKey's text: if that changes, folders kept earlier are no longer
// found.
QString FolderKey(FileKind kind) { return QString("folders/") + FileKindKey(kind); }

}  // namespace

void KeepSettingsInFile(const QString& iniFile) { SettingsFile() = iniFile; }

QString LastFolder(FileKind kind) {
  const QString folder = Store()->value(FolderKey(kind)).toString();
  // The empty test is needed because QDir takes an empty path as the current directory, which
  // would pass as existing.
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void KeepLastFolder(FileKind kind, const QString& folder) { Store()->setValue(FolderKey(kind), folder); }

QByteArray KeptWindowGeometry() { return Store()->value("window/geometry").toByteArray(); }

void KeepWindowGeometry(const QByteArray& geometry) { Store()->setValue("window/geometry", geometry); }

QString KeptSoundFont(const QString& kind) { return Store()->value("soundfonts/" + kind).toString(); }

void KeepSoundFont(const QString& kind, const QString& path) { Store()->setValue("soundfonts/" + kind, path); }

QString KeptPlayOutput(const QString& key, const QString& unset) {
  // `unset` comes back only for a missing key; a value stored as empty stays empty.
  return Store()->value("output/" + key, unset).toString();
}

void KeepPlayOutput(const QString& key, const QString& value) { Store()->setValue("output/" + key, value); }

QByteArray KeptSongWindowGeometry() { return Store()->value("songWindow/geometry").toByteArray(); }

void KeepSongWindowGeometry(const QByteArray& geometry) { Store()->setValue("songWindow/geometry", geometry); }
