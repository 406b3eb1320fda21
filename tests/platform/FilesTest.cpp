#include "platform/system/Files.h"

#include "tests/fixtures/NameSwapper.h"
#include "tests/fixtures/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>

// A failed allocation reaches the code under test as it does in a plain build, as a null
// pointer that Qt turns into std::bad_alloc, instead of ending the sanitizer build's run.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// A limit above every file these tests read whole.
constexpr qint64 AnySize = 1 << 20;

class FilesTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;

    QString Path(const QString &Name) const { return Dir.filePath(Name); }

    void Put(const QString &Name, const QByteArray &Data, int Mode = 0644) const
    {
        QFile File(Path(Name));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Data);
        File.close();
        ASSERT_EQ(::chmod(QFile::encodeName(Path(Name)).constData(), mode_t(Mode)), 0);
    }

    QByteArray Get(const QString &Name) const
    {
        QFile File(Path(Name));
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }

    // user.DOSATTRIB read straight from the file system; "<none>" when absent.
    std::string Xattr(const QString &Name) const
    {
        char Buffer[64];
        const ssize_t Length = ::getxattr(
            QFile::encodeName(Path(Name)).constData(), "user.DOSATTRIB", Buffer, sizeof Buffer);
        return Length < 0 ? std::string("<none>") : std::string(Buffer, size_t(Length));
    }

    void SetXattr(const QString &Name, const char *Value) const
    {
        ASSERT_EQ(::setxattr(QFile::encodeName(Path(Name)).constData(), "user.DOSATTRIB", Value,
                      strlen(Value), 0),
            0);
    }

    int Mode(const QString &Name) const
    {
        struct stat St;
        return ::stat(QFile::encodeName(Path(Name)).constData(), &St) == 0 ? int(St.st_mode & 07777)
                                                                           : -1;
    }
};

