#pragma once

#include "platform/system/Files.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The current user's special folders and shell links (.lnk files) as the installer uses
// them. The desktop is the XDG desktop folder, the Start menu's Programs folder is
// $XDG_DATA_HOME/applications; links are written in the published shell-link format
// ([MS-SHLLINK]), so that Windows tools and lnkinfo read them.

constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;

// A special folder held open. Like Windows, where these folders always exist, a missing
// folder is created; run as root, the folders made in another user's home belong to that
// user. Each level below the home folder (below "/" for a folder elsewhere) is opened or made
// from the one above without following a link, so what is written into the folder cannot be
// steered elsewhere by a level swapped for a link, then or later. Not open when the folder
// cannot be located: an unknown CSIDL, no home folder, a desktop named in the user's
// user-dirs.dirs that lies outside the home folder (once "." and ".." are resolved), a level
// that is a symbolic link or no folder, or a folder that cannot be made. user-dirs.dirs is
// read as ReadUserFile reads: a link of another user at its name is not followed, and the
// desktop is then the default one. The folder's Path() has no trailing "/" (but "/" itself).
TFolder OpenSpecialFolder(int Csidl);

// COM needs no set-up here; the installer's entry calls these where Windows needs them.
void CoInitialize();
void CoUninitialize();

// The shell's link object: a target path and a description, everything else at its
// defaults (no arguments, working folder, icon or hot key; shown normally).
class TShellLink
{
public:
    void SetPath(const QString &Path) { FPath = Path; }
    void SetDescription(const QString &Description) { FDescription = Description; }
    QString Path() const { return FPath; }
    QString Description() const { return FDescription; }

    // The .lnk file: the 76-byte header, a LinkInfo with the local base path (in the ANSI
    // and the Unicode form), the description as the name string, and the terminal block.
    QByteArray ToBytes() const;
    // Writes the file whole or not at all, replacing a link of that name rather than
    // writing through it; false when it cannot be written.
    bool Save(const QString &FileName) const;
    bool Save(const TFolder &Folder, const QString &Name) const;
    // Reads the target and the description of a link file in the form above (or any link
    // with a local base path); false for a file that is no such link.
    bool LoadFromBytes(const QByteArray &Data);
    // Only a regular file is read; the folder form does not follow a link of that name.
    bool Load(const QString &FileName);
    bool Load(const TFolder &Folder, const QString &Name);

private:
    QString FPath;
    QString FDescription;
};

// The link object, or nullptr when the shell cannot create one (on Windows: COM not set
// up or the class not registered). Here it is always available unless a test has made
// the class unavailable with SetShellLinkAvailable(false).
std::unique_ptr<TShellLink> CoCreateShellLink();
void SetShellLinkAvailable(bool Available);
