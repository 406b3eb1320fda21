/*
 * Builds a Jet 4 database file in memory, page by page, and saves it. The file has a header page,
 * a global usage map on page 1 and the catalog's table definition (TDEF) on page 2. Each table
 * then adds its TDEF pages, data pages, long-value pages, usage maps and an optional one-page
 * primary key index. WriteJetDatabase checks every table and reserves all TDEF pages up front, so
 * the catalog can list each table by its first TDEF page; it then runs a TTableWriter over the
 * catalog and each table in turn. TTableWriter encodes rows through TRowPages, which packs them
 * into the shared TPageFile, and builds the TDEF last because it points at the maps and index made
 * while writing rows. Checking and encoding errors are thrown as std::runtime_error before the
 * file is opened, and the file is saved in one QSaveFile commit.
 */
#include "tools/SkinWriter.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Every page has this size; a page's number times PageSize is its offset in the file, since Bytes
// joins the pages in order.
constexpr int PageSize = 4096;
constexpr int DataPageHeader = 14; // type, free space, owner, unused, row count
// 4096 - 14 - 2 = 4080: the largest row that fits an empty data page together with its 2-byte
// entry in the row offset table.
constexpr int MaxRowSize = PageSize - DataPageHeader - 2;
// Capping the row count keeps a row's number within the low 8 bits of its address (see TRowPages).
constexpr int MaxRowsPerPage = 255;
constexpr int LongValueHeader = 12;
constexpr int MaxInlineLongValue = 64;    // longer values go to LVAL pages
// A chained LVAL row is 4 link bytes plus up to 4072 data bytes, 4076 in all, which stays under
// MaxRowSize.
constexpr int LongValueChunk = 4072;      // data bytes in one LVAL row
// The top byte of the header's first word carries the 0x80000000 and 0x40000000 flags set in
// EncodeLongValue, so it never overlaps the length.
constexpr qint64 MaxLongValue = 0xFFFFFF; // readers take the length from 24 bits
constexpr int MaxMemoCompressed = 1024;   // Access compresses no longer memo
constexpr quint32 TableMagic = 0x659;
constexpr quint32 LvalOwner = 0x4C41564C; // "LVAL" where a data page names its table
constexpr quint32 SystemFlags = 0x80000000;
constexpr quint32 TablesContainer = 0x0F000001;
constexpr int MSysObjectsPage = 2;
constexpr quint16 GeneralSortOrder = 0x409;
constexpr quint16 CodePage1252 = 1252;
// At most 20 characters, which fill the 40-byte UTF-16 password field of the header page.
constexpr int MaxPasswordLength = 20;
constexpr int MaxNameLength = 64;
constexpr int MaxColumns = 255;
constexpr int IndexEntriesStart = 0x1E0; // index leaf page: entries from here
constexpr int IndexBitmaskStart = 0x1B;  // a bit per entry byte, set where an entry ends
constexpr int IndexEntrySize = 9;        // 0x7F, key, page (3 bytes), row
// (4096 - 480) / 9 = 401 entries fit on one leaf page; CheckTable refuses keyed tables with more
// rows.
constexpr int MaxIndexEntries = (PageSize - IndexEntriesStart) / IndexEntrySize;
constexpr quint32 IndexMagic = 0x783;

// The Put helpers overwrite bytes already in the buffer, so the position must lie inside it; the
// Append helpers grow it. All of them write little-endian.
void PutU8(QByteArray &Buf, int Pos, quint8 Value)
{
    Buf[Pos] = char(Value);
}

void PutU16(QByteArray &Buf, int Pos, quint16 Value)
{
    Buf[Pos] = char(Value & 0xFF);
    Buf[Pos + 1] = char(Value >> 8);
}

void PutU32(QByteArray &Buf, int Pos, quint32 Value)
{
    for (int i = 0; i < 4; ++i)
        Buf[Pos + i] = char((Value >> (8 * i)) & 0xFF);
}

void AppendU16(QByteArray &Buf, quint16 Value)
{
    Buf.append(char(Value & 0xFF)).append(char(Value >> 8));
}

void AppendU32(QByteArray &Buf, quint32 Value)
{
    for (int i = 0; i < 4; ++i)
        Buf.append(char((Value >> (8 * i)) & 0xFF));
}

// Reads a little-endian 16-bit value back; used for the row count, the free space and the offset
// table of data pages.
quint16 GetU16(const QByteArray &Buf, int Pos)
{
    return quint16(quint8(Buf[Pos]) | (quint8(Buf[Pos + 1]) << 8));
}

// Every check reports through here: the message becomes the UTF-8 what() text of a
// std::runtime_error, so callers must catch it.
[[noreturn]] void Fail(const QString &Message)
{
    throw std::runtime_error(Message.toStdString());
}

// Each QChar becomes two bytes, low byte first; a surrogate pair is written as its two code units.
QByteArray Utf16Le(const QString &Text)
{
    QByteArray Result;
    Result.reserve(Text.size() * 2);
    for (QChar c : Text)
        AppendU16(Result, c.unicode());
    return Result;
}

// Jet 4 text: UTF-16LE, or FF FE followed by one byte per character where the high byte
// is 0; a 0 byte switches between one- and two-byte characters, so a character whose low
// byte is 0 cannot appear in the compressed form.
QByteArray EncodeText(const QString &Text, bool MayCompress)
{
    QByteArray Raw = Utf16Le(Text);
    // An empty text is always stored raw, which gives zero bytes.
    bool CanCompress = MayCompress && !Text.isEmpty();
    for (QChar c : Text)
        if ((c.unicode() & 0xFF) == 0)
            CanCompress = false;
    // Example: "Abc" gives 6 raw bytes but FF FE 41 62 63, 5 bytes, so the packed form wins. "Ab"
    // packs to 4 bytes, no shorter than raw, so raw is kept.
    if (CanCompress) {
        QByteArray Packed("\xFF\xFE", 2);
        bool OneByte = true;
        for (QChar c : Text) {
            const bool Wide = c.unicode() > 0xFF;
            // The stream starts in one-byte mode, and a 0 is written before each change of width:
            // "a" followed by U+03A9 gives 61 00 A9 03.
            if (Wide == OneByte) {
                Packed.append('\0');
                OneByte = !Wide;
            }
            if (Wide)
                AppendU16(Packed, c.unicode());
            else
                Packed.append(char(c.unicode()));
        }
        // The packed form is kept even when it is not shorter if the raw form would begin with FF
        // FE, that is, when the text starts with U+FEFF.
        if (Packed.size() < Raw.size() || Raw.startsWith("\xFF\xFE"))
            return Packed;
    }
    // FF FE at the start would be read as the compression mark
    if (Raw.startsWith("\xFF\xFE"))
        Fail(QStringLiteral("A text starting with U+FEFF cannot be stored here"));
    return Raw;
}

