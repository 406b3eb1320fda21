/*
 * Tests the Jet header decoder and the TADOConnection and TADOQuery pair, using sample .mdb files
 * and databases that WriteJetDatabase writes into each test's temporary directory. Fixture tests
 * open a query through OpenQuery. It closes the connection, sets the connection string and SQL,
 * and turns any EDatabaseError into its message, so cases can compare exact error texts. The
 * checks cover password matching, reading every column type including NULLs and long values,
 * access to only the first row, a strict statement form, errors that never show the password,
 * reopening after close, and damaged files that must return instead of hanging or crashing.
 */
#include "platform/database/Ado.h"

#include "platform/database/JetHeader.h"
#include "tests/fixtures/TestData.h"
#include "tools/SkinWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Prefix of every connection string here; the file name is appended as is, so a caller that needs
// quoting adds the quotes itself, as the semicolon case at the end of the password test does.
const QString Jet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");

QString AccessSample(const char *Name)
{
    return TestData(QStringLiteral("jet/") + QLatin1String(Name));
}

// The password key is added only for a non-empty password. So ("x.mdb", "") yields just the data
// source and Persist Security Info=False, which is how these tests ask for an unprotected file.
QString ConnectionString(const QString &FileName, const QString &Password)
{
    QString Text = Jet + FileName + QStringLiteral(";Persist Security Info=False");
    if (!Password.isEmpty())
        Text += QStringLiteral(";Jet OLEDB:Database Password=") + Password;
    return Text;
}

// Runs Fn and gives the EDatabaseError text it threw, or "<no error>".
QString ErrorOf(const std::function<void()> &Fn)
{
    // Only EDatabaseError is caught, so any other exception leaves the lambda and fails the test;
    // the "<no error>" sentinel keeps success apart from an error whose text is empty.
    try {
        Fn();
    } catch (const EDatabaseError &E) {
        return QString::fromStdString(E.what());
    }
    return QStringLiteral("<no error>");
}

// Fixture rebuilt for every TEST_F case: a fresh temporary directory, one connection and one query
// bound to that connection.
class AdoTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Declared before Query because Query is constructed from it; members are built in declaration
    // order, so swapping the two would hand Query a connection not yet constructed.
    TADOConnection Connection;
    TADOQuery Query{Connection};

    // Writes the tables as a database named Name inside the test's directory and returns the full
    // path for use in connection strings.
    QString Write(
        const QString &Name, const QString &Password, const std::vector<TJetTable> &Tables)
    {
        const QString FileName = Dir.filePath(Name);
        WriteJetDatabase(FileName, Password, Tables);
        return FileName;
    }

    // Opens "SELECT * FROM <Table>;" on FileName; the text of the error, or "" on success.
    QString OpenQuery(const QString &FileName, const QString &Password,
        const QString &Table = QStringLiteral("SKIN"))
    {
        // Closing first makes each call start disconnected, so the new connection string and SQL
        // apply whatever the previous call left open or half failed.
        Connection.Close();
        Connection.ConnectionString = ConnectionString(FileName, Password);
        Query.SQL = QStringLiteral("SELECT * FROM %1;").arg(Table);
        const QString Error = ErrorOf([this] { Query.Open(); });
        // The sentinel becomes an empty string, so callers write ASSERT_EQ(OpenQuery(...),
        // QString()) for success.
        return Error == QStringLiteral("<no error>") ? QString() : Error;
    }
};