TEST(FileNames, ChangeFileExtReplacesOrAppends)
{
    const struct {
        const char *name, *ext, *expected;
    } cases[] = {
        {"/opt/Tambrix Software/tambrix.exe", ".skn", "/opt/Tambrix Software/tambrix.skn"},
        {"/work/build/bin/tambrix", ".skn", "/work/build/bin/tambrix.skn"}, // no extension
        {"/my.folder/tambrix", ".ini", "/my.folder/tambrix.ini"},           // dot in a folder only
        {"tambrix.ex_", ".exe", "tambrix.exe"},
        {"a.b.c", ".d", "a.b.d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChangeFileExt(c.name, c.ext).toStdString(), c.expected);
    }
    EXPECT_EQ(ExtractFileName("/opt/x/setup.ini").toStdString(), "setup.ini");
    EXPECT_EQ(ExtractFileName("setup.ini").toStdString(), "setup.ini");
}

TEST(LastError, IsKeptPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    unsigned OtherThread = 1;
    std::thread([&] {
        OtherThread = GetLastError();
        SetLastError(ERROR_DISK_FULL);
    }).join();
    EXPECT_EQ(OtherThread, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesTest, CreateDirectoryMakesOneLevelAndReportsWindowsCodes)
{
    Put("file", "x");
    ASSERT_TRUE(QDir().mkdir(Path("existing")));
    const struct {
        const char *name;
        bool result;
        unsigned error;
    } cases[] = {
        {"new", true, 12345},                  // last error untouched
        {"new/", false, ERROR_ALREADY_EXISTS}, // made just now
        {"existing", false, ERROR_ALREADY_EXISTS},
        {"file", false, ERROR_ALREADY_EXISTS}, // a file holds the name
        {"missing/child", false, ERROR_PATH_NOT_FOUND},
        {"file/child", false, ERROR_PATH_NOT_FOUND}, // parent is a file
        {"", false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(12345);
        const QString Name = *c.name ? Path(c.name) : QString();
        EXPECT_EQ(CreateDirectory(Name), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_TRUE(QFileInfo(Path("new")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
}

TEST_F(FilesTest, ForceDirectoriesMakesEveryLevel)
{
    EXPECT_TRUE(ForceDirectories(Path("a/b//c")));
    EXPECT_TRUE(DirectoryExists(Path("a/b/c")));
    EXPECT_TRUE(ForceDirectories(Path("a/b/c"))); // exists already
    Put("file", "x");
    EXPECT_FALSE(ForceDirectories(Path("file/d")));
    EXPECT_FALSE(ForceDirectories(QString()));
}

TEST_F(FilesTest, AttributesMapToPermissionAndXattr)
{
    Put("plain", "x");
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    EXPECT_EQ(FileGetAttr(Path("plain")), 0);
    EXPECT_EQ(FileGetAttr(Path("folder")), faDirectory);

    // hidden, system and archive go into the extended attribute in Samba's text form
    EXPECT_EQ(FileSetAttr(Path("plain"), faHidden | faArchive), 0);
    EXPECT_EQ(Xattr("plain"), "0x22");
    EXPECT_EQ(Mode("plain"), 0644);
    EXPECT_EQ(FileGetAttr(Path("plain")), faHidden | faArchive);

    // read-only is the write permission and nothing else
    EXPECT_EQ(FileSetAttr(Path("plain"), faReadOnly | faSysFile), 0);
    EXPECT_EQ(Mode("plain"), 0444);
    EXPECT_EQ(Xattr("plain"), "0x4");
    EXPECT_EQ(FileGetAttr(Path("plain")), faReadOnly | faSysFile);

    // no bit left: the attribute is removed and the owner may write again
    EXPECT_EQ(FileSetAttr(Path("plain"), 0), 0);
    EXPECT_EQ(Xattr("plain"), "<none>");
    EXPECT_EQ(Mode("plain"), 0644);
    EXPECT_EQ(FileGetAttr(Path("plain")), 0);
}

TEST_F(FilesTest, AttributesReadOtherForms)
{
    const struct {
        const char *name;
        std::string xattr; // empty: none
        int mode;
        int attr;
    } cases[] = {
        {".profile", "", 0644, faHidden},               // a dot name is hidden
        {"group-writable", "", 0464, faReadOnly},       // only the owner's bit counts
        {"samba-zero", {"0x21\0", 5}, 0644, faArchive}, // read-only bit not taken
        {"upper", "0X6", 0644, faHidden | faSysFile},
        {"ndr-blob", {"\x03\x00\x04\x00", 4}, 0644, 0}, // Samba 4's binary form
        {"junk", "0xzz", 0644, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, "x", c.mode);
        if (!c.xattr.empty()) {
            ASSERT_EQ(::setxattr(QFile::encodeName(Path(c.name)).constData(), "user.DOSATTRIB",
                          c.xattr.data(), c.xattr.size(), 0),
                0);
        }
        EXPECT_EQ(FileGetAttr(Path(c.name)), c.attr);
    }
    SetLastError(0);
    EXPECT_EQ(FileGetAttr(Path("missing")), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(FileSetAttr(Path("missing"), faHidden), 0);
}

TEST_F(FilesTest, CopyReplacesAndKeepsPermissionsTimeAndAttributes)
{
    Put("source", "new content", 0750);
    SetXattr("source", "0x20");
    struct timespec Times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Path("source")).constData(), Times, 0), 0);
    Put("target", "old");

    SetLastError(0);
    EXPECT_TRUE(CopyFile(Path("source"), Path("target"), false));
    EXPECT_EQ(Get("target"), "new content");
    EXPECT_EQ(Mode("target"), 0750);
    EXPECT_EQ(Xattr("target"), "0x20");
    EXPECT_EQ(QFileInfo(Path("target")).lastModified().toSecsSinceEpoch(), 1200000000);
    EXPECT_EQ(Get("source"), "new content");
    // no scratch file is left beside the target
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(FilesTest, CopyRefusesWhatWindowsRefuses)
{
    Put("source", "new");
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    const struct {
        const char *name;
        const char *target;
        bool failIfExists;
        const char *xattr;
        int mode;
        unsigned error;
    } cases[] = {
        {"read-only target", "ro", false, nullptr, 0444, ERROR_ACCESS_DENIED},
        {"hidden target", "hidden", false, "0x2", 0644, ERROR_ACCESS_DENIED},
        {"existing target, fail if exists", "plain", true, nullptr, 0644, ERROR_FILE_EXISTS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.target, "old", c.mode);
        if (c.xattr)
            SetXattr(c.target, c.xattr);
        SetLastError(0);
        EXPECT_FALSE(CopyFile(Path("source"), Path(c.target), c.failIfExists));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Get(c.target), "old");
    }

    // a system or archive target is replaced like a plain one, and so is a dot-named one:
    // the dot makes a name hidden in a listing, but only the attribute stops a copy
    Put("system", "old");
    SetXattr("system", "0x24");
    EXPECT_TRUE(CopyFile(Path("source"), Path("system"), false));
    EXPECT_EQ(Get("system"), "new");
    Put(".dot", "old");
    EXPECT_TRUE(CopyFile(Path("source"), Path(".dot"), false));
    EXPECT_EQ(Get(".dot"), "new");

    SetLastError(0);
    EXPECT_FALSE(CopyFile(Path("missing"), Path("x"), false));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFile(Path("source"), Path("nofolder/x"), false));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CopyFile(Path("source"), Path("folder"), false));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFile(Path("folder"), Path("y"), false));
    EXPECT_FALSE(QFileInfo::exists(Path("x")) || QFileInfo::exists(Path("y")));
    // a new target with fail-if-exists is fine
    EXPECT_TRUE(CopyFile(Path("source"), Path("fresh"), true));
    EXPECT_EQ(Get("fresh"), "new");
}

// The installer writes as root into folders that others may write: a link found at a name
// is replaced, never written through, and the file outside keeps its bytes and mode.
TEST_F(FilesTest, WritesReplaceALinkInsteadOfWritingThroughIt)
{
    Put("source", "new", 0640);
    const QString Outside = Dir.filePath("outside");
    ASSERT_TRUE(QDir().mkdir(Outside));
    const struct {
        const char *name;
        int outsideMode; // -1: the link dangles
        std::function<bool(const QString &)> write;
    } cases[] = {
        {"copy over a link", 0644,
            [this](const QString &Name) { return CopyFile(Path("source"), Name, false); }},
        {"copy over a link to a read-only file", 0444,
            [this](const QString &Name) { return CopyFile(Path("source"), Name, false); }},
        {"copy over a dangling link", -1,
            [this](const QString &Name) { return CopyFile(Path("source"), Name, false); }},
        {"whole file over a link", 0600,
            [](const QString &Name) { return WriteWholeFile(Name, "new"); }},
        {"whole file over a link to a read-only file", 0444,
            [](const QString &Name) { return WriteWholeFile(Name, "new"); }},
        {"whole file over a dangling link", -1,
            [](const QString &Name) { return WriteWholeFile(Name, "new"); }},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString Target = Outside + "/victim" + QString::number(++n);
        if (c.outsideMode >= 0)
            Put("outside/victim" + QString::number(n), "outside", c.outsideMode);
        const QString Link = Path("link" + QString::number(n));
        ASSERT_TRUE(QFile::link(Target, Link));
        EXPECT_TRUE(c.write(Link));
        EXPECT_FALSE(QFileInfo(Link).isSymLink());
        EXPECT_EQ(Get("link" + QString::number(n)), "new");
        if (c.outsideMode >= 0) {
            EXPECT_EQ(Get("outside/victim" + QString::number(n)), "outside");
            EXPECT_EQ(Mode("outside/victim" + QString::number(n)), c.outsideMode);
        } else {
            EXPECT_FALSE(QFileInfo::exists(Target)); // nothing made where it pointed
        }
    }
    // the mode of a file that is replaced stays; a new file takes the usual mode
    Put("kept", "old", 0600);
    EXPECT_TRUE(WriteWholeFile(Path("kept"), "new"));
    EXPECT_EQ(Mode("kept"), 0600);
    EXPECT_EQ(Get("kept"), "new");
    EXPECT_FALSE(WriteWholeFile(Path("missing/x"), "new"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Read-only is refused by every write that replaces a whole file, root or not, as Windows
// refuses it; only the owner's write permission counts.
TEST_F(FilesTest, WholeFileWritesKeepReadOnlyFiles)
{
    const struct {
        const char *name;
        std::function<bool(const QString &)> write;
    } writes[] = {
        {"path form", [](const QString &Name) { return WriteWholeFile(Name, "new"); }},
        {"folder form",
            [](const QString &Name) {
                return WriteWholeFile(
                    TFolder::Open(QFileInfo(Name).path()), QFileInfo(Name).fileName(), "new");
            }},
        {"user file", [](const QString &Name) { return WriteUserFile(Name, "new"); }},
    };
    const struct {
        int mode;
        bool written;
    } modes[] = {{0444, false}, {0464, false}, {0200, true}, {0644, true}};
    for (const auto &w : writes) {
        for (const auto &m : modes) {
            SCOPED_TRACE(std::string(w.name) + " over mode " + std::to_string(m.mode));
            Put("file", "old", m.mode);
            SetLastError(0);
            EXPECT_EQ(w.write(Path("file")), m.written);
            EXPECT_EQ(GetLastError(), m.written ? 0u : ERROR_ACCESS_DENIED);
            EXPECT_EQ(Get("file"), QByteArray(m.written ? "new" : "old"));
            EXPECT_EQ(Mode("file"), m.mode);
        }
    }
}

// A file written over another keeps its mode; a new one takes what a plain create gives. The
// tool's writes (WriteUserFile) keep the old file's owner and group as well, so that a picture
// root saves over a user's own stays that user's; the installer's (WriteWholeFile) stay root's.
TEST_F(FilesTest, ReplacedFilesKeepTheirModeAndForTheToolTheirOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of another user need root to be made";
    const mode_t OldMask = ::umask(027);
    const auto RestoreMask = qScopeGuard([OldMask] { ::umask(OldMask); });
    const struct {
        const char *name;
        bool exists;
        uid_t uid;
        gid_t gid;
        int mode;
        bool tool;
        uid_t newUid;
        gid_t newGid;
        int newMode;
    } cases[] = {
        {"tool over a user's file", true, 65534, 65534, 0644, true, 65534, 65534, 0644},
        {"installer over a user's file", true, 65534, 65534, 0644, false, 0, 0, 0644},
        {"tool over root's private file", true, 0, 0, 0600, true, 0, 0, 0600},
        {"installer over root's private file", true, 0, 0, 0600, false, 0, 0, 0600},
        {"tool over root's file of a user's group", true, 0, 65534, 0660, true, 0, 65534, 0660},
        // the owner is given before the mode, which a change of owner would clear
        {"tool over a user's set-group-ID file", true, 65534, 65534, 02755, true, 65534, 65534,
            02755},
        {"tool, new file", false, 0, 0, 0, true, 0, 0, 0640},
        {"installer, new file", false, 0, 0, 0, false, 0, 0, 0640},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path("file"));
        if (c.exists) {
            Put("file", "old", 0600);
            ASSERT_EQ(::chown(QFile::encodeName(Path("file")).constData(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(Path("file")).constData(), mode_t(c.mode)), 0);
        }
        EXPECT_TRUE(
            c.tool ? WriteUserFile(Path("file"), "new") : WriteWholeFile(Path("file"), "new"));
        EXPECT_EQ(Get("file"), "new");
        struct stat St;
        ASSERT_EQ(::stat(QFile::encodeName(Path("file")).constData(), &St), 0);
        EXPECT_EQ(St.st_uid, c.newUid);
        EXPECT_EQ(St.st_gid, c.newGid);
        EXPECT_EQ(int(St.st_mode & 07777), c.newMode);
    }
}

// Another user watching the folder opens every new name the moment it appears, while root
// writes over its own 0600 file again and again: the file being written beside it must never
// open for them, even where a plain create would make it readable to all.
TEST_F(FilesTest, AFileBeingWrittenIsPrivate)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a watcher of another user needs root to be made";
    ASSERT_EQ(::chmod(QFile::encodeName(Dir.path()).constData(), 0755), 0);
    Put("secret", "old", 0600);
    const mode_t OldMask = ::umask(022);
    const auto RestoreMask = qScopeGuard([OldMask] { ::umask(OldMask); });

    struct TWatch {
        std::atomic<int> Ready{0}, Seen{0}, Opened{0}, Refused{0};
    };
    void *Shared =
        ::mmap(nullptr, sizeof(TWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Shared, MAP_FAILED);
    auto *Watch = new (Shared) TWatch;
    const auto Unmap = qScopeGuard([Shared] { ::munmap(Shared, sizeof(TWatch)); });
    const QByteArray Folder = QFile::encodeName(Dir.path());
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int Events = ::inotify_init1(IN_CLOEXEC);
        const int DirFd = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (Events < 0 || DirFd < 0
            || ::inotify_add_watch(Events, Folder.constData(), IN_CREATE) < 0
            || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            Watch->Ready = -1;
            ::_exit(2);
        }
        Watch->Ready = 1;
        alignas(inotify_event) char Buffer[4096];
        for (;;) {
            const ssize_t Length = ::read(Events, Buffer, sizeof Buffer);
            for (ssize_t At = 0; At < Length;) {
                const auto *Event = reinterpret_cast<const inotify_event *>(Buffer + At);
                const int Fd = ::openat(DirFd, Event->name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
                if (Fd >= 0) {
                    ++Watch->Opened;
                    ::close(Fd);
                } else if (errno == EACCES) {
                    ++Watch->Refused;
                }
                ++Watch->Seen;
                At += ssize_t(sizeof(inotify_event) + Event->len);
            }
        }
    }
    const auto Stop = qScopeGuard([Child] {
        ::kill(Child, SIGKILL);
        ::waitpid(Child, nullptr, 0);
    });
    // Each round starts once the watcher has dealt with the last one, so that it waits for the
    // next new name. Every wait is bounded: a watcher starved that long only makes the next
    // round less telling, and it still tries each name once it runs.
    const auto Await = [](const std::atomic<int> &Count, int Target, int Yields) {
        for (int Yield = 0; Yield < Yields && Count < Target; ++Yield)
            ::sched_yield();
    };
    for (int Yield = 0; Yield < 10'000'000 && Watch->Ready == 0; ++Yield)
        ::sched_yield();
    ASSERT_EQ(Watch->Ready, 1) << "the watcher could not start";
    const QByteArray Data(1 << 20, 's');
    constexpr int Rounds = 25;
    for (int Round = 0; Round < Rounds; ++Round) {
        ASSERT_TRUE(WriteWholeFile(Path("secret"), Data));
        Await(Watch->Seen, 2 * Round + 1, 1'000'000);
        ASSERT_TRUE(WriteUserFile(Path("secret"), Data));
        Await(Watch->Seen, 2 * Round + 2, 1'000'000);
    }
    Await(Watch->Seen, 2 * Rounds, 10'000'000);
    EXPECT_EQ(Watch->Seen, 2 * Rounds); // one new name a write, each one tried
    EXPECT_EQ(Watch->Opened, 0) << Watch->Refused << " refused";
    EXPECT_EQ(Mode("secret"), 0600);
}

TEST_F(FilesTest, AttributesAreNeverSetThroughALink)
{
    Put("outside", "x", 0444);
    ASSERT_TRUE(QFile::link(Path("outside"), Path("link")));
    EXPECT_EQ(FileSetAttr(Path("link"), faHidden), int(ERROR_CANT_RESOLVE_FILENAME));
    const TFolder Folder = TFolder::Open(Dir.path());
    EXPECT_EQ(FileSetAttr(Folder, "link", 0), int(ERROR_CANT_RESOLVE_FILENAME));
    EXPECT_EQ(Mode("outside"), 0444);
    EXPECT_EQ(Xattr("outside"), "<none>");
    // a link reports its own attributes: not read-only, whatever it points at
    EXPECT_EQ(FileGetAttr(Folder, "link"), 0);
    EXPECT_EQ(FileGetAttr(Folder, "outside"), faReadOnly);
}

TEST_F(FilesTest, FoldersBelowAnOpenedFolderAreNeverReachedThroughALink)
{
    const QString Outside = Dir.filePath("outside");
    ASSERT_TRUE(QDir().mkdir(Outside));
    ASSERT_TRUE(QDir().mkdir(Path("base")));
    ASSERT_TRUE(QFile::link(Outside, Path("base/link")));
    Put("file", "x");
    const TFolder Base = TFolder::Open(Path("base"));
    ASSERT_TRUE(Base.IsOpen());

    const TFolder Made = Base.Sub("a//b/./c", true);
    ASSERT_TRUE(Made.IsOpen());
    EXPECT_TRUE(QFileInfo(Path("base/a/b/c")).isDir());
    EXPECT_EQ(Made.Path(), Path("base/a/b/c"));
    EXPECT_TRUE(CopyFile(Path("file"), Made, "copied", false));
    EXPECT_EQ(Get("base/a/b/c/copied"), "x");

    const struct {
        const char *name, *path;
        bool create;
        unsigned error;
    } cases[] = {
        {"a link", "link", false, ERROR_CANT_RESOLVE_FILENAME},
        {"below a link, creating", "link/new", true, ERROR_CANT_RESOLVE_FILENAME},
        {"out of the folder", "a/../..", false, ERROR_ACCESS_DENIED},
        {"missing", "none", false, ERROR_PATH_NOT_FOUND},
        {"a file", "a/b/c/copied", false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TFolder Sub = Base.Sub(c.path, c.create);
        EXPECT_FALSE(Sub.IsOpen());
        EXPECT_EQ(Sub.Error(), c.error);
        EXPECT_FALSE(CopyFile(Path("file"), Sub, "x", false));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(QDir(Outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(TFolder::Open(Path("none")).IsOpen());
    EXPECT_TRUE(TFolder::Open(Path("base/link")).IsOpen()); // the caller's own path is followed
}

TEST_F(FilesTest, RemovalsRemoveTheNameOnly)
{
    Put("outside", "x");
    ASSERT_TRUE(QDir().mkpath(Path("full/sub")));
    ASSERT_TRUE(QDir().mkdir(Path("empty")));
    ASSERT_TRUE(QFile::link(Path("outside"), Path("link")));
    ASSERT_TRUE(QFile::link(Path("full"), Path("folderlink")));
    const TFolder Folder = TFolder::Open(Dir.path());
    const struct {
        const char *name;
        bool folder, result;
        unsigned error;
    } cases[] = {
        {"link", false, true, 0},
        {"folderlink", false, true, 0}, // the link goes, the folder stays
        {"full", false, false, ERROR_ACCESS_DENIED},
        {"missing", false, false, ERROR_FILE_NOT_FOUND},
        {"full", true, false, ERROR_DIR_NOT_EMPTY},
        {"outside", true, false, ERROR_PATH_NOT_FOUND},
        {"empty", true, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(
            c.folder ? RemoveDirectory(Folder, c.name) : DeleteFile(Folder, c.name), c.result);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Get("outside"), "x");
    EXPECT_TRUE(QFileInfo(Path("full/sub")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Path("link")) || QFileInfo::exists(Path("empty")));
}

// A FIFO would make an open wait for a writer, and a device may act when opened: only
// regular files are read, listed or copied, and none of these calls blocks.
TEST_F(FilesTest, OnlyRegularFilesAreReadOrCopied)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0644), 0);
    Put("plain", "x");
    const TFolder Folder = TFolder::Open(Dir.path());
    for (const QString &Source : {Path("fifo"), QStringLiteral("/dev/zero"), Dir.path()}) {
        SCOPED_TRACE(Source.toStdString());
        SetLastError(0);
        EXPECT_FALSE(CopyFile(Source, Path("copy"), false));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(ReadWholeFile(Source, AnySize).has_value());
        EXPECT_FALSE(FileExists(Source));
    }
    EXPECT_FALSE(ReadWholeFile(Folder, "fifo", AnySize).has_value());
    EXPECT_FALSE(QFileInfo::exists(Path("copy")));
    EXPECT_TRUE(FileExists(Path("plain")));
    EXPECT_EQ(ReadWholeFile(Path("plain"), AnySize).value_or("<none>"), "x");

    // the folder form does not follow a link at the name; the path form does
    ASSERT_TRUE(QFile::link(Path("plain"), Path("link")));
    EXPECT_FALSE(ReadWholeFile(Folder, "link", AnySize).has_value());
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(ReadWholeFile(Path("link"), AnySize).value_or("<none>"), "x");
    EXPECT_FALSE(ReadWholeFile(Path("plain"), 0).has_value());
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);

    // a file larger than its size said when opened (here one whose size reads as 0) is read
    // whole, and still held to the limit
    const QString Status = QStringLiteral("/proc/self/status");
    const QByteArray Whole = ReadWholeFile(Status, AnySize).value_or("");
    EXPECT_TRUE(Whole.startsWith("Name:") && Whole.endsWith('\n') && Whole.size() > 200);
    SetLastError(0);
    EXPECT_FALSE(ReadWholeFile(Status, 100).has_value());
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
}

// Our own links are followed as the kernel follows them: relative to their folder, link
// after link, and refused once they go round; a read-only file behind them is kept.
TEST_F(FilesTest, UserFilesFollowOwnLinks)
{
    ASSERT_TRUE(QDir(Dir.path()).mkdir("sub"));
    Put("sub/file", "old");
    Put("sub/kept", "kept", 0444);
    ASSERT_EQ(::symlink("sub/file", QFile::encodeName(Path("first")).constData()), 0);
    ASSERT_EQ(::symlink("first", QFile::encodeName(Path("second")).constData()), 0);
    ASSERT_EQ(::symlink("../round2", QFile::encodeName(Path("sub/round1")).constData()), 0);
    ASSERT_EQ(::symlink("sub/round1", QFile::encodeName(Path("round2")).constData()), 0);
    ASSERT_EQ(::symlink("sub/kept", QFile::encodeName(Path("to-kept")).constData()), 0);

    EXPECT_EQ(ReadUserFile(Path("second"), AnySize).value_or("<none>"), "old");
    EXPECT_TRUE(WriteUserFile(Path("second"), "new"));
    EXPECT_EQ(Get("sub/file"), "new");
    EXPECT_TRUE(QFileInfo(Path("second")).isSymLink() && QFileInfo(Path("first")).isSymLink());

    SetLastError(0);
    EXPECT_FALSE(ReadUserFile(Path("round2"), AnySize).has_value());
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    SetLastError(0);
    EXPECT_FALSE(WriteUserFile(Path("round2"), "new"));
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_TRUE(QFileInfo(Path("round2")).isSymLink() && QFileInfo(Path("sub/round1")).isSymLink());

    SetLastError(0);
    EXPECT_FALSE(WriteUserFile(Path("to-kept"), "new"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get("sub/kept"), "kept");
}

constexpr uid_t OtherUser = 65534; // nobody

// A link Name (a path) to Target, owned by Owner; changing the owner needs root.
void MakeLink(const QString &Target, const QString &Name, uid_t Owner)
{
    const QByteArray Native = QFile::encodeName(Name);
    ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), Native.constData()), 0)
        << Native.constData();
    ASSERT_EQ(::lchown(Native.constData(), Owner, Owner), 0) << Native.constData();
}

// Runs the cases of Filter of this program as the ordinary user 65534 (under setpriv), with
// Value in the environment variable Name. The child's exit code, -1 when it did not finish.
int RunAsOrdinaryUser(
    const QString &Filter, const char *Name, const QString &Value, QByteArray &Output)
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(Name, Value);
    Child.setProcessEnvironment(Env);
    Child.start(QStandardPaths::findExecutable("setpriv"),
        {"--reuid=65534", "--regid=65534", "--clear-groups", QFile::symLinkTarget("/proc/self/exe"),
            "--gtest_filter=" + Filter});
    const bool Finished = Child.waitForFinished(30000);
    Output = Child.readAllStandardOutput() + Child.readAllStandardError();
    return Finished ? Child.exitCode() : -1;
}

// The link rule, where it lives. A link at the last name is followed only when it is our own
// (root's too for a picture read); a link at a folder level only when it is ours or root's.
// Any other link is read through by nothing, is replaced by a write at the last name and ends
// a write at a folder level. Run as root, our own links are root's, so user and picture reads
// agree in the table; an ordinary user's run tells them apart after it.
TEST_F(FilesTest, LinksAreFollowedOnlyWhenTheirOwnerIsTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to be made";
    ASSERT_TRUE(QDir().mkdir(Path("secret")));
    Put("secret/file", "secret", 0600);
    struct TLink {
        const char *name, *target;
        bool other; // another user's; else ours
    };
    const struct {
        const char *name;
        std::vector<TLink> links; // made in the case's folder in this order
        const char *path;         // read and written, in the case's folder
        const char *read;         // what both reads give; nullptr: nothing, with readError
        unsigned readError;
        const char *written; // in the case's folder, holding the write; nullptr: refused
        unsigned writeError;
    } cases[] = {
        {"our link at the name", {{"name", "real/file", false}}, "name", "real", 0, "real/file", 0},
        {"another user's link at the name", {{"name", "../secret/file", true}}, "name", nullptr,
            ERROR_CANT_RESOLVE_FILENAME, "name", 0},
        {"another user's dangling link at the name", {{"name", "../secret/none", true}}, "name",
            nullptr, ERROR_CANT_RESOLVE_FILENAME, "name", 0},
        {"our dangling link at the name", {{"name", "real/none", false}}, "name", nullptr,
            ERROR_FILE_NOT_FOUND, "real/none", 0},
        {"our link at a folder level", {{"dir", "real", false}}, "dir/file", "real", 0, "real/file",
            0},
        {"another user's link at a folder level", {{"dir", "../secret", true}}, "dir/file", nullptr,
            ERROR_CANT_RESOLVE_FILENAME, nullptr, ERROR_CANT_RESOLVE_FILENAME},
        {"another user's link two levels up", {{"up", "..", true}}, "up/secret/file", nullptr,
            ERROR_CANT_RESOLVE_FILENAME, nullptr, ERROR_CANT_RESOLVE_FILENAME},
        {"our dangling link at a folder level", {{"dir", "real/none", false}}, "dir/file", nullptr,
            ERROR_PATH_NOT_FOUND, nullptr, ERROR_PATH_NOT_FOUND},
        {"our link to another user's, at a folder level",
            {{"hop", "../secret", true}, {"dir", "hop", false}}, "dir/file", nullptr,
            ERROR_CANT_RESOLVE_FILENAME, nullptr, ERROR_CANT_RESOLVE_FILENAME},
        {"another user's link to ours, at a folder level",
            {{"hop", "real", false}, {"dir", "hop", true}}, "dir/file", nullptr,
            ERROR_CANT_RESOLVE_FILENAME, nullptr, ERROR_CANT_RESOLVE_FILENAME},
        {"our link to another user's, at the name",
            {{"hop", "../secret/file", true}, {"name", "hop", false}}, "name", nullptr,
            ERROR_CANT_RESOLVE_FILENAME, "hop", 0},
        {"our links at a folder level and at the name, each relative to its own folder",
            {{"dir", "real", false}, {"real/name", "file", false}}, "dir/name", "real", 0,
            "real/file", 0},
        {"our links going round at a folder level", {{"a", "b", false}, {"b", "a", false}},
            "a/file", nullptr, ERROR_CANT_RESOLVE_FILENAME, nullptr, ERROR_CANT_RESOLVE_FILENAME},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString Case = "case" + QString::number(++n) + '/';
        ASSERT_TRUE(QDir().mkpath(Path(Case + "real")));
        Put(Case + "real/file", "real");
        for (const TLink &Link : c.links)
            MakeLink(Link.target, Path(Case + Link.name), Link.other ? OtherUser : ::geteuid());

        const QString Name = Path(Case + c.path);
        const TFolder Folder = TFolder::Open(Path(Case));
        const std::function<std::optional<QByteArray>()> Reads[] = {
            [&] { return ReadUserFile(Name, AnySize); },
            [&] { return ReadPictureFile(Name, AnySize); },
            [&] { return ReadPictureFile(Folder, c.path, AnySize); },
        };
        for (const auto &Read : Reads) {
            SCOPED_TRACE(&Read - Reads); // user read, picture read, picture read in the folder
            SetLastError(0);
            const std::optional<QByteArray> Data = Read();
            EXPECT_EQ(Data.value_or("<nothing>").toStdString(), c.read ? c.read : "<nothing>");
            if (!c.read) {
                EXPECT_EQ(GetLastError(), c.readError);
            }
        }
        // a write would replace a file exactly where a read finds one
        EXPECT_EQ(UserFileExists(Folder, c.path), c.read != nullptr);
        SetLastError(0);
        EXPECT_EQ(WriteUserFile(Name, "new"), c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(Get(Case + c.written).toStdString(), "new");
            EXPECT_FALSE(QFileInfo(Path(Case + c.written)).isSymLink());
        } else {
            EXPECT_EQ(GetLastError(), c.writeError);
            EXPECT_EQ(Get(Case + "real/file"), "real");
        }
        for (const TLink &Link : c.links) // all but the one written in its place are kept
            if (!c.written || QString(Link.name) != c.written) {
                EXPECT_TRUE(QFileInfo(Path(Case + Link.name)).isSymLink()) << Link.name;
            }
        EXPECT_EQ(QDir(Path("secret")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"file"});
        EXPECT_EQ(Get("secret/file").toStdString(), "secret");
    }

    // An ordinary user follows root's links on the way (as a /home that is root's link to
    // another disk) and their own links there; at the name, root's link leads a picture read
    // only, and a write replaces it.
    QTemporaryDir Shared;
    ASSERT_EQ(::chmod(QFile::encodeName(Shared.path()).constData(), 0755), 0);
    // a file of Owner's in a folder of Owner's
    const auto Owned = [&Shared](const QString &Name, uid_t Owner, const QByteArray &Data) {
        const QString FileName = Shared.filePath(Name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(FileName).path()));
        QFile File(FileName);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Data);
        File.close();
        for (const QString &Each : {FileName, QFileInfo(FileName).path()})
            ASSERT_EQ(::chown(QFile::encodeName(Each).constData(), Owner, Owner), 0);
    };
    Owned("disk/u/pic", OtherUser, "pixels");
    Owned("disk/u/mine-target", OtherUser, "mine");
    Owned("elsewhere/pics/a", OtherUser, "own");
    Owned("system/wall", 0, "wall");
    MakeLink("disk", Shared.filePath("home"), 0);
    MakeLink("../../elsewhere/pics", Shared.filePath("disk/u/pictures"), OtherUser);
    MakeLink("../../system/wall", Shared.filePath("disk/u/wallpaper"), 0);
    MakeLink("mine-target", Shared.filePath("disk/u/mine"), OtherUser);
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "setpriv is missing for the ordinary user's half";
    QByteArray Output;
    EXPECT_EQ(RunAsOrdinaryUser("FilesAsUser.FollowsLinksOfRootAndOwnLinks", "TAMBRIX_FILES_LINKS",
                  Shared.path(), Output),
        0)
        << Output.constData();
    EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.constData();
    EXPECT_FALSE(Output.contains("SKIPPED")) << Output.constData();
}

// A link of root and a link of another user trade places at one name all the time, at the
// last name and at a folder level: a read or a write through that name goes by root's link or
// stops, and never reaches the other user's target, however the swaps fall between looking at
// the link and reading it.
TEST_F(FilesTest, ALinkSwappedWhileFollowedLeadsNowhereElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to be made";
    ASSERT_TRUE(QDir().mkdir(Path("safe")) && QDir().mkdir(Path("secret")));
    Put("safe/file", "safe");
    Put("secret/file", "secret", 0600);
    MakeLink("safe/file", Path("name"), 0);
    MakeLink("secret/file", Path("name.swap"), OtherUser);
    MakeLink("safe", Path("dir"), 0);
    MakeLink("secret", Path("dir.swap"), OtherUser);
    // what a round reached: "safe" by root's link, "secret" by the other user's, else nothing
    const auto Read = [this](bool Picture, const QString &Name) {
        return (Picture ? ReadPictureFile(Path(Name), AnySize) : ReadUserFile(Path(Name), AnySize))
            .value_or("");
    };
    const auto Write = [this] {
        WriteUserFile(Path("dir/out"), "new");
        return QFile::remove(Path("safe/out"))  ? QByteArray("safe")
            : QFile::remove(Path("secret/out")) ? QByteArray("secret")
                                                : QByteArray();
    };
    constexpr int Rounds = 1000;
    const struct {
        const char *name;
        const char *swapped; // trades places with the name plus ".swap"
        std::function<QByteArray()> round;
    } cases[] = {
        {"user read at the name", "name", [&Read] { return Read(false, "name"); }},
        {"picture read at the name", "name", [&Read] { return Read(true, "name"); }},
        {"user read at a folder level", "dir", [&Read] { return Read(false, "dir/file"); }},
        {"write at a folder level", "dir", Write},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int Safe = 0, Secret = 0;
        {
            TNameSwapper Swapper(Path(c.swapped), Path(c.swapped + QString(".swap")));
            if (!Swapper.Running())
                GTEST_SKIP() << "the file system cannot exchange names";
            for (int Round = 0; Round < Rounds; ++Round) {
                Swapper.AwaitSwap();
                const QByteArray Reached = c.round();
                Safe += Reached == "safe" ? 1 : 0;
                Secret += Reached == "secret" ? 1 : 0;
            }
        }
        EXPECT_EQ(Secret, 0) << "of " << Rounds << " rounds";
        EXPECT_GT(Safe, 0) << "no round went by root's link";
        EXPECT_EQ(Get("secret/file"), "secret");
    }
}

TEST_F(FilesTest, LongNamesCopy)
{
    Put("source", "long");
    const QString Name = QString(255, u'n');
    EXPECT_TRUE(CopyFile(Path("source"), Path(Name), false));
    EXPECT_EQ(Get(Name), "long");
    EXPECT_TRUE(CopyFile(Path("source"), Path(Name), false)); // and over an existing one
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    SetLastError(0);
    EXPECT_FALSE(CopyFile(Path("source"), Path(Name + u'n'), false));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(FilesTest, AFullDiskFailsTheCopyAndLeavesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    ASSERT_TRUE(QDir().mkdir(Path("disk")));
    const TSmallDisk Disk(Path("disk"), "64k");
    if (!Disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    Put("big", QByteArray(256 * 1024, 'b'));
    SetLastError(0);
    EXPECT_FALSE(CopyFile(Path("big"), Path("disk/big"), false));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(QDir(Path("disk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

// Sizes are compared before anything is added to them, so that a sparse file of the largest
// size a file system allows is refused cleanly; a file that memory cannot hold is a lack of
// memory in the last error, never an exception.
TEST_F(FilesTest, FilesTooLargeToHoldAreRefusedCleanly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    ASSERT_TRUE(QDir().mkdir(Path("disk")));
    const TSmallDisk Disk(Path("disk")); // a tmpfs takes sparse files of any size
    if (!Disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    const struct {
        const char *name;
        qint64 size, limit;
        unsigned error;
    } cases[] = {
        {"largest size, no limit", Largest, Largest, ERROR_NOT_ENOUGH_MEMORY},
        {"largest size, a limit", Largest, 1 << 20, ERROR_FILE_TOO_LARGE},
        {"largest size, the limit one less", Largest, Largest - 1, ERROR_FILE_TOO_LARGE},
        {"one less than the largest, no limit", Largest - 1, Largest, ERROR_NOT_ENOUGH_MEMORY},
        {"more than any memory, no limit", qint64(1) << 62, Largest, ERROR_NOT_ENOUGH_MEMORY},
    };
    const TFolder Folder = TFolder::Open(Path("disk"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString Name = Path("disk/sparse");
        const int Fd =
            ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(Fd, 0);
        const int Truncated = ::ftruncate(Fd, c.size);
        ::close(Fd);
        ASSERT_EQ(Truncated, 0) << std::strerror(errno);
        SetLastError(0);
        EXPECT_FALSE(ReadWholeFile(Name, c.limit).has_value());
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_FALSE(ReadWholeFile(Folder, "sparse", c.limit).has_value());
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_FALSE(ReadUserFile(Name, c.limit).has_value());
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(SysErrorMessage, SpeaksAsWindows)
{
    EXPECT_EQ(
        SysErrorMessage(ERROR_DISK_FULL).toStdString(), "There is not enough space on the disk.");
    EXPECT_EQ(SysErrorMessage(ERROR_ACCESS_DENIED).toStdString(), "Access is denied.");
    EXPECT_EQ(SysErrorMessage(99999).toStdString(), "System error 99999.");
}

QStringList Search(const QString &Path, int Attr, int *Result = nullptr)
{
    QStringList Names;
    TSearchRec F;
    int Code = FindFirst(Path, Attr, F);
    if (Result)
        *Result = Code;
    while (Code == 0) {
        Names << F.Name + u':' + QString::number(F.Attr, 16);
        Code = FindNext(F);
    }
    FindClose(F);
    return Names;
}

TEST_F(FilesTest, FindFiltersByAttributeAndMask)
{
    Put("b plain.TXT", "x");
    Put("readonly.txt", "x", 0444);
    Put("hidden.txt", "x");
    SetXattr("hidden.txt", "0x2");
    Put("hidden-system.txt", "x");
    SetXattr("hidden-system.txt", "0x6");
    Put("system.dat", "x");
    SetXattr("system.dat", "0x4");
    Put("Archive.dat", "x");
    SetXattr("Archive.dat", "0x20");
    Put(".dotfile", "x");
    Put("README", "x");
    ASSERT_TRUE(QDir().mkdir(Path("sub.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.txt")).constData(), 0644), 0);
    const QString Folder = Dir.path() + u'/';

    // the installer's filter: files, hidden and archive ones too, in name order
    EXPECT_EQ(Search(Folder + "*.*", faHidden | faArchive),
        QStringList({".dotfile:2", "Archive.dat:20", "b plain.TXT:0", "hidden.txt:2", "README:0",
            "readonly.txt:1"}));
    EXPECT_EQ(Search(Folder + "*.txt", faHidden | faArchive),
        QStringList({"b plain.TXT:0", "hidden.txt:2", "readonly.txt:1"}));
    EXPECT_EQ(Search(Folder + "*.txt", 0), QStringList({"b plain.TXT:0", "readonly.txt:1"}));
    EXPECT_EQ(Search(Folder + "*.txt", faAnyFile),
        QStringList({"b plain.TXT:0", "hidden-system.txt:6", "hidden.txt:2", "readonly.txt:1",
            "sub.txt:10"}));
    EXPECT_EQ(Search(Folder + "r??dme", 0), QStringList({"README:0"}));
    EXPECT_EQ(Search(Folder + "README.*", 0), QStringList({"README:0"}));
    EXPECT_TRUE(Search(Folder + "*.*", faDirectory).contains("..:10"));

    int Result = 0;
    EXPECT_TRUE(Search(Folder + "*.png", faAnyFile, &Result).isEmpty());
    EXPECT_EQ(Result, int(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Search(Folder + "missing/*.*", faAnyFile, &Result).isEmpty());
    EXPECT_EQ(Result, int(ERROR_PATH_NOT_FOUND));
}

// A search reaches its folder as every folder is reached: through our own link, not through
// another user's. A link among the entries counts as what it leads to, attributes and all.
TEST_F(FilesTest, FindReachesItsFolderByTheLinkRule)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to be made";
    ASSERT_TRUE(QDir().mkdir(Path("real")));
    Put("real/marked", "x");
    SetXattr("real/marked", "0x2");
    MakeLink("marked", Path("real/to-marked"), ::geteuid());
    MakeLink("real", Path("ours"), ::geteuid());
    MakeLink("real", Path("theirs"), OtherUser);
    EXPECT_EQ(Search(Path("ours/*"), faHidden), QStringList({"marked:2", "to-marked:2"}));
    int Result = 0;
    EXPECT_TRUE(Search(Path("theirs/*"), faHidden, &Result).isEmpty());
    EXPECT_EQ(Result, int(ERROR_CANT_RESOLVE_FILENAME));
}

TEST_F(FilesTest, FindReportsNamesThatAreNotUtf8)
{
    const QByteArray Raw = QFile::encodeName(Dir.path()) + "/bad\xff.txt";
    const int Fd = ::open(Raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    Put("good.txt", "x");
    TSearchRec F;
    ASSERT_EQ(FindFirst(Dir.path() + "/*.txt", 0, F), 0);
    EXPECT_EQ(F.Name, QString("bad\uFFFD.txt"));
    EXPECT_FALSE(F.ValidName);
    ASSERT_EQ(FindNext(F), 0);
    EXPECT_EQ(F.Name, QString("good.txt"));
    EXPECT_TRUE(F.ValidName);
    EXPECT_EQ(FindNext(F), int(ERROR_NO_MORE_FILES));
    FindClose(F);
    ::unlink(Raw.constData()); // Qt cannot name it to remove the folder
}

// The checks a user without root rights gets; run by the next test under setpriv, in a
// folder that the user may read but not write (TAMBRIX_FILES_DENIED).
TEST(FilesAsUser, RefusesWhatAUserMayNotDo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as an unprivileged user only";
    const QString Denied = qEnvironmentVariable("TAMBRIX_FILES_DENIED");
    if (Denied.isEmpty())
        GTEST_SKIP() << "started without TAMBRIX_FILES_DENIED";
    EXPECT_FALSE(IsUserAnAdmin());
    SetLastError(0);
    EXPECT_FALSE(CreateDirectory(Denied + "/folder"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFile(Denied + "/source", Denied + "/copy", false));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(QDir(Denied).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"source"});
}

TEST(FilesAsUser, RunUnderSetpriv)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the unprivileged checks run directly";
    EXPECT_TRUE(IsUserAnAdmin());
    if (QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    QTemporaryDir Denied;
    ASSERT_EQ(::chmod(QFile::encodeName(Denied.path()).constData(), 0755), 0);
    QFile Source(Denied.filePath("source"));
    ASSERT_TRUE(Source.open(QIODevice::WriteOnly));
    Source.write("x");
    Source.close();
    QByteArray Output;
    EXPECT_EQ(RunAsOrdinaryUser("FilesAsUser.RefusesWhatAUserMayNotDo", "TAMBRIX_FILES_DENIED",
                  Denied.path(), Output),
        0)
        << Output.constData();
    EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.constData();
    EXPECT_FALSE(Output.contains("SKIPPED")) << Output.constData();
}

// The ordinary user's half of LinksAreFollowedOnlyWhenTheirOwnerIsTrusted, over the folder
// that test made (TAMBRIX_FILES_LINKS): root's link "home" to "disk", the user's folder
// "disk/u", and in it the user's folder link "pictures", root's link "wallpaper" to a file of
// root's and the user's link "mine".
TEST(FilesAsUser, FollowsLinksOfRootAndOwnLinks)
{
    const QString Shared = qEnvironmentVariable("TAMBRIX_FILES_LINKS");
    if (::geteuid() == 0 || Shared.isEmpty())
        GTEST_SKIP() << "run by LinksAreFollowedOnlyWhenTheirOwnerIsTrusted";
    const struct {
        const char *name, *path;
        const char *read, *picture; // nullptr: nothing
        const char *written;        // the file the write makes "new"
    } cases[] = {
        {"root's link on the way", "home/u/pic", "pixels", "pixels", "disk/u/pic"},
        {"root's link, then our own, on the way", "home/u/pictures/a", "own", "own",
            "elsewhere/pics/a"},
        {"root's link at the name", "home/u/wallpaper", nullptr, "wall", "disk/u/wallpaper"},
        {"our own link at the name", "home/u/mine", "mine", "mine", "disk/u/mine-target"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString Name = Shared + '/' + c.path;
        EXPECT_EQ(ReadUserFile(Name, AnySize).value_or("<nothing>").toStdString(),
            c.read ? c.read : "<nothing>");
        EXPECT_EQ(ReadPictureFile(Name, AnySize).value_or("<nothing>").toStdString(), c.picture);
        EXPECT_TRUE(WriteUserFile(Name, "new"));
        QFile Written(Shared + '/' + c.written);
        ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
        EXPECT_EQ(Written.readAll(), "new");
        EXPECT_FALSE(QFileInfo(Written.fileName()).isSymLink());
    }
    QFile Wall(Shared + "/system/wall");
    ASSERT_TRUE(Wall.open(QIODevice::ReadOnly));
    EXPECT_EQ(Wall.readAll(), "wall");
}

} // namespace
