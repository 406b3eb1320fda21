#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Reading the first row of a table from an Access (Jet 3 or Jet 4) file. The reader library
// (libmdb) trusts the file: damaged files can crash it, loop in it or make it allocate
// without end. So the file is read in a short-lived child process under memory, CPU and
// wall-clock limits, which hands the row back over a pipe; whatever goes wrong there ends as
// an error here.

enum class TJetFieldKind : std::uint8_t { Text, Integer, Bytes };

// One column of the table and its value in the first row.
struct TJetField {
    QString Name;
    TJetFieldKind Kind = TJetFieldKind::Text;
    bool IsNull = true;
    QString Text;             // Kind Text
    std::int32_t Integer = 0; // Kind Integer
    QByteArray Bytes;         // Kind Bytes
};

enum class TJetReadError {
    None,
    Unrecognized, // not a database libmdb can open
    NoTable,      // no table of that name
    Damaged,      // the table or its row does not hold together
    TooLarge,     // the row is larger than MaxJetRecordBytes
    Aborted,      // the reader crashed, ran out of its limits or was stopped
};

struct TJetRecord {
    TJetReadError Error = TJetReadError::None;
    std::vector<TJetField> Fields; // the table's columns in column order
    bool HasRow = false;           // false for an empty table
};

// Every value of a row together may not exceed this; a single long value is bounded by
// its 24-bit length field (16 MB).
constexpr std::int64_t MaxJetRecordBytes = 64 * 1024 * 1024;
// Address space the reader may add to what the program already has.
constexpr std::int64_t JetReaderMemoryLimit = 512 * 1024 * 1024;
constexpr int JetReaderTimeLimitSeconds = 10;

// Reads TableName's columns and its first row from FileName; never throws.
TJetRecord ReadJetFirstRow(const QString &FileName, const QString &TableName);

// Reads of this process that ended with the reader crashed, killed or out of its limits.
struct TJetReaderCounters {
    int Crashed = 0;  // ended by a signal of its own (a fault in the reader)
    int TimedOut = 0; // stopped at the wall-clock limit
};
TJetReaderCounters JetReaderCounters();
