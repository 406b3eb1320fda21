/*
 * Tests TRegistry against hive files kept in a temporary folder, where the HKEY_LOCAL_MACHINE root
 * is stored as HKEY_LOCAL_MACHINE.hive. The fixture points SetRegistryFolder at that folder before
 * each test and resets it afterwards. Machine builds a TRegistry on that root with a chosen access
 * mask, and ErrorOf turns an ERegistryException into its message. The tests cover case-insensitive
 * key and value names, reads of the wrong type, refused writes that leave the file byte for byte
 * as it was, deleting keys with their subkeys, replacing the hive by rename, the hive size limit,
 * damaged hive lines, and how RegistryFolder chooses its folder.
 */
#include "platform/system/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString UninstallKey =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tambrix");

class RegistryTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Declared after Dir, so Dir is constructed first and filePath has a real folder to use.
    // Swapping the two members would build the path from a temporary directory that does not exist
    // yet.
    QString Hive = Dir.filePath("HKEY_LOCAL_MACHINE.hive");

    void SetUp() override { SetRegistryFolder(Dir.path()); }
    // The empty string lets later tests fall back to the environment variable or the default
    // folder, as RegistryFolderTest shows.
    void TearDown() override { SetRegistryFolder(QString()); }

    static QByteArray Content(const QString &FileName)
    {
        QFile File(FileName);
        // A missing file reads as "<missing>" rather than as empty, so it can never equal the real
        // contents of an empty hive.
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }

    static TRegistry Machine(unsigned Access = KEY_ALL_ACCESS)
    {
        TRegistry Reg(Access);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        return Reg;
    }
};

// Only ERegistryException is caught, and any other exception passes through. "<no error>" makes an
// expected message fail visibly when the call did not throw.
std::string ErrorOf(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const ERegistryException &E) {
        return E.what();
    }
    return "<no error>";
}

TEST_F(RegistryTest, ValuesSurviveARoundTrip)
{
    // The string holds quotes, an equals sign, brackets, a percent sign, CRLF and a tab, which are
    // the characters the hive's "[key]" and "name=type:data" lines rely on, so an exact read back
    // shows they survive a write.
    const QString Awkward = "/opt/My Company/uninstall \"a=b\" [x] 100%\r\nsecond line\tend";
    {
        TRegistry Reg = Machine();
        ASSERT_TRUE(Reg.OpenKey(UninstallKey, true));
        // CurrentPath drops the leading backslash of an absolute path, so "\Software\..." is
        // reported as "Software\...".
        EXPECT_EQ(Reg.CurrentPath().toStdString(), UninstallKey.mid(1).toStdString());
        Reg.WriteString("DisplayName", "Tambrix");
        Reg.WriteString("UninstallString", Awkward);
        // The empty name stands for the key's default value.
        Reg.WriteString("", "default value");
        Reg.WriteString("Empty", "");
        Reg.WriteInteger("NoModify", 1);
        Reg.WriteInteger("Negative", -2147483647 - 1);
        // Names match without regard to case, so this overwrites "DisplayName", and the read of
        // "DISPLAYNAME" further on returns "Tambrix 1.0".
        Reg.WriteString("displayname", "Tambrix 1.0"); // same value, other case
    }
    // The writing TRegistry has gone out of scope, so this read-only one sees only what reached
    // the hive.
    TRegistry Reg = Machine(KEY_READ);
    EXPECT_TRUE(Reg.KeyExists("\\SOFTWARE\\microsoft\\Windows"));
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Micro"));
    ASSERT_TRUE(Reg.OpenKey("software\\MICROSOFT\\windows\\CurrentVersion", false));
    ASSERT_TRUE(Reg.OpenKey("Uninstall\\TAMBRIX", false)); // relative to the open key
    // the path as the caller spelled it
    EXPECT_EQ(Reg.CurrentPath().toStdString(),
        R"(software\MICROSOFT\windows\CurrentVersion\Uninstall\TAMBRIX)");
    EXPECT_EQ(Reg.ReadString("DISPLAYNAME"), "Tambrix 1.0");
    EXPECT_EQ(Reg.ReadString("UninstallString"), Awkward);
    EXPECT_EQ(Reg.ReadString(""), "default value");
    EXPECT_EQ(Reg.ReadString("Missing"), "");
    EXPECT_TRUE(Reg.ValueExists("empty"));
    EXPECT_FALSE(Reg.ValueExists("Missing"));
    EXPECT_EQ(Reg.ReadInteger("nomodify"), 1);
    // -2147483647 - 1 spells INT_MIN, because 2147483648 on its own does not fit in an int.
    EXPECT_EQ(Reg.ReadInteger("Negative"), -2147483647 - 1);

    // each root has its own hive
    TRegistry User;
    // User is default-constructed and does not see the key, and the folder still holds only the
    // machine hive, so looking up a key creates no file for another root.
    EXPECT_FALSE(User.KeyExists(UninstallKey));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"HKEY_LOCAL_MACHINE.hive"});
}

