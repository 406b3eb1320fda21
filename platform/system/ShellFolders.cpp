#include "platform/system/ShellFolders.h"

#include "platform/system/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace {

std::atomic<bool> ShellLinkAvailable{true};

// Link flags and the LinkInfo flag we use ([MS-SHLLINK] 2.1.1 and 2.3).
constexpr std::uint32_t HasLinkTargetIDList = 0x01;
constexpr std::uint32_t HasLinkInfo = 0x02;
constexpr std::uint32_t HasName = 0x04;
constexpr std::uint32_t IsUnicode = 0x80;
constexpr std::uint32_t VolumeIDAndLocalBasePath = 0x01;
constexpr std::uint32_t HeaderSize = 0x4C;
constexpr std::uint32_t LinkInfoHeaderSize = 0x24; // with the Unicode offsets
constexpr std::uint32_t DriveFixed = 3;
constexpr std::uint32_t ShowNormal = 1;
// Links are small; anything larger is no link of ours.
constexpr qint64 MaxLinkSize = 1 << 20;
constexpr unsigned char ShellLinkClsid[16] = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

QString Environment(const char *Name)
{
    return QString::fromLocal8Bit(qgetenv(Name));
}

// An XDG base folder from its variable when that holds an absolute path, else the default
// below the home folder.
QString BaseFolder(const char *Variable, const QString &Home, const QString &Default)
{
    const QString Value = Environment(Variable);
    return QDir::isAbsolutePath(Value) ? Value : Home + u'/' + Default;
}

// XDG_DESKTOP_DIR from user-dirs.dirs, read as xdg-user-dir reads it: "$HOME/..." or an
// absolute path in double quotes; the last line wins; empty when it is not set.
QString UserDirsDesktop(const QString &ConfigHome, const QString &Home)
{
    // The user's own file, read as the tool reads its settings: a regular file only (a FIFO
    // there must not stall the installer), and through no link of another user, which could
    // have root read a file that user may not.
    const std::optional<QByteArray> Data =
        ReadUserFile(ConfigHome + QStringLiteral("/user-dirs.dirs"), 1 << 20);
    if (!Data)
        return {};
    QString Result;
    for (const QString &Text : QString::fromUtf8(*Data).split(u'\n')) {
        const QString Line = Text.trimmed();
        if (!Line.startsWith(u"XDG_DESKTOP_DIR="))
            continue;
        QString Value = Line.mid(16);
        if (Value.size() < 2 || !Value.startsWith(u'"') || !Value.endsWith(u'"'))
            continue;
        Value = Value.mid(1, Value.size() - 2);
        QString Unescaped;
        for (qsizetype i = 0; i < Value.size(); ++i) {
            if (Value[i] == u'\\' && i + 1 < Value.size())
                ++i;
            Unescaped += Value[i];
        }
        if (Unescaped.startsWith(u"$HOME"))
            Result = Home + Unescaped.mid(5);
        else if (QDir::isAbsolutePath(Unescaped))
            Result = Unescaped;
    }
    return Result;
}

// Who a folder made below a home folder is given to.
struct TOwner {
    uid_t Uid;
    gid_t Gid;
};

// The level Name in Parent, made when it is missing and opened without following a link (a
// link or a file of that name leaves it not open). A level made here is given to Owner;
// one that is no longer ours by then (swapped in since) is refused rather than given away.
TFolder MakeLevel(const TFolder &Parent, const QString &Name, const std::optional<TOwner> &Owner)
{
    const bool Made = ::mkdirat(Parent.Handle(), QFile::encodeName(Name).constData(), 0777) == 0;
    const TFolder Level = Parent.Sub(Name);
    if (!Made || !Owner || !Level.IsOpen())
        return Level;
    struct stat Info;
    if (::fstat(Level.Handle(), &Info) != 0 || Info.st_uid != ::geteuid()
        || ::fchown(Level.Handle(), Owner->Uid, Owner->Gid) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return TFolder();
    }
    return Level;
}

// Folder as a folder held open, making the missing levels. The installer runs as root for a
// user whose home it may write into, so the levels below the home folder (below "/" for a
// folder elsewhere) are opened one at a time from their parent and never through a link: a
// link or a file at any level fails, and a link planted there, even while we walk, cannot
// make us create or write anything elsewhere. A folder named in the user's own files
// (UserFolder) is taken only inside the home, once "." and ".." are resolved: the user may not
// steer root to a folder of someone else. Running as root, the folders made in another user's
// home are given to that user, so that the user's desktop is not left to root.
TFolder MakeSpecialFolder(const QString &Home, const QString &Folder, bool UserFolder)
{
    const QString Base = QDir::cleanPath(QFileInfo(Home).absoluteFilePath());
    const QString Path = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    const bool InHome = Path == Base || Path.startsWith(Base.endsWith(u'/') ? Base : Base + u'/');
    if (UserFolder && !InHome) {
        SetLastError(ERROR_ACCESS_DENIED);
        return TFolder();
    }
    TFolder Level = TFolder::Open(InHome ? Base : QStringLiteral("/"));
    if (!Level.IsOpen())
        return Level;
    std::optional<TOwner> Owner;
    struct stat Info;
    if (InHome && ::geteuid() == 0 && ::fstat(Level.Handle(), &Info) == 0
        && Info.st_uid != ::geteuid())
        Owner = TOwner{Info.st_uid, Info.st_gid};
    for (const QString &Name : Path.mid(InHome ? Base.size() : 0).split(u'/', Qt::SkipEmptyParts)) {
        Level = MakeLevel(Level, Name, Owner);
        if (!Level.IsOpen())
            return Level;
    }
    return Level;
}

