#include "installer/LinkCtr.h"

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

TEST_F(LinkCtrTest, SpecialFoldersEndWithOneSeparator)
{
    QString Path;
    GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, Path);
    EXPECT_EQ(Path, Dir.path() + "/Desktop/");
    GetSpecialFolder(CSIDL_PROGRAMS, Path);
    EXPECT_EQ(Path, Dir.path() + "/.local/share/applications/");

    // a folder at the root keeps its single separator
    QDir().mkpath(Dir.filePath("config"));
    QFile UserDirs(Dir.filePath("config/user-dirs.dirs"));
    ASSERT_TRUE(UserDirs.open(QIODevice::WriteOnly));
    UserDirs.write("XDG_DESKTOP_DIR=\"/\"\n");
    UserDirs.close();
    GetSpecialFolder(CSIDL_DESKTOPDIRECTORY, Path);
    EXPECT_EQ(Path, "/");

    qunsetenv("HOME");
    Path = "before";
    GetSpecialFolder(CSIDL_PROGRAMS, Path);
    EXPECT_EQ(Path, "before");
}

TEST_F(LinkCtrTest, CreateFolderOneLevel)
{
    EXPECT_TRUE(CreateFolder(Dir.filePath("Acme")));
    EXPECT_TRUE(QFileInfo(Dir.filePath("Acme")).isDir());
    QFile Marker(Dir.filePath("Acme/marker"));
    ASSERT_TRUE(Marker.open(QIODevice::WriteOnly));
    Marker.close();
    EXPECT_TRUE(CreateFolder(Dir.filePath("Acme"))); // exists: true, nothing changes
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("Acme/marker")));
    EXPECT_FALSE(CreateFolder(Dir.filePath("Acme/marker"))); // a file is no folder
    EXPECT_TRUE(QFileInfo(Dir.filePath("Acme/marker")).isFile());
    EXPECT_FALSE(CreateFolder(Dir.filePath("missing/Acme")));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));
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
