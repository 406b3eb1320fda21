#include "platform/system/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

thread_local unsigned LastError = ERROR_SUCCESS;

constexpr char DosAttribName[] = "user.DOSATTRIB";
// The attributes kept in user.DOSATTRIB; read-only is the write permission, a folder is a
// folder.
constexpr int XattrMask = ~(faReadOnly | faDirectory | faVolumeID);
// Opens a file to look at it or read it: never blocks on a FIFO, never takes a terminal.
constexpr int OpenToRead = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

unsigned ErrnoToError(int Error, unsigned NotFound = ERROR_PATH_NOT_FOUND)
{
    switch (Error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return NotFound;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EINVAL:
        return ERROR_INVALID_NAME;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Fails with the last error set from errno.
bool Fail(int Error, unsigned NotFound = ERROR_PATH_NOT_FOUND)
{
    SetLastError(ErrnoToError(Error, NotFound));
    return false;
}

bool FailWith(unsigned Code)
{
    SetLastError(Code);
    return false;
}

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

bool NameIsHidden(const QString &FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    return Name.startsWith(u'.') && Name != u"." && Name != u"..";
}

struct TFd {
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// The bits of a user.DOSATTRIB value, 0 when it is of another form.
int ParseDosAttrib(char *Buffer, ssize_t Length)
{
    if (Length <= 0)
        return 0;
    Buffer[Length] = '\0'; // Samba may store the terminating zero as well
    if (Buffer[0] != '0' || (Buffer[1] != 'x' && Buffer[1] != 'X'))
        return 0;
    char *End = nullptr;
    const unsigned long Value = std::strtoul(Buffer + 2, &End, 16);
    if (End == Buffer + 2)
        return 0;
    return int(Value & 0xFFFF) & XattrMask;
}

int ReadDosAttrib(int Fd)
{
    char Buffer[64];
    return ParseDosAttrib(Buffer, fgetxattr(Fd, DosAttribName, Buffer, sizeof Buffer - 1));
}

// The user.DOSATTRIB bits of a file or folder in an opened folder, read from the opened entry;
// a link has none.
int DosAttribAt(int DirFd, const QByteArray &Name)
{
    TFd File;
    File.Fd = ::openat(DirFd, Name.constData(), OpenToRead | O_NOFOLLOW);
    return File.Fd >= 0 ? ReadDosAttrib(File.Fd) : 0;
}

int AttrFromStat(const QString &FileName, int DosAttrib, const struct stat &St)
{
    int Attr = DosAttrib;
    if (S_ISDIR(St.st_mode))
        Attr |= faDirectory;
    else if (!(St.st_mode & S_IWUSR))
        Attr |= faReadOnly;
    if (NameIsHidden(FileName))
        Attr |= faHidden;
    return Attr;
}

// Windows file masks: "*" any run of characters, "?" one character, letters compared
// without regard to case; a mask ending in ".*" also takes names without an extension.
bool MatchMask(QStringView Mask, QStringView Name)
{
    qsizetype m = 0, n = 0, StarM = -1, StarN = 0;
    while (n < Name.size()) {
        if (m < Mask.size()
            && (Mask[m] == u'?' || Mask[m].toCaseFolded() == Name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (m < Mask.size() && Mask[m] == u'*') {
            StarM = m++;
            StarN = n;
        } else if (StarM >= 0) {
            m = StarM + 1;
            n = ++StarN;
        } else {
            return false;
        }
    }
    while (m < Mask.size() && Mask[m] == u'*')
        ++m;
    if (m == Mask.size())
        return true;
    return Mask.sliced(m) == u".*";
}

bool WriteAll(int Fd, const char *Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, size_t(Size));
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        Data += Written;
        Size -= Written;
    }
    return true;
}

// Splits a path into its folder and its last name: "/a/b/" gives "/a" and "b", "b" gives "."
// and "b", "/" gives "/" and ".".
void SplitPath(const QString &Path, QString &Dir, QString &Name)
{
    QString Trimmed = Path;
    while (Trimmed.size() > 1 && Trimmed.endsWith(u'/'))
        Trimmed.chop(1);
    if (Trimmed == u"/") {
        Dir = Trimmed;
        Name = QStringLiteral(".");
        return;
    }
    const qsizetype Slash = Trimmed.lastIndexOf(u'/');
    Dir = Slash < 0 ? QStringLiteral(".") : Slash == 0 ? QStringLiteral("/") : Trimmed.left(Slash);
    Name = Trimmed.mid(Slash + 1);
}

// The error for a name that could not be opened without following a link: a link there is
// ERROR_CANT_RESOLVE_FILENAME.
unsigned NoFollowError(int DirFd, const QByteArray &Name, int Error, unsigned NotFound)
{
    struct stat St;
    if (::fstatat(DirFd, Name.constData(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode))
        return ERROR_CANT_RESOLVE_FILENAME;
    return ErrnoToError(Error, NotFound);
}

// A name inside an opened folder as the calls take it; "" is the folder itself.
QByteArray NativeName(const QString &Name)
{
    return Name.isEmpty() ? QByteArray(".") : Native(Name);
}

// The mask the process applies to the mode of a file it creates. It is read from /proc, since
// umask() tells it only by changing it, which a thread creating a file meanwhile would see.
mode_t ProcessUmask()
{
    TFd Status;
    Status.Fd = ::open("/proc/self/status", OpenToRead);
    char Text[1024];
    ssize_t Length = -1;
    if (Status.Fd >= 0) {
        do
            Length = ::read(Status.Fd, Text, sizeof Text - 1);
        while (Length < 0 && errno == EINTR);
    }
    if (Length > 0) {
        Text[Length] = '\0';
        if (const char *Line = std::strstr(Text, "\nUmask:"))
            return mode_t(std::strtoul(Line + 7, nullptr, 8) & 0777);
    }
    const mode_t Mask = ::umask(022); // a kernel without the line: read it by setting it
    ::umask(Mask);
    return Mask;
}

// A new file beside the name it is to replace, under a short name of its own (so that names
// up to the file system's limit still work); removed again unless committed. It is made 0600,
// so that no other user may open it while it is written, and takes its final mode and owner
// only once it is complete.
class TTempFile
{
public:
    explicit TTempFile(int DirFd)
        : FDir(DirFd)
    {}
    TTempFile(const TTempFile &) = delete;
    TTempFile &operator=(const TTempFile &) = delete;
    ~TTempFile()
    {
        const int SavedErrno = errno;
        if (FFd >= 0)
            ::close(FFd);
        if (!FName.isEmpty())
            ::unlinkat(FDir, FName.constData(), 0);
        errno = SavedErrno;
    }

    // False with errno set.
    bool Create()
    {
        for (int Try = 0; Try < 100; ++Try) {
            FName = ".~tbx" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
            FFd = ::openat(FDir, FName.constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FFd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        FName.clear();
        return false;
    }
    int Fd() const { return FFd; }
    // Gives the written file Mode, and the owner Uid and group Gid unless they are -1 (as
    // fchown takes them), then puts it in place of Name and syncs the folder, so that a crash
    // loses neither the bytes nor the new name. False with errno set.
    bool Commit(const QByteArray &Name, mode_t Mode, uid_t Uid = uid_t(-1), gid_t Gid = gid_t(-1))
    {
        // the owner first: a change of owner clears the set-user-ID and set-group-ID bits
        if ((Uid != uid_t(-1) || Gid != gid_t(-1)) && ::fchown(FFd, Uid, Gid) != 0)
            return false;
        if (::fchmod(FFd, Mode) != 0 || ::fsync(FFd) != 0 || ::close(std::exchange(FFd, -1)) != 0
            || ::renameat(FDir, FName.constData(), FDir, Name.constData()) != 0)
            return false;
        FName.clear();
        return ::fsync(FDir) == 0 || errno == EINVAL; // EINVAL: a folder that cannot be synced
    }

private:
    int FDir;
    int FFd = -1;
    QByteArray FName;
};

// Who owns a file written over another: the writer, so that what root installs only root may
// change, or the replaced file's owner and group as far as the writer may give them (root
// may), so that a picture or settings file saved over a user's own stays that user's.
enum class TNewOwner { Writer, Replaced };

// Replaces Name in Folder with Data through a new file renamed over it. An existing regular
// file gives the new one its mode (and, as NewOwner says, its owner); a new file takes the
// mode a plain create would give it. A regular file without the owner's write permission is
// read-only and kept, root or not; a link of that name is replaced, never written through.
bool ReplaceFile(
    const TFolder &Folder, const QString &Name, const QByteArray &Data, TNewOwner NewOwner)
{
    if (!Folder.IsOpen())
        return FailWith(Folder.Error());
    if (Name.isEmpty() || Name == u"." || Name == u"..")
        return FailWith(ERROR_ACCESS_DENIED);
    const int Dir = Folder.Handle();
    const QByteArray Target = Native(Name);
    struct stat St;
    const bool Exists = ::fstatat(Dir, Target.constData(), &St, AT_SYMLINK_NOFOLLOW) == 0;
    if (Exists && S_ISDIR(St.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    const bool Replaces = Exists && S_ISREG(St.st_mode);
    if (Replaces && !(St.st_mode & S_IWUSR))
        return FailWith(ERROR_ACCESS_DENIED);
    TTempFile Temp(Dir);
    if (!Temp.Create() || !WriteAll(Temp.Fd(), Data.constData(), Data.size()))
        return Fail(errno);
    const mode_t Mode = Replaces ? St.st_mode & 07777 : 0666 & ~ProcessUmask();
    const bool GiveOwner = Replaces && NewOwner == TNewOwner::Replaced && ::geteuid() == 0;
    if (!Temp.Commit(
            Target, Mode, GiveOwner ? St.st_uid : uid_t(-1), GiveOwner ? St.st_gid : gid_t(-1)))
        return Fail(errno);
    return true;
}

// Reads an opened regular file whole; nothing, with the last error, otherwise: a file over
// MaxSize is ERROR_FILE_TOO_LARGE, one that memory cannot hold ERROR_NOT_ENOUGH_MEMORY.
std::optional<QByteArray> ReadOpened(int Fd, qint64 MaxSize)
{
    struct stat St;
    if (::fstat(Fd, &St) != 0) {
        Fail(errno);
        return std::nullopt;
    }
    if (!S_ISREG(St.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    if (St.st_size > MaxSize) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return std::nullopt;
    }
    // Read straight into one buffer of the file's size, with a byte to spare that shows a
    // file still growing; a picture of tens of megabytes is neither copied nor reallocated.
    // A file that grows is read on up to one byte past the limit, which shows it too large.
    // Sizes are compared before anything is added, so that even the largest a file system
    // allows cannot overflow.
    constexpr qint64 MaxBuffer = std::numeric_limits<qsizetype>::max();
    if (St.st_size >= MaxBuffer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return std::nullopt;
    }
    const qint64 Ceiling = std::min(MaxSize, MaxBuffer - 1) + 1;
    try {
        QByteArray Data(qsizetype(St.st_size) + 1, Qt::Uninitialized);
        qint64 Have = 0;
        for (;;) {
            if (Have == Data.size()) { // it grew while being read
                if (Have >= Ceiling) {
                    SetLastError(Have > MaxSize ? ERROR_FILE_TOO_LARGE : ERROR_NOT_ENOUGH_MEMORY);
                    return std::nullopt;
                }
                Data.resize(qsizetype(Have + std::min(Have, Ceiling - Have)));
            }
            const ssize_t Read = ::read(Fd, Data.data() + Have, std::size_t(Data.size() - Have));
            if (Read < 0 && errno == EINTR)
                continue;
            if (Read < 0) {
                Fail(errno);
                return std::nullopt;
            }
            if (Read == 0) {
                Data.truncate(qsizetype(Have));
                return Data;
            }
            Have += Read;
        }
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return std::nullopt;
    }
}

// The kernel follows at most this many links in one lookup.
constexpr int MaxLinkHops = 40;

} // namespace

QString SysErrorMessage(unsigned Code)
{
    switch (Code) {
    case ERROR_SUCCESS:
        return QStringLiteral("The operation completed successfully.");
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("The system cannot find the file specified.");
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("The system cannot find the path specified.");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Access is denied.");
    case ERROR_NOT_ENOUGH_MEMORY:
        return QStringLiteral("Not enough memory resources are available to process this command.");
    case ERROR_NO_MORE_FILES:
        return QStringLiteral("There are no more files.");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("The media is write protected.");
    case ERROR_GEN_FAILURE:
        return QStringLiteral("A device attached to the system is not functioning.");
    case ERROR_NOT_SUPPORTED:
        return QStringLiteral("The request is not supported.");
    case ERROR_FILE_EXISTS:
        return QStringLiteral("The file exists.");
    case ERROR_DISK_FULL:
        return QStringLiteral("There is not enough space on the disk.");
    case ERROR_INVALID_NAME:
        return QStringLiteral("The filename, directory name, or volume label syntax is incorrect.");
    case ERROR_DIR_NOT_EMPTY:
        return QStringLiteral("The directory is not empty.");
    case ERROR_ALREADY_EXISTS:
        return QStringLiteral("Cannot create a file when that file already exists.");
    case ERROR_FILENAME_EXCED_RANGE:
        return QStringLiteral("The filename or extension is too long.");
    case ERROR_FILE_TOO_LARGE:
        return QStringLiteral("The file size exceeds the limit allowed and cannot be saved.");
    case ERROR_CANT_RESOLVE_FILENAME:
        return QStringLiteral("The name of the file cannot be resolved by the system.");
    default:
        return QStringLiteral("System error %1.").arg(Code);
    }
}

unsigned GetLastError()
{
    return LastError;
}

void SetLastError(unsigned Code)
{
    LastError = Code;
}

struct TFolder::THandle {
    explicit THandle(int Handle)
        : Fd(Handle)
    {}
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    ~THandle() { ::close(Fd); }
    const int Fd;
};

int TFolder::Handle() const
{
    return FHandle ? FHandle->Fd : -1;
}

// A path reached a level at a time, each level opened from the one before, from "/" for an
// absolute path and from a starting folder (the current one, when none is given) otherwise.
// A link at a folder level is followed only when it belongs to the effective user or to root,
// which no other user can make; any other link ends the walk (ERROR_CANT_RESOLVE_FILENAME).
// A link is opened once, and its owner and its target are both read from that descriptor, so
// that a link swapped for another in between is never followed on the first one's owner. A
// relative target goes on from the folder that held the link, an absolute one from "/"; ".."
// goes to the opened parent, as the kernel's lookup does.
class TPathWalk
{
public:
    TPathWalk(const TFolder *Start, const QString &Path)
        : FStart(Start)
        , FPath(Native(Path))
    {}

    // Opens every level, the last one for reading. False with the last error.
    bool Folders();
    // Opens the folder levels up to the last name, which is then followed while it is a
    // link of the effective user (or of root, with TrustRoot). Name is the last name reached,
    // in the folder reached, whatever it is there (or nothing); "." when the path ends at a
    // folder. False with the last error.
    bool File(bool TrustRoot, QString &Name);
    // The level reached, as a folder shown as Shown.
    TFolder Reached(const QString &Shown) const;

private:
    using THandle = TFolder::THandle;

    bool Begin();
    // Opens Part of the level reached; a link there is followed when it is trusted.
    bool Enter(const QByteArray &Part, bool Last);
    // Goes on from the link opened as LinkFd with the parts of its target.
    bool Follow(int LinkFd);
    bool Open(int DirFd, const char *Name, int Flags);
    void Push(const QByteArray &Path);
    int Level() const { return FLevel->Fd; }

    const TFolder *FStart;
    QByteArray FPath;
    std::shared_ptr<const THandle> FLevel;
    bool FReadable = false;         // FLevel is open for reading, not only as a place
    std::vector<QByteArray> FAhead; // the parts still ahead, the next one last
    int FHops = 0;
};

bool TPathWalk::Begin()
{
    if (FPath.size() >= PATH_MAX)
        return Fail(ENAMETOOLONG);
    if (FPath.startsWith('/') || !FStart) {
        if (!Open(AT_FDCWD, FPath.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY))
            return Fail(errno);
    } else {
        if (!FStart->IsOpen())
            return FailWith(FStart->Error());
        FLevel = FStart->FHandle;
        FReadable = true;
    }
    Push(FPath);
    return true;
}

bool TPathWalk::Open(int DirFd, const char *Name, int Flags)
{
    const int Fd = ::openat(DirFd, Name, Flags | O_CLOEXEC);
    if (Fd < 0)
        return false;
    FLevel = std::make_shared<const THandle>(Fd);
    FReadable = !(Flags & O_PATH);
    return true;
}

void TPathWalk::Push(const QByteArray &Path)
{
    const QList<QByteArray> Parts = Path.split('/');
    for (auto Part = Parts.crbegin(); Part != Parts.crend(); ++Part)
        if (!Part->isEmpty() && *Part != ".")
            FAhead.push_back(*Part);
}

bool TPathWalk::Enter(const QByteArray &Part, bool Last)
{
    // only the last level is opened for reading: the levels above it need to be searched
    // only, as the kernel's own lookup needs
    const int Flags = (Last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW;
    if (Open(Level(), Part.constData(), Flags))
        return true;
    const int Error = errno;
    if (Error != ELOOP && Error != ENOTDIR)
        return Fail(Error);
    // a link, or a name that changed since: whatever is there now is opened once and used
    TFd Entry;
    Entry.Fd = ::openat(Level(), Part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat St;
    if (Entry.Fd < 0 || ::fstat(Entry.Fd, &St) != 0)
        return Fail(Error);
    if (S_ISDIR(St.st_mode)) {
        FLevel = std::make_shared<const THandle>(std::exchange(Entry.Fd, -1));
        FReadable = false;
        return !Last || Open(Level(), ".", O_RDONLY | O_DIRECTORY) || Fail(errno);
    }
    if (!S_ISLNK(St.st_mode))
        return Fail(Error);
    if (St.st_uid != ::geteuid() && St.st_uid != 0)
        return FailWith(ERROR_CANT_RESOLVE_FILENAME);
    return Follow(Entry.Fd);
}

bool TPathWalk::Follow(int LinkFd)
{
    if (++FHops > MaxLinkHops)
        return Fail(ELOOP);
    char Target[PATH_MAX];
    const ssize_t Length = ::readlinkat(LinkFd, "", Target, sizeof Target);
    if (Length < 0)
        return Fail(errno);
    if (Length == 0)
        return Fail(ENOENT);
    if (Length == sizeof Target)
        return Fail(ENAMETOOLONG);
    if (Target[0] == '/' && !Open(AT_FDCWD, "/", O_PATH | O_DIRECTORY))
        return Fail(errno);
    Push(QByteArray(Target, Length));
    return true;
}

bool TPathWalk::Folders()
{
    if (!Begin())
        return false;
    while (!FAhead.empty()) {
        const QByteArray Part = std::move(FAhead.back());
        FAhead.pop_back();
        if (!Enter(Part, FAhead.empty()))
            return false;
    }
    return FReadable || Open(Level(), ".", O_RDONLY | O_DIRECTORY) || Fail(errno);
}

bool TPathWalk::File(bool TrustRoot, QString &Name)
{
    if (!Begin())
        return false;
    QByteArray Last = ".";
    while (!FAhead.empty()) {
        const QByteArray Part = std::move(FAhead.back());
        FAhead.pop_back();
        if (!FAhead.empty()) {
            if (!Enter(Part, FAhead.size() == 1))
                return false;
            continue;
        }
        Last = Part;
        if (Last == "..")
            break;
        TFd Link;
        Link.Fd = ::openat(Level(), Last.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat St;
        if (Link.Fd < 0 || ::fstat(Link.Fd, &St) != 0 || !S_ISLNK(St.st_mode)
            || (St.st_uid != ::geteuid() && !(TrustRoot && St.st_uid == 0)))
            break;
        if (!Follow(Link.Fd))
            return false;
        Last = ".";
    }
    Name = QFile::decodeName(Last);
    if (QFile::encodeName(Name) != Last) // a name that no QString holds leads nowhere
        return FailWith(ERROR_INVALID_NAME);
    return FReadable || Open(Level(), ".", O_RDONLY | O_DIRECTORY) || Fail(errno);
}

TFolder TPathWalk::Reached(const QString &Shown) const
{
    TFolder Folder;
    Folder.FHandle = FLevel;
    Folder.FPath = Shown;
    return Folder;
}

TFolder TFolder::Open(const QString &Path)
{
    TPathWalk Walk(nullptr, Path);
    if (Path.isEmpty() || !Walk.Folders()) {
        TFolder Folder;
        Folder.FError = Path.isEmpty() ? ERROR_PATH_NOT_FOUND : GetLastError();
        SetLastError(Folder.FError);
        return Folder;
    }
    return Walk.Reached(Path);
}

TFolder TFolder::Sub(const QString &Path, bool Create) const
{
    TFolder Result = *this;
    const auto Refuse = [&Result](unsigned Code) {
        Result = TFolder();
        Result.FError = Code;
        SetLastError(Code);
        return Result;
    };
    if (!IsOpen())
        return Refuse(FError);
    for (const QString &Part : Path.split(u'/', Qt::SkipEmptyParts)) {
        if (Part == u".")
            continue;
        if (Part == u"..") // never out of the folder
            return Refuse(ERROR_ACCESS_DENIED);
        const QByteArray Name = Native(Part);
        const int Dir = Result.Handle();
        // at most 0755, whatever the umask: what root makes here only root may change
        if (Create && ::mkdirat(Dir, Name.constData(), 0755) != 0 && errno != EEXIST)
            return Refuse(ErrnoToError(errno));
        const int Fd =
            ::openat(Dir, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0)
            return Refuse(NoFollowError(Dir, Name, errno, ERROR_PATH_NOT_FOUND));
        TFolder Next;
        Next.FHandle = std::make_shared<const THandle>(Fd);
        Next.FPath = Result.FPath.endsWith(u'/') ? Result.FPath + Part : Result.FPath + u'/' + Part;
        Result = Next;
    }
    return Result;
}

int FileGetAttr(const QString &FileName)
{
    if (FileName.isEmpty()) {
        Fail(ENOENT, ERROR_FILE_NOT_FOUND);
        return -1;
    }
    QString Dir, Name;
    SplitPath(FileName, Dir, Name);
    return FileGetAttr(TFolder::Open(Dir), Name);
}

int FileGetAttr(const TFolder &Folder, const QString &Name)
{
    if (!Folder.IsOpen()) {
        SetLastError(Folder.Error());
        return -1;
    }
    const QByteArray Native = NativeName(Name);
    struct stat St;
    if (::fstatat(Folder.Handle(), Native.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(errno, ERROR_FILE_NOT_FOUND);
        return -1;
    }
    const bool HasAttrib = S_ISREG(St.st_mode) || S_ISDIR(St.st_mode);
    return AttrFromStat(Name, HasAttrib ? DosAttribAt(Folder.Handle(), Native) : 0, St);
}

int FileSetAttr(const QString &FileName, int Attr)
{
    if (FileName.isEmpty())
        return int(ERROR_FILE_NOT_FOUND);
    QString Dir, Name;
    SplitPath(FileName, Dir, Name);
    return FileSetAttr(TFolder::Open(Dir), Name, Attr);
}

int FileSetAttr(const TFolder &Folder, const QString &Name, int Attr)
{
    if (!Folder.IsOpen())
        return int(Folder.Error());
    const QByteArray Native = NativeName(Name);
    struct stat St;
    if (::fstatat(Folder.Handle(), Native.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0)
        return int(ErrnoToError(errno, ERROR_FILE_NOT_FOUND));
    if (S_ISLNK(St.st_mode))
        return int(ERROR_CANT_RESOLVE_FILENAME);
    if (!S_ISREG(St.st_mode) && !S_ISDIR(St.st_mode))
        return int(ERROR_ACCESS_DENIED);
    // The mode and the attribute change on the opened file, so a name swapped for a link in
    // between cannot pass the change on to another file.
    TFd File;
    File.Fd = ::openat(Folder.Handle(), Native.constData(), OpenToRead | O_NOFOLLOW);
    if (File.Fd < 0)
        return int(NoFollowError(Folder.Handle(), Native, errno, ERROR_FILE_NOT_FOUND));
    if (::fstat(File.Fd, &St) != 0)
        return int(ErrnoToError(errno));

    const bool IsFile = S_ISREG(St.st_mode);
    const bool MakeReadOnly = IsFile && (Attr & faReadOnly) && (St.st_mode & 0222);
    const bool MakeWritable = IsFile && !(Attr & faReadOnly) && !(St.st_mode & S_IWUSR);
    // Clearing read-only comes first and setting it last, so that an owner who is not root
    // may still change the extended attribute in between.
    if (MakeWritable && ::fchmod(File.Fd, (St.st_mode & 07777) | S_IWUSR) != 0)
        return int(ErrnoToError(errno));

    const int Bits = Attr & XattrMask;
    int Result = 0;
    if (Bits == 0) {
        if (::fremovexattr(File.Fd, DosAttribName) != 0 && errno != ENODATA)
            Result = int(ErrnoToError(errno));
    } else {
        char Text[16];
        const int Length = std::snprintf(Text, sizeof Text, "0x%x", unsigned(Bits));
        if (::fsetxattr(File.Fd, DosAttribName, Text, size_t(Length), 0) != 0)
            Result = int(ErrnoToError(errno));
    }

    if (MakeReadOnly && ::fchmod(File.Fd, St.st_mode & 07777 & ~0222) != 0)
        return int(ErrnoToError(errno));
    return Result;
}

QString ExtractFileName(const QString &FileName)
{
    return FileName.mid(FileName.lastIndexOf(u'/') + 1);
}

QString ChangeFileExt(const QString &FileName, const QString &Ext)
{
    const qsizetype Dot = FileName.lastIndexOf(u'.');
    if (Dot < 0 || Dot < FileName.lastIndexOf(u'/'))
        return FileName + Ext;
    return FileName.left(Dot) + Ext;
}

bool FileExists(const QString &FileName)
{
    struct stat St;
    return !FileName.isEmpty() && ::stat(Native(FileName).constData(), &St) == 0
        && S_ISREG(St.st_mode);
}

bool FileExists(const TFolder &Folder, const QString &Name)
{
    struct stat St;
    return Folder.IsOpen() && !Name.isEmpty()
        && ::fstatat(Folder.Handle(), Native(Name).constData(), &St, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(St.st_mode);
}

bool DirectoryExists(const QString &Directory)
{
    return !Directory.isEmpty() && QFileInfo(Directory).isDir();
}

bool CopyFile(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    if (NewFileName.isEmpty())
        return Fail(ENOENT, ERROR_FILE_NOT_FOUND);
    QString Dir, Name;
    SplitPath(NewFileName, Dir, Name);
    return CopyFile(ExistingFileName, TFolder::Open(Dir), Name, FailIfExists);
}

bool CopyFile(const QString &ExistingFileName, const TFolder &Folder, const QString &NewName,
    bool FailIfExists)
{
    if (ExistingFileName.isEmpty() || NewName.isEmpty())
        return Fail(ENOENT, ERROR_FILE_NOT_FOUND);
    // Only a regular file is opened: opening a FIFO would wait for a writer, and opening a
    // device may do something.
    const QByteArray Source = Native(ExistingFileName);
    struct stat SourceSt;
    if (::stat(Source.constData(), &SourceSt) != 0)
        return Fail(errno, ERROR_FILE_NOT_FOUND);
    if (!S_ISREG(SourceSt.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    TFd In;
    In.Fd = ::open(Source.constData(), OpenToRead);
    if (In.Fd < 0)
        return Fail(errno, ERROR_FILE_NOT_FOUND);
    if (::fstat(In.Fd, &SourceSt) != 0)
        return Fail(errno);
    if (!S_ISREG(SourceSt.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    if (!Folder.IsOpen())
        return FailWith(Folder.Error());

    const int Dir = Folder.Handle();
    const QByteArray Target = Native(NewName);
    struct stat TargetSt;
    if (::fstatat(Dir, Target.constData(), &TargetSt, AT_SYMLINK_NOFOLLOW) == 0) {
        if (FailIfExists)
            return FailWith(ERROR_FILE_EXISTS);
        if (S_ISDIR(TargetSt.st_mode))
            return FailWith(ERROR_ACCESS_DENIED);
        // Windows refuses to replace a read-only file or one with the hidden attribute, and
        // so do we, root or not. A dot name alone does not count, and a link is replaced.
        if (S_ISREG(TargetSt.st_mode)
            && (!(TargetSt.st_mode & S_IWUSR) || (DosAttribAt(Dir, Target) & faHidden)))
            return FailWith(ERROR_ACCESS_DENIED);
    } else if (errno != ENOENT) {
        return Fail(errno);
    }

    // Written beside the target and renamed over it only once every byte is written.
    TTempFile Temp(Dir);
    if (!Temp.Create())
        return Fail(errno);
    std::vector<char> Buffer(1 << 20);
    for (;;) {
        const ssize_t Read = ::read(In.Fd, Buffer.data(), Buffer.size());
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read < 0)
            return Fail(errno);
        if (Read == 0)
            break;
        if (!WriteAll(Temp.Fd(), Buffer.data(), Read))
            return Fail(errno);
    }
    const struct timespec Times[2] = {SourceSt.st_atim, SourceSt.st_mtim};
    ::futimens(Temp.Fd(), Times);
    char Attrib[64];
    const ssize_t AttribLength = ::fgetxattr(In.Fd, DosAttribName, Attrib, sizeof Attrib);
    if (AttribLength > 0) // a file system without user attributes just loses them
        ::fsetxattr(Temp.Fd(), DosAttribName, Attrib, size_t(AttribLength), 0);
    if (!Temp.Commit(Target, SourceSt.st_mode & 07777))
        return Fail(errno);
    return true;
}

std::optional<QByteArray> ReadWholeFile(const QString &FileName, qint64 MaxSize)
{
    const QByteArray Path = Native(FileName);
    struct stat St;
    if (FileName.isEmpty() || ::stat(Path.constData(), &St) != 0) {
        Fail(FileName.isEmpty() ? ENOENT : errno, ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    if (!S_ISREG(St.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    TFd File;
    File.Fd = ::open(Path.constData(), OpenToRead);
    if (File.Fd < 0) {
        Fail(errno, ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return ReadOpened(File.Fd, MaxSize);
}

std::optional<QByteArray> ReadWholeFile(const TFolder &Folder, const QString &Name, qint64 MaxSize)
{
    if (!Folder.IsOpen()) {
        SetLastError(Folder.Error());
        return std::nullopt;
    }
    const QByteArray Native = NativeName(Name);
    struct stat St;
    if (::fstatat(Folder.Handle(), Native.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(errno, ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    if (!S_ISREG(St.st_mode)) {
        SetLastError(S_ISLNK(St.st_mode) ? ERROR_CANT_RESOLVE_FILENAME : ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    TFd File;
    File.Fd = ::openat(Folder.Handle(), Native.constData(), OpenToRead | O_NOFOLLOW);
    if (File.Fd < 0) {
        SetLastError(NoFollowError(Folder.Handle(), Native, errno, ERROR_FILE_NOT_FOUND));
        return std::nullopt;
    }
    return ReadOpened(File.Fd, MaxSize);
}

bool WriteWholeFile(const QString &FileName, const QByteArray &Data)
{
    if (FileName.isEmpty())
        return Fail(ENOENT);
    QString Dir, Name;
    SplitPath(FileName, Dir, Name);
    return WriteWholeFile(TFolder::Open(Dir), Name, Data);
}

bool WriteWholeFile(const TFolder &Folder, const QString &Name, const QByteArray &Data)
{
    return ReplaceFile(Folder, Name, Data, TNewOwner::Writer);
}

namespace {

// The opened folder and the name that Path leads to from Start (from "/" or the current
// folder, without one), as TPathWalk::File reaches them. False, with the last error, for an
// empty path, a folder on the way that cannot be opened or is reached through a link of
// another user, a link that cannot be read and links that go round.
bool FollowOwnLinks(
    const TFolder *Start, const QString &Path, TFolder &Folder, QString &Name, bool TrustRoot)
{
    if (Start && !Start->IsOpen())
        return FailWith(Start->Error());
    if (Path.isEmpty())
        return Fail(ENOENT, ERROR_FILE_NOT_FOUND);
    TPathWalk Walk(Start, Path);
    if (!Walk.File(TrustRoot, Name))
        return false;
    Folder = Walk.Reached(QString());
    return true;
}

std::optional<QByteArray> ReadFollowing(
    const TFolder *Start, const QString &Path, qint64 MaxSize, bool TrustRoot)
{
    TFolder Folder;
    QString Name;
    if (!FollowOwnLinks(Start, Path, Folder, Name, TrustRoot))
        return std::nullopt;
    return ReadWholeFile(Folder, Name, MaxSize);
}

bool WriteFollowing(const TFolder *Start, const QString &Path, const QByteArray &Data)
{
    TFolder Folder;
    QString Name;
    if (!FollowOwnLinks(Start, Path, Folder, Name, false))
        return false;
    return ReplaceFile(Folder, Name, Data, TNewOwner::Replaced);
}

} // namespace

std::optional<QByteArray> ReadUserFile(const QString &FileName, qint64 MaxSize)
{
    return ReadFollowing(nullptr, FileName, MaxSize, false);
}

std::optional<QByteArray> ReadPictureFile(const QString &FileName, qint64 MaxSize)
{
    return ReadFollowing(nullptr, FileName, MaxSize, true);
}

std::optional<QByteArray> ReadPictureFile(
    const TFolder &Folder, const QString &Name, qint64 MaxSize)
{
    return ReadFollowing(&Folder, Name, MaxSize, true);
}

bool WriteUserFile(const QString &FileName, const QByteArray &Data)
{
    return WriteFollowing(nullptr, FileName, Data);
}

bool WriteUserFile(const TFolder &Folder, const QString &Name, const QByteArray &Data)
{
    return WriteFollowing(&Folder, Name, Data);
}

bool UserFileExists(const TFolder &Folder, const QString &Name)
{
    TFolder Reached;
    QString Last;
    return FollowOwnLinks(&Folder, Name, Reached, Last, false) && FileExists(Reached, Last);
}

bool DeleteFile(const TFolder &Folder, const QString &Name)
{
    if (!Folder.IsOpen())
        return FailWith(Folder.Error());
    const QByteArray Native = NativeName(Name);
    struct stat St;
    if (::fstatat(Folder.Handle(), Native.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(errno, ERROR_FILE_NOT_FOUND);
    if (S_ISDIR(St.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    if (::unlinkat(Folder.Handle(), Native.constData(), 0) != 0)
        return Fail(errno, ERROR_FILE_NOT_FOUND);
    return true;
}

bool RemoveDirectory(const TFolder &Folder, const QString &Name)
{
    if (!Folder.IsOpen())
        return FailWith(Folder.Error());
    const QByteArray Native = NativeName(Name);
    if (::unlinkat(Folder.Handle(), Native.constData(), AT_REMOVEDIR) != 0)
        return Fail(errno == EEXIST ? ENOTEMPTY : errno, ERROR_FILE_NOT_FOUND);
    return true;
}

bool CreateDirectory(const QString &PathName)
{
    if (PathName.isEmpty())
        return Fail(ENOENT);
    if (::mkdir(Native(PathName).constData(), 0777) != 0)
        return Fail(errno);
    return true;
}

bool ForceDirectories(const QString &Dir)
{
    return !Dir.isEmpty() && QDir().mkpath(Dir);
}

int FindFirst(const QString &Path, int Attr, TSearchRec &F)
{
    F = TSearchRec();
    const qsizetype Slash = Path.lastIndexOf(u'/');
    const QString Mask = Path.mid(Slash + 1);
    const int ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    // the folder is reached as every folder is, and its entries are all looked at in it
    const TFolder Folder = TFolder::Open(Slash < 0 ? QStringLiteral(".") : Path.left(Slash + 1));
    if (!Folder.IsOpen()) {
        const unsigned Error = Folder.Error();
        return int(Error == ERROR_ACCESS_DENIED || Error == ERROR_FILENAME_EXCED_RANGE
                    || Error == ERROR_CANT_RESOLVE_FILENAME
                ? Error
                : ERROR_PATH_NOT_FOUND);
    }
    // a listing of its own, which reads the entries from the start
    const int Fd = ::openat(Folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return int(ERROR_PATH_NOT_FOUND);
    const std::unique_ptr<DIR, int (*)(DIR *)> Dir(::fdopendir(Fd), &::closedir);
    if (!Dir) {
        ::close(Fd);
        return int(ERROR_PATH_NOT_FOUND);
    }
    // Names are taken as the folder holds them, so that one that is not valid UTF-8 is
    // reported instead of lost.
    while (const dirent *Entry = ::readdir(Dir.get())) {
        const QByteArray Raw(Entry->d_name);
        TSearchRec::TEntry Found;
        Found.Name = QFile::decodeName(Raw);
        Found.ValidName = QFile::encodeName(Found.Name) == Raw;
        if (!MatchMask(Mask, Found.Name))
            continue;
        struct stat St;
        if (::fstatat(::dirfd(Dir.get()), Raw.constData(), &St, 0) != 0)
            continue; // a dangling link names no file
        if (!S_ISREG(St.st_mode) && !S_ISDIR(St.st_mode))
            continue; // a FIFO, socket or device is no file to Windows
        // a link counts as what it leads to, for its attributes as for its size
        TFd Opened;
        Opened.Fd = ::openat(::dirfd(Dir.get()), Raw.constData(), OpenToRead);
        Found.Attr = AttrFromStat(Found.Name, Opened.Fd >= 0 ? ReadDosAttrib(Opened.Fd) : 0, St);
        if (Found.Attr & ExcludeAttr)
            continue;
        Found.Size = S_ISDIR(St.st_mode) ? 0 : qint64(St.st_size);
        F.FEntries.append(Found);
    }
    // NTFS hands back names in upper-case order
    std::sort(F.FEntries.begin(), F.FEntries.end(),
        [](const TSearchRec::TEntry &a, const TSearchRec::TEntry &b) {
            const int Order = QString::compare(a.Name, b.Name, Qt::CaseInsensitive);
            return Order != 0 ? Order < 0 : a.Name < b.Name;
        });
    if (F.FEntries.isEmpty())
        return int(ERROR_FILE_NOT_FOUND);
    F.FIndex = -1;
    return FindNext(F);
}

int FindNext(TSearchRec &F)
{
    if (F.FIndex + 1 >= F.FEntries.size())
        return int(ERROR_NO_MORE_FILES);
    const TSearchRec::TEntry &Entry = F.FEntries[++F.FIndex];
    F.Name = Entry.Name;
    F.Attr = Entry.Attr;
    F.Size = Entry.Size;
    F.ValidName = Entry.ValidName;
    return 0;
}

void FindClose(TSearchRec &F)
{
    F = TSearchRec();
}

bool IsUserAnAdmin()
{
    return ::geteuid() == 0;
}