void PutU16(QByteArray &Data, std::uint16_t Value)
{
    Data.append(char(Value & 0xFF));
    Data.append(char(Value >> 8));
}

void PutU32(QByteArray &Data, std::uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Data.append(char((Value >> (8 * i)) & 0xFF));
}

void PutUtf16(QByteArray &Data, const QString &Text)
{
    for (const QChar c : Text)
        PutU16(Data, c.unicode());
}

// The ANSI form of a path: Latin-1, with "?" for what it cannot hold, as Windows does
// for characters outside the code page.
QByteArray Ansi(const QString &Text)
{
    QByteArray Result;
    for (const QChar c : Text)
        Result.append(c.unicode() < 0x100 ? char(c.unicode()) : '?');
    return Result;
}

std::uint32_t GetU32(const QByteArray &Data, qsizetype Pos)
{
    std::uint32_t Value = 0;
    for (int i = 3; i >= 0; --i)
        Value = (Value << 8) | std::uint8_t(Data[Pos + i]);
    return Value;
}

std::uint16_t GetU16(const QByteArray &Data, qsizetype Pos)
{
    return std::uint16_t(std::uint8_t(Data[Pos]) | (std::uint8_t(Data[Pos + 1]) << 8));
}

// A zero-terminated string inside [Pos, End); false when it runs past End.
bool GetAnsiZ(const QByteArray &Data, qsizetype Pos, qsizetype End, QString &Text)
{
    const qsizetype Zero = Data.indexOf('\0', Pos);
    if (Pos < 0 || Zero < 0 || Zero >= End)
        return false;
    Text = QString::fromLatin1(Data.constData() + Pos, Zero - Pos);
    return true;
}

bool GetUtf16Z(const QByteArray &Data, qsizetype Pos, qsizetype End, QString &Text)
{
    Text.clear();
    for (; Pos >= 0 && Pos + 1 < End; Pos += 2) {
        const std::uint16_t c = GetU16(Data, Pos);
        if (c == 0)
            return true;
        Text += QChar(c);
    }
    return false;
}

} // namespace

TFolder OpenSpecialFolder(int Csidl)
{
    const QString Home = Environment("HOME");
    if (Home.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return TFolder();
    }
    switch (Csidl) {
    case CSIDL_DESKTOPDIRECTORY: {
        const QString Folder =
            UserDirsDesktop(BaseFolder("XDG_CONFIG_HOME", Home, QStringLiteral(".config")), Home);
        if (!Folder.isEmpty())
            return MakeSpecialFolder(Home, Folder, true);
        return MakeSpecialFolder(Home, Home + QStringLiteral("/Desktop"), false);
    }
    case CSIDL_PROGRAMS:
        return MakeSpecialFolder(Home,
            BaseFolder("XDG_DATA_HOME", Home, QStringLiteral(".local/share"))
                + QStringLiteral("/applications"),
            false);
    default:
        SetLastError(ERROR_INVALID_NAME);
        return TFolder();
    }
}

void CoInitialize() {}

void CoUninitialize() {}

