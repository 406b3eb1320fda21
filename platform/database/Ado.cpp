/*
 * Opens a Jet database file named by an ADO-style connection string and answers the one statement
 * form "SELECT * FROM <table>" with that table's first row. TADOConnection::Open parses the
 * string, accepts only the Jet provider and a regular file, and checks the header's password; it
 * keeps only the file name. TADOQuery::Open takes the table from its SQL, opens the connection on
 * demand and turns each column that ReadJetFirstRow gives into a TField. Each query registers with
 * its connection when built and leaves when destroyed, so a connection must outlive its queries,
 * and closing it closes all of them.
 */
#include "platform/database/Ado.h"

#include "platform/database/JetHeader.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Compared without regard to case; any other provider makes Open throw.
const QString JetProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

// Only these three keys are kept; the parser drops every other key.
struct TConnectionParams {
    QString Provider;
    QString DataSource;
    QString Password;
};

// Splits "key=value;key=value". Keys match without regard to case; a value is taken as it
// stands up to the next ';', or between double or single quotes when it starts with one
// (a doubled quote inside stands for one).
TConnectionParams ParseConnectionString(const QString &Text)
{
    // Example: "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='a;b.mdb';Jet OLEDB:Database
    // Password=x" gives the provider, "a;b.mdb" and "x". A key given twice keeps its last value.
    TConnectionParams Params;
    qsizetype Pos = 0;
    while (Pos < Text.size()) {
        const qsizetype Eq = Text.indexOf(QLatin1Char('='), Pos);
        const qsizetype Semi = Text.indexOf(QLatin1Char(';'), Pos);
        // A part with no "=" before its ";" is skipped, as in "foo;Provider=x", where the search
        // resumes after "foo;". Without a further ";" the rest is ignored.
        if (Eq < 0 || (Semi >= 0 && Semi < Eq)) { // a part without a value
            if (Semi < 0)
                break;
            Pos = Semi + 1;
            continue;
        }
        const QString Key = Text.mid(Pos, Eq - Pos).trimmed().toLower();
        QString Value;
        Pos = Eq + 1;
        // A null QChar when "=" ends the text, which leaves the value empty.
        const QChar Quote = Pos < Text.size() ? Text[Pos] : QChar();
        if (Quote == QLatin1Char('"') || Quote == QLatin1Char('\'')) {
            ++Pos;
            while (Pos < Text.size()) {
                if (Text[Pos] == Quote) {
                    // A doubled quote adds one quote: 'it''s' gives it's. An unclosed quote takes
                    // the value to the end of the text.
                    if (Pos + 1 < Text.size() && Text[Pos + 1] == Quote) {
                        Value += Quote;
                        Pos += 2;
                        continue;
                    }
                    ++Pos;
                    break;
                }
                Value += Text[Pos++];
            }
            // Whatever follows the closing quote up to the next ";" is dropped: 'a'b; gives a.
            const qsizetype Next = Text.indexOf(QLatin1Char(';'), Pos);
            Pos = Next < 0 ? Text.size() : Next + 1;
        } else {
            const qsizetype Next = Text.indexOf(QLatin1Char(';'), Pos);
            // The value is not trimmed here; only the provider is trimmed when stored, so spaces
            // stay part of the data source and the password.
            Value = Text.mid(Pos, Next < 0 ? -1 : Next - Pos);
            Pos = Next < 0 ? Text.size() : Next + 1;
        }
        if (Key == QLatin1String("provider"))
            Params.Provider = Value.trimmed();
        else if (Key == QLatin1String("data source"))
            Params.DataSource = Value;
        else if (Key == QLatin1String("jet oledb:database password"))
            Params.Password = Value;
    }
    return Params;
}

