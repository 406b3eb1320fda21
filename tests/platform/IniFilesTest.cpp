/*
 * Runs TIniFile and TMemIniFile against real files in a temporary folder. Each test writes raw
 * bytes with Put, drives the class under test through reads and writes, and compares Get's bytes
 * or the read results with exact values. The cases cover the reading rules, integer parsing, and
 * rewrites that keep every other line and its line ends. They also cover refusals that raise
 * EIniFileException and leave the file as it was, the size limit, links reached by the path and
 * folder forms, and byte-for-byte agreement between the memory and file classes.
 */
#include "platform/system/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>

namespace {

// Each test gets its own QTemporaryDir, so FileName starts absent and nothing one test leaves
// behind reaches the next.
class IniFilesTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Members are initialized in declaration order, so Dir exists before filePath is called here;
    // swapping the two declarations would call it on an unconstructed object.
    QString FileName = Dir.filePath("tambrix.ini");

    // Overwrites the file with Data exactly, so CRLF ends and a missing final line end stay as the
    // test wrote them. ASSERT_TRUE in a void helper returns only from Put, so the test goes on
    // after a failed open.
    void Put(const QByteArray &Data)
    {
        QFile File(FileName);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        // The file is closed when File leaves scope, before the class under test opens it.
        File.write(Data);
    }

    QByteArray Get() const
    {
        QFile File(FileName);
        // A missing or unreadable file gives the marker "<missing>" rather than empty bytes, so an
        // expected empty file never matches an absent one.
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }
};

TEST_F(IniFilesTest, ReadsWithProfileRules)
{
    Put("Quality=1\r\n" // before any section: not a key
        "; comment=1\r\n"
        "[Main]\r\n"
        "  quality =  90  \r\n"
        "Quality=10\r\n" // a repeated key: the first one counts
        "a line without equals\r\n"
        ";Commented=5\r\n"
        "Empty=\r\n"
        "Quoted=\"C:\\My Pictures\"\r\n"
        "/opt/company/tambrix=file\r\n"
        "[ footer ]\n"
        "FName=Arial");
    const TIniFile Ini(FileName);
    // Lookups use another case than the file. "<default>" marks keys the rules must not find:
    // "Commented" appears only behind ";", and the Quality before [Main] belongs to no section.
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"MAIN", "QUALITY", "90"},
        {"main", "Empty", ""},
        {"Main", "Commented", "<default>"},
        {"Main", "a line without equals", "<default>"},
        {"Main", "Quoted", "C:\\My Pictures"},
        {"Main", "/opt/company/tambrix", "file"},
        {"FOOTER", "fname", "Arial"},
        {"Footer", "Quality", "<default>"},
        {"Nothing", "Quality", "<default>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(Ini.ReadString(c.section, c.key, "<default>").toStdString(), c.expected);
    }
    // An empty value still counts as present, unlike a key that appears only in a comment.
    EXPECT_TRUE(Ini.ValueExists("main", "EMPTY"));
    EXPECT_FALSE(Ini.ValueExists("main", "Commented"));
}

TEST_F(IniFilesTest, MissingFileGivesDefaults)
{
    // none.ini is never created, so every read falls back to its default.
    const TIniFile Ini(Dir.filePath("none.ini"));
    EXPECT_EQ(Ini.ReadString("MAIN", "SPath", "x"), "x");
    EXPECT_EQ(Ini.ReadInteger("MAIN", "Quality", 80), 80);
    EXPECT_FALSE(Ini.SectionExists("MAIN"));
    // The list is filled first to show that ReadSections clears it rather than appending.
    QStringList Sections{"stale"};
    Ini.ReadSections(Sections);
    EXPECT_TRUE(Sections.isEmpty());
}

