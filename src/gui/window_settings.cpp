/*
 * Reads and writes single values in the settings file, opening the store anew for each call so
 * that no state is held between calls. The reader and writer of a value must use the same key.
 */
#include "gui/window_settings.h"

#include <QDir>
#include <QSettings>
#include <memory>

namespace {

// An INI file in the user's configuration folder on every platform
// ($XDG_CONFIG_HOME/tarrow-midi-tool/tarrow-midi-tool.ini on Linux).
std::unique_ptr<QSettings> Store() {
  // The store lives until the end of the caller's statement, and its destructor then writes a
  // changed value to the file.
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "tarrow-midi-tool", "tarrow-midi-tool");
}

QString FolderKey(FileKind kind) { return QString("folders/") + FileKindKey(kind); }

}  // namespace

QString LastFolder(FileKind kind) {
  const QString folder = Store()->value(FolderKey(kind)).toString();
  // A missing folder is only hidden, not erased: it is offered again once it exists, for instance
  // on a remounted drive.
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QString();
}

void KeepLastFolder(FileKind kind, const QString& folder) { Store()->setValue(FolderKey(kind), folder); }

QByteArray KeptWindowGeometry() { return Store()->value("window/geometry").toByteArray(); }

void KeepWindowGeometry(const QByteArray& geometry) { Store()->setValue("window/geometry", geometry); }

QString KeptSoundFont(const QString& kind) { return Store()->value("soundfonts/" + kind).toString(); }

void KeepSoundFont(const QString& kind, const QString& path) { Store()->setValue("soundfonts/" + kind, path); }

QByteArray KeptSongWindowGeometry() { return Store()->value("songWindow/geometry").toByteArray(); }

void KeepSongWindowGeometry(const QByteArray& geometry) { Store()->setValue("songWindow/geometry", geometry); }