// The one statement form the programs use: SELECT * FROM <table>, the table name plain
// or in brackets, an optional closing ';'.
QString TableOfStatement(const QString &SQL)
{
    // Example: "select * from [My Table];" gives "My Table". A bracketed name cannot itself hold
    // brackets, and any other clause, such as WHERE, does not match.
    static const QRegularExpression Select(
        QStringLiteral(
            R"(^\s*SELECT\s+\*\s+FROM\s+(?:\[([^\[\]]+)\]|([A-Za-z_][A-Za-z0-9_]*))\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch Match = Select.match(SQL);
    if (!Match.hasMatch())
        throw EDatabaseError(QStringLiteral("Unsupported SQL statement: only SELECT * FROM "
                                            "<table> can be run."));
    // Group 1 is the bracketed name, group 2 the plain one; exactly one of them matches.
    return Match.hasCaptured(1) ? Match.captured(1) : Match.captured(2);
}

// The one message for damaged, too large and aborted reads.
EDatabaseError DamagedFile(const QString &FileName)
{
    return EDatabaseError(QStringLiteral("The database '%1' needs to be repaired or isn't a "
                                         "database file.")
                              .arg(FileName));
}

} // namespace

// Null gives an empty string, and bytes become one Latin-1 character each.
QString TField::AsString() const
{
    if (IsNull())
        return QString();
    switch (FData.Kind) {
    case TJetFieldKind::Text:
        return FData.Text;
    case TJetFieldKind::Integer:
        return QString::number(FData.Integer);
    case TJetFieldKind::Bytes:
        return QString::fromLatin1(FData.Bytes);
    }
    return QString();
}

int TField::AsInteger() const
{
    if (IsNull())
        return 0;
    switch (FData.Kind) {
    case TJetFieldKind::Integer:
        return FData.Integer;
    case TJetFieldKind::Text: {
        bool Ok = false;
        // Text is trimmed before parsing: " 42 " gives 42, while "4x" throws.
        const int Value = FData.Text.trimmed().toInt(&Ok);
        if (!Ok)
            throw EDatabaseError(
                QStringLiteral("'%1' is not a valid integer value").arg(FData.Text));
        return Value;
    }
    case TJetFieldKind::Bytes:
        break;
    }
    // Byte fields never convert to an integer.
    throw EDatabaseError(
        QStringLiteral("Cannot access field '%1' as type Integer").arg(FData.Name));
}

QByteArray TField::AsBytes() const
{
    if (IsNull())
        return QByteArray();
    switch (FData.Kind) {
    case TJetFieldKind::Bytes:
        return FData.Bytes;
    case TJetFieldKind::Text:
        return FData.Text.toUtf8();
    // Four bytes, lowest first: 258 gives 02 01 00 00.
    case TJetFieldKind::Integer: {
        const auto V = std::uint32_t(FData.Integer);
        const char B[4] = {char(V), char(V >> 8), char(V >> 16), char(V >> 24)};
        return QByteArray(B, 4);
    }
    }
    return QByteArray();
}

TADOConnection::~TADOConnection()
{
    Close();
}

void TADOConnection::Open()
{
    // A second Open does nothing, so a changed connection string is used only after Close.
    if (FConnected)
        return;
    if (ConnectionString.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    // Messages name the file, never the connection string: it carries the password.
    const TConnectionParams Params = ParseConnectionString(ConnectionString);
    if (Params.Provider.compare(JetProvider, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(
            QStringLiteral("Provider cannot be found. It may not be properly installed."));
    // Only a regular file is a database; opening a FIFO would wait for a writer.
    struct stat St;
    // The name in the local 8-bit file-name encoding, used for both stat and open.
    const QByteArray Path = QFile::encodeName(Params.DataSource);
    if (Params.DataSource.isEmpty() || ::stat(Path.constData(), &St) != 0 || !S_ISREG(St.st_mode))
        throw EDatabaseError(QStringLiteral("Could not find file '%1'.").arg(Params.DataSource));
    QFile File;
    // Non-blocking so that the open cannot wait. The fstat below checks the opened descriptor
    // again, since the path may now lead somewhere else than at the stat.
    const int Fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0 || ::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)
        || !File.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // When QFile has taken the descriptor, AutoCloseHandle closes it; otherwise it is closed
        // here.
        if (Fd >= 0 && !File.isOpen())
            ::close(Fd);
        throw EDatabaseError(QStringLiteral("The Microsoft Jet database engine cannot open the "
                                            "file '%1'. It is already opened exclusively by "
                                            "another user, or you need permission to view its "
                                            "data.")
                                 .arg(Params.DataSource));
    }
    // A header that ReadJetHeader cannot read means the file is not a Jet database.
    const std::optional<TJetHeader> Header = ReadJetHeader(File.read(JetHeaderSize));
    if (!Header)
        throw EDatabaseError(
            QStringLiteral("Unrecognized database format '%1'.").arg(Params.DataSource));
    // An exact comparison: the password is case-sensitive.
    if (Header->Password != Params.Password)
        throw EDatabaseError(QStringLiteral("Not a valid password."));
    // Only the name is kept; the file closes when File leaves scope, and queries read it again by
    // this name.
    FFileName = Params.DataSource;
    FConnected = true;
}

void TADOConnection::Close()
{
    // Every registered query is closed first, so none stays active on a closed connection.
    for (TADOQuery *Query : FQueries)
        Query->Close();
    FConnected = false;
    FFileName.clear();
}

TADOQuery::TADOQuery(TADOConnection &Connection)
    : FConnection(Connection)
{
    // Registered so that Close on the connection reaches this query.
    FConnection.FQueries.push_back(this);
}

TADOQuery::~TADOQuery()
{
    auto &Queries = FConnection.FQueries;
    // Removes this query, and only this one, from the connection's list.
    Queries.erase(std::remove(Queries.begin(), Queries.end(), this), Queries.end());
}

void TADOQuery::Open()
{
    if (FActive)
        return;
    // The statement is checked before the connection opens, so unsupported SQL fails without
    // touching the file.
    const QString Table = TableOfStatement(SQL);
    FConnection.Open();
    const QString FileName = FConnection.FFileName;
    TJetRecord Record = ReadJetFirstRow(FileName, Table);
    // Maps each read error to the message that matches it.
    switch (Record.Error) {
    case TJetReadError::None:
        break;
    case TJetReadError::NoTable:
        throw EDatabaseError(QStringLiteral("The Microsoft Jet database engine cannot find the "
                                            "input table or query '%1'. Make sure it exists and "
                                            "that its name is spelled correctly.")
                                 .arg(Table));
    case TJetReadError::Unrecognized:
        throw EDatabaseError(QStringLiteral("Unrecognized database format '%1'.").arg(FileName));
    case TJetReadError::Damaged:
    case TJetReadError::TooLarge:
    case TJetReadError::Aborted:
        throw DamagedFile(FileName);
    }
    // Fields are rebuilt on each Open, and each one records whether a row exists.
    FFields.clear();
    for (TJetField &Data : Record.Fields) {
        TField Field;
        Field.FData = std::move(Data);
        Field.FHasRow = Record.HasRow;
        FFields.push_back(std::move(Field));
    }
    // Only the first row is read, so Eof is false just when the table has a row.
    FEof = !Record.HasRow;
    FActive = true;
}

void TADOQuery::Close()
{
    // Clearing the fields ends any reference that FieldByName handed out.
    FActive = false;
    FEof = true;
    FFields.clear();
}

TField &TADOQuery::FieldByName(const QString &Name)
{
    if (!FActive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // Compared without regard to case; the first of two equal names wins.
    for (TField &Field : FFields)
        if (Field.FData.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return Field;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
}