QByteArray TShellLink::ToBytes() const
{
    // Description lengths are counted in 16 bits.
    const QString Name = FDescription.left(0xFFFF);
    std::uint32_t Flags = IsUnicode;
    if (!FPath.isEmpty())
        Flags |= HasLinkInfo;
    if (!Name.isEmpty())
        Flags |= HasName;

    QByteArray Data;
    PutU32(Data, HeaderSize);
    Data.append(reinterpret_cast<const char *>(ShellLinkClsid), sizeof ShellLinkClsid);
    PutU32(Data, Flags);
    PutU32(Data, 0);          // file attributes
    Data.append(3 * 8, '\0'); // creation, access and write times
    PutU32(Data, 0);          // file size
    PutU32(Data, 0);          // icon index
    PutU32(Data, ShowNormal);
    PutU16(Data, 0);              // hot key
    Data.append(2 + 4 + 4, '\0'); // reserved

    if (Flags & HasLinkInfo) {
        QByteArray VolumeID;
        PutU32(VolumeID, 0x11);
        PutU32(VolumeID, DriveFixed);
        PutU32(VolumeID, 0);    // serial number
        PutU32(VolumeID, 0x10); // the label follows: empty
        VolumeID.append('\0');

        const QByteArray BasePath = Ansi(FPath) + '\0';
        const QByteArray Suffix(1, '\0');
        QByteArray BasePathUnicode;
        PutUtf16(BasePathUnicode, FPath);
        PutU16(BasePathUnicode, 0);
        const QByteArray SuffixUnicode(2, '\0');

        const std::uint32_t VolumeIDOffset = LinkInfoHeaderSize;
        const std::uint32_t BasePathOffset = VolumeIDOffset + std::uint32_t(VolumeID.size());
        const std::uint32_t SuffixOffset = BasePathOffset + std::uint32_t(BasePath.size());
        const std::uint32_t BasePathUnicodeOffset = SuffixOffset + std::uint32_t(Suffix.size());
        const std::uint32_t SuffixUnicodeOffset =
            BasePathUnicodeOffset + std::uint32_t(BasePathUnicode.size());
        const std::uint32_t Size = SuffixUnicodeOffset + std::uint32_t(SuffixUnicode.size());

        PutU32(Data, Size);
        PutU32(Data, LinkInfoHeaderSize);
        PutU32(Data, VolumeIDAndLocalBasePath);
        PutU32(Data, VolumeIDOffset);
        PutU32(Data, BasePathOffset);
        PutU32(Data, 0); // no network share
        PutU32(Data, SuffixOffset);
        PutU32(Data, BasePathUnicodeOffset);
        PutU32(Data, SuffixUnicodeOffset);
        Data += VolumeID + BasePath + Suffix + BasePathUnicode + SuffixUnicode;
    }
    if (Flags & HasName) {
        PutU16(Data, std::uint16_t(Name.size()));
        PutUtf16(Data, Name);
    }
    PutU32(Data, 0); // terminal block
    return Data;
}

bool TShellLink::Save(const QString &FileName) const
{
    return WriteWholeFile(FileName, ToBytes());
}

bool TShellLink::Save(const TFolder &Folder, const QString &Name) const
{
    return WriteWholeFile(Folder, Name, ToBytes());
}

bool TShellLink::LoadFromBytes(const QByteArray &Data)
{
    const qsizetype End = Data.size();
    if (End < qsizetype(HeaderSize) || GetU32(Data, 0) != HeaderSize
        || Data.mid(4, 16) != QByteArray(reinterpret_cast<const char *>(ShellLinkClsid), 16))
        return false;
    const std::uint32_t Flags = GetU32(Data, 20);
    qsizetype Pos = HeaderSize;
    if (Flags & HasLinkTargetIDList) {
        if (Pos + 2 > End)
            return false;
        Pos += 2 + GetU16(Data, Pos);
    }

    QString Path;
    if (Flags & HasLinkInfo) {
        if (Pos + 28 > End)
            return false;
        const std::uint32_t Size = GetU32(Data, Pos);
        const std::uint32_t InfoHeaderSize = GetU32(Data, Pos + 4);
        const std::uint32_t InfoFlags = GetU32(Data, Pos + 8);
        if (Size < 28 || Size > std::uint32_t(End - Pos))
            return false;
        const qsizetype InfoEnd = Pos + Size;
        if (InfoFlags & VolumeIDAndLocalBasePath) {
            QString Base, Suffix;
            if (InfoHeaderSize >= 0x24 && Size >= 0x24) {
                if (!GetUtf16Z(Data, Pos + GetU32(Data, Pos + 28), InfoEnd, Base)
                    || !GetUtf16Z(Data, Pos + GetU32(Data, Pos + 32), InfoEnd, Suffix))
                    return false;
            } else if (!GetAnsiZ(Data, Pos + GetU32(Data, Pos + 16), InfoEnd, Base)
                || !GetAnsiZ(Data, Pos + GetU32(Data, Pos + 24), InfoEnd, Suffix)) {
                return false;
            }
            Path = Base + Suffix;
        }
        Pos = InfoEnd;
    }

    QString Description;
    if (Flags & HasName) {
        if (Pos + 2 > End)
            return false;
        const qsizetype Count = GetU16(Data, Pos);
        Pos += 2;
        const qsizetype Bytes = (Flags & IsUnicode) ? 2 * Count : Count;
        if (Pos + Bytes > End)
            return false;
        if (Flags & IsUnicode) {
            for (qsizetype i = 0; i < Count; ++i)
                Description += QChar(GetU16(Data, Pos + 2 * i));
        } else {
            Description = QString::fromLatin1(Data.constData() + Pos, Count);
        }
    }
    FPath = Path;
    FDescription = Description;
    return true;
}

bool TShellLink::Load(const QString &FileName)
{
    const std::optional<QByteArray> Data = ReadWholeFile(FileName, MaxLinkSize);
    return Data && LoadFromBytes(*Data);
}

bool TShellLink::Load(const TFolder &Folder, const QString &Name)
{
    const std::optional<QByteArray> Data = ReadWholeFile(Folder, Name, MaxLinkSize);
    return Data && LoadFromBytes(*Data);
}

std::unique_ptr<TShellLink> CoCreateShellLink()
{
    if (!ShellLinkAvailable)
        return nullptr;
    return std::make_unique<TShellLink>();
}

void SetShellLinkAvailable(bool Available)
{
    ShellLinkAvailable = Available;
}
