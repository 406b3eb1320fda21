#include "platform/system/ShellFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class TEnvironment
{
public:
    ~TEnvironment()
    {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void Set(const char *Name, const std::optional<QString> &Value)
    {
        FSaved.emplace_back(Name,
            qEnvironmentVariableIsSet(Name) ? std::optional<QByteArray>(qgetenv(Name))
                                            : std::nullopt);
        if (Value)
            qputenv(Name, QFile::encodeName(*Value));
        else
            qunsetenv(Name);
    }

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> FSaved;
};

void Put(const QString &FileName, const QByteArray &Data)
{
    QFile File(FileName);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

// Everything inside a folder, links listed but not followed.
QStringList Entries(const QString &Folder)
{
    return QDir(Folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(ShellFolders, DesktopAndProgramsFollowXdg)
{
    QTemporaryDir Home;
    const QString H = Home.path();
    const struct {
        const char *name;
        QByteArray userDirs; // empty: no user-dirs.dirs
        std::optional<QString> configHome, dataHome;
        QString desktop, programs;
    } cases[] = {
        {"defaults", QByteArray(), std::nullopt, std::nullopt, H + "/Desktop",
            H + "/.local/share/applications"},
        {"home-relative desktop",
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
            std::nullopt, H + "/data", H + "/Schreibtisch", H + "/data/applications"},
        {"absolute desktop, last line wins",
            "XDG_DESKTOP_DIR=\"$HOME/First\"\nXDG_DESKTOP_DIR=\"" + QFile::encodeName(H)
                + "/Abs \\\"Desk\\\"\"\n",
            std::nullopt, std::nullopt, H + "/Abs \"Desk\"", H + "/.local/share/applications"},
        {"config home moved", "XDG_DESKTOP_DIR=\"$HOME/Moved\"\n", H + "/cfg", QString(),
            H + "/Moved", H + "/.local/share/applications"}, // empty data home: the default
        {"dot-dot inside the home", "XDG_DESKTOP_DIR=\"$HOME/Sub/../Desk\"\n", std::nullopt,
            std::nullopt, H + "/Desk", H + "/.local/share/applications"},
        {"relative values ignored", "XDG_DESKTOP_DIR=\"Desk\"\n", std::nullopt, "rel",
            H + "/Desktop", H + "/.local/share/applications"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TEnvironment Env;
        Env.Set("HOME", H);
        Env.Set("XDG_CONFIG_HOME", c.configHome);
        Env.Set("XDG_DATA_HOME", c.dataHome);
        const QString Config = c.configHome ? *c.configHome : H + "/.config";
        QDir().mkpath(Config);
        QFile::remove(Config + "/user-dirs.dirs");
        if (!c.userDirs.isEmpty())
            Put(Config + "/user-dirs.dirs", c.userDirs);

        const TFolder Desktop = OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY);
        const TFolder Programs = OpenSpecialFolder(CSIDL_PROGRAMS);
        ASSERT_TRUE(Desktop.IsOpen() && Programs.IsOpen());
        EXPECT_EQ(Desktop.Path(), c.desktop);
        EXPECT_EQ(Programs.Path(), c.programs);
        // the folders exist afterwards, as they always do on Windows
        EXPECT_TRUE(QFileInfo(Desktop.Path()).isDir());
        EXPECT_TRUE(QFileInfo(Programs.Path()).isDir());
        QFile::remove(Config + "/user-dirs.dirs");
    }
}

TEST(ShellFolders, UnlocatableFolderIsNotOpen)
{
    TEnvironment Env;
    Env.Set("HOME", std::nullopt);
    EXPECT_FALSE(OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY).IsOpen());
    EXPECT_FALSE(OpenSpecialFolder(CSIDL_PROGRAMS).IsOpen());

    QTemporaryDir Home;
    Env.Set("HOME", Home.path());
    EXPECT_FALSE(OpenSpecialFolder(0x0005).IsOpen()); // My Documents: not one of ours
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(Entries(Home.path()), QStringList());
}

// The installer runs as root in folders the user may write. A link or a file planted at a
// level of a special folder makes the lookup fail; nothing is made where a link points.
TEST(ShellFolders, LevelThatIsALinkOrFileIsRefused)
{
    const struct {
        const char *name;
        int csidl;
        const char *planted; // below the home folder
        bool link;           // a link to the outside folder, else a file
        bool targetExists;   // the outside folder exists (else the link dangles)
        QByteArray userDirs;
    } cases[] = {
        {"data folder", CSIDL_PROGRAMS, ".local", true, true, {}},
        {"share folder", CSIDL_PROGRAMS, ".local/share", true, true, {}},
        {"Programs folder dangling", CSIDL_PROGRAMS, ".local/share/applications", true, false, {}},
        {"Programs folder to a folder", CSIDL_PROGRAMS, ".local/share/applications", true, true,
            {}},
        {"desktop dangling", CSIDL_DESKTOPDIRECTORY, "Desktop", true, false, {}},
        {"desktop to a folder", CSIDL_DESKTOPDIRECTORY, "Desktop", true, true, {}},
        {"level of the XDG desktop", CSIDL_DESKTOPDIRECTORY, "Work", true, true,
            "XDG_DESKTOP_DIR=\"$HOME/Work/Desk\"\n"},
        {"desktop a file", CSIDL_DESKTOPDIRECTORY, "Desktop", false, false, {}},
        {"data folder a file", CSIDL_PROGRAMS, ".local", false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir Home, Outside;
        const QString H = Home.path();
        TEnvironment Env;
        Env.Set("HOME", H);
        Env.Set("XDG_CONFIG_HOME", std::nullopt);
        Env.Set("XDG_DATA_HOME", std::nullopt);
        if (!c.userDirs.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(H + "/.config"));
            Put(H + "/.config/user-dirs.dirs", c.userDirs);
        }
        const QString Planted = H + '/' + c.planted;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Planted).path()));
        const QString Target = c.targetExists ? Outside.path() : Outside.filePath("missing");
        if (c.link)
            ASSERT_TRUE(QFile::link(Target, Planted));
        else
            Put(Planted, "file");

        EXPECT_FALSE(OpenSpecialFolder(c.csidl).IsOpen());
        EXPECT_EQ(Entries(Outside.path()), QStringList());
        if (c.link)
            EXPECT_TRUE(QFileInfo(Planted).isSymLink());
        else
            EXPECT_TRUE(QFileInfo(Planted).isFile());
    }
}

