#pragma once

#include "platform/database/JetReader.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

// Raised by the database classes: a connection that cannot be opened, a statement that
// cannot be run, a column that is missing or cannot be read as asked.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &Msg)
        : std::runtime_error(Msg.toStdString())
    {}
};

// One column of a query and its value on the current row. Without a current row, and for
// NULL, it reads as empty text, 0 and no bytes.
class TField
{
public:
    QString FieldName() const { return FData.Name; }
    bool IsNull() const { return !FHasRow || FData.IsNull; }
    QString AsString() const;
    // Text converts when it holds a whole number; other values throw EDatabaseError.
    int AsInteger() const;
    // The value's data: long binary as stored, text as UTF-8, an integer as its 4 bytes.
    QByteArray AsBytes() const;

private:
    friend class TADOQuery;
    TJetField FData;
    bool FHasRow = false;
};

class TADOQuery;

// A connection to an Access (Jet) database file, described by an ADO connection string:
// Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<file>[;Jet OLEDB:Database Password=<pw>].
// Opening checks the file and its database password; the file is read when a query opens.
class TADOConnection
{
public:
    TADOConnection() = default;
    TADOConnection(const TADOConnection &) = delete;
    TADOConnection &operator=(const TADOConnection &) = delete;
    ~TADOConnection();

    QString ConnectionString;
    bool LoginPrompt = false; // no login dialog exists here; kept for the callers' settings

    bool Connected() const { return FConnected; }
    void Open();
    void Close(); // closes the connection's queries too

private:
    friend class TADOQuery;
    bool FConnected = false;
    QString FFileName;
    std::vector<TADOQuery *> FQueries;
};

// A read-only query of the form "SELECT * FROM <table>;". Opening it opens its connection
// when needed, runs the statement and stands on the first row returned, or at the end when
// there is none.
class TADOQuery
{
public:
    explicit TADOQuery(TADOConnection &Connection);
    TADOQuery(const TADOQuery &) = delete;
    TADOQuery &operator=(const TADOQuery &) = delete;
    ~TADOQuery();

    QString SQL;

    void Open();
    void Close();
    bool Active() const { return FActive; }
    bool Eof() const { return !FActive || FEof; }
    // Column names match without regard to case; a missing column, or any column of a
    // closed query, throws EDatabaseError.
    TField &FieldByName(const QString &Name);

private:
    TADOConnection &FConnection;
    bool FActive = false;
    bool FEof = true;
    std::vector<TField> FFields;
};
