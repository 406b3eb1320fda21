/*
 * Splits each path at its last slash, opening the part before it as a folder and passing the rest
 * on as a name, so that links are saved by name into a folder held open.
 */
#include "installer/LinkCtr.h"

#include "platform/system/Files.h"
#include "platform/system/ShellFolders.h"

TFolder CreateFolder(const TFolder &Parent, const QString &Name)
{
    const qsizetype Slash = Name.lastIndexOf(u'/');
    return Parent.Sub(Name.left(Slash + 1)).Sub(Name.mid(Slash + 1), true);
}

bool CreateLink(const QString &Target, const QString &LinkFile, const QString &Description)
{
    const qsizetype Slash = LinkFile.lastIndexOf(u'/');
    // With no slash (Slash is -1), the link goes into the current folder under the whole LinkFile.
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