// user-dirs.dirs is the user's own file: a desktop it names outside the home folder is no
// desktop at all (the installer, run as root, would make that folder and write links there),
// and nothing is made there; the home's own Desktop is not taken in its place either.
TEST(ShellFolders, DesktopOutsideTheHomeIsRefused)
{
    const struct {
        const char *name;
        QByteArray value; // "@" stands for the outside folder
    } cases[] = {
        {"absolute path elsewhere", "@/Desk"},
        {"the root", "/"},
        {"out of the home by dot-dot", "$HOME/../outside/Desk"},
        {"in and out again", "$HOME/Sub/../../outside/Desk"},
        {"a name that only starts like the home", "$HOME-outside/Desk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir Root;
        const QString H = Root.filePath("home");
        const QString Outside = Root.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(H + "/.config"));
        ASSERT_TRUE(QDir().mkpath(Outside));
        TEnvironment Env;
        Env.Set("HOME", H);
        Env.Set("XDG_CONFIG_HOME", std::nullopt);
        Put(H + "/.config/user-dirs.dirs",
            "XDG_DESKTOP_DIR=\"" + QByteArray(c.value).replace("@", QFile::encodeName(Outside))
                + "\"\n");

        EXPECT_FALSE(OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY).IsOpen());
        EXPECT_EQ(Entries(Outside), QStringList());
        EXPECT_FALSE(QFileInfo::exists(Root.filePath("home-outside")));
        EXPECT_EQ(Entries(H), QStringList{".config"});
    }
}

