#include "installer/LinkCtr.h"

#include "platform/system/Files.h"
#include "platform/system/ShellFolders.h"

void GetSpecialFolder(int Csidl, QString &Path)
{
    QString Folder;
    if (!SHGetFolderPath(Csidl, Folder))
        return;
    Path = Folder;
    if (!Path.isEmpty() && !Path.endsWith(u'/'))
        Path += u'/';
}

bool CreateFolder(const QString &Folder)
{
    SetLastError(0);
    CreateDirectory(Folder);
    const unsigned Error = GetLastError();
    // a file of that name is no folder, although Windows reports it as existing
    return Error == 0 || (Error == ERROR_ALREADY_EXISTS && DirectoryExists(Folder));
}

bool CreateLink(const QString &Target, const QString &LinkFile, const QString &Description)
{
    const qsizetype Slash = LinkFile.lastIndexOf(u'/');
    return CreateLink(Target,
        TFolder::Open(Slash < 0 ? QStringLiteral(".") : LinkFile.left(Slash + 1)),
        LinkFile.mid(Slash + 1), Description);
}

bool CreateLink(const QString &Target, const TFolder &Folder, const QString &LinkName,
    const QString &Description)
{
    const auto Link = CoCreateShellLink();
    if (!Link)
        return false;
    Link->SetPath(Target);
    Link->SetDescription(Description);
    return Link->Save(Folder, LinkName);
}
