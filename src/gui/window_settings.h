#pragma once
// What the window keeps between runs, in the user's settings (the registry on
// Windows, an INI file elsewhere: gui/platform.h): its size and
// place, the folder last used for each kind of file, and the SoundFonts chosen
// for playback. The conversion options are not kept: every start begins with
// their defaults.
#include <QByteArray>
#include <QString>

#include "gui/chooser_rules.h"

// From now on, the settings are read from and written to `iniFile` instead: the
// tests and the screenshot tour keep theirs apart from the user's.
void KeepSettingsInFile(const QString& iniFile);

// "" when none is kept, or the kept folder no longer exists.
QString LastFolder(FileKind kind);
void KeepLastFolder(FileKind kind, const QString& folder);

// Empty when none is kept.
QByteArray KeptWindowGeometry();
void KeepWindowGeometry(const QByteArray& geometry);

// The SoundFont chosen for one kind of song ("FM" or "GM"); "" when none is kept
// (the default of the kind).
QString KeptSoundFont(const QString& kind);
void KeepSoundFont(const QString& kind, const QString& path);
// Where songs are heard: "midiPort", "audioDriver" and "audioDevice"; `unset` when never chosen.
QString KeptPlayOutput(const QString& key, const QString& unset = {});
void KeepPlayOutput(const QString& key, const QString& value);

// The song window's, kept apart.
QByteArray KeptSongWindowGeometry();
void KeepSongWindowGeometry(const QByteArray& geometry);