// Run as root for a user, user-dirs.dirs is read as that user's own file: a link at its name
// is followed only when it is root's own, since a link of the user could have root read a
// file that only root may read. Through such a link the desktop stays the default one.
TEST(ShellFolders, UserDirsIsNotReadThroughALinkOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a link of another user needs root";
    const uid_t Other = 65534; // nobody
    const struct {
        const char *name;
        uid_t linkOwner;
        const char *desktop; // below the home
    } cases[] = {
        {"a link of the home's owner", Other, "Desktop"},
        {"a link of root's own", 0, "Secret"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir Root;
        const QString H = Root.filePath("home");
        ASSERT_TRUE(QDir().mkpath(H + "/.config"));
        for (const QString &Folder : {H, H + "/.config"})
            ASSERT_EQ(::chown(QFile::encodeName(Folder).constData(), Other, Other), 0);
        const QString RootOnly = Root.filePath("root-only");
        Put(RootOnly, "XDG_DESKTOP_DIR=\"$HOME/Secret\"\n");
        ASSERT_EQ(::chmod(QFile::encodeName(RootOnly).constData(), 0600), 0);
        const QByteArray Link = QFile::encodeName(H + "/.config/user-dirs.dirs");
        ASSERT_TRUE(QFile::link(RootOnly, QFile::decodeName(Link)));
        ASSERT_EQ(::lchown(Link.constData(), c.linkOwner, c.linkOwner), 0);
        TEnvironment Env;
        Env.Set("HOME", H);
        Env.Set("XDG_CONFIG_HOME", std::nullopt);

        EXPECT_EQ(OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY).Path(), H + '/' + c.desktop);
        EXPECT_EQ(Entries(H), (QStringList{".config", c.desktop}));
    }
}

// Folders made as root in another user's home belong to that user; folders that were
// there, and folders made outside the home, are left to their owners.
TEST(ShellFolders, MadeFoldersBelongToTheHomeOwner)
{
    const uid_t Me = ::geteuid();
    const uid_t Other = 65534; // nobody
    const struct {
        const char *name;
        bool otherHome;       // the home belongs to Other (only as root)
        const char *existing; // a folder below the home made beforehand, owned by Me
        bool dataElsewhere;   // XDG_DATA_HOME outside the home
        std::vector<std::pair<const char *, uid_t>> owners; // "~/" home, "@/" elsewhere
    } cases[] = {
        {"own home", false, nullptr, false,
            {{"~/Desktop", Me}, {"~/.local", Me}, {"~/.local/share/applications", Me}}},
        {"another user's fresh home", true, nullptr, false,
            {{"~/Desktop", Other}, {"~/.local", Other}, {"~/.local/share", Other},
                {"~/.local/share/applications", Other}}},
        {"another user's home with a folder of ours", true, ".local", false,
            {{"~/Desktop", Other}, {"~/.local", Me}, {"~/.local/share", Other},
                {"~/.local/share/applications", Other}}},
        {"data folder outside the home", true, nullptr, true,
            {{"~/Desktop", Other}, {"@/data", Me}, {"@/data/applications", Me}}},
    };
    bool Skipped = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherHome && Me != 0) {
            Skipped = true; // only root makes folders for another user
            continue;
        }
        QTemporaryDir Root, Elsewhere;
        const QString H = Root.filePath("home");
        ASSERT_TRUE(QDir().mkpath(H));
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(H + '/' + c.existing));
        }
        if (c.otherHome) {
            ASSERT_EQ(::chown(QFile::encodeName(H).constData(), Other, Other), 0);
        }
        TEnvironment Env;
        Env.Set("HOME", H);
        Env.Set("XDG_CONFIG_HOME", std::nullopt);
        Env.Set("XDG_DATA_HOME",
            c.dataElsewhere ? std::optional<QString>(Elsewhere.filePath("data")) : std::nullopt);

        ASSERT_TRUE(OpenSpecialFolder(CSIDL_PROGRAMS).IsOpen());
        EXPECT_EQ(OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY).Path(), H + "/Desktop");
        for (const auto &[Where, Owner] : c.owners) {
            const QString Rel = QString::fromLatin1(Where);
            const QString Folder = (Rel.startsWith("~/") ? H : Elsewhere.path()) + Rel.mid(1);
            SCOPED_TRACE(Folder.toStdString());
            struct stat Info;
            ASSERT_EQ(::lstat(QFile::encodeName(Folder).constData(), &Info), 0);
            EXPECT_TRUE(S_ISDIR(Info.st_mode));
            EXPECT_EQ(Info.st_uid, Owner);
            EXPECT_EQ(Info.st_gid, Owner == Other ? gid_t(Other) : ::getegid());
        }
    }
    if (Skipped)
        GTEST_SKIP() << "the cases of another user's home need root";
}

