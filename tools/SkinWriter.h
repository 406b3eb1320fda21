#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// Column types of the Jet 4.0 writer, named as Access names them.
enum class TJetType {
    AutoIncrement, // Long Integer numbered by the table; NULL takes the next number
    Text,          // TEXT(Length), Length characters (1..255)
    Integer,       // Long Integer, 32 bits
    SmallInt,      // Integer, 16 bits
    DateTime,      // QDateTime, stored as days since 1899-12-30
    Memo,          // long text
    OleObject,     // long binary, the bytes as given
};

struct TJetColumn {
    QString Name;
    TJetType Type = TJetType::Text;
    int Length = 0;          // TEXT only: characters
    bool PrimaryKey = false; // one AutoIncrement or Integer column per table, at most 401 rows
};

// std::nullopt is NULL; texts are QString, numbers int, OLE objects QByteArray.
using TJetValue = std::optional<QVariant>;

struct TJetTable {
    QString Name;
    std::vector<TJetColumn> Columns;
    std::vector<std::vector<TJetValue>> Rows;
};

// Writes an Access 2000 (Jet 4.0) database holding the given user tables, protected with
// Password (up to 20 characters; empty = none). A row takes at most 4080 bytes (a long
// value counts 12 bytes, or up to 76 when it is short enough to stay in the row) and a
// long value at most 16 MB. The file is replaced atomically; on any failure
// std::runtime_error is thrown and an existing file stays as it was.
void WriteJetDatabase(const QString &FileName, const QString &Password,
    const std::vector<TJetTable> &Tables,
    const QDateTime &Created = QDateTime::currentDateTimeUtc());

// The RC4 stream cipher; Jet masks part of its header page with it.
QByteArray JetRc4(const QByteArray &Key, const QByteArray &Data);

// Table SKIN of a skin file, with its twelve columns and no rows.
TJetTable StandardSkinTable();

// A row for StandardSkinTable(); SK_ID is left to the auto-number.
std::vector<TJetValue> StandardSkinRow(const QString &Prog, const QString &Ver, int Year,
    const QString &Company, const QString &Phone, const QString &Www, const QString &WwwHelp,
    const QString &Email, const QByteArray &Logo, const QByteArray &Setup, const QString &Agree);

// A skin file whose table SKIN holds the given rows.
void WriteSkinFile(const QString &FileName, const QString &Password,
    const std::vector<std::vector<TJetValue>> &Rows);