// Every type the skin uses, NULLs, and values that take each long-value layout.
TJetTable MixedTable()
{
    // Returns the table with no rows, which the empty-table test relies on; other tests index row
    // vectors by column position (1 Name, 2 Year, 5 Blob), so reordering the columns changes what
    // they write.
    TJetTable Table;
    Table.Name = QStringLiteral("SKIN");
    Table.Columns = {
        {QStringLiteral("SK_ID"), TJetType::AutoIncrement},
        {QStringLiteral("Name"), TJetType::Text, 60},
        {QStringLiteral("Year"), TJetType::Integer},
        {QStringLiteral("Small"), TJetType::SmallInt},
        {QStringLiteral("Notes"), TJetType::Memo},
        {QStringLiteral("Blob"), TJetType::OleObject},
        {QStringLiteral("Inline"), TJetType::OleObject},
        {QStringLiteral("Page"), TJetType::OleObject},
        {QStringLiteral("NullText"), TJetType::Text, 10},
        {QStringLiteral("NullInt"), TJetType::Integer},
        {QStringLiteral("NullMemo"), TJetType::Memo},
        {QStringLiteral("NullBlob"), TJetType::OleObject},
        {QStringLiteral("Empty"), TJetType::Text, 10},
    };
    return Table;
}

// Makes Size repeatable pseudo-random bytes: the seed is scrambled by one multiply, then each byte
// comes from one linear congruential step; distinct seeds keep blobs in the same table from
// matching by accident.
QByteArray Pattern(int Size, int Seed)
{
    QByteArray Data(Size, Qt::Uninitialized);
    quint32 X = quint32(Seed) * 2654435761u + 1;
    for (int I = 0; I < Size; ++I) {
        X = X * 1103515245u + 12345u;
        // Only bits 24 to 31 are kept, because the low bits of a generator with a power-of-two
        // modulus repeat with short periods.
        Data[I] = char(X >> 24);
    }
    return Data;
}

TEST(JetHeaderTest, DecodesPasswordsOfAccessFiles)
{
    // Version is the value ReadJetHeader reports, 1 for the 2000 and 2003 samples and 0 for the
    // 1997 one; an empty Password means none is set.
    const struct {
        const char *File;
        int Version;
        const char *Password;
    } Cases[] = {
        {"V2000_with-password.mdb", 1, "password"},
        {"V2003_with-password.mdb", 1, "password"},
        {"V2000_no-password.mdb", 1, ""},
        {"V1997_no-password.mdb", 0, ""},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.File);
        REQUIRE_TESTDATA(QStringLiteral("jet/") + QLatin1String(C.File));
        const QString Path = AccessSample(C.File);
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        // Only the first JetHeaderSize bytes are passed in, which shows the decoder needs nothing
        // past the header.
        const std::optional<TJetHeader> Header = ReadJetHeader(File.read(JetHeaderSize));
        ASSERT_TRUE(Header.has_value());
        EXPECT_EQ(Header->Version, C.Version);
        EXPECT_EQ(Header->Password.toStdString(), C.Password);
    }
}

TEST(JetHeaderTest, DecodesHeaderBuiltByHand)
{
    // page 0 made independently of the reader: RC4 over the region, the password XORed with
    // the creation date's whole days
    const QString Password = QStringLiteral("Ärger€ with 20 chars"); // 20 UTF-16 units
    // Guards the literal: each UTF-16 unit fills two bytes of the password area, so the loop below
    // depends on exactly 20 units.
    ASSERT_EQ(Password.size(), 20);
    const double Date = 45000.75; // mask 0x0000AFC8
    QByteArray Page(4096, '\0');
    Page.replace(4, 15, "Standard Jet DB");
    Page[0x14] = 1;
    // Region mirrors page bytes 0x18 to 0x97, so page offset P sits at P - 0x18: the password at
    // 0x42 lands at 0x2A and the date at 0x72 lands at 0x5A.
    QByteArray Region(128, '\0');
    for (int I = 0; I < 20; ++I) {
        const char16_t U = Password[I].unicode();
        const quint32 Mask = 45000;
        // Byte k of the password area is XORed with byte k mod 4 of the little-endian mask; for
        // 45000 = 0xAFC8, character 0 gets 0xC8 and 0xAF, character 1 gets 0x00 and 0x00, and the
        // pattern repeats.
        Region[0x42 - 0x18 + 2 * I] = char((U & 0xFF) ^ (Mask >> (8 * ((2 * I) % 4)) & 0xFF));
        Region[0x42 - 0x18 + 2 * I + 1] = char((U >> 8) ^ (Mask >> (8 * ((2 * I + 1) % 4)) & 0xFF));
    }
    // The double's eight bytes are copied in host order; only the whole days may form the mask, so
    // the 0.75 fraction must not change the decoded password.
    std::memcpy(Region.data() + 0x72 - 0x18, &Date, 8);
    // RC4 is its own inverse, so encrypting the prepared region here is undone when ReadJetHeader
    // decrypts the same 128 bytes with the same key.
    Page.replace(0x18, 128, JetRc4(QByteArray("\xC7\xDA\x39\x6B", 4), Region));
    const auto Header = ReadJetHeader(Page);
    ASSERT_TRUE(Header.has_value());
    EXPECT_EQ(Header->Password, Password);

    // the keystream itself: an all-zero region unmasks to the known mask bytes
    const QByteArray Stream = JetRc4(QByteArray("\xC7\xDA\x39\x6B", 4), QByteArray(8, '\0'));
    // RC4 applied to zeros yields the keystream, which pins JetRc4 itself apart from the header
    // round trip above.
    EXPECT_EQ(Stream.toHex(), QByteArray("b56f03626108c255"));
}