struct TLnkInfo {
    QString LocalPath, Description;
    bool HasArguments = false, HasWorkingDir = false, HasIcon = false;
};

// What lnkinfo, an independent reader, finds in a link file.
std::optional<TLnkInfo> RunLnkInfo(const QString &FileName)
{
    QProcess Process;
    Process.start("lnkinfo", {FileName});
    if (!Process.waitForFinished(30000) || Process.exitCode() != 0)
        return std::nullopt;
    TLnkInfo Info;
    for (const QString &Line : QString::fromUtf8(Process.readAllStandardOutput()).split('\n')) {
        const qsizetype Colon = Line.indexOf(':');
        if (Colon < 0)
            continue;
        const QString Key = Line.left(Colon).trimmed();
        const QString Value = Line.mid(Colon + 2); // one blank after the colon
        if (Key == "Local path")
            Info.LocalPath = Value;
        else if (Key == "Description")
            Info.Description = Value;
        else if (Key == "Command line arguments")
            Info.HasArguments = true;
        else if (Key == "Working directory")
            Info.HasWorkingDir = true;
        else if (Key == "Icon location")
            Info.HasIcon = true;
    }
    return Info;
}

TEST(ShellLink, LnkinfoReadsTargetAndDescription)
{
    if (QStandardPaths::findExecutable("lnkinfo").isEmpty())
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is missing";
    QTemporaryDir Dir;
    const struct {
        const char *name;
        QString target, description;
    } cases[] = {
        {"installed program", "/opt/Acme Software//tambrix.exe", "Tambrix"},
        {"uninstaller", "/opt/Acme/uninstall.exe", "Uninstall Acme"},
        {"beyond Latin-1", QString::fromUtf8("/opt/Ŝkatolo €/tambrix.exe"),
            QString::fromUtf8("Ŝkatolo & Co €")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto Link = CoCreateShellLink();
        ASSERT_TRUE(Link);
        Link->SetPath(c.target);
        Link->SetDescription(c.description);
        const QString FileName = Dir.filePath(QString("link%1.lnk").arg(n++));
        ASSERT_TRUE(Link->Save(FileName));

        const auto Info = RunLnkInfo(FileName);
        ASSERT_TRUE(Info);
        EXPECT_EQ(Info->LocalPath, c.target);
        EXPECT_EQ(Info->Description, c.description);
        EXPECT_FALSE(Info->HasArguments || Info->HasWorkingDir || Info->HasIcon);

        TShellLink Back;
        ASSERT_TRUE(Back.Load(FileName));
        EXPECT_EQ(Back.Path(), c.target);
        EXPECT_EQ(Back.Description(), c.description);
    }
}

TEST(ShellLink, FixedHeaderFields)
{
    TShellLink Link;
    Link.SetPath("/opt/Acme/tambrix.exe");
    const QByteArray Data = Link.ToBytes();
    ASSERT_GE(Data.size(), 76 + 4);
    EXPECT_EQ(Data.left(4), QByteArray("\x4c\0\0\0", 4));
    EXPECT_EQ(Data.mid(4, 16).toHex(), "0114020000000000c000000000000046");
    EXPECT_EQ(quint8(Data[20]), 0x82); // HasLinkInfo | IsUnicode: no name without a description
    EXPECT_EQ(Data.right(4), QByteArray(4, '\0')); // terminal block
}

TEST(ShellLink, DamagedFilesAreRefused)
{
    TShellLink Link;
    Link.SetPath("/opt/Acme/tambrix.exe");
    Link.SetDescription("Tambrix");
    const QByteArray Good = Link.ToBytes();
    // every cut of the file before the name's last character fails cleanly
    for (qsizetype Size = 0; Size < Good.size() - 4; ++Size) {
        TShellLink Back;
        EXPECT_FALSE(Back.LoadFromBytes(Good.left(Size))) << Size;
    }
    QByteArray WrongClass = Good;
    WrongClass[4] = 0x02;
    TShellLink Back;
    EXPECT_FALSE(Back.LoadFromBytes(WrongClass));
    QByteArray HugeOffset = Good;
    HugeOffset[76 + 16] = char(0xF0); // LocalBasePathOffset far beyond the LinkInfo
    HugeOffset[76 + 28] = char(0xF0);
    EXPECT_FALSE(Back.LoadFromBytes(HugeOffset));
    EXPECT_TRUE(Back.LoadFromBytes(Good));
}

TEST(ShellLink, SaveIntoMissingFolderFails)
{
    QTemporaryDir Dir;
    TShellLink Link;
    Link.SetPath("/opt/x");
    EXPECT_FALSE(Link.Save(Dir.filePath("missing/x.lnk")));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));
}

