#pragma once

#include <QString>

// The installer's way to the shell: special folders, one folder in the Start menu, and
// shell links. None of them shows anything; each reports through its result.

// Path := the special folder's path ending with "/"; left as it was when the folder cannot
// be located.
void GetSpecialFolder(int Csidl, QString &Path);
// True when the folder was created or exists already (a file of that name counts, as on
// Windows); only the last level is created.
bool CreateFolder(const QString &Folder);
// Writes a link to Target with Description into LinkFile. False only when the link object
// cannot be had; a link that cannot be saved still gives true.
bool CreateLink(const QString &Target, const QString &LinkFile, const QString &Description);
