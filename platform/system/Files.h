#pragma once

#include <QString>
#include <QStringList>

// File operations that keep the Windows rules their callers rely on: a copy refuses to
// overwrite a read-only or hidden file, folders are made one level at a time, and every
// failure leaves a Windows error code in the calling thread's last error.
//
// Read-only is a file without the owner's write permission bit; we honour it ourselves,
// since root may write such a file. Hidden, system and archive live in the extended
// attribute user.DOSATTRIB as the text "0x%x" (Samba's form, which Wine reads too), and a
// name that starts with "." is always hidden.

// Windows error codes, as the callers test them.
constexpr unsigned ERROR_SUCCESS = 0;
constexpr unsigned ERROR_FILE_NOT_FOUND = 2;
constexpr unsigned ERROR_PATH_NOT_FOUND = 3;
constexpr unsigned ERROR_ACCESS_DENIED = 5;
constexpr unsigned ERROR_NO_MORE_FILES = 18;
constexpr unsigned ERROR_GEN_FAILURE = 31;
constexpr unsigned ERROR_NOT_SUPPORTED = 50;
constexpr unsigned ERROR_FILE_EXISTS = 80;
constexpr unsigned ERROR_DISK_FULL = 112;
constexpr unsigned ERROR_INVALID_NAME = 123;
constexpr unsigned ERROR_ALREADY_EXISTS = 183;
constexpr unsigned ERROR_FILENAME_EXCED_RANGE = 206;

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

// The attributes of a file or folder, or -1 (with the last error) when there is none.
int FileGetAttr(const QString &FileName);
// Sets read-only, hidden, system and archive; 0 on success, else a Windows error code
// (also when the file system keeps no user attributes).
int FileSetAttr(const QString &FileName, int Attr);

// The name after the last "/".
QString ExtractFileName(const QString &FileName);
// The name with its extension (from the last dot of the name part on) replaced by Ext, or
// Ext appended when it has none: "tambrix.exe" and "tambrix" both give "tambrix.skn".
QString ChangeFileExt(const QString &FileName, const QString &Ext);

bool FileExists(const QString &FileName); // a file, not a folder
bool DirectoryExists(const QString &Directory);

// Copies the bytes, the permission bits, the modification time and the hidden, system and
// archive attributes. Fails, with the last error set, when the source is missing, when
// FailIfExists and the target exists (ERROR_FILE_EXISTS), or when the target is a folder or
// a read-only or hidden file (ERROR_ACCESS_DENIED). The target is replaced only once the
// whole copy is written, so a failed copy never damages it.
bool CopyFile(const QString &ExistingFileName, const QString &NewFileName, bool FailIfExists);

// Creates the last level of the path only: ERROR_ALREADY_EXISTS when a folder or file of
// that name exists, ERROR_PATH_NOT_FOUND when the parent is missing, ERROR_ACCESS_DENIED
// when it may not be written.
bool CreateDirectory(const QString &PathName);
// Creates the folder with every missing level; true when it exists afterwards.
bool ForceDirectories(const QString &Dir);

// One entry of a folder search. Name is the bare name; the rest is the search's own state.
struct TSearchRec {
    QString Name;
    int Attr = 0;
    qint64 Size = 0;

    QStringList FNames;
    QList<int> FAttrs;
    QList<qint64> FSizes;
    qsizetype FIndex = 0;
};

// Searches Path, a folder and a file mask ("*.*" matches every name; the mask is compared
// without regard to case), for files and for those entries whose hidden, system, directory
// and volume attributes all lie within Attr; "." and ".." are folders. Entries come in
// name order, as the Windows file system returns them. 0 when an entry was found, else
// ERROR_FILE_NOT_FOUND (nothing matches), ERROR_PATH_NOT_FOUND or ERROR_ACCESS_DENIED.
int FindFirst(const QString &Path, int Attr, TSearchRec &F);
// The next entry: 0, or ERROR_NO_MORE_FILES once the entries are used up.
int FindNext(TSearchRec &F);
void FindClose(TSearchRec &F);

// Whether the current user may install for the whole machine: the effective user is root.
bool IsUserAnAdmin();
