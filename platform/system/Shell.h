#pragma once

#include <QString>

// Hands Target (a web address, a folder or a file) to the desktop's opener, as the Windows
// shell's "open" verb does. Target goes to xdg-open as one argument and never through a
// shell, so blanks, quotes and semicolons in it stay data. True when the opener started;
// what it then does is not reported.
bool ShellExecuteOpen(const QString &Target);
