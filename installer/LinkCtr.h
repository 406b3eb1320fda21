#pragma once

#include <QString>

class TFolder;

// The installer's way to the shell: one folder in the Start menu, and shell links (the
// special folders come from OpenSpecialFolder). None of them shows anything; each reports
// through its result. Folders are handed on held open, so that a folder swapped for a link
// after it was reached cannot redirect what is written into it.

// The folder Name in Parent, held open; only its last level is created. Not open when it
// cannot be made or a level of it is a link or no folder.
TFolder CreateFolder(const TFolder &Parent, const QString &Name);
// Writes a link to Target with Description into LinkFile; false when the link object cannot
// be had or the file cannot be written.
bool CreateLink(const QString &Target, const QString &LinkFile, const QString &Description);
// The same into a folder held open: LinkName is replaced if it is a link, never written
// through.
bool CreateLink(const QString &Target, const TFolder &Folder, const QString &LinkName,
    const QString &Description);