TEST_F(IniFilesTest, ReadsIntegersAsTheClassLibrary)
{
    // A leading sign is accepted, and hex is marked by "$" or "0x"/"0X". Eight hex digits wrap
    // into a negative int ("$FFFFFFFF" gives -1), but decimal past INT_MAX is refused. -99 marks
    // every refused text: overflow, no digits, trailing characters or a fraction.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"80", 80},
        {"-5", -5},
        {"+7", 7},
        {"$1F", 31},
        {"0x1F", 31},
        {"0X5a", 90},
        {"-$10", -16},
        {"$FFFFFF", 16777215},
        {"$FFFFFFFF", -1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", -99},
        {"$100000000", -99},
        {"", -99},
        {"$", -99},
        {"0x", -99},
        {"-", -99},
        {"abc", -99},
        {"12abc", -99},
        {"1 2", -99},
        {"x1F", -99},
        {"1.5", -99},
    };
    // Each case gets its own key K0, K1 and so on in one [N] section; they are read back as
    // lower-case "k" under "n" so that case-insensitive lookup is exercised too.
    QByteArray Data = "[N]\n";
    for (int I = 0; I < int(std::size(cases)); ++I)
        Data += "K" + QByteArray::number(I) + "=" + cases[I].text + "\n";
    Put(Data);
    const TIniFile Ini(FileName);
    for (int I = 0; I < int(std::size(cases)); ++I) {
        SCOPED_TRACE(cases[I].text);
        EXPECT_EQ(Ini.ReadInteger("n", "k" + QString::number(I), -99), cases[I].expected);
    }
    EXPECT_EQ(Ini.ReadInteger("N", "Missing", 12), 12);
    // K0 holds "80", which ReadBool takes as true.
    EXPECT_TRUE(Ini.ReadBool("N", "K0", false));
    EXPECT_FALSE(Ini.ReadBool("N", "Missing", false));
}

TEST_F(IniFilesTest, FileWrittenFromNothing)
{
    // The file does not exist yet, so the first write creates it.
    TIniFile Ini(FileName);
    Ini.WriteInteger("MAIN", "Quality", 80);
    Ini.WriteString("MAIN", "SPath", "");
    Ini.WriteString("FOOTER", "FName", "Tahoma");
    Ini.WriteInteger("FOOTER", "FColor", -16777216);
    Ini.WriteBool("FOOTER", "Flag", true);
    // A new file uses LF ends and keeps sections in first-write order with a blank line before
    // each later one; an empty string is written as "Key=" and true as 1.
    EXPECT_EQ(
        Get(), "[MAIN]\nQuality=80\nSPath=\n\n[FOOTER]\nFName=Tahoma\nFColor=-16777216\nFlag=1\n");
}

TEST_F(IniFilesTest, WriteKeepsEveryOtherLine)
{
    // CRLF ends, comments, unknown keys, a line without "=", odd spacing, no final line end
    Put("; settings\r\n"
        "[main]\r\n"
        "Other = keep me\r\n"
        "  quality = 75 \r\n"
        "junk line\r\n"
        "\r\n"
        "[Footer]\r\n"
        "FName=Arial\r\n"
        "; trailing comment");
    TIniFile Ini(FileName);
    // The "  quality = 75 " line under [main] is matched in any case and rewritten as quality=90,
    // keeping the file's spelling of the key but not its spacing.
    Ini.WriteInteger("MAIN", "Quality", 90);
    // A new key goes after the section's last non-blank line ("junk line"), ahead of the blank
    // line before [Footer], and takes the file's CRLF.
    Ini.WriteString("MAIN", "SPath", "/home/pictures");
    // [Footer] ends the file without a line end, so the trailing comment gains CRLF before FStyle
    // follows it.
    Ini.WriteString("FOOTER", "FStyle", "101");
    // A section not in the file is appended after a blank separator line, using CRLF.
    Ini.WriteString("Extra", "Key", "v");
    EXPECT_EQ(Get(),
        "; settings\r\n"
        "[main]\r\n"
        "Other = keep me\r\n"
        "quality=90\r\n"
        "junk line\r\n"
        "SPath=/home/pictures\r\n"
        "\r\n"
        "[Footer]\r\n"
        "FName=Arial\r\n"
        "; trailing comment\r\n"
        "FStyle=101\r\n"
        "\r\n"
        "[Extra]\r\n"
        "Key=v\r\n");
    // Reads after the writes see the new value, even with section and key given in another case.
    EXPECT_EQ(Ini.ReadString("main", "SPATH", ""), "/home/pictures");
}