TEST_F(RegistryTest, ReadingTheOtherKindIsAnError)
{
    TRegistry Reg = Machine();
    ASSERT_TRUE(Reg.OpenKey(UninstallKey, true));
    Reg.WriteInteger("Count", 3);
    Reg.WriteString("Name", "12");
    // The message quotes the value name as the caller spelled it, here 'name' in lower case.
    EXPECT_EQ(ErrorOf([&] { Reg.ReadString("Count"); }), "Invalid data type for 'Count'");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("name"); }), "Invalid data type for 'name'");
    EXPECT_EQ(ErrorOf([&] { Reg.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
    Reg.WriteString("Count", "now text"); // a write may change the kind
    EXPECT_EQ(Reg.ReadString("Count"), "now text");
}

TEST_F(RegistryTest, RefusedWritesRaise)
{
    TRegistry Reg = Machine();
    // No key is open yet, so even a TRegistry with full access cannot write.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteString("Name", "x"); }), "Failed to set data for 'Name'");
    ASSERT_TRUE(Reg.OpenKey(UninstallKey, true));
    Reg.WriteString("Name", "old");

    TRegistry ReadOnly = Machine(KEY_READ);
    ASSERT_TRUE(ReadOnly.OpenKey(UninstallKey, false));
    // KEY_READ refuses writes even on a key that exists.
    EXPECT_EQ(
        ErrorOf([&] { ReadOnly.WriteInteger("Count", 1); }), "Failed to set data for 'Count'");

    // changing the root closes the key
    Reg.RootKey = HKEY::HKEY_USERS;
    EXPECT_EQ(Reg.CurrentPath(), "");
    // With the key closed by the root change, the write has nowhere to go.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteString("Name", "x"); }), "Failed to set data for 'Name'");

    // a hive without the owner's write bit is kept as it is, root or not
    Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(Reg.OpenKey(UninstallKey, false));
    const QByteArray Old = Content(Hive);
    QFile::setPermissions(Hive, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    // With the write bits cleared, every change fails: writes raise, and OpenKey with create,
    // DeleteKey and DeleteValue return false. The file bytes and the old value stay as they were.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteString("Name", "new"); }), "Failed to set data for 'Name'");
    EXPECT_FALSE(Reg.OpenKey("\\Software\\Other", true));
    EXPECT_FALSE(Reg.DeleteKey(UninstallKey));
    EXPECT_FALSE(Reg.DeleteValue("Name"));
    EXPECT_EQ(Content(Hive), Old);
    EXPECT_EQ(Reg.ReadString("Name"), "old");
}

TEST_F(RegistryTest, UnwritableFolder)
{
    QFile Blocker(Dir.filePath("blocker"));
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    // A folder cannot be created beneath a plain file, so no hive can be written there.
    SetRegistryFolder(Dir.filePath("blocker/registry")); // below a plain file
    TRegistry Reg = Machine();
    EXPECT_FALSE(Reg.OpenKey(UninstallKey, true));
    EXPECT_FALSE(Reg.KeyExists(UninstallKey));
    ASSERT_TRUE(Reg.OpenKey("", false)); // the root key always exists
    // The root key can be opened, but writing to it still needs a hive in the folder, which cannot
    // be made here.
    EXPECT_EQ(ErrorOf([&] { Reg.WriteInteger("A", 1); }), "Failed to set data for 'A'");
}

TEST_F(RegistryTest, DeletesKeysWithTheirSubkeys)
{
    TRegistry Reg = Machine();
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Company\\Tambrix\\Options", true));
    Reg.WriteInteger("Quality", 80);
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Company\\Other", true));
    Reg.WriteString("A", "1");
    // Deleting is case-insensitive too, and a second delete of the same value returns false.
    EXPECT_TRUE(Reg.DeleteValue("a"));
    EXPECT_FALSE(Reg.DeleteValue("a"));
    EXPECT_FALSE(Reg.ValueExists("A"));

    ASSERT_TRUE(Reg.OpenKey("\\software\\company\\tambrix\\options", false));
    EXPECT_TRUE(Reg.DeleteKey("\\SOFTWARE\\Company\\Tambrix"));
    EXPECT_EQ(Reg.CurrentPath(), ""); // the open key went with it
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Company\\Tambrix\\Options"));
    EXPECT_FALSE(Reg.KeyExists("\\Software\\Company\\Tambrix"));
    // Only the named key and the keys below it go, and its sibling Other is kept.
    EXPECT_TRUE(Reg.KeyExists("\\Software\\Company\\Other"));
    EXPECT_FALSE(Reg.DeleteKey("\\Software\\Company\\Tambrix"));
    EXPECT_FALSE(Reg.OpenKey("\\Software\\Company\\Tambrix", false));
}

TEST_F(RegistryTest, ChangesReplaceTheHiveFile)
{
    TRegistry Reg = Machine();
    ASSERT_TRUE(Reg.OpenKey(UninstallKey, true));
    Reg.WriteString("DisplayName", "Tambrix");
    const QByteArray Before = Content(Hive);
    const QString Link = Dir.filePath("old-hive");
    // The POSIX link call gives the hive file a second name that shares its data, and returns 0 on
    // success.
    ASSERT_EQ(::link(QFile::encodeName(Hive).constData(), QFile::encodeName(Link).constData()), 0);

    Reg.WriteString("DisplayName", "Renamed");
    // a rename leaves the old file's other name with the old bytes; an in-place write would not
    EXPECT_EQ(Content(Link), Before);
    EXPECT_NE(Content(Hive), Before);
    QFile::remove(Link);
    // QDir::Hidden is included so that a dot-named temporary file left behind by the rename would
    // also show up here.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList{"HKEY_LOCAL_MACHINE.hive"});
}

// A hive over the size limit reads as empty, and no change is written over it: that would
// replace every key it holds with the one changed. A hive at the limit is read as usual.
TEST_F(RegistryTest, AHiveOverTheLimitReadsEmptyAndIsKept)
{
    const QByteArray Head = "[Software\\Company]\nName=sz:old\n";
    // The sparse case is qint64(1) << 40 bytes, which is 1 TiB. resize extends the file without
    // writing those bytes where the file system supports sparse files.
    const struct {
        const char *name;
        qint64 size;
        bool tooLarge;
    } cases[] = {
        {"one byte over", MaxHiveSize + 1, true},
        {"far over, sparse", qint64(1) << 40, true},
        {"at the limit", MaxHiveSize, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Hive);
        QFile File(Hive);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Head);
        ASSERT_TRUE(File.resize(c.size)); // the rest reads as zero bytes
        File.close();

        TRegistry Reg = Machine();
        // Only the first Head.size() bytes hold text, so a hive accepted under the limit still
        // finds Software\Company before the zero bytes.
        EXPECT_EQ(Reg.KeyExists("\\Software\\Company"), !c.tooLarge);
        if (!c.tooLarge) {
            ASSERT_TRUE(Reg.OpenKey("\\Software\\Company", false));
            EXPECT_EQ(Reg.ReadString("Name"), "old");
            continue;
        }
        EXPECT_FALSE(Reg.OpenKey("\\Software\\Company", false));
        EXPECT_FALSE(Reg.OpenKey("\\Software\\Company", true));
        EXPECT_FALSE(Reg.DeleteKey("\\Software\\Company"));
        ASSERT_TRUE(Reg.OpenKey("", false)); // the root key always exists
        EXPECT_EQ(Reg.ReadString("Name"), "");
        EXPECT_FALSE(Reg.DeleteValue("Name"));
        EXPECT_EQ(
            ErrorOf([&] { Reg.WriteString("Name", "new"); }), "Failed to set data for 'Name'");
        EXPECT_EQ(ErrorOf([&] { Reg.WriteInteger("Count", 1); }), "Failed to set data for 'Count'");
        // The refused changes leave the oversized file at its size and with its head unchanged,
        // and no temporary file is left beside it.
        EXPECT_EQ(QFileInfo(Hive).size(), c.size);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_EQ(File.read(Head.size()), Head);
        File.close();
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"HKEY_LOCAL_MACHINE.hive"});
    }
}