TEST(JetHeaderTest, RefusesWhatIsNotJet)
{
    // Jet4 is the least the decoder accepts: the signature at offset 4 and version byte 1 at 0x14;
    // each variant changes one thing, namely the signature text, version 2, a non-zero first byte
    // or one byte too few.
    QByteArray Jet4(JetHeaderSize, '\0');
    Jet4.replace(4, 15, "Standard Jet DB");
    Jet4[0x14] = 1;
    QByteArray Ace = Jet4;
    Ace.replace(4, 15, "Standard ACE DB");
    QByteArray Accdb = Jet4;
    Accdb[0x14] = 2;
    QByteArray FirstByte = Jet4;
    FirstByte[0] = 1;
    for (const QByteArray &Bytes :
        {QByteArray(), QByteArray(4096, '\0'), Jet4.left(JetHeaderSize - 1), Ace, Accdb, FirstByte})
        EXPECT_FALSE(ReadJetHeader(Bytes).has_value());
    // Positive control: the refusals above come from the single change in each, not from the bare
    // header.
    EXPECT_TRUE(ReadJetHeader(Jet4).has_value());
}

TEST_F(AdoTest, PasswordCheckAgreesWithAccessFiles)
{
    // Each case opens Table1 with a password; together they check that matching is exact (case,
    // prefix, trailing space) and that a password given for an unprotected file is refused too.
    const struct {
        const char *File;
        const char *Password;
        bool Opens;
    } Cases[] = {
        {"V2000_with-password.mdb", "password", true},
        {"V2003_with-password.mdb", "password", true},
        {"V2000_with-password.mdb", "", false},
        {"V2000_with-password.mdb", "Password", false},
        {"V2003_with-password.mdb", "passwor", false},
        {"V2003_with-password.mdb", "password ", false},
        {"V2000_no-password.mdb", "", true},
        {"V2000_no-password.mdb", "password", false},
        {"V1997_no-password.mdb", "", true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(std::string(C.File) + " / " + C.Password);
        REQUIRE_TESTDATA(QStringLiteral("jet/") + QLatin1String(C.File));
        const QString Path = AccessSample(C.File);
        const QString Error =
            OpenQuery(Path, QString::fromLatin1(C.Password), QStringLiteral("Table1"));
        // A refused password must leave the connection closed as well, not only the query.
        if (!C.Opens) {
            EXPECT_EQ(Error, QStringLiteral("Not a valid password."));
            EXPECT_FALSE(Query.Active());
            EXPECT_FALSE(Connection.Connected());
            continue;
        }
        ASSERT_EQ(Error, QString());
        ASSERT_TRUE(Query.Active());
        EXPECT_FALSE(Query.Eof());
        // The 1997 sample has other columns than the later ones, hence the two sets of checks.
        if (QString::fromLatin1(C.File).startsWith(QLatin1String("V1997"))) {
            EXPECT_EQ(Query.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("a"));
            EXPECT_EQ(Query.FieldByName(QStringLiteral("E")).AsInteger(), 0);
        } else {
            EXPECT_EQ(Query.FieldByName(QStringLiteral("id")).AsInteger(), 1);
            EXPECT_EQ(Query.FieldByName(QStringLiteral("DATA")).AsString(), QStringLiteral("One"));
        }
    }
}

TEST_F(AdoTest, ReadsEveryKindOfValue)
{
    TJetTable Table = MixedTable();
    QString Memo;
    // Grows the memo to at least 70000 UTF-16 units, mixing accented letters, the euro sign, a
    // surrogate pair and CRLF line ends, so both encoding and a long length are checked.
    for (int I = 0; Memo.size() < 70000; ++I)
        Memo += QStringLiteral("Line %1: ünïcödé € 😀\r\n").arg(I);
    // Blob, Small and OnePage are 204800, 40 and 3000 bytes, one value per long-value column of
    // MixedTable, each with its own seed so no two match.
    const QByteArray Blob = Pattern(200 * 1024, 1);
    const QByteArray Small = Pattern(40, 2);
    const QByteArray OnePage = Pattern(3000, 3);
    // The autoincrement column gets nullopt and is numbered by the writer, which is why sk_id
    // reads 1; the last column is an empty but non-NULL string, checked apart from the NULL
    // columns below.
    Table.Rows = {{std::nullopt, QVariant(QStringLiteral("Tambrix 😀 Ünïcode")), QVariant(2024),
        QVariant(-7), QVariant(Memo), QVariant(Blob), QVariant(Small), QVariant(OnePage),
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, QVariant(QString())}};
    const QString File = Write("mixed.mdb", QStringLiteral("TBX40718265931"), {Table});

    ASSERT_EQ(OpenQuery(File, QStringLiteral("TBX40718265931")), QString());
    EXPECT_FALSE(Query.Eof());
    // Lower-case sk_id finds column SK_ID, so name lookup ignores case.
    EXPECT_EQ(Query.FieldByName(QStringLiteral("sk_id")).AsInteger(), 1);
    EXPECT_EQ(
        Query.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Tambrix 😀 Ünïcode"));
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Year")).AsInteger(), 2024);
    // AsString on an integer column gives its decimal text.
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Year")).AsString(), QStringLiteral("2024"));
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Small")).AsInteger(), -7);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Notes")).AsString(), Memo);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Blob")).AsBytes(), Blob);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Inline")).AsBytes(), Small);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Page")).AsBytes(), OnePage);
    // A NULL reads as empty or zero through every accessor instead of throwing.
    for (const char *Name : {"NullText", "NullInt", "NullMemo", "NullBlob"}) {
        SCOPED_TRACE(Name);
        TField &Field = Query.FieldByName(QString::fromLatin1(Name));
        EXPECT_TRUE(Field.IsNull());
        EXPECT_EQ(Field.AsString(), QString());
        EXPECT_EQ(Field.AsInteger(), 0);
        EXPECT_TRUE(Field.AsBytes().isEmpty());
    }
    EXPECT_FALSE(Query.FieldByName(QStringLiteral("Empty")).IsNull());
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Empty")).AsString(), QString());
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Name")).FieldName(), QStringLiteral("Name"));
}