TEST_F(IniFilesTest, SectionsAndKeysInFileOrder)
{
    TIniFile Ini(FileName);
    Ini.WriteString("Files", "/opt/Company/tambrix", "1");
    Ini.WriteString("Files", "C:\\Program Files\\Company\\tambrix.skn", "");
    Ini.WriteString("Files", "a", "x=y");
    Ini.WriteString("DIRS", "b", "2");
    Ini.WriteString("files", "A", "z=w"); // same key, other case: replaced in place

    QStringList List;
    Ini.ReadSections(List);
    // Section names come back in file order, spelled as first written ("Files", not "files").
    EXPECT_EQ(List, QStringList({"Files", "DIRS"}));
    Ini.ReadSection("FILES", List);
    EXPECT_EQ(List,
        QStringList({"/opt/Company/tambrix", "C:\\Program Files\\Company\\tambrix.skn", "a"}));
    // Each entry joins key and value with "="; the replaced key keeps its first spelling "a", and
    // its value "z=w" stays whole.
    Ini.ReadSectionValues("files", List);
    EXPECT_EQ(List,
        QStringList(
            {"/opt/Company/tambrix=1", "C:\\Program Files\\Company\\tambrix.skn=", "a=z=w"}));
    EXPECT_TRUE(Ini.SectionExists("dirs"));
    EXPECT_TRUE(Ini.ValueExists("Files", "/OPT/company/TAMBRIX"));

    // Matching ignores case across the whole key, path characters included.
    Ini.DeleteKey("FILES", "/opt/company/tambrix");
    EXPECT_FALSE(Ini.ValueExists("Files", "/opt/Company/tambrix"));
    Ini.EraseSection("Dirs");
    EXPECT_FALSE(Ini.SectionExists("DIRS"));
    // Erasing DIRS removes its header and its separator line, while the blank line ending [Files]
    // stays.
    EXPECT_EQ(Get(), "[Files]\nC:\\Program Files\\Company\\tambrix.skn=\na=z=w\n\n");
}

TEST_F(IniFilesTest, EmptySectionDoesNotExist)
{
    // A header followed only by a comment does not make its section exist.
    Put("[Empty]\n; nothing\n[Full]\nk=v\n");
    const TIniFile Ini(FileName);
    EXPECT_FALSE(Ini.SectionExists("Empty"));
    EXPECT_TRUE(Ini.SectionExists("full"));
}

