#pragma once
// What the window keeps between runs, in the user's settings file: its size and
// place, and the folder last used for each kind of file. The conversion options
// are not kept: every start begins with their defaults.
#include <QByteArray>
#include <QString>

#include "gui/chooser_rules.h"

// "" when none is kept, or the kept folder no longer exists.
QString LastFolder(FileKind kind);
void KeepLastFolder(FileKind kind, const QString& folder);

// Empty when none is kept.
QByteArray KeptWindowGeometry();
void KeepWindowGeometry(const QByteArray& geometry);
