/*
 * Tests that ShellExecuteOpen passes its target to an xdg-open found on PATH. SetUp writes a
 * script named xdg-open into a temporary folder and puts that folder first on PATH; the script
 * writes each argument it receives, in brackets, to the record file named by SHELLTEST_RECORD.
 * TearDown puts the old PATH back.
 */
#include "platform/system/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A stand-in opener on the search path that records the arguments it was given.
class ShellTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QByteArray OldPath = qgetenv("PATH");
    QString Record = Dir.filePath("record.txt");

    void SetUp() override
    {
        QFile Opener(Dir.filePath("xdg-open"));
        ASSERT_TRUE(Opener.open(QIODevice::WriteOnly));
        // Writing to a .tmp name and renaming it makes the record appear complete at once, so the
        // test's wait never reads half a list.
        Opener.write(
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$SHELLTEST_RECORD.tmp\"\n"
            "mv \"$SHELLTEST_RECORD.tmp\" \"$SHELLTEST_RECORD\"\n");
        Opener.close();
        QFile::setPermissions(Opener.fileName(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("SHELLTEST_RECORD", Record.toUtf8());
        qputenv("PATH", QFile::encodeName(Dir.path()) + ':' + OldPath);
    }
    void TearDown() override { qputenv("PATH", OldPath); }
};

TEST_F(ShellTest, TargetIsOneArgumentNeverShellText)
{
    // The space, semicolon, $(id) and quotes would split the target or run touch if a shell parsed
    // it.
    const QString Target =
        "https://example.com/a b?x=1;touch " + Dir.filePath("owned") + " $(id) '\"";
    ASSERT_TRUE(ShellExecuteOpen(Target));
    // The opener may still be running when ShellExecuteOpen returns, so the test waits up to 20 s
    // for the record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Record); }, 20000));
    QFile File(Record);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(File.readAll()), "[" + Target + "]\n");
    EXPECT_FALSE(QFile::exists(Dir.filePath("owned")));
}

TEST_F(ShellTest, MissingOpenerIsReported)
{
    // PATH names only a folder that does not exist, so no xdg-open can be found.
    qputenv("PATH", QFile::encodeName(Dir.filePath("nowhere")));
    EXPECT_FALSE(ShellExecuteOpen("/tmp"));
}

} // namespace
