#include "installer/setup_unt.h"
#include "platform/system/Files.h"
#include "platform/system/IniFiles.h"
#include "platform/system/Registry.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBoxes.h"
#include "skin/SkinPassword.h"
#include "skin/dSkin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

// The uninstaller, installed as "uninstall.exe" in the destination folder beside the
// "uninstall.ini" that the installer wrote. It removes the files listed there, the
// installer's links to this installation, the uninstall entry that names this uninstaller,
// the listed folders that are then empty, and last itself and its list. It touches nothing
// outside its own folder but those links and that entry. "--quiet" asks no question and
// reports nothing.

namespace {

const QString UninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

class TUninstaller
{
public:
    explicit TUninstaller(const QString &Folder)
        : FDest(Folder)
    {}

    bool Run(bool Quiet);

private:
    bool Inside(const QString &Path) const;
    QString ReadCompanyName() const;
    void RemoveFiles(const TIniFile &Ini);
    void RemoveLinks(const TIniFile &Ini);
    void RemoveRegistryEntry();
    void RemoveFolders(const TIniFile &Ini, bool LeaveDest);

    QString FDest; // canonical, without a trailing "/"
    QString FCompany;
    QString FSelf;
};

// An absolute path without "." and ".." steps and without doubled separators.
QString Clean(const QString &Path)
{
    return QDir::isAbsolutePath(Path) ? QDir::cleanPath(Path) : QString();
}

// Removes a file or a link itself, never what a link points at, and never a folder.
void RemoveEntry(const QString &Path)
{
    struct stat St;
    const QByteArray Native = QFile::encodeName(Path);
    if (::lstat(Native.constData(), &St) == 0 && !S_ISDIR(St.st_mode))
        ::unlink(Native.constData());
}

// Whether Path names an entry inside the destination. The real folder that holds it must
// lie inside: a ".." step or a link on the way that leads elsewhere does not count.
bool TUninstaller::Inside(const QString &Path) const
{
    const QString Cleaned = Clean(Path);
    if (Cleaned.isEmpty() || Cleaned == u"/")
        return false;
    const QString Parent = QFileInfo(QFileInfo(Cleaned).path()).canonicalFilePath();
    return Parent == FDest || Parent.startsWith(FDest + u'/');
}

// The company names the links and the uninstall entry. It comes from the skin file that
// was installed here, or else from the destination's own name (the installer puts the
// company folder there); the links and the entry are checked before they are removed.
QString TUninstaller::ReadCompanyName() const
{
    const QString Skin =
        FDest + u'/' + ChangeFileExt(SetupFiles[0].FileName, QStringLiteral(".skn"));
    if (QFileInfo(Skin).isFile()) {
        try {
            TdmSkin Module;
            Module.OpenSkin(Skin, QString::fromLatin1(SkinPassword));
            QString Name;
            try {
                Name = Module.qryGetSkin.FieldByName(QStringLiteral("SK_COMPANY")).AsString();
            } catch (...) {}
            Module.CloseSkin();
            if (!Name.isEmpty())
                return Name;
        } catch (...) {}
    }
    return QFileInfo(FDest).fileName();
}

void TUninstaller::RemoveFiles(const TIniFile &Ini)
{
    QStringList Keys;
    Ini.ReadSection(QStringLiteral("Files"), Keys);
    for (const QString &Key : std::as_const(Keys)) {
        const QString Path = Clean(Key);
        const QString Canonical = QFileInfo(Path).canonicalFilePath();
        if (Inside(Path) && Canonical != FSelf
            && Canonical != FDest + QStringLiteral("/uninstall.ini"))
            RemoveEntry(Path);
    }
}

void TUninstaller::RemoveLinks(const TIniFile &Ini)
{
    // a company name that is no plain folder name names no links of ours
    if (FCompany.isEmpty() || FCompany.contains(u'/') || FCompany == u"." || FCompany == u"..")
        return;
    QStringList Links;
    QString Desktop, Programs;
    QStringList GroupKeys;
    Ini.ReadSection(QStringLiteral("Groups"), GroupKeys);
    const bool HasDesktop = SHGetFolderPath(CSIDL_DESKTOPDIRECTORY, Desktop);
    const bool HasPrograms = SHGetFolderPath(CSIDL_PROGRAMS, Programs);
    const QString MenuFolder = Programs + u'/' + FCompany;
    for (const QString &Key : std::as_const(GroupKeys)) {
        const QString Group = Ini.ReadString(QStringLiteral("Groups"), Key, QString());
        if (Group.isEmpty() || Group.contains(u'/'))
            continue;
        if (HasDesktop)
            Links << Desktop + u'/' + Group + QStringLiteral(".lnk");
        if (HasPrograms)
            Links << MenuFolder + u'/' + Group + QStringLiteral(".lnk");
    }
    if (HasPrograms)
        Links << MenuFolder + QStringLiteral("/Uninstall ") + FCompany + QStringLiteral(".lnk");

    for (const QString &Link : std::as_const(Links)) {
        TShellLink Shell;
        // only a link to this installation is ours
        if (Shell.Load(Link) && Inside(Shell.Path()))
            RemoveEntry(Link);
    }
    if (HasPrograms)
        QDir().rmdir(MenuFolder); // only when empty
}

void TUninstaller::RemoveRegistryEntry()
{
    if (FCompany.isEmpty() || FCompany.contains(u'\\'))
        return;
    TRegistry Reg(KEY_ALL_ACCESS);
    Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
    const QString Key = UninstallKey + FCompany;
    if (!Reg.OpenKey(Key, false))
        return;
    QString Command;
    try {
        Command = Reg.ReadString(QStringLiteral("UninstallString"));
    } catch (const std::exception &) {
        return;
    }
    Reg.CloseKey();
    // the entry may name this uninstaller by another path to the same file
    if (QFileInfo(Command).canonicalFilePath() == FSelf || Clean(Command) == FSelf)
        Reg.DeleteKey(Key);
}

void TUninstaller::RemoveFolders(const TIniFile &Ini, bool LeaveDest)
{
    QStringList Keys;
    Ini.ReadSection(QStringLiteral("Dirs"), Keys);
    QStringList Folders;
    for (const QString &Key : std::as_const(Keys)) {
        const QString Path = Clean(Key);
        const bool IsDest = QFileInfo(Path).canonicalFilePath() == FDest;
        if ((IsDest ? !LeaveDest : Inside(Path)) && !Folders.contains(Path))
            Folders << Path;
    }
    // deepest first, so that a folder is empty when its turn comes
    std::sort(Folders.begin(), Folders.end(),
        [](const QString &a, const QString &b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString &Folder : std::as_const(Folders)) {
        if (QFileInfo(Folder).isSymLink())
            continue;
        ::rmdir(QFile::encodeName(Folder).constData()); // fails unless empty
    }
}

bool TUninstaller::Run(bool Quiet)
{
    const QString IniName = FDest + QStringLiteral("/uninstall.ini");
    if (!QFileInfo(IniName).isFile()) {
        if (!Quiet)
            ShowMessage(IniName + QStringLiteral(" file not found."));
        else
            QTextStream(stderr) << IniName << " file not found.\n";
        return false;
    }
    FSelf = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    FCompany = ReadCompanyName();
    if (!Quiet
        && MessageDlg(QStringLiteral("Remove ") + FCompany
                   + QStringLiteral(" and all of its components from your computer?"),
               TMsgDlgType::mtConfirmation, mbYes | mbNo)
            != mrYes)
        return true;

    try {
        const TIniFile Ini(IniName);
        RemoveFiles(Ini);
        RemoveLinks(Ini);
        RemoveRegistryEntry();
        RemoveFolders(Ini, true);
        if (Inside(FSelf))
            RemoveEntry(FSelf);
        // the list goes last; the destination with it when it is empty and listed
        const TIniFile Last(IniName);
        QStringList Dirs;
        Last.ReadSection(QStringLiteral("Dirs"), Dirs);
        RemoveEntry(IniName);
        for (const QString &Key : std::as_const(Dirs))
            if (QFileInfo(Clean(Key)).canonicalFilePath() == FDest) {
                ::rmdir(QFile::encodeName(FDest).constData());
                break;
            }
    } catch (const std::exception &E) {
        if (!Quiet)
            ShowMessage(QString::fromLocal8Bit(E.what()));
        QTextStream(stderr) << E.what() << '\n';
        return false;
    }
    if (!Quiet)
        ShowMessage(FCompany + QStringLiteral(" was removed from your computer."));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool Quiet = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--quiet") == 0 || qstrcmp(argv[i], "--yes") == 0)
            Quiet = true;
    // questions need a screen; the quiet run needs none
    std::unique_ptr<QCoreApplication> App;
    if (Quiet)
        App = std::make_unique<QCoreApplication>(argc, argv);
    else {
        App = std::make_unique<QApplication>(argc, argv);
        InstallMessageBoxes();
    }
    const QString Folder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    return TUninstaller(Folder).Run(Quiet) ? 0 : 1;
}