TEST_F(IniFilesTest, RefusedWritesRaiseAndKeepTheFile)
{
    const QByteArray Old = "[MAIN]\nQuality=75\n";
    Put(Old);
    // With only read bits left, the rewrite of the file is refused.
    QFile::setPermissions(FileName, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    TIniFile Ini(FileName);
    // try/FAIL is used rather than EXPECT_THROW so that the message text can be checked too.
    try {
        Ini.WriteInteger("MAIN", "Quality", 90);
        FAIL() << "read-only file written";
    } catch (const EIniFileException &E) {
        EXPECT_EQ(E.what(), "Unable to write to " + FileName.toStdString());
    }
    EXPECT_THROW(Ini.EraseSection("MAIN"), EIniFileException);
    // Neither refused call altered the file.
    EXPECT_EQ(Get(), Old);

    // A parent folder that does not exist also makes the write fail, and the message names the
    // full path.
    const QString Missing = Dir.filePath("no such folder/tambrix.ini");
    TIniFile NoFolder(Missing);
    try {
        NoFolder.WriteString("MAIN", "SPath", "x");
        FAIL() << "write into a missing folder";
    } catch (const EIniFileException &E) {
        EXPECT_EQ(E.what(), "Unable to write to " + Missing.toStdString());
    }
}

// A file over the size limit reads as an empty one and is never written over: a write would
// replace every line it holds with the one written. A file at the limit is read as usual.
TEST_F(IniFilesTest, AFileOverTheLimitReadsEmptyAndIsKept)
{
    const QByteArray Head = "[MAIN]\nQuality=75\n";
    // folderForm opens the file through TFolder and a bare name instead of a full path; both forms
    // must apply the same limit.
    const struct {
        const char *name;
        qint64 size;
        bool folderForm;
        bool tooLarge;
    } cases[] = {
        {"one byte over, path form", MaxIniFileSize + 1, false, true},
        {"one byte over, folder form", MaxIniFileSize + 1, true, true},
        {"far over, sparse", qint64(1) << 40, false, true},
        {"at the limit", MaxIniFileSize, false, false},
        {"at the limit, folder form", MaxIniFileSize, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(FileName);
        Put(Head);
        // Growing the file this way keeps Head at its start, so a file at the limit still yields
        // Quality=75.
        ASSERT_TRUE(QFile::resize(FileName, c.size)); // the rest reads as zero bytes
        TIniFile Ini =
            c.folderForm ? TIniFile(TFolder::Open(Dir.path()), "tambrix.ini") : TIniFile(FileName);
        // Cleared so that the check below sees only what TooLarge sets; at the limit the error
        // must remain 0.
        SetLastError(0);
        EXPECT_EQ(Ini.TooLarge(), c.tooLarge);
        EXPECT_EQ(GetLastError(), c.tooLarge ? ERROR_FILE_TOO_LARGE : 0u);
        EXPECT_EQ(Ini.ReadInteger("MAIN", "Quality", 80), c.tooLarge ? 80 : 75);
        QStringList Sections;
        Ini.ReadSections(Sections);
        EXPECT_EQ(Sections, c.tooLarge ? QStringList() : QStringList{"MAIN"});
        if (!c.tooLarge)
            continue;
        // ADD_FAILURE instead of FAIL, so the later writes are still tried after one that wrongly
        // succeeds.
        const std::function<void()> Writes[] = {
            [&] { Ini.WriteInteger("MAIN", "Quality", 90); },
            [&] { Ini.DeleteKey("MAIN", "Quality"); },
            [&] { Ini.EraseSection("MAIN"); },
        };
        for (const auto &Write : Writes) {
            try {
                Write();
                ADD_FAILURE() << "a file over the limit written";
            } catch (const EIniFileException &E) {
                EXPECT_EQ(E.what(), "Unable to write to " + FileName.toStdString());
            }
        }
        // An unchanged size and head show that no write touched the file.
        EXPECT_EQ(QFileInfo(FileName).size(), c.size);
        QFile File(FileName);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_EQ(File.read(Head.size()), Head);
    }
}

TEST_F(IniFilesTest, RefusesTextThatWouldChangeTheFileLayout)
{
    const QByteArray Old = "[MAIN]\nQuality=75\n";
    Put(Old);
    TIniFile Ini(FileName);
    // A newline in the value would start a line of its own; an empty key, or a section name
    // holding "]" and a newline, would break the key or header layout.
    EXPECT_THROW(Ini.WriteString("MAIN", "SPath", "a\nQuality=1"), EIniFileException);
    EXPECT_THROW(Ini.WriteString("MAIN", "", "1"), EIniFileException);
    EXPECT_THROW(Ini.WriteString("MAIN]\n[X", "k", "1"), EIniFileException);
    EXPECT_EQ(Get(), Old);
}

// Windows writes a key name that holds "=" as it is; it reads back up to the first "=",
// so whoever needs the whole name reads the section's lines.
TEST_F(IniFilesTest, KeysWithEqualsAreWrittenAsTheyAre)
{
    Put("[Files]\n/d/plain=\n");
    TIniFile Ini(FileName);
    // Both names read back as key "/d", yet the second is appended as its own line instead of
    // replacing the first.
    Ini.WriteString("Files", "/d=1/a=b.txt", "");
    Ini.WriteString("Files", "/d=1/a=c.txt", "");
    EXPECT_EQ(Get(), "[Files]\n/d/plain=\n/d=1/a=b.txt=\n/d=1/a=c.txt=\n");
    QStringList Lines, Keys;
    // Only key lines come back, raw and in file order; the section name matches in any case.
    Ini.ReadSectionLines("FILES", Lines);
    EXPECT_EQ(Lines, (QStringList{"/d/plain=", "/d=1/a=b.txt=", "/d=1/a=c.txt="}));
    Ini.ReadSection("Files", Keys);
    EXPECT_EQ(Keys, (QStringList{"/d/plain", "/d"})); // a repeated key counts once
    // An absent section empties the list instead of leaving the earlier lines in it.
    Ini.ReadSectionLines("None", Lines);
    EXPECT_TRUE(Lines.isEmpty());
}

// An INI file in a folder that others may write is reached without following a link: a
// link there reads as no file and a write replaces it; the file outside stays as it was.
TEST_F(IniFilesTest, FolderFormNeverGoesThroughALink)
{
    const QString Outside = Dir.filePath("outside.ini");
    QFile Out(Outside);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write("[Groups]\nsecret=1\n");
    Out.close();
    // The target is left readable only by its owner; the mode check at the end shows nothing
    // through the link changed it.
    ASSERT_TRUE(QFile::setPermissions(Outside, QFileDevice::ReadOwner));
    const TFolder Folder = TFolder::Open(Dir.path());
    // Once a link to an existing file, once a link to a name that does not exist, which a write
    // through the link would create.
    for (const QString &Target : {Outside, Dir.filePath("dangling.ini")}) {
        SCOPED_TRACE(Target.toStdString());
        QFile::remove(FileName);
        ASSERT_TRUE(QFile::link(Target, FileName));
        TIniFile Ini(Folder, "tambrix.ini");
        // FileName reports the full path even when the object was built from a folder and a name.
        EXPECT_EQ(Ini.FileName(), FileName);
        EXPECT_EQ(Ini.ReadString("Groups", "secret", "none"), QString("none"));
        // Since the link read as no file, the write puts a regular file holding only this key in
        // the link's place.
        Ini.WriteString("Groups", "gr0", "Tambrix");
        EXPECT_FALSE(QFileInfo(FileName).isSymLink());
        EXPECT_EQ(Get(), "[Groups]\ngr0=Tambrix\n");
    }
    // Nothing was created at the dangling link's target.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("dangling.ini")));
    QFile Check(Outside);
    ASSERT_TRUE(Check.open(QIODevice::ReadOnly));
    EXPECT_EQ(Check.readAll(), "[Groups]\nsecret=1\n");
    struct stat St;
    ASSERT_EQ(::stat(QFile::encodeName(Outside).constData(), &St), 0);
    // Masking with 07777 keeps the permission and special bits; the outside file must still be
    // 0400.
    EXPECT_EQ(St.st_mode & 07777, 0400u);
}

// The path form reaches its file by the link rule of the user files (tested as a whole in
// FilesTest): a link of another user at the name is not read, and a write replaces it; a
// settings file below another user's link at a folder level is neither read nor written.
TEST_F(IniFilesTest, PathFormTakesNoLinkOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to be made";
    QTemporaryDir Outside;
    const QString Private = Outside.filePath("tambrix.ini");
    {
        QFile File(Private);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("[MAIN]\nSecret=1\n");
    }
    // ASSERT inside a lambda returns only from the lambda, so a failure is recorded but the test
    // goes on.
    const auto PlantLink = [](const QString &Target, const QString &Link) {
        ASSERT_TRUE(QFile::link(Target, Link));
        // lchown changes the link itself, not its target, to owner and group 65534, an id other
        // than the root the test runs as.
        ASSERT_EQ(::lchown(QFile::encodeName(Link).constData(), 65534, 65534), 0);
    };
    // Checks the private file's bytes, and that no other file, hidden ones included, appeared
    // beside it.
    const auto Unchanged = [&] {
        QFile File(Private);
        EXPECT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_EQ(File.readAll().toStdString(), "[MAIN]\nSecret=1\n");
        EXPECT_EQ(
            QDir(Outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tambrix.ini"});
    };

    PlantLink(Private, FileName);
    // The link at the name belongs to another id, so the read finds nothing and the write replaces
    // the link.
    TIniFile AtName(FileName);
    EXPECT_EQ(AtName.ReadString("MAIN", "Secret", "none").toStdString(), "none");
    AtName.WriteString("MAIN", "Quality", "90");
    EXPECT_FALSE(QFileInfo(FileName).isSymLink());
    EXPECT_EQ(Get(), "[MAIN]\nQuality=90\n");
    Unchanged();

    // Now a folder level of the path is another id's link to Outside.
    PlantLink(Outside.path(), Dir.filePath("settings"));
    TIniFile Below(Dir.filePath("settings/tambrix.ini"));
    EXPECT_EQ(Below.ReadString("MAIN", "Secret", "none").toStdString(), "none");
    // Unlike a link at the name, a link at a folder level makes the write fail instead of being
    // replaced.
    EXPECT_THROW(Below.WriteString("MAIN", "Quality", "90"), EIniFileException);
    Unchanged();
}

TEST_F(IniFilesTest, AFifoReadsAsAnEmptyFile)
{
    // Opening a FIFO for reading blocks until a writer opens it, and none does here; the reads
    // must still return, finding nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(FileName).constData(), 0644), 0);
    const TIniFile Ini(FileName);
    QStringList Values{"stale"};
    Ini.ReadSectionValues("DIRS", Values);
    EXPECT_TRUE(Values.isEmpty());
    EXPECT_EQ(Ini.ReadString("DIRS", "a", "default"), QString("default"));
}

TEST_F(IniFilesTest, WritesReplaceTheFileWithoutLeftovers)
{
    Put("[MAIN]\nQuality=75\n");
    // Owner write and others' read are set here so that the check below shows each rewrite keeps
    // these bits.
    QFile::setPermissions(
        FileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    TIniFile Ini(FileName);
    for (int I = 0; I < 3; ++I)
        Ini.WriteInteger("MAIN", "Quality", I);
    Ini.DeleteKey("MAIN", "Quality");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tambrix.ini"});
    EXPECT_EQ(QFile::permissions(FileName) & (QFileDevice::ReadOther | QFileDevice::WriteOwner),
        QFileDevice::ReadOther | QFileDevice::WriteOwner);
    // Deleting the section's only key leaves its header in place.
    EXPECT_EQ(Get(), "[MAIN]\n");
}

} // namespace

namespace {

// The same writes in memory and through the file give the same bytes and read back the same,
// whatever the file held before.
TEST_F(IniFilesTest, MemIniFileWritesAsTheFileDoes)
{
    // The starting contents cover an empty file, a key outside any section, a missing final line
    // end, and CRLF with blank lines and a repeated header. They also cover a comment-only
    // section, a value holding "=", and both an empty key name and an empty section name.
    const QByteArray Starts[] = {
        "",
        "x=1",                // no section, no line end
        "[Main]\nQuality=90", // the last key without a line end
        "; head\r\n[Main]\r\n  quality = 90 \r\n\r\n\r\n[ footer ]\r\nFName=Arial\r\n[main]\r\n"
        "new=5\r\n",
        "[Main]\n; only a comment\n\n[Other]\nb=c=d\n\n",
        "[Main]\n=empty name\n[]\nx=1\n",
    };
    // A generic lambda, so that the same writes run on both TIniFile and TMemIniFile.
    const auto Writes = [](auto &Ini) {
        Ini.WriteString("Main", "QUALITY", "80");  // replaced where it stands
        Ini.WriteString("main", " New ", "1");     // added after the last non-blank line
        Ini.WriteString("Other", "a=b", "");       // reads back as key "a"
        Ini.WriteString("Other", "a", "x");        // and so replaces that line
        Ini.WriteString("Footer", "Size", " 12 "); // a new section
        Ini.WriteString("Main", "new", "2");
        Ini.WriteString("Other", "b", "c");
    };
    for (const QByteArray &Start : Starts) {
        SCOPED_TRACE(Start.constData());
        Put(Start);
        TIniFile File(FileName);
        Writes(File);
        // TMemIniFile takes the starting bytes directly, because the file on disk has already been
        // rewritten by File.
        TMemIniFile Mem(FileName, Start);
        Writes(Mem);
        // ASSERT ends the test at the first byte mismatch, before the read comparisons that would
        // only echo it.
        ASSERT_EQ(Mem.Data(), Get());

        QStringList FromFile, FromMem;
        File.ReadSections(FromFile);
        Mem.ReadSections(FromMem);
        EXPECT_EQ(FromMem, FromFile);
        // The range is a new list built by +, so refilling FromFile inside the loop does not
        // disturb the iteration; "missing" and "a=b" probe names that are absent from the lists.
        for (const QString &Section : FromFile + QStringList{"missing"}) {
            File.ReadSection(Section, FromFile);
            Mem.ReadSection(Section, FromMem);
            EXPECT_EQ(FromMem, FromFile) << qPrintable(Section);
            for (const QString &Key : FromFile + QStringList{"missing", "a=b"}) {
                EXPECT_EQ(Mem.ReadString(Section, Key, "<none>"),
                    File.ReadString(Section, Key, "<none>"));
                EXPECT_EQ(Mem.ValueExists(Section, Key), File.ValueExists(Section, Key));
            }
            File.ReadSectionLines(Section, FromFile);
            Mem.ReadSectionLines(Section, FromMem);
            EXPECT_EQ(FromMem, FromFile) << qPrintable(Section);
        }
    }
}

TEST_F(IniFilesTest, MemIniFileAddsEmptySectionsAndRefusesWhatTheFileRefuses)
{
    TMemIniFile Ini(FileName, "[Groups]\ngr0=Tambrix");
    // AddSection with a name already there, in any case, adds nothing. A new section gets a blank
    // separator line, and the missing final line end is supplied.
    Ini.AddSection("Files");
    Ini.AddSection("FILES"); // there already
    Ini.AddSection("Groups");
    EXPECT_EQ(Ini.Data(), QByteArray("[Groups]\ngr0=Tambrix\n\n[Files]\n"));
    Ini.WriteString("Files", "/opt/a", "");
    EXPECT_EQ(Ini.Data(), QByteArray("[Groups]\ngr0=Tambrix\n\n[Files]\n/opt/a=\n"));

    // Each call would break a line or a header, or would give a key made only of spaces.
    const std::function<void()> Refused[] = {
        [&Ini] { Ini.WriteString("Files", "line\nbreak", ""); },
        [&Ini] { Ini.WriteString("Files", "key", "line\rbreak"); },
        [&Ini] { Ini.WriteString("Fi]les", "key", ""); },
        [&Ini] { Ini.WriteString("Files", " ", ""); },
        [&Ini] { Ini.AddSection("a]b"); },
        [&Ini] { Ini.AddSection("a\nb"); },
    };
    for (const auto &Write : Refused) {
        try {
            Write();
            ADD_FAILURE() << "no error";
        } catch (const EIniFileException &E) {
            // FileName never exists in this test, yet it is the name the message reports.
            EXPECT_EQ(QString(E.what()), "Unable to write to " + FileName);
        }
    }
    // None of the refused calls changed the data.
    EXPECT_EQ(Ini.Data(), QByteArray("[Groups]\ngr0=Tambrix\n\n[Files]\n/opt/a=\n"));
}

} // namespace