TEST_F(RegistryTest, DamagedHiveLinesAreSkipped)
{
    QFile File(Hive);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The lines cover text before any key, CRLF endings, a dword that is not a number, an unknown
    // qword type, a line without '=', and an unterminated bracket. Count still belongs to
    // Software\Company afterwards, so "[unterminated" does not start a new key.
    File.write("garbage before any key\n"
               "[Software\\Company]\r\n"
               "Good=sz:yes\r\n"
               "Bad=dword:12x\n"
               "Odd=qword:5\n"
               "no equals sign\n"
               "[unterminated\n"
               "Count=dword:7\n");
    File.close();
    TRegistry Reg = Machine();
    ASSERT_TRUE(Reg.OpenKey("\\Software\\Company", false));
    EXPECT_EQ(Reg.ReadString("Good"), "yes");
    EXPECT_FALSE(Reg.ValueExists("Bad"));
    EXPECT_FALSE(Reg.ValueExists("Odd"));
    EXPECT_EQ(Reg.ReadInteger("Count"), 7);
}

TEST(RegistryFolderTest, SettingThenEnvironmentThenDefault)
{
    // With no setting and no environment variable, the built-in default folder is used.
    SetRegistryFolder(QString());
    qunsetenv("TAMBRIX_REGISTRY");
    EXPECT_EQ(RegistryFolder(), "/var/lib/tambrix/registry");
    qputenv("TAMBRIX_REGISTRY", "/tmp/elsewhere");
    EXPECT_EQ(RegistryFolder(), "/tmp/elsewhere");
    // A set folder wins over the environment variable, which is still set at this point.
    SetRegistryFolder("/tmp/tests");
    EXPECT_EQ(RegistryFolder(), "/tmp/tests");
    // Both the setting and the variable are cleared so that later tests start from the default.
    SetRegistryFolder(QString());
    qunsetenv("TAMBRIX_REGISTRY");
}

} // namespace