TEST_F(AdoTest, FirstRowOnlyAndEmptyTable)
{
    TJetTable Two = MixedTable();
    // Two rows of default values; only the Name column at index 1 is then filled.
    Two.Rows.assign(2, std::vector<TJetValue>(Two.Columns.size()));
    Two.Rows[0][1] = QVariant(QStringLiteral("first"));
    Two.Rows[1][1] = QVariant(QStringLiteral("second"));
    ASSERT_EQ(OpenQuery(Write("two.mdb", QString(), {Two}), QString()), QString());
    // The query exposes only the first row written, so Name reads first.
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("first"));

    // MixedTable has no rows, so this opens an empty table.
    ASSERT_EQ(OpenQuery(Write("empty.mdb", QString(), {MixedTable()}), QString()), QString());
    EXPECT_TRUE(Query.Active());
    // An empty result still opens: Active is true with Eof set, every existing field reads as
    // NULL, and an unknown name still throws.
    EXPECT_TRUE(Query.Eof());
    TField &Name = Query.FieldByName(QStringLiteral("Name"));
    EXPECT_TRUE(Name.IsNull());
    EXPECT_EQ(Name.AsString(), QString());
    EXPECT_EQ(Query.FieldByName(QStringLiteral("Year")).AsInteger(), 0);
    EXPECT_TRUE(Query.FieldByName(QStringLiteral("Blob")).AsBytes().isEmpty());
    EXPECT_THROW(Query.FieldByName(QStringLiteral("Missing")), EDatabaseError);
}

