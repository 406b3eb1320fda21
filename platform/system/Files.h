#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// File operations that keep the Windows rules their callers rely on: a copy refuses to
// overwrite a read-only or hidden file and any other write a read-only one, folders are made
// one level at a time, and every failure leaves a Windows error code in the calling thread's
// last error.
//
// Read-only is a file without the owner's write permission bit; we honour it ourselves,
// since root may write such a file. Hidden, system and archive live in the extended
// attribute user.DOSATTRIB as the text "0x%x" (Samba's form, which Wine reads too), and a
// name that starts with "." is reported hidden too (it does not stop a copy, though).
//
// The installer and the tool run as root and write into folders that other users may write.
// So every write goes to a new file beside the name that is then renamed over it (which
// replaces a link of that name instead of writing through it), files are opened without
// following a link, and a path becomes an opened folder a level at a time, each level opened
// from the one before: a link on the way is followed only when it belongs to the effective
// user or to root, and its owner and target are read from one descriptor. The new file is
// made 0600, so that no other user may open it while it is written; it takes its final mode
// just before the rename, and the folder is synced after it, so that a crash loses neither
// the bytes nor the new name. Only regular files are read, whole and up to the caller's
// limit: a FIFO or a device is never opened.

// Windows error codes, as the callers test them.
constexpr unsigned ERROR_SUCCESS = 0;
constexpr unsigned ERROR_FILE_NOT_FOUND = 2;
constexpr unsigned ERROR_PATH_NOT_FOUND = 3;
constexpr unsigned ERROR_ACCESS_DENIED = 5;
constexpr unsigned ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr unsigned ERROR_NO_MORE_FILES = 18;
constexpr unsigned ERROR_WRITE_PROTECT = 19;
constexpr unsigned ERROR_GEN_FAILURE = 31;
constexpr unsigned ERROR_NOT_SUPPORTED = 50;
constexpr unsigned ERROR_FILE_EXISTS = 80;
constexpr unsigned ERROR_DISK_FULL = 112;
constexpr unsigned ERROR_INVALID_NAME = 123;
constexpr unsigned ERROR_DIR_NOT_EMPTY = 145;
constexpr unsigned ERROR_ALREADY_EXISTS = 183;
constexpr unsigned ERROR_FILENAME_EXCED_RANGE = 206;
constexpr unsigned ERROR_FILE_TOO_LARGE = 223;
constexpr unsigned ERROR_CANT_RESOLVE_FILENAME = 1921; // a symbolic link in the way

// Windows' own sentence for an error code ("Access is denied.").
QString SysErrorMessage(unsigned Code);

// The calling thread's last error code.
unsigned GetLastError();
void SetLastError(unsigned Code);

// File attributes, with the numbers Windows gives them.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

class TPathWalk;

// A folder held open. Names are looked up from the open folder, so a folder on the way that
// is renamed or swapped for a link later cannot redirect the work. Copies share the folder.
class TFolder
{
public:
    TFolder() = default;
    // The folder that Path names, reached from "/" (from the current folder, for a relative
    // path) a level at a time, each level opened from the one before. A link at a level is
    // followed only when it belongs to the effective user or to root (no other user can make
    // those), at most 40 links in all; ".." leads to the opened parent. Not open, with the last
    // error, when there is none, and ERROR_CANT_RESOLVE_FILENAME for a link of another user on
    // the way or links that go round.
    static TFolder Open(const QString &Path);
    // The folder Path ("a/b", "" for this one) below this one, each level opened without
    // following a link; with Create, missing levels are made. Not open, with the last error,
    // when a level is missing, is no folder, is a link (ERROR_CANT_RESOLVE_FILENAME) or is
    // "..".
    TFolder Sub(const QString &Path, bool Create = false) const;

    bool IsOpen() const { return FHandle != nullptr; }
    int Handle() const;
    QString Path() const { return FPath; }    // for messages
    unsigned Error() const { return FError; } // why it is not open

private:
    friend class TPathWalk; // the walk that Open and the user file routines take
    struct THandle;
    std::shared_ptr<const THandle> FHandle;
    QString FPath;
    unsigned FError = ERROR_PATH_NOT_FOUND;
};

// The attributes of a file or folder, or -1 (with the last error) when there is none. A
// link reports its own attributes, not those of what it points at.
int FileGetAttr(const QString &FileName);
int FileGetAttr(const TFolder &Folder, const QString &Name);
// Sets read-only, hidden, system and archive on the opened file; 0 on success, else a
// Windows error code (also for a link, which is never followed, and when the file system
// keeps no user attributes).
int FileSetAttr(const QString &FileName, int Attr);
int FileSetAttr(const TFolder &Folder, const QString &Name, int Attr);

// The name after the last "/".
QString ExtractFileName(const QString &FileName);
// The name with its extension (from the last dot of the name part on) replaced by Ext, or
// Ext appended when it has none: "tambrix.exe" and "tambrix" both give "tambrix.skn".
QString ChangeFileExt(const QString &FileName, const QString &Ext);

// A regular file (or a link to one): not a folder, FIFO, socket or device. The folder form
// does not follow a link of that name.
bool FileExists(const QString &FileName);
bool FileExists(const TFolder &Folder, const QString &Name);
bool DirectoryExists(const QString &Directory);

// Copies the bytes, the permission bits, the modification time and the hidden, system and
// archive attributes. Fails, with the last error set, when the source is missing or no
// regular file, when FailIfExists and the target exists (ERROR_FILE_EXISTS), or when the
// target is a folder or a read-only file or carries the hidden attribute
// (ERROR_ACCESS_DENIED). A link at the target is replaced, never written through. The
// target is replaced only once the whole copy is written, so a failed copy never damages it.
bool CopyFile(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists);
bool CopyFile(const QString &ExistingFileName, const TFolder &Folder, const QString &NewName,
    bool FailIfExists);

