#pragma once

#include <QString>

class TFolder;

// The installer's way to the shell: special folders, one folder in the Start menu, and
// shell links. None of them shows anything; each reports through its result.

// Path := the special folder's path ending with "/"; left as it was when the folder cannot
// be located.
void GetSpecialFolder(int Csidl, QString &Path);
// True when the folder was created or exists already; only the last level is created.
bool CreateFolder(const QString &Folder);
// Writes a link to Target with Description into LinkFile; false when the link object cannot
// be had or the file cannot be written.
bool CreateLink(const QString &Target, const QString &LinkFile, const QString &Description);
// The same into a folder held open: LinkName is replaced if it is a link, never written
// through.
bool CreateLink(const QString &Target, const TFolder &Folder, const QString &LinkName,
    const QString &Description);
