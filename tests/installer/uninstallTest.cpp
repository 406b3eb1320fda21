#include "installer/inst.h"
#include "platform/system/IniFiles.h"
#include "platform/system/Registry.h"
#include "platform/system/ShellFolders.h"
#include "skin/SkinPassword.h"
#include "tests/fixtures/NameSwapper.h"
#include "tests/fixtures/SmallDisk.h"
#include "tools/SkinWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>

namespace {

const QString Company = QStringLiteral("Acme Software");
const QString UninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + Company;

void Put(const QString &FileName, const QByteArray &Data = "x")
{
    QDir().mkpath(QFileInfo(FileName).path());
    QFile File(FileName);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

QByteArray Contents(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

void PutLink(const QString &FileName, const QString &Target)
{
    QDir().mkpath(QFileInfo(FileName).path());
    TShellLink Link;
    Link.SetPath(Target);
    Link.SetDescription("Tambrix");
    ASSERT_TRUE(Link.Save(FileName));
}

// An installation made by hand, as the installer leaves it, with traps outside it that the
// uninstaller must leave alone; the real uninstaller program runs on it.
class UninstallTest : public ::testing::Test
{
protected:
    QTemporaryDir Root;
    QString Home = Root.filePath("home");
    QString Dest = Root.filePath("opt/") + Company;
    QString Outside = Root.filePath("outside");
    QString Desktop = Home + "/Desktop";
    QString Menu = Home + "/.local/share/applications/" + Company;

    const QString Program = QStringLiteral(TAMBRIX_BINARY_DIR "/bin/uninstall");

    void SetUp() override
    {
        if (!QFileInfo(Program).isExecutable())
            GTEST_SKIP() << "the uninstall program is not built";
        MakeInstallation();
        SetRegistryFolder(Root.filePath("registry"));
    }

    void MakeInstallation()
    {
        ASSERT_TRUE(QDir().mkpath(Dest));
        ASSERT_TRUE(QFile::copy(Program, Dest + "/uninstall.exe"));
        WriteSkinFile(Dest + "/tambrix.skn", QString::fromLatin1(SkinPassword),
            {StandardSkinRow("Image", "1", 2026, Company, "", "", "", "", {}, {}, "")});
        Put(Dest + "/tambrix.exe");
        Put(Dest + "/Data/Images/a.jpg");
        Put(Dest + "/Data/own.txt"); // not listed: stays, and so does its folder
        Put(Outside + "/victim.txt");
        Put(Outside + "/linked/victim.txt");
        ASSERT_TRUE(QFile::link(Outside + "/linked", Dest + "/link"));
        ASSERT_TRUE(QDir().mkpath(Outside + "/empty"));
        ASSERT_TRUE(QFile::link(Outside + "/empty", Dest + "/emptylink"));
    }

    void TearDown() override { SetRegistryFolder(QString()); }

    // A list made by hand, complete with its end mark.
    void WriteList(const QStringList &Dirs, const QStringList &Files)
    {
        TMemIniFile Ini(Dest + "/uninstall.ini");
        Ini.WriteString("Groups", "gr0", "Tambrix");
        for (const QString &Key : Dirs)
            Ini.WriteString("Dirs", Key, "");
        for (const QString &Key : Files)
            Ini.WriteString("Files", Key, "");
        Put(Dest + "/uninstall.ini", EndUninstallList(Ini.Data()));
    }

    void Register(const QString &UninstallString)
    {
        TRegistry Reg;
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(Reg.OpenKey(UninstallKey, true));
        Reg.WriteString("DisplayName", Company);
        Reg.WriteString("UninstallString", UninstallString);
    }

    bool Registered()
    {
        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        return Reg.KeyExists(UninstallKey);
    }

    int Run(const QString &Program, QByteArray *Output = nullptr)
    {
        QProcess Process;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("HOME", Home);
        Env.remove("XDG_CONFIG_HOME");
        Env.remove("XDG_DATA_HOME");
        Env.insert("TAMBRIX_REGISTRY", Root.filePath("registry"));
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        Process.setProcessEnvironment(Env);
        Process.start(Program, {"--quiet"});
        if (!Process.waitForFinished(30000))
            return -1;
        if (Output)
            *Output = Process.readAllStandardError();
        return Process.exitCode();
    }
};

TEST_F(UninstallTest, RemovesTheInstallationAndNothingElse)
{
    WriteList({Dest + "/", Dest + "//", Dest + "/Data", Dest + "/Data/Images", Outside,
                  Dest + "/../../outside"},
        {Dest + "//tambrix.exe", Dest + "//tambrix.skn", Dest + "/Data/Images/a.jpg",
            Dest + "/../../outside/victim.txt", Outside + "/victim.txt", "relative/victim.txt"});
    PutLink(Desktop + "/Tambrix.lnk", Dest + "//tambrix.exe");
    PutLink(Menu + "/Tambrix.lnk", Dest + "//tambrix.exe");
    PutLink(Menu + "/Uninstall " + Company + ".lnk", Dest + "/uninstall.exe");
    Register(Dest + "/uninstall.exe");

    EXPECT_EQ(Run(Dest + "/uninstall.exe"), 0);

    for (const char *Gone :
        {"/tambrix.exe", "/tambrix.skn", "/Data/Images", "/uninstall.exe", "/uninstall.ini"})
        EXPECT_FALSE(QFileInfo::exists(Dest + Gone)) << Gone;
    EXPECT_TRUE(QFileInfo::exists(Dest + "/Data/own.txt"));
    EXPECT_TRUE(QFileInfo(Dest + "/link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(Outside + "/victim.txt"));
    EXPECT_TRUE(QFileInfo::exists(Outside + "/linked/victim.txt"));
    EXPECT_TRUE(QFileInfo(Outside + "/empty").isDir());
    EXPECT_FALSE(QFileInfo::exists(Desktop + "/Tambrix.lnk"));
    EXPECT_FALSE(QFileInfo::exists(Menu)); // empty, so removed
    EXPECT_TRUE(QFileInfo(Desktop).isDir());
    EXPECT_FALSE(Registered());
}

// A listed folder that is no longer the folder setup made, but a link or a file in its place
// (or in place of a folder above it), is named with what it held: the uninstaller removes
// nothing through it, exits with status 1 and keeps itself and its list. What it can remove
// goes.
TEST_F(UninstallTest, AFolderReplacedByALinkOrAFileIsNamed)
{
    const QString Listed = ": a link or a file stands in place of ";
    const struct {
        const char *name;
        const char *level; // below the destination, replaced; its folder is moved aside
        const char *kind;  // "link" to a folder outside, "dangling" link, or "file"
        QStringList named; // "@" stands for the destination
    } cases[] = {
        {"a listed folder swapped for a link", "Data/Images", "link",
            {"@/Data/Images/a.jpg" + Listed + "@/Data/Images, so it was not removed.",
                "@/Data/Images" + Listed + "the folder, so it was not removed."}},
        {"a listed folder swapped for a dangling link", "Data/Images", "dangling",
            {"@/Data/Images/a.jpg" + Listed + "@/Data/Images, so it was not removed.",
                "@/Data/Images" + Listed + "the folder, so it was not removed."}},
        {"a listed folder swapped for a file", "Data/Images", "file",
            {"@/Data/Images/a.jpg" + Listed + "@/Data/Images, so it was not removed.",
                "@/Data/Images" + Listed + "the folder, so it was not removed."}},
        {"a folder above it swapped for a link", "Data", "link",
            {"@/Data/Images/a.jpg" + Listed + "@/Data, so it was not removed.",
                "@/Data/Images" + Listed + "@/Data, so it was not removed.",
                "@/Data" + Listed + "the folder, so it was not removed."}},
    };
    int Case = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dest = Root.filePath(QString("replaced%1/").arg(++Case)) + Company;
        MakeInstallation();
        WriteList({Dest + "/", Dest + "//", Dest + "/Data", Dest + "/Data/Images"},
            {Dest + "//tambrix.exe", Dest + "//tambrix.skn", Dest + "/Data/Images/a.jpg"});
        Register(Dest + "/uninstall.exe");
        const QString Trap = Root.filePath(QString("trap%1").arg(Case));
        Put(Trap + "/a.jpg", "outside");
        Put(Trap + "/Images/a.jpg", "outside");
        const QString Level = Dest + '/' + c.level;
        ASSERT_TRUE(QDir().rename(Level, Level + ".moved"));
        if (qstrcmp(c.kind, "file") == 0)
            Put(Level, "a file");
        else
            ASSERT_TRUE(
                QFile::link(qstrcmp(c.kind, "link") == 0 ? Trap : Trap + "/missing", Level));

        QByteArray Output;
        EXPECT_EQ(Run(Dest + "/uninstall.exe", &Output), 1);
        QString Expected = c.named.join("\r\n");
        Expected.replace('@', Dest);
        EXPECT_TRUE(Output.contains(
            (Company + " could not be removed completely. These remain:\r\n" + Expected + '\n')
                .toUtf8()))
            << Output.constData();
        EXPECT_EQ(Contents(Trap + "/a.jpg"), "outside");
        EXPECT_EQ(Contents(Trap + "/Images/a.jpg"), "outside");
        EXPECT_EQ(QFileInfo(Level).isSymLink(), qstrcmp(c.kind, "file") != 0);
        EXPECT_TRUE(QFileInfo::exists(Level + ".moved"));
        for (const char *Kept : {"/uninstall.exe", "/uninstall.ini"})
            EXPECT_TRUE(QFileInfo::exists(Dest + Kept)) << Kept;
        EXPECT_FALSE(QFileInfo::exists(Dest + "/tambrix.exe"));
        EXPECT_TRUE(Registered());
    }
}

// Another user swaps a listed folder and a link to a folder of theirs, over and over, while the
// uninstaller runs: nothing outside is removed, and every listed file left behind is named, with
// exit status 1 and the uninstaller and its list kept. Each round is a fresh installation.
TEST_F(UninstallTest, AFolderSwappedDuringTheRunIsNamed)
{
    const int Count = 800;
    int Rounds = 0, LeftInAll = 0;
    for (int Round = 0; Round < 3; ++Round) {
        SCOPED_TRACE("round " + std::to_string(Round));
        Dest = Root.filePath(QString("race%1/").arg(Round)) + Company;
        MakeInstallation();
        const QString Trap = Root.filePath(QString("racetrap%1").arg(Round));
        QStringList Files;
        for (int i = 0; i < Count; ++i) {
            Put(Dest + "/Data/f" + QString::number(i));
            Put(Trap + "/f" + QString::number(i), "outside");
            Files << "Data/f" + QString::number(i);
        }
        const QString List = Dest + "/uninstall.ini";
        Put(List, UninstallList(List, {}, Dest, Files));
        ASSERT_TRUE(QFile::link(Trap, Dest + "/Data.swap"));

        QByteArray Output;
        int Exit = -1;
        {
            TNameSwapper Swapper(Dest + "/Data", Dest + "/Data.swap");
            if (!Swapper.Running())
                GTEST_SKIP() << "the file system cannot exchange names";
            Swapper.AwaitSwap();
            Exit = Run(Dest + "/uninstall.exe", &Output);
        }
        ASSERT_TRUE(QFileInfo(Dest + "/Data.swap").isSymLink()); // put back

        int Left = 0;
        for (int i = 0; i < Count; ++i) {
            const QString File = Dest + "/Data/f" + QString::number(i);
            EXPECT_EQ(Contents(Trap + "/f" + QString::number(i)), "outside") << i;
            if (QFileInfo::exists(File)) {
                ++Left;
                EXPECT_TRUE(Output.contains((File + ": ").toUtf8())) << File.toStdString();
            }
        }
        if (Left > 0) {
            EXPECT_EQ(Exit, 1);
            EXPECT_TRUE(QFileInfo::exists(Dest + "/uninstall.exe"));
            EXPECT_TRUE(QFileInfo::exists(List));
        }
        ++Rounds;
        LeftInAll += Left;
    }
    std::printf("%d rounds of %d files: %d left behind\n", Rounds, Count, LeftInAll);
}

// The folders a listed folder needed are removed with it once empty, up to the destination and
// never above it; a folder still holding a file of someone else stays.
TEST_F(UninstallTest, RemovesTheFoldersLeftEmpty)
{
    const QString Deep = QStringList(60, "L").join('/');
    const struct {
        const char *name;
        QString file; // installed and listed, below the destination
        QString own;  // a file that is not listed, or empty
        QString kept; // the folder that stays, or empty for none
    } cases[] = {
        {"a folder and its parent", "Sub/Inner/f.txt", "", ""},
        {"sixty levels", Deep + "/f.txt", "", ""},
        {"a parent holding a file of the user's", "Sub/Inner/f.txt", "Sub/own.txt", "Sub"},
    };
    int Case = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dest = Root.filePath(QString("empty%1/").arg(++Case)) + Company;
        MakeInstallation();
        QFile::remove(Dest + "/link");
        QFile::remove(Dest + "/emptylink");
        QDir(Dest + "/Data").removeRecursively();
        Put(Dest + '/' + c.file);
        if (!c.own.isEmpty())
            Put(Dest + '/' + c.own);
        const QString List = Dest + "/uninstall.ini";
        Put(List, UninstallList(List, {}, Dest, {"/tambrix.ex_", "/tambrix.skn", c.file}));

        QByteArray Output;
        EXPECT_EQ(Run(Dest + "/uninstall.exe", &Output), 0) << Output.constData();

        EXPECT_FALSE(QFileInfo::exists(Dest + '/' + c.file));
        const QString Top = c.file.section('/', 0, 0);
        if (c.kept.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(Dest)); // the destination too, once empty
        } else {
            EXPECT_FALSE(QFileInfo::exists(Dest + '/' + c.file.section('/', 0, -2)));
            EXPECT_TRUE(QFileInfo::exists(Dest + '/' + c.own));
            EXPECT_EQ(QDir(Dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{Top});
        }
        EXPECT_TRUE(QFileInfo(QFileInfo(Dest).path()).isDir()); // never above it
    }
}

TEST_F(UninstallTest, LeavesForeignLinksAndEntries)
{
    QFile::remove(Dest + "/link");
    WriteList({Dest + "/", Dest + "//"}, {Dest + "//tambrix.exe", Dest + "//tambrix.skn"});
    // links of the same names that point elsewhere, and an entry of another installation
    PutLink(Desktop + "/Tambrix.lnk", "/opt/Other/tambrix.exe");
    PutLink(Menu + "/Tambrix.lnk", Dest + "/../elsewhere/tambrix.exe");
    Put(Menu + "/Uninstall " + Company + ".lnk", "not a link");
    Register("/opt/Other/uninstall.exe");

    EXPECT_EQ(Run(Dest + "/uninstall.exe"), 0);

    EXPECT_FALSE(QFileInfo::exists(Dest + "/tambrix.exe"));
    EXPECT_TRUE(QFileInfo::exists(Desktop + "/Tambrix.lnk"));
    EXPECT_TRUE(QFileInfo::exists(Menu + "/Tambrix.lnk"));
    EXPECT_TRUE(QFileInfo::exists(Menu + "/Uninstall " + Company + ".lnk"));
    EXPECT_TRUE(Registered());
    // the destination held an unlisted file, so it stays
    EXPECT_TRUE(QFileInfo::exists(Dest + "/Data/own.txt"));
    EXPECT_FALSE(QFileInfo::exists(Dest + "/uninstall.exe"));
}

// The user's user-dirs.dirs may name any folder as the desktop: the uninstaller, run as root,
// neither makes such a folder outside the home nor removes a link from one.
TEST_F(UninstallTest, KeepsToTheDesktopInTheHome)
{
    const struct {
        const char *name;
        QByteArray desktop; // "@" stands for the outside folder
        bool exists;        // the folder is there, holding a link to this installation
    } cases[] = {
        {"a folder elsewhere", "@/Desk", true},
        {"a missing folder out of the home by dot-dot", "$HOME/../outside/Made", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dest = Root.filePath(QString("opt%1/").arg(n++)) + Company;
        MakeInstallation();
        WriteList({Dest + "/", Dest + "//"}, {Dest + "//tambrix.exe", Dest + "//tambrix.skn"});
        const QByteArray Value = QByteArray(c.desktop).replace("@", QFile::encodeName(Outside));
        const QString Folder = QDir::cleanPath(QString::fromUtf8(Value).replace("$HOME", Home));
        if (c.exists) {
            PutLink(Folder + "/Tambrix.lnk", Dest + "//tambrix.exe");
        }
        Put(Home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + Value + "\"\n");

        EXPECT_EQ(Run(Dest + "/uninstall.exe"), 0);

        EXPECT_FALSE(QFileInfo::exists(Dest + "/tambrix.exe"));
        EXPECT_EQ(QFileInfo::exists(Folder), c.exists);
        if (c.exists) {
            EXPECT_TRUE(QFileInfo::exists(Folder + "/Tambrix.lnk"));
        }
        EXPECT_FALSE(QFileInfo::exists(Home + "/Desktop")); // no other desktop either
    }
}

// What cannot be removed is named, the exit status says so, and the uninstaller keeps itself,
// its list and its entry for another run.
TEST_F(UninstallTest, ReportsWhatItCannotRemove)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const QString Disk = Root.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(Disk));
    TSmallDisk Mount(Disk, "64m"); // room for a sanitizer build of the uninstaller
    if (!Mount.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    Dest = Disk + '/' + Company;
    MakeInstallation(); // again, on the small disk
    WriteList({Dest + "/", Dest + "//", Dest + "/Data", Dest + "/Data/Images"},
        {Dest + "//tambrix.exe", Dest + "//tambrix.skn", Dest + "/Data/Images/a.jpg"});
    PutLink(Desktop + "/Tambrix.lnk", Dest + "//tambrix.exe");
    Register(Dest + "/uninstall.exe");
    ASSERT_TRUE(Mount.SetReadOnly(true));

    QByteArray Output;
    EXPECT_EQ(Run(Dest + "/uninstall.exe", &Output), 1);
    EXPECT_TRUE(Output.contains(" could not be removed completely. These remain:"))
        << Output.constData();
    for (const QString &Key : {Dest + "//tambrix.exe", Dest + "/Data/Images/a.jpg"})
        EXPECT_TRUE(Output.contains((Key + ": The media is write protected.").toUtf8()))
            << Output.constData();
    EXPECT_FALSE(Output.contains("was removed"));
    EXPECT_TRUE(Registered());
    EXPECT_FALSE(QFileInfo::exists(Desktop + "/Tambrix.lnk")); // what it could remove is gone

    ASSERT_TRUE(Mount.SetReadOnly(false));
    EXPECT_EQ(Run(Dest + "/uninstall.exe"), 0); // and another run finishes the work
    EXPECT_FALSE(QFileInfo::exists(Dest + "/tambrix.exe"));
    EXPECT_FALSE(QFileInfo::exists(Dest + "/uninstall.ini"));
    EXPECT_FALSE(Registered());
}

// A list cut short at any byte, as a full disk or a crash may leave it, is damaged: nothing
// is removed, and the uninstaller and its list stay. Only the whole list is taken.
TEST_F(UninstallTest, AListCutShortAnywhereIsDamaged)
{
    const QString List = Dest + "/uninstall.ini";
    const QByteArray Whole =
        UninstallList(List, {}, Dest, {"/tambrix.ex_", "/tambrix.skn", "Data/Images/a.jpg"});
    for (qsizetype Size = 0; Size < Whole.size(); ++Size)
        ASSERT_FALSE(UninstallListBody(Whole.first(Size))) << Size << " bytes";
    // the real uninstaller on the list cut at each line's start and inside each line
    std::set<qsizetype> Cuts;
    for (qsizetype Start = 0; Start < Whole.size();) {
        const qsizetype Next = Whole.indexOf('\n', Start) + 1;
        ASSERT_GT(Next, Start); // setup ends every line
        Cuts.insert(Start);
        Cuts.insert((Start + Next) / 2);
        Start = Next;
    }
    PutLink(Desktop + "/Tambrix.lnk", Dest + "//tambrix.exe");
    Register(Dest + "/uninstall.exe");
    for (const qsizetype Size : Cuts) {
        SCOPED_TRACE(std::to_string(Size) + " bytes, ending \""
            + Whole.first(Size).right(12).replace('\n', "\\n").toStdString() + '"');
        Put(List, Whole.first(Size));
        QByteArray Output;
        EXPECT_EQ(Run(Dest + "/uninstall.exe", &Output), 1);
        EXPECT_TRUE(Output.contains((List + " is damaged (").toUtf8())) << Output.constData();
        for (const char *Kept : {"/uninstall.exe", "/tambrix.exe", "/Data/Images/a.jpg"})
            EXPECT_TRUE(QFileInfo::exists(Dest + Kept)) << Kept;
        EXPECT_TRUE(Contents(List) == Whole.first(Size));
        EXPECT_TRUE(QFileInfo::exists(Desktop + "/Tambrix.lnk"));
        EXPECT_TRUE(Registered());
    }

    Put(List, Whole);
    QByteArray Output;
    EXPECT_EQ(Run(Dest + "/uninstall.exe", &Output), 0) << Output.constData();
    for (const char *Gone :
        {"/uninstall.exe", "/uninstall.ini", "/tambrix.exe", "/tambrix.skn", "/Data/Images"})
        EXPECT_FALSE(QFileInfo::exists(Dest + Gone)) << Gone;
    EXPECT_FALSE(QFileInfo::exists(Desktop + "/Tambrix.lnk"));
    EXPECT_FALSE(Registered());
}

TEST_F(UninstallTest, WithoutListNothingHappens)
{
    Register(Dest + "/uninstall.exe");
    EXPECT_EQ(Run(Dest + "/uninstall.exe"), 1);
    EXPECT_TRUE(QFileInfo::exists(Dest + "/uninstall.exe"));
    EXPECT_TRUE(QFileInfo::exists(Dest + "/tambrix.exe"));
    EXPECT_TRUE(Registered());
}

} // namespace

// A list that is not one setup writes is named as damaged: nothing is removed (no file, no
// link, no entry), the uninstaller and its list stay, and the exit status says so.
TEST_F(UninstallTest, ADamagedListRemovesNothing)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> damage; // given the list's file name
        const char *reason;
    } cases[] = {
        {"only [Groups], as a full disk left it",
            [](const QString &List) { Put(List, "[Groups]\ngr0=Tambrix\n"); },
            "it has no [Files] section"},
        {"random bytes",
            [](const QString &List) {
                QByteArray Bytes(1 << 20, '\0');
                QRandomGenerator Random(17);
                for (char &Byte : Bytes)
                    Byte = char(Random.bounded(256));
                Put(List, Bytes);
            },
            "it has no [Files] section"},
        {"a good list grown past 64 MB",
            [](const QString &List) { ASSERT_TRUE(QFile::resize(List, (64 << 20) + 1)); },
            "it is larger than 64 MB"},
    };
    int Case = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dest = Root.filePath(QString("case%1/").arg(++Case)) + Company; // a whole installation
        MakeInstallation();
        const QString List = Dest + "/uninstall.ini";
        WriteList({Dest + "/", Dest + "//", Dest + "/Data", Dest + "/Data/Images"},
            {Dest + "//tambrix.exe", Dest + "//tambrix.skn", Dest + "/Data/Images/a.jpg"});
        c.damage(List);
        const QByteArray Before = Contents(List);
        PutLink(Desktop + "/Tambrix.lnk", Dest + "//tambrix.exe");
        PutLink(Menu + "/Uninstall " + Company + ".lnk", Dest + "/uninstall.exe");
        Register(Dest + "/uninstall.exe");

        QByteArray Output;
        EXPECT_EQ(Run(Dest + "/uninstall.exe", &Output), 1);
        EXPECT_TRUE(Output.contains(
            (List + " is damaged (" + c.reason + "), so nothing was removed.").toUtf8()))
            << Output.constData();
        EXPECT_FALSE(Output.contains("was removed from"));
        for (const char *Kept : {"/uninstall.exe", "/uninstall.ini", "/tambrix.exe", "/tambrix.skn",
                 "/Data/Images/a.jpg"})
            EXPECT_TRUE(QFileInfo::exists(Dest + Kept)) << Kept;
        EXPECT_TRUE(Contents(List) == Before); // the list stays as it was
        EXPECT_TRUE(QFileInfo::exists(Desktop + "/Tambrix.lnk"));
        EXPECT_TRUE(QFileInfo::exists(Menu + "/Uninstall " + Company + ".lnk"));
        EXPECT_TRUE(Registered());
    }
}
