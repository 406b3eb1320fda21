#pragma once

#include "platform/system/Files.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

// Raised when a profile file cannot be written: "Unable to write to <file name>".
class EIniFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The largest profile file read: settings and lists of a few keys, with ample room.
constexpr qint64 MaxIniFileSize = 4 * 1024 * 1024;

// A Windows profile file: "[Section]" lines open sections, "Key=Value" lines under them hold
// the values. Section and key names match without regard to case, and surrounding blanks of
// names and values are ignored. The file is read afresh for every call and never kept open;
// anything but a regular file reads as an empty one. A write replaces the value where it
// stands and keeps every other line byte for byte (comments, unknown keys, lines without
// "=", their order and line ends); it goes to a new file that is renamed over the old one,
// so a failed write leaves the old file whole. A file without the owner's write permission
// counts as read-only and is refused. A file too large to be read (see TooLarge) reads as an
// empty one and is refused too, so that a write never replaces lines it could not read. A
// key name may hold "=" (it is written as it is, as Windows does, and reads back up to its
// first "="); a line break in a name or value, or a "]" in a section name, cannot be written.
class TIniFile
{
public:
    // The file FileName, reached as ReadUserFile and WriteUserFile reach it: a link of
    // another user at the name reads as no file and a write replaces it; a link of our own
    // is followed.
    explicit TIniFile(const QString &FileName);
    // The file Name inside Folder, never reached through a link: a link of that name reads
    // as no file, and a write replaces it.
    TIniFile(const TFolder &Folder, const QString &Name);

    QString FileName() const { return FFileName; }
    // True, with the last error, when the file is there but too large to be read: larger than
    // MaxIniFileSize (ERROR_FILE_TOO_LARGE) or than memory can hold (ERROR_NOT_ENOUGH_MEMORY).
    bool TooLarge() const;

    // A missing key gives Default; a key with an empty value gives "". Values wrapped in a
    // pair of matching quotes lose them, as Windows reads profile strings.
    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    // Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X"; anything else,
    // or a number outside the 32-bit range, gives Default.
    int ReadInteger(const QString &Section, const QString &Ident, int Default) const;
    void WriteInteger(const QString &Section, const QString &Ident, int Value);
    bool ReadBool(const QString &Section, const QString &Ident, bool Default) const;
    void WriteBool(const QString &Section, const QString &Ident, bool Value);

    // The keys of Section in file order (a key repeated counts once).
    void ReadSection(const QString &Section, QStringList &Idents) const;
    void ReadSections(QStringList &Sections) const;
    // "Key=Value" for each key of Section, in file order.
    void ReadSectionValues(const QString &Section, QStringList &Values) const;
    // Every key line of Section as it stands, blanks around it trimmed, repeated keys too:
    // for keys that hold "=" themselves.
    void ReadSectionLines(const QString &Section, QStringList &Lines) const;
    // True when Section holds at least one key; an empty section counts as missing.
    bool SectionExists(const QString &Section) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    void DeleteKey(const QString &Section, const QString &Ident);
    // Removes the section's header and every line up to the next section.
    void EraseSection(const QString &Section);

private:
    // The file's bytes, empty for a file that cannot be read; nothing when it is too large.
    std::optional<QByteArray> ReadData() const;
    void WriteData(const QByteArray &Data);

    QString FFileName;
    std::optional<TFolder> FFolder; // with FName: the file inside an opened folder
    QString FName;
};

// A profile file held in memory: made from the file's bytes, read and changed there, and given
// back whole by Data() to be written once. It reads and changes lines by the rules of
// TIniFile, so the same writes give the same bytes; sections and keys are found without a walk
// over the lines, so a file of many keys is built in time that grows with its size only.
// FileName names the file in the messages of EIniFileException.
class TMemIniFile
{
public:
    explicit TMemIniFile(const QString &FileName, const QByteArray &Data = QByteArray());
    TMemIniFile(TMemIniFile &&) noexcept;
    TMemIniFile &operator=(TMemIniFile &&) noexcept;
    ~TMemIniFile();

    QString ReadString(const QString &Section, const QString &Ident, const QString &Default) const;
    void WriteString(const QString &Section, const QString &Ident, const QString &Value);
    void ReadSection(const QString &Section, QStringList &Idents) const;
    // Every section header, empty sections too (a name repeated counts once).
    void ReadSections(QStringList &Sections) const;
    void ReadSectionLines(const QString &Section, QStringList &Lines) const;
    bool ValueExists(const QString &Section, const QString &Ident) const;
    // Adds Section, without keys, at the end unless a section of that name is there.
    void AddSection(const QString &Section);

    QByteArray Data() const;

private:
    struct TContent;

    QString FFileName;
    std::unique_ptr<TContent> F;
};
