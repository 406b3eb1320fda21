#include "platform/system/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

thread_local unsigned LastError = ERROR_SUCCESS;

constexpr char DosAttribName[] = "user.DOSATTRIB";
// The attributes kept in user.DOSATTRIB; read-only is the write permission, a folder is a
// folder.
constexpr int XattrMask = ~(faReadOnly | faDirectory | faVolumeID);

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
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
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

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

bool NameIsHidden(const QString &FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    return Name.startsWith(u'.') && Name != u"." && Name != u"..";
}

// The bits kept in user.DOSATTRIB, 0 when there are none or the value is of another form.
int ReadDosAttrib(const QByteArray &Path)
{
    char Buffer[64];
    const ssize_t Length = getxattr(Path.constData(), DosAttribName, Buffer, sizeof Buffer - 1);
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

int AttrFromStat(const QString &FileName, const QByteArray &Path, const struct stat &St)
{
    int Attr = ReadDosAttrib(Path);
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

struct TFd {
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

bool WriteAll(int Fd, const char *Data, ssize_t Size)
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

} // namespace

unsigned GetLastError()
{
    return LastError;
}

void SetLastError(unsigned Code)
{
    LastError = Code;
}

int FileGetAttr(const QString &FileName)
{
    const QByteArray Path = Native(FileName);
    struct stat St;
    if (FileName.isEmpty() || ::stat(Path.constData(), &St) != 0) {
        Fail(FileName.isEmpty() ? ENOENT : errno, ERROR_FILE_NOT_FOUND);
        return -1;
    }
    return AttrFromStat(FileName, Path, St);
}

int FileSetAttr(const QString &FileName, int Attr)
{
    const QByteArray Path = Native(FileName);
    struct stat St;
    if (FileName.isEmpty() || ::stat(Path.constData(), &St) != 0)
        return int(ErrnoToError(FileName.isEmpty() ? ENOENT : errno, ERROR_FILE_NOT_FOUND));

    const bool IsFile = !S_ISDIR(St.st_mode);
    const bool MakeReadOnly = IsFile && (Attr & faReadOnly) && (St.st_mode & 0222);
    const bool MakeWritable = IsFile && !(Attr & faReadOnly) && !(St.st_mode & S_IWUSR);
    // Clearing read-only comes first and setting it last, so that an owner who is not root
    // may still change the extended attribute in between.
    if (MakeWritable && ::chmod(Path.constData(), (St.st_mode & 07777) | S_IWUSR) != 0)
        return int(ErrnoToError(errno));

    const int Bits = Attr & XattrMask;
    int Result = 0;
    if (Bits == 0) {
        if (::removexattr(Path.constData(), DosAttribName) != 0 && errno != ENODATA)
            Result = int(ErrnoToError(errno));
    } else {
        char Text[16];
        const int Length = std::snprintf(Text, sizeof Text, "0x%x", unsigned(Bits));
        if (::setxattr(Path.constData(), DosAttribName, Text, size_t(Length), 0) != 0)
            Result = int(ErrnoToError(errno));
    }

    if (MakeReadOnly && ::chmod(Path.constData(), St.st_mode & 07777 & ~0222) != 0)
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
    const QFileInfo Info(FileName);
    return !FileName.isEmpty() && Info.exists() && !Info.isDir();
}

bool DirectoryExists(const QString &Directory)
{
    return !Directory.isEmpty() && QFileInfo(Directory).isDir();
}

bool CopyFile(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists)
{
    const QByteArray Source = Native(ExistingFileName);
    const QByteArray Target = Native(NewFileName);
    if (ExistingFileName.isEmpty() || NewFileName.isEmpty())
        return Fail(ENOENT, ERROR_FILE_NOT_FOUND);

    TFd In;
    In.Fd = ::open(Source.constData(), O_RDONLY | O_CLOEXEC);
    if (In.Fd < 0)
        return Fail(errno, ERROR_FILE_NOT_FOUND);
    struct stat SourceSt;
    if (::fstat(In.Fd, &SourceSt) != 0)
        return Fail(errno);
    if (S_ISDIR(SourceSt.st_mode))
        return Fail(EACCES);

    struct stat TargetSt;
    if (::stat(Target.constData(), &TargetSt) == 0) {
        if (FailIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
        if (S_ISDIR(TargetSt.st_mode))
            return Fail(EACCES);
        // Windows refuses to replace a read-only or hidden file, and so do we, root or not.
        if (AttrFromStat(NewFileName, Target, TargetSt) & (faReadOnly | faHidden))
            return Fail(EACCES);
    } else if (errno != ENOENT) {
        return Fail(errno);
    }

    // Write beside the target and rename over it only once every byte is written.
    const QFileInfo TargetInfo(NewFileName);
    QByteArray Temp =
        Native(TargetInfo.absolutePath() + QStringLiteral("/.") + TargetInfo.fileName())
        + ".XXXXXX";
    TFd Out;
    Out.Fd = ::mkostemp(Temp.data(), O_CLOEXEC);
    if (Out.Fd < 0)
        return Fail(errno);
    auto Discard = [&](int Error) {
        ::unlink(Temp.constData());
        return Fail(Error);
    };

    std::vector<char> Buffer(1 << 20);
    for (;;) {
        const ssize_t Read = ::read(In.Fd, Buffer.data(), Buffer.size());
        if (Read < 0) {
            if (errno == EINTR)
                continue;
            return Discard(errno);
        }
        if (Read == 0)
            break;
        if (!WriteAll(Out.Fd, Buffer.data(), Read))
            return Discard(errno);
    }

    if (::fchmod(Out.Fd, SourceSt.st_mode & 07777) != 0)
        return Discard(errno);
    const struct timespec Times[2] = {SourceSt.st_atim, SourceSt.st_mtim};
    ::futimens(Out.Fd, Times);
    char Attrib[64];
    const ssize_t AttribLength = ::fgetxattr(In.Fd, DosAttribName, Attrib, sizeof Attrib);
    if (AttribLength > 0) // a file system without user attributes just loses them
        ::fsetxattr(Out.Fd, DosAttribName, Attrib, size_t(AttribLength), 0);
    if (::fsync(Out.Fd) != 0)
        return Discard(errno);
    if (::close(std::exchange(Out.Fd, -1)) != 0)
        return Discard(errno);
    if (::rename(Temp.constData(), Target.constData()) != 0)
        return Discard(errno);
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
    const QString Folder = Slash < 0 ? QStringLiteral(".") : Path.left(Slash + 1);
    const QString Mask = Path.mid(Slash + 1);
    const int ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    QDir Dir(Folder);
    if (!Dir.exists())
        return int(ERROR_PATH_NOT_FOUND);
    if (!QFileInfo(Folder).isReadable())
        return int(ERROR_ACCESS_DENIED);
    QStringList Names = Dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::NoSort);
    // NTFS hands back names in upper-case order
    std::sort(Names.begin(), Names.end(), [](const QString &a, const QString &b) {
        const int Order = QString::compare(a, b, Qt::CaseInsensitive);
        return Order != 0 ? Order < 0 : a < b;
    });

    for (const QString &Name : std::as_const(Names)) {
        if (!MatchMask(Mask, Name))
            continue;
        const QString FileName = Dir.filePath(Name);
        const QByteArray NativeName = Native(FileName);
        struct stat St;
        if (::stat(NativeName.constData(), &St) != 0)
            continue; // a dangling link names no file
        const int EntryAttr = AttrFromStat(Name, NativeName, St);
        if (EntryAttr & ExcludeAttr)
            continue;
        F.FNames.append(Name);
        F.FAttrs.append(EntryAttr);
        F.FSizes.append(S_ISDIR(St.st_mode) ? 0 : qint64(St.st_size));
    }
    if (F.FNames.isEmpty())
        return int(ERROR_FILE_NOT_FOUND);
    F.FIndex = -1;
    return FindNext(F);
}

int FindNext(TSearchRec &F)
{
    if (F.FIndex + 1 >= F.FNames.size())
        return int(ERROR_NO_MORE_FILES);
    ++F.FIndex;
    F.Name = F.FNames[F.FIndex];
    F.Attr = F.FAttrs[F.FIndex];
    F.Size = F.FSizes[F.FIndex];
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