// The content of a regular file of at most MaxSize bytes; nothing, with the last error,
// for a missing, larger (ERROR_FILE_TOO_LARGE) or unreadable file, for one larger than memory
// can hold (ERROR_NOT_ENOUGH_MEMORY) and for anything that is no regular file (which is not
// even opened). The path form follows a link at the name; the folder form does not.
std::optional<QByteArray> ReadWholeFile(const QString &FileName, qint64 MaxSize);
std::optional<QByteArray> ReadWholeFile(const TFolder &Folder, const QString &Name, qint64 MaxSize);
// Replaces the file with Data as a whole: a new file written beside it and renamed over the
// name, so a failed write leaves the old file whole and a link of that name is replaced
// rather than written through. The new file takes the permission bits of the regular file it
// replaces, else those a plain create gives (0666 less the umask); it belongs to the writer,
// so that what root installs only root may change. A regular file without the owner's write
// permission counts as read-only and is kept (ERROR_ACCESS_DENIED), root or not. False, with
// the last error, when it cannot be written.
bool WriteWholeFile(const QString &FileName, const QByteArray &Data);
bool WriteWholeFile(const TFolder &Folder, const QString &Name, const QByteArray &Data);

// The files the tool reads and writes by the name it was given (pictures, its settings) are
// reached as TFolder::Open reaches a folder, wherever they are: from "/" a level at a time,
// a link at a folder level followed only when it belongs to the effective user or to root,
// any other one ending the step (ERROR_CANT_RESOLVE_FILENAME). A link at the last name is
// followed only when it belongs to the effective user (the kernel's protected-symlinks rule),
// so that a link another user planted leads neither a read nor a write elsewhere. Every link
// is opened once, and its owner and its target are read from that one descriptor. 40 links at
// most in all. The folder forms go the same way from the opened Folder, for a Name (or a path)
// inside it, so that a run over a folder stays in the folder opened at its start.
//
// The content of the regular file of at most MaxSize bytes that FileName leads to; nothing,
// with the last error, when that is a link of another user (ERROR_CANT_RESOLVE_FILENAME) or
// no regular file. The file is opened without blocking and checked once open, so a name
// swapped for a FIFO on the way is refused, never waited on.
std::optional<QByteArray> ReadUserFile(const QString &FileName, qint64 MaxSize);
// As ReadUserFile, but a link of root at the last name is followed too: it leads a read
// nowhere its reader could not go anyway, and pictures are often reached through the system's
// own links (a desktop's wallpapers, say).
std::optional<QByteArray> ReadPictureFile(const QString &FileName, qint64 MaxSize);
std::optional<QByteArray> ReadPictureFile(
    const TFolder &Folder, const QString &Name, qint64 MaxSize);
// Replaces the file that FileName leads to with Data, as WriteWholeFile does (a read-only
// file is kept): a link of another user at the name is replaced, never written through. Under
// root the new file also takes the owner and group of the file it replaces, so that a picture
// or settings file saved over a user's own stays that user's.
bool WriteUserFile(const QString &FileName, const QByteArray &Data);
bool WriteUserFile(const TFolder &Folder, const QString &Name, const QByteArray &Data);
// Whether WriteUserFile(Folder, Name) would replace a regular file: links of our own at the
// name are followed as that write follows them; a link of another user is no file.
bool UserFileExists(const TFolder &Folder, const QString &Name);

// Removes a file, or a link itself; never a folder (ERROR_ACCESS_DENIED) and never what a
// link points at.
bool DeleteFile(const TFolder &Folder, const QString &Name);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise); never a link.
bool RemoveDirectory(const TFolder &Folder, const QString &Name);

// Creates the last level of the path only: ERROR_ALREADY_EXISTS when a folder or file of
// that name exists, ERROR_PATH_NOT_FOUND when the parent is missing, ERROR_ACCESS_DENIED
// when it may not be written.
bool CreateDirectory(const QString &PathName);
// Creates the folder with every missing level; true when it exists afterwards.
bool ForceDirectories(const QString &Dir);

// One entry of a folder search. Name is the bare name; ValidName is false when the name on
// disk is not valid UTF-8, and Name then shows it with U+FFFD in place of the bad bytes (it
// names no file). The rest is the search's own state.
struct TSearchRec {
    QString Name;
    int Attr = 0;
    qint64 Size = 0;
    bool ValidName = true;

    struct TEntry {
        QString Name;
        int Attr = 0;
        qint64 Size = 0;
        bool ValidName = true;
    };
    QList<TEntry> FEntries;
    qsizetype FIndex = 0;
};

// Searches Path, a folder and a file mask ("*.*" matches every name; the mask is compared
// without regard to case), for files and for those entries whose hidden, system, directory
// and volume attributes all lie within Attr; "." and ".." are folders. Only regular files
// and folders are found: a FIFO, socket or device is no file here. Entries come in name
// order, as the Windows file system returns them. The folder is reached as TFolder::Open
// reaches it, and the entries are looked at in the folder opened; a link among them counts as
// what it leads to. 0 when an entry was found, else ERROR_FILE_NOT_FOUND (nothing matches),
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_CANT_RESOLVE_FILENAME (a link of another
// user on the way) or ERROR_FILENAME_EXCED_RANGE (a path longer than the system allows).
int FindFirst(const QString &Path, int Attr, TSearchRec &F);
// The next entry: 0, or ERROR_NO_MORE_FILES once the entries are used up.
int FindNext(TSearchRec &F);
void FindClose(TSearchRec &F);

// Whether the current user may install for the whole machine: the effective user is root.
bool IsUserAnAdmin();
