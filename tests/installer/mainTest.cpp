/*
 * Runs the shipped installer folder's setup and uninstaller as child processes, each with a home
 * and registry folder of the test's own. The tests then check what the programs leave on disk, in
 * the registry, in desktop and menu links and in their output. SetUp skips the test unless the
 * dist folder and the click-through setup build exist, and points this process's registry at the
 * same folder that Run hands the children through TAMBRIX_REGISTRY. TearDown clears that setting
 * again. Each test copies the test setup and a chosen set of shipped files into a fresh installer
 * folder and runs it against Target.
 */
#include "platform/system/IniFiles.h"
#include "platform/system/Registry.h"
#include "tests/fixtures/SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <optional>

namespace {

// The files as shipped; installed copies are compared byte for byte against these.
const QString Dist = QStringLiteral(TAMBRIX_BINARY_DIR "/dist");
// the test build of setup, which clicks through its wizard below the folder it is given
const QString ClickThroughSetup = QStringLiteral(SETUP_CLICKTHROUGH);

// Yields the marker "<missing>" instead of an empty array when the file cannot be opened, so a
// failed comparison shows why.
QByteArray Get(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// Lists every entry below Folder, hidden and system ones included, as a path relative to Folder
// with a leading slash. For example, /t holding A/b gives "/A" and "/A/b". The list is sorted so
// that iteration order never affects a comparison.
QStringList Tree(const QString &Folder)
{
    QStringList Entries;
    QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (It.hasNext())
        Entries << It.next().mid(Folder.size());
    Entries.sort();
    return Entries;
}

struct TRun {
    int ExitCode = -1;
    QString Output;
};

// The real installer folder's programs, run headless with a home and a registry folder of
// the test's own.
class SetupProgramTest : public ::testing::Test
{
protected:
    // Every path the fixture uses lies below this folder, which is deleted with the fixture.
    QTemporaryDir Root;
    QString Home = Root.filePath("home");
    QString Registry = Root.filePath("registry");
    QString Target = Root.filePath("target");

    void SetUp() override
    {
        for (const char *Name : {"setup", "tambrix.ex_", "tambrix.skn", "uninstall.ex_"})
            if (!QFileInfo::exists(Dist + '/' + Name))
                GTEST_SKIP() << "the installer folder lacks " << Name;
        if (!QFileInfo::exists(ClickThroughSetup))
            GTEST_SKIP() << "the test build of setup is missing";
        QDir().mkpath(Home);
        QDir().mkpath(Target);
        // Makes RegisteredUninstaller in this process read the registry folder the child programs
        // write to.
        SetRegistryFolder(Registry);
    }

    void TearDown() override { SetRegistryFolder(QString()); }

    // A copy of the installer folder under Name with the test build as its setup, and the
    // files of Files from the real one.
    QString InstallerFolder(const QString &Name, const QStringList &Files)
    {
        const QString Folder = Root.filePath(Name);
        EXPECT_TRUE(QDir().mkpath(Folder));
        // The click-through test build is copied in under the name setup; only the listed files
        // come from the shipped folder.
        EXPECT_TRUE(QFile::copy(ClickThroughSetup, Folder + "/setup"));
        for (const QString &File : Files)
            EXPECT_TRUE(QFile::copy(Dist + '/' + File, Folder + '/' + File));
        return Folder;
    }

    TRun Run(const QString &Program, const QStringList &Arguments)
    {
        QProcess Process;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("HOME", Home);
        // With these removed, the children derive their config and data folders from HOME, so
        // links land under Home.
        Env.remove("XDG_CONFIG_HOME");
        Env.remove("XDG_DATA_HOME");
        Env.insert("TAMBRIX_REGISTRY", Registry);
        Env.insert("QT_QPA_PLATFORM", "offscreen");
        Process.setProcessEnvironment(Env);
        // Output then holds standard output and standard error together, in the order written.
        Process.setProcessChannelMode(QProcess::MergedChannels);
        Process.start(Program, Arguments);
        TRun Result;
        // A run still going after 30 s keeps ExitCode at -1, so checks for 0 or 1 fail; whatever
        // output it wrote so far is still returned.
        if (Process.waitForFinished(30000))
            Result.ExitCode = Process.exitCode();
        Result.Output = QString::fromLocal8Bit(Process.readAll());
        return Result;
    }

    std::optional<QString> RegisteredUninstaller(const QString &Company)
    {
        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        // The false argument opens the key without creating it. A missing key gives nullopt, which
        // tells "no entry" apart from an empty string.
        if (!Reg.OpenKey(
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company, false))
            return std::nullopt;
        return Reg.ReadString("UninstallString");
    }
};

// lnkinfo's reading of a link: "target|description".
QString LnkInfo(const QString &FileName)
{
    QProcess Process;
    Process.start("lnkinfo", {FileName});
    if (!Process.waitForFinished(30000))
        return "<lnkinfo failed>";
    QString Path, Description;
    // The text after the first ": " on the "Local path" and "Description" lines is taken. Either
    // part stays empty if lnkinfo prints no such line.
    for (const QString &Line : QString::fromUtf8(Process.readAllStandardOutput()).split('\n')) {
        if (Line.trimmed().startsWith("Local path"))
            Path = Line.section(": ", 1);
        if (Line.trimmed().startsWith("Description"))
            Description = Line.section(": ", 1);
    }
    return Path + '|' + Description;
}

TEST_F(SetupProgramTest, InstallsAndUninstallsEndToEnd)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing needs root";
    const QString Installer =
        InstallerFolder("installer", {"tambrix.ex_", "tambrix.skn", "uninstall.ex_"});
    const TRun Setup = Run(Installer + "/setup", {Target});
    ASSERT_EQ(Setup.ExitCode, 0) << Setup.Output.toStdString();
    const QStringList Installed = Tree(Target);
    // Five entries: the company folder plus tambrix.exe, tambrix.skn, uninstall.exe and
    // uninstall.ini inside it.
    ASSERT_EQ(Installed.size(), 5) << Installed.join(' ').toStdString();
    // The folder's path is a prefix of its children's paths, so it sorts first.
    const QString CompanyFolder = Installed.first(); // "/<company>"
    const QString Company = CompanyFolder.mid(1);
    const QString D = Target + CompanyFolder;
    EXPECT_EQ(Installed,
        (QStringList{CompanyFolder, CompanyFolder + "/tambrix.exe", CompanyFolder + "/tambrix.skn",
            CompanyFolder + "/uninstall.exe", CompanyFolder + "/uninstall.ini"}));
    EXPECT_EQ(Get(D + "/tambrix.exe"), Get(Dist + "/tambrix.ex_"));
    EXPECT_EQ(Get(D + "/tambrix.skn"), Get(Dist + "/tambrix.skn"));
    EXPECT_EQ(Get(D + "/uninstall.exe"), Get(Dist + "/uninstall.ex_"));
    EXPECT_TRUE(QFileInfo(D + "/tambrix.exe").isExecutable());
    EXPECT_TRUE(QFileInfo(D + "/uninstall.exe").isExecutable());

    TIniFile Ini(D + "/uninstall.ini");
    QStringList Dirs, Files;
    Ini.ReadSection("Dirs", Dirs);
    Ini.ReadSection("Files", Files);
    // The keys are checked in the exact form setup writes them, with both D/ and D// as folders
    // and // before file names.
    EXPECT_EQ(Dirs, (QStringList{D + "/", D + "//"}));
    EXPECT_EQ(Files, (QStringList{D + "//tambrix.exe", D + "//tambrix.skn"}));
    EXPECT_EQ(RegisteredUninstaller(Company), D + "/uninstall.exe");

    const QString Menu = Home + "/.local/share/applications/" + Company;
    const QString Links[] = {Home + "/Desktop/Tambrix.lnk", Menu + "/Tambrix.lnk",
        Menu + "/Uninstall " + Company + ".lnk"};
    for (const QString &Link : Links)
        EXPECT_TRUE(QFileInfo::exists(Link)) << Link.toStdString();
    // Link targets and descriptions are read only where lnkinfo is installed; otherwise only the
    // links' existence is checked.
    if (!QStandardPaths::findExecutable("lnkinfo").isEmpty()) {
        EXPECT_EQ(LnkInfo(Links[0]), D + "//tambrix.exe|Tambrix");
        EXPECT_EQ(LnkInfo(Links[1]), D + "//tambrix.exe|Tambrix");
        EXPECT_EQ(LnkInfo(Links[2]), D + "/uninstall.exe|Uninstall " + Company);
    }

    const TRun Uninstall = Run(D + "/uninstall.exe", {"--quiet"});
    ASSERT_EQ(Uninstall.ExitCode, 0) << Uninstall.Output.toStdString();
    // An empty tree means even the company folder was removed.
    EXPECT_EQ(Tree(Target), QStringList());
    for (const QString &Link : Links)
        EXPECT_FALSE(QFileInfo::exists(Link)) << Link.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Menu));
    EXPECT_EQ(RegisteredUninstaller(Company), std::nullopt);
}

