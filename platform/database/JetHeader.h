#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the first page of an Access (Jet) database file says about the file: its engine
// version and its database password. Jet keeps the password in a masked region of that
// page; no reader library checks it, so the database layer compares it itself.
struct TJetHeader {
    int Version = 0;  // 0 = Jet 3, 1 = Jet 4
    QString Password; // empty when the file has none
};

// Bytes of page 0 that ReadJetHeader needs.
constexpr int JetHeaderSize = 0x9C;

// Decodes the start of page 0. Gives nothing when the bytes are not those of a Jet 3 or
// Jet 4 database (too short, no "Standard Jet DB" signature, another version).
std::optional<TJetHeader> ReadJetHeader(const QByteArray &Page0);