// Days since 1899-12-30; before that the whole days count back while the fraction still
// counts forward (-1.25 is 1899-12-29 06:00).
double OleDate(const QDateTime &Time)
{
    // 25569 is the day count from the base date to the Unix epoch, so 1970-01-01 12:00 UTC gives
    // 25569.5.
    const double Days = double(Time.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
    const double Whole = std::floor(Days);
    return Whole < 0 ? Whole - (Days - Whole) : Days;
}

// The database's pages, built in memory and written in one go.
class TPageFile
{
public:
    // Appends a zeroed page and returns its number. Numbers follow allocation order and pages are
    // never removed, so the order of Allocate calls fixes the file layout.
    int Allocate()
    {
        FPages.emplace_back(PageSize, '\0');
        return int(FPages.size()) - 1;
    }
    // at() throws std::out_of_range for a page never allocated. The reference may not survive the
    // next Allocate, because the vector can reallocate, so callers take it only after allocating.
    QByteArray &Page(int Number) { return FPages.at(size_t(Number)); }
    int Count() const { return int(FPages.size()); }
    // Joins the pages in number order, which gives the whole file.
    QByteArray Bytes() const
    {
        QByteArray Result;
        Result.reserve(qsizetype(FPages.size()) * PageSize);
        for (const QByteArray &p : FPages)
            Result.append(p);
        return Result;
    }

private:
    std::vector<QByteArray> FPages;
};

// Rows on data pages (type 1) of one owner: a table's TDEF page, "LVAL" or 0 for usage
// maps. Rows are packed from the end of a page backwards; a row is addressed as
// page << 8 | row.
class TRowPages
{
public:
    // Each TRowPages keeps its own list of pages, so two owners never share a data page even
    // though they write to the same file.
    TRowPages(TPageFile &File, quint32 Owner)
        : FFile(File)
        , FOwner(Owner)
    {}

    // Copies the row into a page at once and returns its address. Example: a 20-byte first row on
    // an empty page has End 4096 and Start 4076; offset entry 0 at byte 14 holds 4076, the row
    // count becomes 1, the free space 4076 - 14 - 2 = 4060, and the address is page << 8 | 0.
    quint32 AddRow(const QByteArray &Row)
    {
        if (Row.size() > MaxRowSize)
            Fail(QStringLiteral("A row of %1 bytes does not fit on a page").arg(Row.size()));
        // Only the last page is tried, so a row that does not fit there starts a new page even if
        // an earlier page has room.
        if (FPages.empty() || !Fits(FFile.Page(FPages.back()), Row.size()))
            NewPage();
        const int Number = FPages.back();
        QByteArray &Page = FFile.Page(Number);
        const int Rows = GetU16(Page, 12);
        // Rows grow downward: each new row ends where the previous row, the last entry of the
        // offset table, starts.
        const int End = Rows == 0 ? PageSize : GetU16(Page, DataPageHeader + 2 * (Rows - 1));
        const int Start = End - int(Row.size());
        Page.replace(Start, Row.size(), Row);
        PutU16(Page, DataPageHeader + 2 * Rows, quint16(Start));
        PutU16(Page, 12, quint16(Rows + 1));
        // Free space is the gap between the offset table, now one entry longer, and the lowest
        // row.
        PutU16(Page, 2, quint16(Start - DataPageHeader - 2 * (Rows + 1)));
        // Row numbers start at 0 on each page; MaxRowsPerPage keeps them within one byte.
        return quint32(Number) << 8 | quint32(Rows);
    }

    // Overwrites bytes of a row added before.
    void PatchRow(quint32 PageRow, int Offset, const QByteArray &Bytes)
    {
        // The address splits back into page and row, and the offset table gives where the row
        // starts; callers keep the patch within that row's own bytes.
        QByteArray &Page = FFile.Page(int(PageRow >> 8));
        const int Start = GetU16(Page, DataPageHeader + 2 * int(PageRow & 0xFF));
        Page.replace(Start + Offset, Bytes.size(), Bytes);
    }

    // The pages in creation order, from which this owner's usage maps are built.
    const std::vector<int> &Pages() const { return FPages; }

private:
    static bool Fits(const QByteArray &Page, qsizetype Size)
    {
        const int Rows = GetU16(Page, 12);
        // A row needs its own size plus 2 bytes for its offset entry.
        return Rows < MaxRowsPerPage && GetU16(Page, 2) >= Size + 2;
    }

    // A fresh data page: type 1, second byte 1, all space after the header free, and the owner at
    // offset 4.
    void NewPage()
    {
        const int Number = FFile.Allocate();
        QByteArray &Page = FFile.Page(Number);
        PutU8(Page, 0, 0x01);
        PutU8(Page, 1, 0x01);
        PutU16(Page, 2, PageSize - DataPageHeader);
        PutU32(Page, 4, FOwner);
        FPages.push_back(Number);
    }

    TPageFile &FFile;
    quint32 FOwner;
    std::vector<int> FPages;
};

// A usage map of type 0: [0][first page][bit per page, 1 = the page belongs here].
QByteArray UsageMap(const std::vector<int> &Pages)
{
    // Bits are counted from First. Below page 512 the map starts at page 0; otherwise it starts at
    // the lowest page rounded down to a multiple of 8. Example: pages {3, 9} give First 0 and 64
    // bitmap bytes, with bit 3 of byte 5 and bit 1 of byte 6 set.
    int First = 0;
    int Last = 0;
    if (!Pages.empty()) {
        Last = *std::max_element(Pages.begin(), Pages.end());
        if (Last >= 512)
            First = *std::min_element(Pages.begin(), Pages.end()) & ~7;
    }
    // The bitmap has at least 64 bytes; an empty page list gives a clear 64-byte map starting at
    // page 0.
    const int Bytes = std::max(64, (Last - First) / 8 + 1);
    QByteArray Map(5 + Bytes, '\0');
    PutU32(Map, 1, quint32(First));
    for (int p : Pages)
        Map[5 + (p - First) / 8] = char(Map[5 + (p - First) / 8] | (1 << ((p - First) % 8)));
    return Map;
}

// Memo and OleObject values go through EncodeLongValue, and each such column gets its own LVAL
// pages and usage maps.
bool IsLongValue(TJetType Type)
{
    return Type == TJetType::Memo || Type == TJetType::OleObject;
}

// Fixed columns take their set size in the row's fixed area even when null; all other columns go
// to the variable area.
bool IsFixed(TJetType Type)
{
    return Type == TJetType::AutoIncrement || Type == TJetType::Integer
        || Type == TJetType::SmallInt || Type == TJetType::DateTime;
}

// Every enumerator is handled in the switch; any other value fails.
quint8 JetTypeCode(TJetType Type)
{
    switch (Type) {
    case TJetType::AutoIncrement:
    case TJetType::Integer:
        return 0x04;
    case TJetType::SmallInt:
        return 0x03;
    case TJetType::DateTime:
        return 0x08;
    case TJetType::Text:
        return 0x0A;
    case TJetType::OleObject:
        return 0x0B;
    case TJetType::Memo:
        return 0x0C;
    }
    Fail(QStringLiteral("Unknown column type"));
}

// Called only for fixed types; AutoIncrement and Integer take the default of 4 bytes.
int FixedSize(TJetType Type)
{
    switch (Type) {
    case TJetType::SmallInt:
        return 2;
    case TJetType::DateTime:
        return 8;
    default:
        return 4;
    }
}

// Where each column lives in a row.
struct TColumnLayout {
    int FixedOffset = 0; // fixed columns: offset in the fixed area
    int VarIndex = 0;    // variable columns: place in the offset table
};

struct TTableLayout {
    std::vector<TColumnLayout> Columns;
    int VarColumns = 0;
};

// Fixed offsets add up in column order, and variable columns are numbered in order. Example:
// Integer, Text, DateTime, Memo give fixed offsets 0 and 4, variable indexes 0 and 1, and
// VarColumns 2.
TTableLayout LayOut(const TJetTable &Table)
{
    TTableLayout Layout;
    int Fixed = 0;
    for (const TJetColumn &c : Table.Columns) {
        TColumnLayout l;
        if (IsFixed(c.Type)) {
            l.FixedOffset = Fixed;
            Fixed += FixedSize(c.Type);
        } else {
            l.VarIndex = Layout.VarColumns++;
        }
        Layout.Columns.push_back(l);
    }
    return Layout;
}

// The length counts UTF-16 code units (QString::size), not bytes.
void CheckName(const QString &Name, const QString &What)
{
    if (Name.isEmpty() || Name.size() > MaxNameLength)
        Fail(QStringLiteral("%1 name \"%2\" must have 1 to %3 characters")
                 .arg(What, Name)
                 .arg(MaxNameLength));
}

void CheckTable(const TJetTable &Table)
{
    CheckName(Table.Name, QStringLiteral("Table"));
    if (Table.Columns.empty() || Table.Columns.size() > MaxColumns)
        Fail(QStringLiteral("Table %1 must have 1 to %2 columns").arg(Table.Name).arg(MaxColumns));
    // Column names are compared in lower case, so "Name" and "NAME" count as the same name.
    QSet<QString> Names;
    for (const TJetColumn &c : Table.Columns) {
        CheckName(c.Name, QStringLiteral("Column"));
        if (Names.contains(c.Name.toLower()))
            Fail(QStringLiteral("Table %1 has two columns named %2").arg(Table.Name, c.Name));
        Names.insert(c.Name.toLower());
        if (c.Type == TJetType::Text && (c.Length < 1 || c.Length > 255))
            Fail(QStringLiteral("Text column %1 must hold 1 to 255 characters").arg(c.Name));
        // Only a 4-byte integer column can be the key, which matches the 4-byte keys
        // WriteIndexPage writes.
        if (c.PrimaryKey && c.Type != TJetType::AutoIncrement && c.Type != TJetType::Integer)
            Fail(QStringLiteral("Primary key %1 must be a Long Integer column").arg(c.Name));
    }
    const auto Keys = std::count_if(Table.Columns.begin(), Table.Columns.end(),
        [](const TJetColumn &c) { return c.PrimaryKey; });
    if (Keys > 1)
        Fail(QStringLiteral("Table %1 has more than one primary key column").arg(Table.Name));
    // one index leaf page holds the whole key
    if (Keys == 1 && Table.Rows.size() > MaxIndexEntries)
        Fail(QStringLiteral("Table %1 has more than %2 rows for its primary key")
                 .arg(Table.Name)
                 .arg(MaxIndexEntries));
    // Each row must give one value per column, nulls included, because EncodeRow reads the row by
    // column position.
    for (const auto &Row : Table.Rows)
        if (Row.size() != Table.Columns.size())
            Fail(QStringLiteral("A row of table %1 has %2 values for %3 columns")
                     .arg(Table.Name)
                     .arg(Row.size())
                     .arg(Table.Columns.size()));
}

// Takes any QVariant that converts to a 64-bit integer, such as a numeric string; a value out of
// range or not convertible fails and is not truncated.
qint64 ToInteger(const QVariant &Value, qint64 Min, qint64 Max, const QString &Column)
{
    bool Ok = false;
    const qint64 n = Value.toLongLong(&Ok);
    if (!Ok || n < Min || n > Max)
        Fail(QStringLiteral("Value \"%1\" does not fit column %2").arg(Value.toString(), Column));
    return n;
}

// Returns the first key column, or -1 when there is none; CheckTable allows at most one.
int PrimaryKeyColumn(const TJetTable &Table)
{
    for (size_t i = 0; i < Table.Columns.size(); ++i)
        if (Table.Columns[i].PrimaryKey)
            return int(i);
    return -1;
}

// What a TDEF points at on other pages, and the counts it keeps.
struct TTdefPlaces {
    quint32 Rows = 0;
    quint32 AutoNumber = 0;
    quint32 UsageRow = 0;
    quint32 FreeRow = 0;
    quint32 IndexUsageRow = 0;
    quint32 IndexPage = 0;
    std::vector<std::array<quint32, 3>> LongValueMaps; // column, usage map, free map
};

// Writes one table: its usage maps, long values, rows, primary key index and its TDEF on
// the pages reserved.
class TTableWriter
{
public:
    // Members are built in declaration order: FTdefPages is moved in before FData reads its first
    // page as the data pages' owner, and FKeyColumn is computed from FTable, which is declared
    // earlier.
    TTableWriter(TPageFile &File, const TJetTable &Table, std::vector<int> TdefPages, bool System)
        : FFile(File)
        , FTable(Table)
        , FTdefPages(std::move(TdefPages))
        , FSystem(System)
        , FLayout(LayOut(Table))
        , FData(File, quint32(FTdefPages.front()))
        , FMaps(File, 0)
    {
        // Each long-value column gets its own set of LVAL pages, which LongValuePages finds by
        // column.
        for (size_t i = 0; i < Table.Columns.size(); ++i)
            if (IsLongValue(Table.Columns[i].Type))
                FLongValues.push_back({int(i), TRowPages(File, LvalOwner)});
    }

    // Rows come first, then the maps of the pages they used, then the index, and the TDEF last,
    // because the TDEF records the addresses of all of these.
    void Write()
    {
        TTdefPlaces Places;
        std::vector<std::pair<qint32, quint32>> Keys; // key, row address
        for (const auto &Row : FTable.Rows) {
            const QByteArray Bytes = EncodeRow(Row);
            const quint32 Address = FData.AddRow(Bytes);
            // FLastKey was set by the EncodeRow call just above, so each pair holds this row's key
            // and address.
            if (FKeyColumn >= 0)
                Keys.push_back({FLastKey, Address});
        }
        Places.Rows = quint32(FTable.Rows.size());
        Places.AutoNumber = FAutoNumber;
        // The usage map and the free-space map are two rows with the same content; both list the
        // data pages.
        Places.UsageRow = FMaps.AddRow(UsageMap(FData.Pages()));
        Places.FreeRow = FMaps.AddRow(UsageMap(FData.Pages()));
        for (const TLongValues &lv : FLongValues) {
            const quint32 Used = FMaps.AddRow(UsageMap(lv.Pages.Pages()));
            const quint32 Free = FMaps.AddRow(UsageMap(lv.Pages.Pages()));
            Places.LongValueMaps.push_back({quint32(lv.Column), Used, Free});
        }
        if (FKeyColumn >= 0) {
            Places.IndexPage = quint32(WriteIndexPage(Keys));
            Places.IndexUsageRow = FMaps.AddRow(UsageMap({int(Places.IndexPage)}));
        }
        const QByteArray Tdef = BuildTdef(FTable, FLayout, FSystem, Places);
        // BuildTdef's length depends only on the columns, their names, the key and the number of
        // long-value columns, not on the values in Places, so it matches the size TdefSize gave
        // when the pages were reserved.
        if (TdefPageCount(Tdef.size()) != int(FTdefPages.size()))
            Fail(QStringLiteral("Table definition of %1 changed size").arg(FTable.Name));
        PlaceTdef(Tdef);
    }

    // The TDEF: page header, table block, columns, names, the primary key and the list of
    // long-value maps.
    static QByteArray BuildTdef(
        const TJetTable &Table, const TTableLayout &Layout, bool System, const TTdefPlaces &Places)
    {
        // The primary key is the only index a TDEF carries here, so both index counts are 0 or 1.
        const int KeyColumn = PrimaryKeyColumn(Table);
        const quint32 Indexes = KeyColumn >= 0 ? 1 : 0;
        // The 63-byte table block. PlaceTdef sets bytes 2 to 7, and the total length at 8 is
        // written once the TDEF is complete.
        QByteArray t(63, '\0');
        PutU8(t, 0, 0x02);
        PutU8(t, 1, 0x01);
        PutU32(t, 12, TableMagic);
        PutU32(t, 16, Places.Rows);
        PutU32(t, 20, Places.AutoNumber);
        PutU8(t, 24, 0x01);
        // System and user tables differ only in this byte of the TDEF.
        PutU8(t, 40, System ? 0x53 : 0x4E);
        PutU16(t, 41, quint16(Table.Columns.size()));
        PutU16(t, 43, quint16(Layout.VarColumns));
        PutU16(t, 45, quint16(Table.Columns.size()));
        PutU32(t, 47, Indexes); // logical indexes
        PutU32(t, 51, Indexes); // index entries
        PutU32(t, 55, Places.UsageRow);
        PutU32(t, 59, Places.FreeRow);
        // A keyed table has one 12-byte index block here, which holds the row count twice.
        if (KeyColumn >= 0) {
            AppendU32(t, Places.Rows);
            AppendU32(t, Places.Rows);
            AppendU32(t, 0);
        }
        for (size_t i = 0; i < Table.Columns.size(); ++i) {
            const TJetColumn &c = Table.Columns[i];
            // One 25-byte entry per column, in column order.
            QByteArray e(25, '\0');
            PutU8(e, 0, JetTypeCode(c.Type));
            PutU32(e, 1, TableMagic);
            // The column number at 5 and the index at 9 both take the column's position; offset 7
            // holds the variable index, which is 0 for fixed columns.
            PutU16(e, 5, quint16(i));
            PutU16(e, 7, quint16(IsFixed(c.Type) ? 0 : Layout.Columns[i].VarIndex));
            PutU16(e, 9, quint16(i));
            PutU16(e, 11, GeneralSortOrder);
            // Bit 0 is set only for fixed columns, and 0x04 is added for AutoIncrement.
            quint8 Flags = IsFixed(c.Type) ? 0x03 : 0x02;
            if (c.Type == TJetType::AutoIncrement)
                Flags |= 0x04;
            PutU8(e, 15, Flags);
            if (c.Type == TJetType::Text || c.Type == TJetType::Memo)
                PutU8(e, 16, 0x01); // compressed unicode
            if (IsFixed(c.Type))
                PutU16(e, 21, quint16(Layout.Columns[i].FixedOffset));
            // Text columns record 2 bytes per character, the uncompressed maximum; long-value
            // columns leave the length at 0.
            if (IsFixed(c.Type))
                PutU16(e, 23, quint16(FixedSize(c.Type)));
            else if (c.Type == TJetType::Text)
                PutU16(e, 23, quint16(2 * c.Length));
            t.append(e);
        }
        // The names follow all the entries, each as a 16-bit byte count and then UTF-16LE, so "Id"
        // takes 2 + 4 bytes.
        for (const TJetColumn &c : Table.Columns) {
            const QByteArray Name = Utf16Le(c.Name);
            AppendU16(t, quint16(Name.size()));
            t.append(Name);
        }
        if (KeyColumn >= 0) {
            // the index's columns, its pages and flags (unique, required)
            AppendU32(t, IndexMagic);
            AppendU16(t, quint16(KeyColumn));
            t.append(char(0x01)); // ascending
            // There are ten column slots in all: the key column takes the first, and the other
            // nine are marked unused with 0xFFFF and a zero flag.
            for (int i = 1; i < 10; ++i) {
                AppendU16(t, 0xFFFF);
                t.append('\0');
            }
            // Points at the index's usage-map row and at its single leaf page.
            AppendU32(t, Places.IndexUsageRow);
            AppendU32(t, Places.IndexPage);
            AppendU32(t, 0);
            t.append(char(0x89));
            t.append(QByteArray(5, '\0'));
            // the logical index: number 0 on index entry 0, no relation, primary key
            AppendU32(t, TableMagic);
            AppendU32(t, 0);
            AppendU32(t, 0);
            t.append('\0');
            AppendU32(t, 0xFFFFFFFF);
            AppendU32(t, 0);
            t.append(char(0x04)).append(char(0x04)).append(char(0x01));
            AppendU32(t, 0);
            // The logical index is named PrimaryKey and stored like the column names.
            const QByteArray Name = Utf16Le(QStringLiteral("PrimaryKey"));
            AppendU16(t, quint16(Name.size()));
            t.append(Name);
        }
        // One entry per long-value column: its column number, its usage-map row and its free-map
        // row.
        for (const auto &m : Places.LongValueMaps) {
            AppendU16(t, quint16(m[0]));
            AppendU32(t, m[1]);
            AppendU32(t, m[2]);
        }
        // 0xFFFF closes the list, and only then is the total length known for offset 8.
        AppendU16(t, 0xFFFF);
        PutU32(t, 8, quint32(t.size()));
        return t;
    }

    // The first page holds 4096 bytes and each further page 4088 after its 8-byte header; the
    // division rounds up. Example: 5000 bytes need 1 + (904 + 4087) / 4088 = 2 pages, and 8185
    // bytes need 3.
    static int TdefPageCount(qsizetype Size)
    {
        if (Size <= PageSize)
            return 1;
        return 1 + int((Size - PageSize + PageSize - 9) / (PageSize - 8));
    }

    // Builds the TDEF with zero addresses but with one placeholder map entry per long-value
    // column, so its length matches the real one.
    static int TdefSize(const TJetTable &Table)
    {
        TTdefPlaces Places;
        for (const TJetColumn &c : Table.Columns)
            if (IsLongValue(c.Type))
                Places.LongValueMaps.push_back({0, 0, 0});
        return int(BuildTdef(Table, LayOut(Table), false, Places).size());
    }

private:
    struct TLongValues {
        int Column;
        TRowPages Pages;
    };

    // A leaf page with every key in order: [0x7F][key, big-endian, sign bit flipped]
    // [data page, 3 bytes big-endian][row].
    int WriteIndexPage(std::vector<std::pair<qint32, quint32>> Keys)
    {
        // Keys arrive in row order and are sorted by key. EncodeRow refuses duplicates, so the row
        // addresses never decide the order.
        std::sort(Keys.begin(), Keys.end());
        // Allocated after the data and LVAL pages, so it follows them in the file; its owner field
        // names the TDEF's first page.
        const int Number = FFile.Allocate();
        QByteArray &Page = FFile.Page(Number);
        PutU8(Page, 0, 0x04);
        PutU8(Page, 1, 0x01);
        PutU32(Page, 4, quint32(FTdefPages.front()));
        int Pos = IndexEntriesStart;
        for (const auto &[Key, Address] : Keys) {
            // Flipping the sign bit makes byte order match signed order: -1 becomes 0x7FFFFFFF and
            // 1 becomes 0x80000001.
            const quint32 Sortable = quint32(Key) ^ 0x80000000;
            const quint32 DataPage = Address >> 8;
            const quint8 Entry[IndexEntrySize] = {0x7F, quint8(Sortable >> 24),
                quint8(Sortable >> 16), quint8(Sortable >> 8), quint8(Sortable),
                quint8(DataPage >> 16), quint8(DataPage >> 8), quint8(DataPage),
                quint8(Address & 0xFF)};
            Page.replace(Pos, IndexEntrySize,
                QByteArray(reinterpret_cast<const char *>(Entry), IndexEntrySize));
            Pos += IndexEntrySize;
            // Bit is the byte count from the start of the entries to the end of this entry. The
            // first entry sets bit 9, bit 1 of byte 0x1C; the 401st sets bit 3609 in byte 0x1B +
            // 451, still below 0x1E0.
            const int Bit = Pos - IndexEntriesStart;
            Page[IndexBitmaskStart + Bit / 8] =
                char(Page[IndexBitmaskStart + Bit / 8] | (1 << (Bit % 8)));
        }
        // Free space is what remains after the last entry; a table with no rows leaves 4096 - 480.
        PutU16(Page, 2, quint16(PageSize - Pos));
        return Number;
    }

    // The first page holds the header and the start; the others continue at offset 8.
    void PlaceTdef(const QByteArray &Tdef)
    {
        // The header bytes 0 to 7 are written after the copy; on the first page they replace TDEF
        // bytes that BuildTdef left as the same type code or as zeros.
        qsizetype Pos = 0;
        for (size_t i = 0; i < FTdefPages.size(); ++i) {
            QByteArray &Page = FFile.Page(FTdefPages[i]);
            const int Start = i == 0 ? 0 : 8;
            const qsizetype Length = std::min<qsizetype>(PageSize - Start, Tdef.size() - Pos);
            Page.replace(Start, Length, Tdef.mid(Pos, Length));
            Pos += Length;
            PutU8(Page, 0, 0x02);
            PutU8(Page, 1, 0x01);
            PutU16(Page, 2, quint16(std::max<qsizetype>(0, PageSize - 8 - (Start + Length))));
            // Offset 4 links each TDEF page to the next, and the last page stores 0.
            PutU32(Page, 4, i + 1 < FTdefPages.size() ? quint32(FTdefPages[i + 1]) : 0);
        }
    }

    // Layout: column count, fixed area, variable data, end of the variable data, variable offsets
    // with the last column first, variable count, then the null mask with a bit set for each
    // present value. Example: Integer 5 and Text "abc" give 02 00, 05 00 00 00, FF FE 61 62 63, 0B
    // 00, 06 00, 01 00, 03, which is 18 bytes.
    QByteArray EncodeRow(const std::vector<TJetValue> &Row)
    {
        const auto &Columns = FTable.Columns;
        const int Count = int(Columns.size());
        QByteArray Fixed;
        QByteArray Var;
        std::vector<int> VarOffsets;
        QByteArray NullMask((Count + 7) / 8, '\0');
        for (int i = 0; i < Count; ++i) {
            const TJetColumn &c = Columns[size_t(i)];
            TJetValue Value = Row[size_t(i)];
            // A null AutoIncrement value takes the next number, and explicit values must be
            // positive and raise the counter. Example: null, 7, null give 1, 7, 8.
            if (c.Type == TJetType::AutoIncrement) {
                if (!Value)
                    Value = QVariant(qint64(FAutoNumber) + 1);
                const qint64 n = ToInteger(*Value, 1, INT32_MAX, c.Name);
                FAutoNumber = std::max(FAutoNumber, quint32(n));
            }
            // Runs after the AutoIncrement step, so a null AutoIncrement key has been numbered
            // before it is checked.
            if (i == FKeyColumn) {
                if (!Value)
                    Fail(QStringLiteral("Primary key %1 cannot be NULL").arg(c.Name));
                FLastKey = qint32(ToInteger(*Value, INT32_MIN, INT32_MAX, c.Name));
                if (FKeys.contains(FLastKey))
                    Fail(QStringLiteral("Primary key %1 holds %2 twice").arg(c.Name).arg(FLastKey));
                FKeys.insert(FLastKey);
            }
            // A set bit marks a value that is present; a null fixed column still takes its zeroed
            // bytes.
            if (Value)
                NullMask[i / 8] = char(NullMask[i / 8] | (1 << (i % 8)));
            if (IsFixed(c.Type)) {
                QByteArray Bytes(FixedSize(c.Type), '\0');
                if (Value)
                    Bytes = EncodeFixed(c, *Value);
                Fixed.append(Bytes);
            } else {
                // A null variable column gets the same offset as the next one, so its length reads
                // as 0.
                VarOffsets.push_back(int(Var.size()));
                if (Value)
                    Var.append(EncodeVariable(i, *Value));
            }
        }
        QByteArray Result;
        AppendU16(Result, quint16(Count));
        Result.append(Fixed);
        // A table with no variable columns has no offset table and no variable count in its rows.
        if (FLayout.VarColumns > 0) {
            const int VarStart = int(Result.size());
            Result.append(Var);
            AppendU16(Result, quint16(Result.size())); // end of the variable data
            for (auto it = VarOffsets.rbegin(); it != VarOffsets.rend(); ++it)
                AppendU16(Result, quint16(VarStart + *it));
            AppendU16(Result, quint16(FLayout.VarColumns));
        }
        Result.append(NullMask);
        if (Result.size() > MaxRowSize)
            Fail(QStringLiteral("A row of table %1 is too large (%2 bytes)")
                     .arg(FTable.Name)
                     .arg(Result.size()));
        return Result;
    }

    // Integer and AutoIncrement take 4 bytes and SmallInt 2, as little-endian two's complement, so
    // -1 gives FF FF FF FF. DateTime stores the raw bits of the OleDate double, little-endian.
    static QByteArray EncodeFixed(const TJetColumn &c, const QVariant &Value)
    {
        QByteArray Bytes(FixedSize(c.Type), '\0');
        switch (c.Type) {
        case TJetType::SmallInt:
            PutU16(Bytes, 0, quint16(ToInteger(Value, INT16_MIN, INT16_MAX, c.Name)));
            break;
        case TJetType::DateTime: {
            // A value that gives no valid QDateTime fails instead of storing 0.
            if (!Value.canConvert<QDateTime>() || !Value.toDateTime().isValid())
                Fail(QStringLiteral("Column %1 needs a date").arg(c.Name));
            const double Days = OleDate(Value.toDateTime());
            quint64 Bits = 0;
            memcpy(&Bits, &Days, sizeof Bits);
            for (int i = 0; i < 8; ++i)
                Bytes[i] = char((Bits >> (8 * i)) & 0xFF);
            break;
        }
        default:
            PutU32(Bytes, 0, quint32(ToInteger(Value, INT32_MIN, INT32_MAX, c.Name)));
            break;
        }
        return Bytes;
    }

    QByteArray EncodeVariable(int Column, const QVariant &Value)
    {
        const TJetColumn &c = FTable.Columns[size_t(Column)];
        switch (c.Type) {
        case TJetType::Text: {
            const QString Text = Value.toString();
            // The limit counts QString units, the same unit as the column's Length.
            if (Text.size() > c.Length)
                Fail(QStringLiteral("Text of %1 characters is too long for column %2 (%3)")
                         .arg(Text.size())
                         .arg(c.Name)
                         .arg(c.Length));
            return EncodeText(Text, true);
        }
        case TJetType::Memo: {
            const QString Text = Value.toString();
            // Memo text longer than 1024 characters is stored uncompressed before the long-value
            // encoding.
            return EncodeLongValue(Column, EncodeText(Text, Text.size() <= MaxMemoCompressed));
        }
        default:
            // OleObject values must hold exactly a QByteArray; strings and other types fail.
            if (Value.metaType().id() != QMetaType::QByteArray)
                Fail(QStringLiteral("Column %1 needs binary data").arg(c.Name));
            return EncodeLongValue(Column, Value.toByteArray());
        }
    }

    // The 12-byte long-value header, followed by the data when it is short; otherwise it
    // points at one LVAL row or at the first of a chain of [next row][data] rows.
    QByteArray EncodeLongValue(int Column, const QByteArray &Data)
    {
        if (Data.size() > MaxLongValue)
            Fail(QStringLiteral("A value of %1 bytes is too large for column %2")
                     .arg(Data.size())
                     .arg(FTable.Columns[size_t(Column)].Name));
        QByteArray Header(LongValueHeader, '\0');
        const quint32 Length = quint32(Data.size());
        // Up to 64 bytes follow the header inline, flagged 0x80000000. Up to 4072 bytes go to one
        // LVAL row, flagged 0x40000000, with that row's address at offset 4.
        if (Data.size() <= MaxInlineLongValue) {
            PutU32(Header, 0, Length | 0x80000000);
            return Header + Data;
        }
        TRowPages &Pages = LongValuePages(Column);
        if (Data.size() <= LongValueChunk) {
            PutU32(Header, 0, Length | 0x40000000);
            PutU32(Header, 4, Pages.AddRow(Data));
            return Header;
        }
        // Chain rows are added first and linked afterwards, because a row's successor has no
        // address until it is added. Example: 10000 bytes make rows of 4 + 4072, 4 + 4072 and 4 +
        // 1856 bytes; the first two get the next row's address in their first 4 bytes, and the
        // last keeps 0.
        std::vector<quint32> Chain;
        for (qsizetype Pos = 0; Pos < Data.size(); Pos += LongValueChunk)
            Chain.push_back(Pages.AddRow(QByteArray(4, '\0') + Data.mid(Pos, LongValueChunk)));
        for (size_t i = 0; i + 1 < Chain.size(); ++i) {
            QByteArray Next(4, '\0');
            PutU32(Next, 0, Chain[i + 1]);
            Pages.PatchRow(Chain[i], 0, Next);
        }
        PutU32(Header, 0, Length);
        PutU32(Header, 4, Chain.front());
        return Header;
    }

    // Only columns registered in the constructor have LVAL pages; EncodeVariable calls this only
    // for Memo and OleObject columns.
    TRowPages &LongValuePages(int Column)
    {
        for (TLongValues &lv : FLongValues)
            if (lv.Column == Column)
                return lv.Pages;
        Fail(QStringLiteral("Column %1 holds no long values").arg(Column));
    }

    TPageFile &FFile;
    const TJetTable &FTable;
    std::vector<int> FTdefPages;
    bool FSystem;
    TTableLayout FLayout;
    TRowPages FData;
    TRowPages FMaps;
    std::vector<TLongValues> FLongValues;
    // The highest AutoIncrement value so far; it goes to the TDEF as the table's counter.
    quint32 FAutoNumber = 0;
    int FKeyColumn = PrimaryKeyColumn(FTable);
    // The keys seen so far, used to refuse duplicates.
    QSet<qint32> FKeys;
    qint32 FLastKey = 0; // the key of the row encoded last
};

// Page 0: the format, and a region masked with RC4 that holds the code page, the
// encoding key, the password (masked again with the creation date) and the date.
QByteArray HeaderPage(const QString &Password, double Created)
{
    // Page 0 is built in full here and replaces the page allocated for it.
    QByteArray Page(PageSize, '\0');
    PutU32(Page, 0, 0x00000100);
    const QByteArray Magic("Standard Jet DB");
    Page.replace(4, Magic.size(), Magic);
    PutU8(Page, 0x14, 0x01); // Jet 4
    // Values Access 2000 keeps at the start of the masked region.
    const quint8 Fixed[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    for (size_t i = 0; i < sizeof Fixed; ++i)
        PutU8(Page, 0x18 + int(i), Fixed[i]);
    PutU16(Page, 0x3C, CodePage1252);
    PutU32(Page, 0x3E, 0); // pages are not encoded
    // The password field is 40 bytes: the UTF-16LE password, padded with zeros.
    QByteArray Field = Utf16Le(Password);
    Field.resize(2 * MaxPasswordLength, '\0');
    // The mask is the whole-day part of the creation date, applied low byte first and repeating
    // every 4 bytes. Example: 45000.5 days gives 45000 = 0x0000AFC8, so C8 AF 00 00 repeats.
    const quint32 Mask = quint32(qint32(std::trunc(Created)));
    for (int i = 0; i < Field.size(); ++i)
        Field[i] = char(Field[i] ^ char((Mask >> (8 * (i % 4))) & 0xFF));
    Page.replace(0x42, Field.size(), Field);
    PutU32(Page, 0x6A, 0x11A6);
    PutU16(Page, 0x6E, GeneralSortOrder);
    // The creation date's double is stored at 0x72 as its raw little-endian bits.
    quint64 Bits = 0;
    memcpy(&Bits, &Created, sizeof Bits);
    for (int i = 0; i < 8; ++i)
        PutU8(Page, 0x72 + i, quint8((Bits >> (8 * i)) & 0xFF));
    // 0x98 and 0x9C lie just past the masked range 0x18 to 0x97, so these values stay unmasked.
    PutU32(Page, 0x98, 0x654);
    Page.replace(0x9C, 4, QByteArray("4.0", 4));
    const QByteArray Key("\xC7\xDA\x39\x6B", 4);
    // The 128 bytes from 0x18 are masked last, once every value inside them is in place. RC4 is an
    // XOR stream, so running it again with the same key restores them.
    Page.replace(0x18, 128, JetRc4(Key, Page.mid(0x18, 128)));
    return Page;
}

// The catalog: the containers, itself and one row per user table (Id = its TDEF page).
TJetTable CatalogTable(const std::vector<TJetTable> &Tables, const std::vector<int> &TdefPages,
    const QDateTime &Created)
{
    // The catalog has no primary key, so it gets no index page.
    TJetTable Catalog;
    Catalog.Name = QStringLiteral("MSysObjects");
    Catalog.Columns = {
        {QStringLiteral("Id"), TJetType::Integer},
        {QStringLiteral("ParentId"), TJetType::Integer},
        {QStringLiteral("Name"), TJetType::Text, 255},
        {QStringLiteral("Type"), TJetType::SmallInt},
        {QStringLiteral("DateCreate"), TJetType::DateTime},
        {QStringLiteral("DateUpdate"), TJetType::DateTime},
        {QStringLiteral("Flags"), TJetType::Integer},
        {QStringLiteral("ForeignName"), TJetType::Text, 255},
        {QStringLiteral("Database"), TJetType::Memo},
        {QStringLiteral("Connect"), TJetType::Memo},
        {QStringLiteral("LvProp"), TJetType::OleObject},
    };
    // Each catalog row uses the creation date for both dates and leaves ForeignName, Database,
    // Connect and LvProp null.
    auto Add = [&](quint32 Id, quint32 Parent, const QString &Name, int Type, quint32 Flags) {
        Catalog.Rows.push_back({QVariant(qint32(Id)), QVariant(qint32(Parent)), QVariant(Name),
            QVariant(Type), QVariant(Created), QVariant(Created), QVariant(qint32(Flags)),
            std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    };
    Add(TablesContainer, 0x0F000000, QStringLiteral("Tables"), 3, SystemFlags);
    Add(0x0F000002, 0x0F000000, QStringLiteral("Databases"), 3, SystemFlags);
    Add(0x0F000003, 0x0F000000, QStringLiteral("Relationships"), 3, SystemFlags);
    // The catalog's own Id is 2, the page WriteJetDatabase reserves for its TDEF; user tables
    // likewise use their first TDEF page as Id, with flags 0.
    Add(MSysObjectsPage, TablesContainer, Catalog.Name, 1, SystemFlags);
    for (size_t i = 0; i < Tables.size(); ++i)
        Add(quint32(TdefPages[i]), TablesContainer, Tables[i].Name, 1, 0);
    return Catalog;
}

} // namespace

// RC4: the key schedule, then the keystream XORed over a copy of Data, so one call both masks and
// unmasks. The quint8 arithmetic wraps modulo 256.
QByteArray JetRc4(const QByteArray &Key, const QByteArray &Data)
{
    // An empty key would make i % Key.size() a division by zero.
    if (Key.isEmpty())
        Fail(QStringLiteral("RC4 needs a key"));
    std::array<quint8, 256> S;
    for (int i = 0; i < 256; ++i)
        S[size_t(i)] = quint8(i);
    quint8 j = 0;
    for (int i = 0; i < 256; ++i) {
        j = quint8(j + S[size_t(i)] + quint8(Key[i % Key.size()]));
        std::swap(S[size_t(i)], S[j]);
    }
    QByteArray Result = Data;
    quint8 a = 0;
    quint8 b = 0;
    for (qsizetype k = 0; k < Result.size(); ++k) {
        a = quint8(a + 1);
        b = quint8(b + S[a]);
        std::swap(S[a], S[b]);
        Result[k] = char(Result[k] ^ char(S[quint8(S[a] + S[b])]));
    }
    return Result;
}

void WriteJetDatabase(const QString &FileName, const QString &Password,
    const std::vector<TJetTable> &Tables, const QDateTime &Created)
{
    // Counted in characters, matching the 20-character field of HeaderPage.
    if (Password.size() > MaxPasswordLength)
        Fail(
            QStringLiteral("A database password has at most %1 characters").arg(MaxPasswordLength));
    const double CreatedDays = OleDate(Created);
    // The date must lie after the base date and within 32 bits of days, because HeaderPage
    // truncates it to a qint32 mask.
    if (!Created.isValid() || CreatedDays < 1 || CreatedDays > INT32_MAX)
        Fail(QStringLiteral("Invalid creation date"));
    // Table names must differ regardless of case, and the catalog's own name is already taken.
    QSet<QString> Names{QStringLiteral("msysobjects")};
    for (const TJetTable &t : Tables) {
        CheckTable(t);
        if (Names.contains(t.Name.toLower()))
            Fail(QStringLiteral("Table name %1 is used twice or reserved").arg(t.Name));
        Names.insert(t.Name.toLower());
    }

    TPageFile File;
    // Allocation order fixes the first pages: 0 is the header, 1 the global usage map and 2 the
    // catalog TDEF (MSysObjectsPage).
    File.Page(File.Allocate()) = HeaderPage(Password, CreatedDays);
    const int GlobalMap = File.Allocate();
    File.Allocate(); // MSysObjects TDEF
    std::vector<std::vector<int>> TdefPages;
    std::vector<int> FirstTdefPages;
    // All user TDEF pages are reserved before any row is written, so the catalog can list each
    // table by its first TDEF page. A table's TDEF pages are consecutive.
    for (const TJetTable &t : Tables) {
        std::vector<int> Pages;
        const int Count = TTableWriter::TdefPageCount(TTableWriter::TdefSize(t));
        for (int i = 0; i < Count; ++i)
            Pages.push_back(File.Allocate());
        FirstTdefPages.push_back(Pages.front());
        TdefPages.push_back(Pages);
    }
    const TJetTable Catalog = CatalogTable(Tables, FirstTdefPages, Created);
    // Only page 2 is reserved for the catalog, so its TDEF must fit one page.
    if (TTableWriter::TdefPageCount(TTableWriter::TdefSize(Catalog)) != 1)
        Fail(QStringLiteral("Catalog definition too large"));
    // The catalog is written before the user tables, so its data pages come right after the
    // reserved TDEF pages.
    TTableWriter(File, Catalog, {MSysObjectsPage}, true).Write();
    for (size_t i = 0; i < Tables.size(); ++i)
        TTableWriter(File, Tables[i], TdefPages[i], false).Write();

    // Page 1 maps every page in use, as Access keeps it.
    std::vector<int> All;
    // Nothing is allocated after the tables are written, so every page exists by now.
    for (int p = 0; p < File.Count(); ++p)
        All.push_back(p);
    const QByteArray Map = UsageMap(All);
    QByteArray &Page = File.Page(GlobalMap);
    PutU8(Page, 0, 0x01);
    PutU8(Page, 1, 0x01);
    PutU16(Page, 2, PageSize - DataPageHeader);
    // The map becomes the only row, at the end of page 1. Example: 100 pages give First 0 and a
    // 69-byte map at offset 4027, leaving 4096 - 69 - 14 - 2 = 4011 bytes free.
    if (Map.size() <= MaxRowSize) {
        Page.replace(PageSize - Map.size(), Map.size(), Map);
        PutU16(Page, 12, 1);
        PutU16(Page, DataPageHeader, quint16(PageSize - Map.size()));
        PutU16(Page, 2, quint16(PageSize - Map.size() - DataPageHeader - 2));
    }

    // QSaveFile writes to a temporary file and replaces FileName only on commit, so a failed write
    // leaves any earlier file in place.
    QSaveFile Out(FileName);
    const QByteArray Bytes = File.Bytes();
    if (!Out.open(QIODevice::WriteOnly) || Out.write(Bytes) != Bytes.size() || !Out.commit())
        Fail(QStringLiteral("Cannot write %1: %2").arg(FileName, Out.errorString()));
}

// SK_ID is the AutoIncrement primary key, so a skin table holds at most 401 rows.
TJetTable StandardSkinTable()
{
    TJetTable Skin;
    Skin.Name = QStringLiteral("SKIN");
    Skin.Columns = {
        {QStringLiteral("SK_ID"), TJetType::AutoIncrement, 0, true},
        {QStringLiteral("SK_PROG"), TJetType::Text, 60},
        {QStringLiteral("SK_VER"), TJetType::Text, 10},
        {QStringLiteral("SK_YEAR"), TJetType::Integer},
        {QStringLiteral("SK_COMPANY"), TJetType::Text, 50},
        {QStringLiteral("SK_PHONE"), TJetType::Text, 50},
        {QStringLiteral("SK_WWW"), TJetType::Text, 255},
        {QStringLiteral("SK_WWWHELP"), TJetType::Text, 255},
        {QStringLiteral("SK_EMAIL"), TJetType::Text, 50},
        {QStringLiteral("SK_ILOGO"), TJetType::OleObject},
        {QStringLiteral("SK_ISETUP"), TJetType::OleObject},
        {QStringLiteral("SK_AGREE"), TJetType::Memo},
    };
    return Skin;
}

std::vector<TJetValue> StandardSkinRow(const QString &Prog, const QString &Ver, int Year,
    const QString &Company, const QString &Phone, const QString &Www, const QString &WwwHelp,
    const QString &Email, const QByteArray &Logo, const QByteArray &Setup, const QString &Agree)
{
    // SK_ID is left null, so rows are numbered 1, 2, 3 in order. The values follow the column
    // order of StandardSkinTable, and an empty Logo or Setup is still stored as a present,
    // zero-length long value.
    return {std::nullopt, QVariant(Prog), QVariant(Ver), QVariant(Year), QVariant(Company),
        QVariant(Phone), QVariant(Www), QVariant(WwwHelp), QVariant(Email), QVariant(Logo),
        QVariant(Setup), QVariant(Agree)};
}

void WriteSkinFile(const QString &FileName, const QString &Password,
    const std::vector<std::vector<TJetValue>> &Rows)
{
    // If any row fails, WriteJetDatabase throws before the file is opened.
    TJetTable Skin = StandardSkinTable();
    Skin.Rows = Rows;
    WriteJetDatabase(FileName, Password, {Skin});
}