TEST_F(AdoTest, FieldLookupErrors)
{
    TJetTable Table = MixedTable();
    // One row of defaults, with text that is not a number in Name and bytes in Blob, for the
    // conversion errors below.
    Table.Rows = {std::vector<TJetValue>(Table.Columns.size())};
    Table.Rows[0][1] = QVariant(QStringLiteral("12a"));
    Table.Rows[0][5] = QVariant(QByteArray("bytes"));
    const QString File = Write("f.mdb", QString(), {Table});
    // Before any Open the query has no fields, so even an existing name throws.
    EXPECT_THROW(Query.FieldByName(QStringLiteral("Name")), EDatabaseError); // never opened
    ASSERT_EQ(OpenQuery(File, QString()), QString());
    EXPECT_EQ(ErrorOf([this] { Query.FieldByName(QStringLiteral("SK_NONE")); }),
        QStringLiteral("Field 'SK_NONE' not found"));
    EXPECT_EQ(ErrorOf([this] { Query.FieldByName(QStringLiteral("Name")).AsInteger(); }),
        QStringLiteral("'12a' is not a valid integer value"));
    EXPECT_THROW(Query.FieldByName(QStringLiteral("Blob")).AsInteger(), EDatabaseError);
    Connection.Close(); // closes its queries
    EXPECT_FALSE(Query.Active());
    // After the connection closes, lookup reports the closed dataset rather than a missing field.
    EXPECT_EQ(ErrorOf([this] { Query.FieldByName(QStringLiteral("Name")); }),
        QStringLiteral("Cannot perform this operation on a closed dataset"));
}

TEST_F(AdoTest, StatementFormIsStrict)
{
    const QString File = Write("s.mdb", QString(), {MixedTable()});
    // The connection string is set once and the connection is never opened explicitly; the
    // accepted cases show that Open on the query connects by itself.
    Connection.ConnectionString = ConnectionString(File, QString());
    // Accepted form: SELECT * FROM table with an optional semicolon, in any case, with free
    // whitespace and a bracketed name. A column list, WHERE, a second statement, another verb, a
    // missing table or empty text are refused.
    const struct {
        const char *Sql;
        bool Runs;
    } Cases[] = {
        {"SELECT * FROM SKIN;", true},
        {"select * from skin", true},
        {"  SELECT  *\n FROM [SKIN] ; ", true},
        {"SELECT SK_ID FROM SKIN;", false},
        {"SELECT * FROM SKIN WHERE SK_ID = 1;", false},
        {"SELECT * FROM SKIN; DROP TABLE SKIN;", false},
        {"DELETE FROM SKIN;", false},
        {"SELECT * FROM;", false},
        {"", false},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Sql);
        // Closing the query before each case ties Active to this case's Open alone.
        Query.Close();
        Query.SQL = QString::fromLatin1(C.Sql);
        const QString Error = ErrorOf([this] { Query.Open(); });
        // The error text is streamed on failure, so a wrongly refused statement shows its reason.
        EXPECT_EQ(Error == QStringLiteral("<no error>"), C.Runs) << Error.toStdString();
        EXPECT_EQ(Query.Active(), C.Runs);
    }
}