TEST_F(SetupProgramTest, EndsWithoutAReadableSkin)
{
    const QByteArray Shipped = Get(Dist + "/tambrix.skn");
    const struct {
        const char *name;
        QByteArray skin; // empty: no skin file
        const char *message;
        const char *kind = "file";
    } cases[] = {
        {"missing", QByteArray(), "Skin file not found."},
        {"damaged", QByteArray(2048, '\x5a'), "Incorrect Skin format."},
        {"last page cut off", Shipped.left(Shipped.size() - 4096), "Incorrect Skin format."},
        {"a folder", QByteArray(), "Skin file not found.", "folder"},
        {"a FIFO", QByteArray(), "Skin file not found.", "fifo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString Folder = InstallerFolder(c.name, {"tambrix.ex_"});
        const QString SkinName = Folder + "/tambrix.skn";
        // An empty skin with kind "file" writes nothing, which is the "missing" case.
        if (!c.skin.isEmpty()) {
            QFile Skin(SkinName);
            ASSERT_TRUE(Skin.open(QIODevice::WriteOnly));
            Skin.write(c.skin);
        } else if (qstrcmp(c.kind, "folder") == 0) {
            ASSERT_TRUE(QDir().mkdir(SkinName));
        } else if (qstrcmp(c.kind, "fifo") == 0) {
            // The FIFO has no writer. The expected exit status 0 within Run's 30 s means setup
            // must not wait on it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(SkinName).constData(), 0644), 0);
        }
        const TRun Setup = Run(Folder + "/setup", {Target});
        // Ending for want of a skin is still exit status 0; the message and the empty folders show
        // that nothing was installed.
        EXPECT_EQ(Setup.ExitCode, 0) << Setup.Output.toStdString();
        // The message must appear exactly once, not repeated.
        EXPECT_EQ(Setup.Output.count(c.message), 1) << Setup.Output.toStdString();
        EXPECT_FALSE(Setup.Output.contains("tambrix.skn file not found."))
            << Setup.Output.toStdString();
        EXPECT_FALSE(Setup.Output.contains("installed into")) << Setup.Output.toStdString();
        EXPECT_EQ(Tree(Target), QStringList());
        EXPECT_EQ(Tree(Home), QStringList());
    }
}

// A destination too small for the programs: the run names what it could not install and
// does not end as a success; what fitted is listed for the uninstaller. The disk is sized
// from the installer folder's files, whatever the build type made of the programs: room for
// the skin and the list of installed files, but for neither program.
TEST_F(SetupProgramTest, AFullDestinationIsNoSuccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting and installing need root";
    const QString Installer =
        InstallerFolder("installer", {"tambrix.ex_", "tambrix.skn", "uninstall.ex_"});
    // ListRoom is 16 pages, 65536 bytes, left for uninstall.ini and the folder entries.
    const qint64 Page = 4096, ListRoom = 16 * Page;
    const qint64 Skin = QFileInfo(Dist + "/tambrix.skn").size();
    // The skin's size is rounded up to whole pages. For example, a 10000-byte skin gives
    // (10000+4095)/4096 = 3 pages = 12288 bytes, and with ListRoom the disk size is 77824.
    const qint64 Room = (Skin + Page - 1) / Page * Page + ListRoom;
    const TSmallDisk Disk(Target, QByteArray::number(Room).constData());
    if (!Disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    struct statvfs Free;
    ASSERT_EQ(::statvfs(QFile::encodeName(Target).constData(), &Free), 0);
    // Free space is measured rather than assumed. The asserts below check that it fits the skin
    // and the list but is smaller than either program, so the case holds for any build size.
    const qint64 Measured = qint64(Free.f_bavail) * qint64(Free.f_frsize);
    ASSERT_GE(Measured, Skin + ListRoom);
    for (const char *Program : {"tambrix.ex_", "uninstall.ex_"})
        ASSERT_GT(QFileInfo(Dist + '/' + Program).size(), Measured) << Program;

    const TRun Setup = Run(Installer + "/setup", {Target});
    // Exit status 1 marks the incomplete install.
    EXPECT_EQ(Setup.ExitCode, 1) << Setup.Output.toStdString();
    EXPECT_TRUE(Setup.Output.contains("Setup could not install these files:"))
        << Setup.Output.toStdString();
    EXPECT_TRUE(Setup.Output.contains("the install did not complete"));
    const QStringList Installed = Tree(Target);
    ASSERT_FALSE(Installed.isEmpty());
    const QString D = Target + Installed.first();
    // Each program is named with the key form setup uses for it: // before tambrix.exe, a single
    // slash before uninstall.exe.
    for (const char *Missing : {"//tambrix.exe", "/uninstall.exe"})
        EXPECT_TRUE(Setup.Output.contains(D + Missing + ": There is not enough space on the disk."))
            << Setup.Output.toStdString();
    EXPECT_EQ(Get(D + "/tambrix.skn"), Get(Dist + "/tambrix.skn"));
    QStringList Files;
    TIniFile(D + "/uninstall.ini").ReadSection("Files", Files);
    // The Files section holds the same two keys as after a complete install.
    EXPECT_EQ(Files, (QStringList{D + "//tambrix.exe", D + "//tambrix.skn"}));
}

} // namespace
