#pragma once
// The program's icon, painted (the same picture as packaging/tarrow-midi-tool.svg).
#include <QIcon>

QIcon ProgramIcon();