TEST_F(AdoTest, ConnectionErrorsNeverShowThePassword)
{
    // The password of every file here; each error text below is checked not to contain it.
    const QString Secret = QStringLiteral("SECRET12345678");
    TJetTable Other = MixedTable();
    Other.Name = QStringLiteral("OTHER");
    const QString NoSkin = Write("noskin.mdb", Secret, {Other});
    const QString Good = Write("good.mdb", Secret, {MixedTable()});
    // cut.mdb is a copy of a good file shortened to 100 bytes and junk.mdb is 20000 pseudo-random
    // bytes; both must be reported as an unrecognized format naming the path.
    QFile::copy(Good, Dir.filePath("cut.mdb"));
    QFile::resize(Dir.filePath("cut.mdb"), 100);
    QFile Junk(Dir.filePath("junk.mdb"));
    ASSERT_TRUE(Junk.open(QIODevice::WriteOnly));
    Junk.write(Pattern(20000, 9));
    Junk.close();
    const QString Missing = Dir.filePath("missing.mdb");

    // Each case pairs a connection string with the exact expected message; the provider and
    // wrong-password cases both carry the secret or a longer form of it in their text.
    const struct {
        const char *Name;
        QString Text;
        QString Error;
    } Cases[] = {
        {"empty", QString(), QStringLiteral("Missing Connection or ConnectionString")},
        {"provider",
            QStringLiteral("Provider=SQLOLEDB;Data Source=%1;Jet OLEDB:Database Password=%2")
                .arg(Good, Secret),
            QStringLiteral("Provider cannot be found. It may not be properly installed.")},
        {"missing file", ConnectionString(Missing, Secret),
            QStringLiteral("Could not find file '%1'.").arg(Missing)},
        {"wrong password", ConnectionString(Good, Secret + QLatin1Char('x')),
            QStringLiteral("Not a valid password.")},
        {"no table", ConnectionString(NoSkin, Secret),
            QStringLiteral("The Microsoft Jet database engine cannot find the input table or query "
                           "'SKIN'. Make sure it exists and that its name is spelled correctly.")},
        {"cut", ConnectionString(Dir.filePath("cut.mdb"), Secret),
            QStringLiteral("Unrecognized database format '%1'.").arg(Dir.filePath("cut.mdb"))},
        {"junk", ConnectionString(Junk.fileName(), Secret),
            QStringLiteral("Unrecognized database format '%1'.").arg(Junk.fileName())},
    };
    // Set once: the SQL stays on the query while only the connection is closed and reconfigured
    // for each case.
    Query.SQL = QStringLiteral("SELECT * FROM SKIN;");
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        Connection.Close();
        Connection.ConnectionString = C.Text;
        const QString Error = ErrorOf([this] { Query.Open(); });
        EXPECT_EQ(Error, C.Error);
        EXPECT_FALSE(Error.contains(Secret));
        EXPECT_FALSE(Query.Active());
    }

    // a quoted path may hold ';'
    const QString Odd = Dir.filePath("a;b.mdb");
    ASSERT_TRUE(QFile::copy(Good, Odd));
    Connection.Close();
    // The opening quote follows the Jet prefix directly and the closing one comes before the
    // semicolon that ends the value, so the ';' inside the name must be read as part of the path.
    Connection.ConnectionString =
        Jet + QLatin1Char('"') + Odd + QStringLiteral("\";Jet OLEDB:Database Password=") + Secret;
    EXPECT_EQ(ErrorOf([this] { Query.Open(); }), QStringLiteral("<no error>"));
}

