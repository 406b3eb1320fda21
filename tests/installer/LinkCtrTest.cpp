#include "installer/LinkCtr.h"

#include "platform/system/Files.h"
#include "platform/system/ShellFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A home folder of the test's own for the special folders; puts the old one back.
class LinkCtrTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QByteArray FOldHome = qgetenv("HOME");
    QByteArray FOldConfig = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override
    {
        qputenv("HOME", QFile::encodeName(Dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.filePath("config")));
    }
    void TearDown() override
    {
        qputenv("HOME", FOldHome);
        if (FOldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FOldConfig);
    }
};

TEST_F(LinkCtrTest, SpecialFoldersAreHeldOpen)
{
    const TFolder Desktop = OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    ASSERT_TRUE(Desktop.IsOpen());
    EXPECT_EQ(Desktop.Path(), Dir.path() + "/Desktop");
    EXPECT_EQ(OpenSpecialFolder(CSIDL_PROGRAMS).Path(), Dir.path() + "/.local/share/applications");
    // what is written goes into the folder that was reached, whatever its name is now
    ASSERT_TRUE(QDir().rename(Dir.filePath("Desktop"), Dir.filePath("Moved")));
    ASSERT_TRUE(QFile::link(Dir.filePath("elsewhere"), Dir.filePath("Desktop")));
    ASSERT_TRUE(CreateLink("/opt/x", Desktop, "x.lnk", "x"));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("Moved/x.lnk")));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("elsewhere")));

    // the root is the desktop only for a home folder at the root
    QDir().mkpath(Dir.filePath("config"));
    QFile UserDirs(Dir.filePath("config/user-dirs.dirs"));
    ASSERT_TRUE(UserDirs.open(QIODevice::WriteOnly));
    UserDirs.write("XDG_DESKTOP_DIR=\"/\"\n");
    UserDirs.close();
    EXPECT_FALSE(OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY).IsOpen());
    qputenv("HOME", "/");
    EXPECT_EQ(OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY).Path(), "/");

    qunsetenv("HOME");
    EXPECT_FALSE(OpenSpecialFolder(CSIDL_PROGRAMS).IsOpen());
}

TEST_F(LinkCtrTest, CreateFolderOneLevel)
{
    const TFolder Parent = TFolder::Open(Dir.path());
    EXPECT_TRUE(CreateFolder(Parent, "Acme").IsOpen());
    EXPECT_TRUE(QFileInfo(Dir.filePath("Acme")).isDir());
    QFile Marker(Dir.filePath("Acme/marker"));
    ASSERT_TRUE(Marker.open(QIODevice::WriteOnly));
    Marker.close();
    const TFolder Again = CreateFolder(Parent, "Acme"); // exists: open, nothing changes
    EXPECT_TRUE(FileExists(Again, "marker"));
    EXPECT_FALSE(CreateFolder(Parent, "Acme/marker").IsOpen()); // a file is no folder
    EXPECT_TRUE(QFileInfo(Dir.filePath("Acme/marker")).isFile());
    EXPECT_FALSE(CreateFolder(Parent, "missing/Acme").IsOpen());
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));
    // a link in its place or on its way is refused, and nothing is made where it points
    QTemporaryDir Outside;
    ASSERT_TRUE(QFile::link(Outside.path(), Dir.filePath("Linked")));
    EXPECT_FALSE(CreateFolder(Parent, "Linked").IsOpen());
    EXPECT_FALSE(CreateFolder(Parent, "Linked/Acme").IsOpen());
    EXPECT_TRUE(QDir(Outside.path()).isEmpty());
}

TEST_F(LinkCtrTest, CreateLinkWritesTargetAndDescription)
{
    const QString Link = Dir.filePath("Tambrix.lnk");
    ASSERT_TRUE(CreateLink("/opt/Acme//tambrix.exe", Link, "Tambrix"));
    TShellLink Back;
    ASSERT_TRUE(Back.Load(Link));
    EXPECT_EQ(Back.Path(), "/opt/Acme//tambrix.exe");
    EXPECT_EQ(Back.Description(), "Tambrix");

    if (QStandardPaths::findExecutable("lnkinfo").isEmpty())
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is missing";
    QProcess LnkInfo;
    LnkInfo.start("lnkinfo", {Link});
    ASSERT_TRUE(LnkInfo.waitForFinished(30000));
    const QString Output = QString::fromUtf8(LnkInfo.readAllStandardOutput());
    EXPECT_TRUE(Output.contains("Local path\t\t\t: /opt/Acme//tambrix.exe\n"))
        << Output.toStdString();
    EXPECT_TRUE(Output.contains("Description\t\t\t: Tambrix\n")) << Output.toStdString();
}

TEST_F(LinkCtrTest, CreateLinkFailures)
{
    // a link that cannot be saved is not made
    EXPECT_FALSE(CreateLink("/opt/x", Dir.filePath("missing/x.lnk"), "x"));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));

    // without the link object nothing is written
    SetShellLinkAvailable(false);
    EXPECT_FALSE(CreateLink("/opt/x", Dir.filePath("x.lnk"), "x"));
    SetShellLinkAvailable(true);
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("x.lnk")));
}

} // namespace
