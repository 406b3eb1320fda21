#include "installer/inst.h"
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
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <optional>

// The uninstaller, installed as "uninstall.exe" in the destination folder beside the
// "uninstall.ini" that the installer wrote. It removes the files listed there, the
// installer's links to this installation, the uninstall entry that names this uninstaller,
// the listed folders that are then empty and the folders above them that are left empty (up
// to its own folder, never above), and last itself and its list. It touches nothing outside
// its own folder but those links and that entry. It runs as root in a folder that others may
// write, so it works from folders held open and never follows a link below its own folder: a
// folder swapped for a link meanwhile cannot redirect a removal. What it cannot remove it
// reports, and so it reports what a listed folder held when a link or a file stands in the
// folder's place; then it keeps itself, its list and the entry, so that it can run again. A
// list that is not one setup writes (no "Files" section, no end mark that fits it, unreadable,
// or larger than any installation writes) is named as damaged, and then nothing is removed.
// "--quiet" asks no question and reports on standard error only.

namespace {

const QString UninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString ListName = QStringLiteral("uninstall.ini");

class TUninstaller
{
public:
    explicit TUninstaller(const QString &Folder)
        : FDestPath(Folder)
        , FDest(TFolder::Open(Folder))
    {}

    bool Run(bool Quiet);

private:
    bool Relative(const QString &Path, QString &Rel) const;
    QString ReadCompanyName() const;
    std::optional<TMemIniFile> ReadList(const QString &IniName, QString &Damage) const;
    void RemoveFiles(const TMemIniFile &Ini);
    void RemoveLinks(const TMemIniFile &Ini);
    void RemoveRegistryEntry();
    void RemoveFolders(const QStringList &Keys);
    void RemoveFile(const TFolder &Folder, const QString &Name, const QString &Shown);
    TFolder OpenBelow(const QString &Rel, const QString &Shown);
    void Problem(const QString &Shown, unsigned Code);