// The desktop and the Start menu belong to the user whom the installer (root) serves: a link
// planted at a shortcut's name is replaced, and a FIFO there is never opened.
TEST(ShellLink, SaveReplacesALinkAndLoadReadsOnlyFiles)
{
    QTemporaryDir Dir;
    const QString Outside = Dir.filePath("outside");
    QFile Victim(Outside);
    ASSERT_TRUE(Victim.open(QIODevice::WriteOnly));
    Victim.write("outside");
    Victim.close();
    const QString Name = Dir.filePath("Tambrix.lnk");
    ASSERT_TRUE(QFile::link(Outside, Name));
    TShellLink Link;
    Link.SetPath("/opt/Acme/tambrix.exe");
    ASSERT_TRUE(Link.Save(Name));
    EXPECT_FALSE(QFileInfo(Name).isSymLink());
    ASSERT_TRUE(Victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(Victim.readAll(), "outside");

    const TFolder Folder = TFolder::Open(Dir.path());
    TShellLink Back;
    ASSERT_TRUE(Back.Load(Folder, "Tambrix.lnk"));
    EXPECT_EQ(Back.Path(), QString("/opt/Acme/tambrix.exe"));
    ASSERT_TRUE(Link.Save(Folder, "Second.lnk"));
    ASSERT_TRUE(QFile::link(Dir.filePath("Second.lnk"), Dir.filePath("Linked.lnk")));
    EXPECT_TRUE(Back.Load(Dir.filePath("Linked.lnk")));
    EXPECT_FALSE(Back.Load(Folder, "Linked.lnk")); // the folder form does not follow it
    ASSERT_EQ(::mkfifo(QFile::encodeName(Dir.filePath("Fifo.lnk")).constData(), 0644), 0);
    EXPECT_FALSE(Back.Load(Dir.filePath("Fifo.lnk")));
}

TEST(ShellLink, ObjectUnavailable)
{
    SetShellLinkAvailable(false);
    EXPECT_EQ(CoCreateShellLink(), nullptr);
    SetShellLinkAvailable(true);
    EXPECT_NE(CoCreateShellLink(), nullptr);
}

} // namespace