TEST_F(AdoTest, ReopensAfterClose)
{
    TJetTable Table = MixedTable();
    Table.Rows = {std::vector<TJetValue>(Table.Columns.size())};
    // Only Year, at index 2, gets a value; it is the number every round reads back.
    Table.Rows[0][2] = QVariant(1999);
    const QString File = Write("r.mdb", QString(), {Table});
    // Three rounds of open and close on the same objects show that a close leaves nothing behind
    // that blocks or changes the next open.
    for (int Round = 0; Round < 3; ++Round) {
        ASSERT_EQ(OpenQuery(File, QString()), QString());
        EXPECT_TRUE(Connection.Connected());
        EXPECT_EQ(Query.FieldByName(QStringLiteral("Year")).AsInteger(), 1999);
        Connection.Close();
        EXPECT_FALSE(Query.Active());
        EXPECT_FALSE(Connection.Connected());
    }
}

// Damaged files found by mutating good ones (SkinFuzzTest) on which libmdb, read the plain way,
// loops for ever, allocates until memory runs out or crashes. Stored compressed (qCompress).
TEST_F(AdoTest, DamagedFilesThatBreakLibmdb)
{
    // Opens says whether the table must be returned or refused with an error; either way the call
    // must return instead of hanging or crashing.
    const struct {
        const char *File;
        const char *Table;
        const char *Password;
        bool Opens;
    } Cases[] = {
        // libmdb's OLE reader follows the logo's long-value chain without end, growing
        {"lval-chain-loop.skn", "SKIN", "TBX40718265931", true},
        // libmdb's catalog reader loops for ever in the object properties (mdb_kkd_to_props)
        {"catalog-props-loop.mdb", "Table1", "", false},
        // libmdb crashes walking the table's usage map (mdb_map_find_next)
        {"usage-map-crash.mdb", "Table1", "password", false},
        // libmdb allocates until the address space is used up
        {"memory-exhaustion.mdb", "Table1", "", true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.File);
        // Fixtures are stored as qCompress output; qUncompress gives an empty array on bad input,
        // which the next assertion turns into a clear failure.
        QFile Packed(QStringLiteral(TAMBRIX_SOURCE_DIR "/tests/fixtures/skin/%1.qz").arg(C.File));
        ASSERT_TRUE(Packed.open(QIODevice::ReadOnly));
        const QByteArray Data = qUncompress(Packed.readAll());
        ASSERT_FALSE(Data.isEmpty());
        QFile File(Dir.filePath(QLatin1String(C.File)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Data);
        File.close();
        // The unpacked bytes are opened from a file in the temporary directory, since the reader
        // takes a path in its connection string.
        const QString Error = OpenQuery(
            File.fileName(), QString::fromLatin1(C.Password), QString::fromLatin1(C.Table));
        EXPECT_EQ(Error.isEmpty(), C.Opens) << Error.toStdString();
        EXPECT_EQ(Query.Active(), C.Opens);
        if (C.Opens && QLatin1String(C.Table) == QLatin1String("SKIN")) {
            // the second chunk's next pointer was changed: the value still stops at the
            // length its header states, the first two chunks (2 x 4072 bytes) intact
            QByteArray Logo(2 * 4072, '\0');
            for (int I = 0; I < Logo.size(); ++I)
                Logo[I] = char(I * 7 + I / 13);
            const QByteArray Read = Query.FieldByName(QStringLiteral("SK_ILOGO")).AsBytes();
            // 9000 is the length the value's header states; only the first 8144 bytes are
            // compared, because the remaining 856 lie past the changed pointer.
            EXPECT_EQ(Read.size(), 9000);
            EXPECT_TRUE(Read.startsWith(Logo));
            EXPECT_EQ(
                Query.FieldByName(QStringLiteral("SK_PROG")).AsString(), QStringLiteral("Tambrix"));
        }
    }
    // Both reader counters must stay zero, so none of the results above came from a crash or
    // timeout that the reader caught and turned into an error.
    EXPECT_EQ(JetReaderCounters().Crashed, 0);
    EXPECT_EQ(JetReaderCounters().TimedOut, 0);
}

} // namespace