    QString FDestPath; // canonical, without a trailing "/"
    TFolder FDest;
    QString FCompany;
    QString FSelfName; // this program's name in its folder
    QStringList FProblems;
};

// An absolute path without "." and ".." steps and without doubled separators.
QString Clean(const QString &Path)
{
    return QDir::isAbsolutePath(Path) ? QDir::cleanPath(Path) : QString();
}

// Splits a path below the destination into its folder and its name.
void SplitRelative(const QString &Rel, QString &Folder, QString &Name)
{
    const qsizetype Slash = Rel.lastIndexOf(u'/');
    Folder = Slash < 0 ? QString() : Rel.left(Slash);
    Name = Rel.mid(Slash + 1);
}

// Rel := Path below the destination ("" for the destination itself), when the path lies
// inside it: one of its leading folders is the destination (the list may name it by another
// path to the same folder). A ".." step that leads out, or a path elsewhere, does not count.
bool TUninstaller::Relative(const QString &Path, QString &Rel) const
{
    const QString Cleaned = Clean(Path);
    if (Cleaned.isEmpty() || Cleaned == u"/")
        return false;
    const QStringList Parts = Cleaned.split(u'/', Qt::SkipEmptyParts);
    QString Prefix;
    for (qsizetype I = 0; I < Parts.size(); ++I) {
        Prefix += u'/' + Parts[I];
        if (QFileInfo(Prefix).canonicalFilePath() == FDestPath) {
            Rel = Parts.mid(I + 1).join(u'/');
            return true;
        }
    }
    return false;
}

// The company names the links and the uninstall entry. It comes from the skin file that
// was installed here, or else from the destination's own name (the installer puts the
// company folder there); the links and the entry are checked before they are removed.
QString TUninstaller::ReadCompanyName() const
{
    const QString Skin =
        FDestPath + u'/' + ChangeFileExt(SetupFiles[0].FileName, QStringLiteral(".skn"));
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
    return QFileInfo(FDestPath).fileName();
}

void TUninstaller::Problem(const QString &Shown, unsigned Code)
{
    FProblems << Shown + QStringLiteral(": ") + SysErrorMessage(Code);
}

// The list, read once and whole, when it is one that setup writes; otherwise nothing, and
// Damage says what is wrong with it. A list cut short or overwritten would have the
// uninstaller remove only part of the installation (or none) and then itself.
std::optional<TMemIniFile> TUninstaller::ReadList(const QString &IniName, QString &Damage) const
{
    // the size is checked before anything is read
    const std::optional<QByteArray> Data = ReadWholeFile(FDest, ListName, MaxUninstallListSize);
    if (!Data) {
        Damage = GetLastError() == ERROR_FILE_TOO_LARGE
            ? QStringLiteral("it is larger than %1 MB").arg(MaxUninstallListSize >> 20)
            : QStringLiteral("it cannot be read: ") + SysErrorMessage(GetLastError());
        return std::nullopt;
    }
    TMemIniFile Ini(IniName, *Data);
    QStringList Sections;
    Ini.ReadSections(Sections);
    if (!Sections.contains(QStringLiteral("Files"), Qt::CaseInsensitive)) {
        Damage = QStringLiteral("it has no [Files] section");
        return std::nullopt;
    }
    // [Files] is not the last thing setup writes: a list cut after its header lacks the mark
    if (!UninstallListBody(*Data)) {
        Damage = QStringLiteral("it does not end with the [End] mark of a complete list");
        return std::nullopt;
    }
    return Ini;
}

// Gone already, or reached only through a link (so not ours): nothing to report.
bool NotThere(unsigned Code)
{
    return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND
        || Code == ERROR_CANT_RESOLVE_FILENAME;
}

void TUninstaller::RemoveFile(const TFolder &Folder, const QString &Name, const QString &Shown)
{
    if (!DeleteFile(Folder, Name) && !NotThere(GetLastError()))
        Problem(Shown, GetLastError());
}

// Name in Folder, which failed as a folder with Error, is no longer the folder that setup made:
// a link or a file stands there, or did when it was tried (it may be swapped back and forth).
bool NoLongerAFolder(const TFolder &Folder, const QString &Name, unsigned Error)
{
    return Error == ERROR_CANT_RESOLVE_FILENAME
        || (NotThere(Error) && FileGetAttr(Folder, Name) != -1);
}

// The folder Rel below the destination, opened one level at a time and never through a link.
// Not open when a level is gone (removed already: nothing to report), or when a level is not
// the folder that setup made, now a link or a file: what the listed folder held then stays,
// and Shown, the entry of the list that needed the folder, is named.
TFolder TUninstaller::OpenBelow(const QString &Rel, const QString &Shown)
{
    TFolder Level = FDest;
    QString Path = FDestPath;
    for (const QString &Part : Rel.split(u'/', Qt::SkipEmptyParts)) {
        const TFolder Next = Level.Sub(Part);
        Path += u'/' + Part;
        if (!Next.IsOpen()) {
            if (NoLongerAFolder(Level, Part, Next.Error()))
                FProblems << Shown + QStringLiteral(": a link or a file stands in place of ") + Path
                        + QStringLiteral(", so it was not removed.");
            else if (!NotThere(Next.Error()))
                Problem(Shown, Next.Error());
            return Next;
        }
        Level = Next;
    }
    return Level;
}

void TUninstaller::RemoveFiles(const TMemIniFile &Ini)
{
    for (const QString &Key : UninstallKeys(Ini, QStringLiteral("Files"))) {
        QString Rel, Folder, Name;
        if (!Relative(Key, Rel) || Rel.isEmpty() || Rel == FSelfName || Rel == ListName)
            continue; // outside this installation; this program and its list go last
        SplitRelative(Rel, Folder, Name);
        const TFolder Parent = OpenBelow(Folder, Key);
        if (Parent.IsOpen())
            RemoveFile(Parent, Name, Key);
    }
}

void TUninstaller::RemoveLinks(const TMemIniFile &Ini)
{
    // a company name that is no plain folder name names no links of ours
    if (FCompany.isEmpty() || FCompany.contains(u'/') || FCompany == u"." || FCompany == u"..")
        return;
    // held open as they were reached, never reopened by their path
    const TFolder Desktop = OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    const TFolder Programs = OpenSpecialFolder(CSIDL_PROGRAMS);
    const TFolder Menu = Programs.Sub(FCompany); // never a link planted in its place
    QList<std::pair<const TFolder *, QString>> Links;
    QStringList GroupKeys;
    Ini.ReadSection(QStringLiteral("Groups"), GroupKeys);
    for (const QString &Key : std::as_const(GroupKeys)) {
        const QString Group = Ini.ReadString(QStringLiteral("Groups"), Key, QString());
        if (Group.isEmpty() || Group.contains(u'/'))
            continue;
        Links << std::make_pair(&Desktop, Group + QStringLiteral(".lnk"))
              << std::make_pair(&Menu, Group + QStringLiteral(".lnk"));
    }
    Links << std::make_pair(
        &Menu, QStringLiteral("Uninstall ") + FCompany + QStringLiteral(".lnk"));

    for (const auto &[Folder, Name] : std::as_const(Links)) {
        TShellLink Shell;
        QString Rel;
        // only a link to this installation is ours
        if (Folder->IsOpen() && Shell.Load(*Folder, Name) && Relative(Shell.Path(), Rel)
            && !Rel.isEmpty())
            RemoveFile(*Folder, Name, Folder->Path() + u'/' + Name);
    }
    RemoveDirectory(Programs, FCompany); // only when empty, and never a link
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
    QString Rel;
    if (Relative(Command, Rel) && Rel == FSelfName && !Reg.DeleteKey(Key))
        FProblems << QStringLiteral("HKEY_LOCAL_MACHINE\\") + Key
                + QStringLiteral(": the registry entry could not be removed.");
}

// The listed folders below the destination, and the folders above each up to the destination
// (made for it, or left empty by it), deepest first, so that a folder is empty when its turn
// comes; one that still holds files that are not ours stays. A link or a file in place of such
// a folder is named.
void TUninstaller::RemoveFolders(const QStringList &Keys)
{
    QStringList Folders;
    QSet<QString> Taken;
    for (const QString &Key : Keys) {
        QString Rel;
        if (!Relative(Key, Rel))
            continue;
        for (; !Rel.isEmpty() && !Taken.contains(Rel);
             Rel.truncate(qMax(0, Rel.lastIndexOf(u'/')))) {
            Folders << Rel;
            Taken.insert(Rel);
        }
    }
    std::sort(Folders.begin(), Folders.end(),
        [](const QString &a, const QString &b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString &Rel : std::as_const(Folders)) {
        QString Folder, Name;
        SplitRelative(Rel, Folder, Name);
        const QString Shown = FDestPath + u'/' + Rel;
        const TFolder Parent = OpenBelow(Folder, Shown);
        if (!Parent.IsOpen() || RemoveDirectory(Parent, Name))
            continue;
        const unsigned Error = GetLastError();
        if (NoLongerAFolder(Parent, Name, Error))
            FProblems << Shown
                    + QStringLiteral(": a link or a file stands in place of the folder, so it "
                                     "was not removed.");
        else if (!NotThere(Error) && Error != ERROR_DIR_NOT_EMPTY)
            Problem(Shown, Error);
    }
}

bool TUninstaller::Run(bool Quiet)
{
    const QString IniName = FDestPath + u'/' + ListName;
    if (!FileExists(FDest, ListName)) {
        if (!Quiet)
            ShowMessage(IniName + QStringLiteral(" file not found."));
        else
            QTextStream(stderr) << IniName << " file not found.\n";
        return false;
    }
    QString Damage;
    const std::optional<TMemIniFile> List = ReadList(IniName, Damage);
    if (!List) {
        const QString Text = IniName + QStringLiteral(" is damaged (") + Damage
            + QStringLiteral("), so nothing was removed.");
        if (!Quiet)
            MessageDlg(Text, TMsgDlgType::mtError, mbOK);
        QTextStream(stderr) << Text << '\n';
        return false;
    }
    const TMemIniFile &Ini = *List;
    const QFileInfo Self(QCoreApplication::applicationFilePath());
    FSelfName = Self.canonicalPath() == FDestPath ? Self.fileName() : QString();
    FCompany = ReadCompanyName();
    if (!Quiet
        && MessageDlg(QStringLiteral("Remove ") + FCompany
                   + QStringLiteral(" and all of its components from your computer?"),
               TMsgDlgType::mtConfirmation, mbYes | mbNo)
            != mrYes)
        return true;

    try {
        const QStringList Dirs = UninstallKeys(Ini, QStringLiteral("Dirs"));
        RemoveFiles(Ini);
        RemoveLinks(Ini);
        if (FProblems.isEmpty())
            RemoveRegistryEntry();
        RemoveFolders(Dirs);
        // With something left behind, this program, its list and its entry stay for
        // another run. Otherwise they go last, and the destination with them when it is
        // empty and listed.
        if (FProblems.isEmpty()) {
            if (!FSelfName.isEmpty())
                RemoveFile(FDest, FSelfName, Self.filePath());
            RemoveFile(FDest, ListName, IniName);
            QString Rel;
            if (std::any_of(Dirs.begin(), Dirs.end(),
                    [&](const QString &Key) { return Relative(Key, Rel) && Rel.isEmpty(); })) {
                const QFileInfo Dest(FDestPath);
                RemoveDirectory(TFolder::Open(Dest.path()), Dest.fileName());
            }
        }
    } catch (const std::exception &E) {
        FProblems << QString::fromLocal8Bit(E.what());
    }
    if (!FProblems.isEmpty()) {
        const QString Text = FCompany
            + QStringLiteral(" could not be removed completely. These remain:\r\n")
            + FProblems.join(QStringLiteral("\r\n"));
        if (!Quiet)
            MessageDlg(Text, TMsgDlgType::mtError, mbOK);
        QTextStream(stderr) << Text << '\n';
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
