#include "platform/database/JetReader.h"

#include <QFile>

#include <fcntl.h>
#include <mdbtools.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// Exit codes of the reading child; anything else (a signal, another code) means it failed.
enum : int {
    ChildOk = 0,
    ChildUnrecognized = 20,
    ChildNoTable = 21,
    ChildDamaged = 22,
    ChildTooLarge = 23,
    ChildWriteFailed = 24,
};

// What the child sends: "TJR1", the column count, per column its name and kind, a row flag,
// per column of the row a null flag and the value, "END1". Integers are little-endian.
enum class TWireKind : std::uint8_t { Text16, Text8, Integer, Bytes };
constexpr std::uint32_t WireMagic = 0x31524A54;
constexpr std::uint32_t WireEnd = 0x31444E45;
constexpr std::uint32_t MaxColumns = 4096;
constexpr std::uint32_t MaxNameBytes = 1024;
// Room for the names and framing on top of the values.
constexpr std::int64_t MaxWireBytes = MaxJetRecordBytes + 8 * 1024 * 1024;

constexpr int LongValueHeader = 12;

TJetReaderCounters Counters;

std::uint32_t Le32(const std::uint8_t *P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16
        | std::uint32_t(P[3]) << 24;
}

// ----- the child: plain C++ and libmdb only, no Qt -----

struct TChildFailure {
    int Code;
};

[[noreturn]] void Fail(int Code)
{
    throw TChildFailure{Code};
}

class TWire
{
public:
    void U8(std::uint8_t V) { Append(&V, 1); }
    void U32(std::uint32_t V)
    {
        const std::uint8_t B[4] = {
            std::uint8_t(V), std::uint8_t(V >> 8), std::uint8_t(V >> 16), std::uint8_t(V >> 24)};
        Append(B, 4);
    }
    void Block(const void *P, std::size_t Size)
    {
        U32(std::uint32_t(Size));
        Append(P, Size);
    }
    void Append(const void *P, std::size_t Size)
    {
        if (std::int64_t(FData.size() + Size) > MaxWireBytes)
            Fail(ChildTooLarge);
        const auto *B = static_cast<const std::uint8_t *>(P);
        FData.insert(FData.end(), B, B + Size);
    }
    const std::vector<std::uint8_t> &Data() const { return FData; }

private:
    std::vector<std::uint8_t> FData;
};

class TChildReader
{
public:
    TChildReader(MdbHandle *Mdb, std::uint64_t PageCount)
        : FMdb(Mdb)
        , FPageCount(PageCount)
    {}

    // The TDEF page of the user table Name, found in MSysObjects; 0 when there is none.
    std::uint32_t FindTable(const char *Name);
    void WriteTable(MdbTableDef *Table, TWire &Wire);

private:
    struct TRow {
        std::vector<MdbField> Fields; // by column number
        std::vector<std::vector<std::uint8_t>> Raw;
    };
    static void ReadColumns(MdbTableDef *Table);
    static void CheckUsageMap(const MdbTableDef *Table);
    // Damage that would otherwise read as a table with fewer rows or none: pages past the
    // end of the file, and fewer rows than the definition counts.
    void CheckTable(MdbTableDef *Table, std::uint32_t DefinitionPage);
    void CheckPage(std::uint64_t Page) const;
    void CheckMappedPages(const std::uint8_t *Bitmap, std::size_t Bytes, std::uint64_t First) const;
    // The row mdb_fetch_row just read, each field checked to lie inside it and copied out
    // (reading long values reuses libmdb's page buffers).
    TRow CurrentRow(MdbTableDef *Table);
    std::vector<std::uint8_t> ReadLongValue(const std::uint8_t *Field, int Size);
    void LvalRow(std::uint32_t PgRow, const std::uint8_t *&Row, std::size_t &Length);
    void WriteText(TWire &Wire, const std::uint8_t *P, std::size_t Size);
    void WriteValue(
        TWire &Wire, MdbColumn *Col, const MdbField &Field, const std::vector<std::uint8_t> &Raw);

    MdbHandle *FMdb;
    std::uint64_t FPageCount;
    std::vector<bool> FVisited; // long-value rows already read (page << 8 | row)
};

TWireKind KindOf(int ColType)
{
    switch (ColType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return TWireKind::Integer;
    case MDB_OLE:
    case MDB_BINARY:
        return TWireKind::Bytes;
    default:
        return TWireKind::Text16;
    }
}

void TChildReader::LvalRow(std::uint32_t PgRow, const std::uint8_t *&Row, std::size_t &Length)
{
    // libmdb reads a page past the end of the file as zeros; a reference there is damage.
    const std::uint32_t Page = PgRow >> 8;
    if (Page == 0 || Page >= FPageCount)
        Fail(ChildDamaged);
    if (FVisited.empty())
        FVisited.resize(std::size_t(FPageCount) << 8);
    if (FVisited[PgRow])
        Fail(ChildDamaged); // a chain that runs in a circle
    FVisited[PgRow] = true;
    void *Buf = nullptr;
    int Start = 0;
    if (mdb_find_pg_row(FMdb, int(PgRow), &Buf, &Start, &Length) != 0 || !Buf || Start < 0
        || std::size_t(Start) + Length > std::size_t(FMdb->fmt->pg_size))
        Fail(ChildDamaged);
    Row = static_cast<const std::uint8_t *>(Buf) + Start;
}

// A MEMO or OLE value: 12-byte header (24-bit length and flags, page << 8 | row), then the
// data inline, in one LVAL row, or in a chain of LVAL rows each starting with the next
// pointer. Bounded by the header's length; a chain may not revisit a row.
std::vector<std::uint8_t> TChildReader::ReadLongValue(const std::uint8_t *Field, int Size)
{
    if (Size < LongValueHeader)
        Fail(ChildDamaged);
    const std::uint32_t Head = Le32(Field);
    const std::size_t Length = Head & 0x00FFFFFF;
    std::uint32_t PgRow = Le32(Field + 4);
    std::vector<std::uint8_t> Out;
    if (Head & 0x80000000) {
        if (std::size_t(Size - LongValueHeader) < Length)
            Fail(ChildDamaged);
        Out.assign(Field + LongValueHeader, Field + LongValueHeader + Length);
    } else if (Head & 0x40000000) {
        const std::uint8_t *Row;
        std::size_t RowLength;
        LvalRow(PgRow, Row, RowLength);
        if (RowLength < Length)
            Fail(ChildDamaged);
        Out.assign(Row, Row + Length);
    } else if ((Head & 0xFF000000) == 0) {
        Out.reserve(Length);
        while (Out.size() < Length) {
            const std::uint8_t *Row;
            std::size_t RowLength;
            LvalRow(PgRow, Row, RowLength);
            if (RowLength <= 4)
                Fail(ChildDamaged);
            const std::size_t Take = std::min(RowLength - 4, Length - Out.size());
            Out.insert(Out.end(), Row + 4, Row + 4 + Take);
            PgRow = Le32(Row);
        }
    } else {
        Fail(ChildDamaged);
    }
    return Out;
}

// Jet 4 text is UTF-16LE, or FF FE followed by the compressed form in which a 0 byte
// switches between one-byte and two-byte characters. Jet 3 text is in the file's code
// page, which libmdb converts to UTF-8.
void TChildReader::WriteText(TWire &Wire, const std::uint8_t *P, std::size_t Size)
{
    if (IS_JET3(FMdb)) {
        std::vector<char> Utf8(Size * 4 + 1);
        const int N = mdb_unicode2ascii(
            FMdb, reinterpret_cast<const char *>(P), Size, Utf8.data(), Utf8.size());
        Wire.U8(std::uint8_t(TWireKind::Text8));
        Wire.Block(Utf8.data(), std::size_t(std::max(N, 0)));
        return;
    }
    std::vector<std::uint8_t> Units;
    if (Size >= 2 && P[0] == 0xFF && P[1] == 0xFE) {
        Units.reserve(Size * 2);
        bool Compressed = true;
        for (std::size_t I = 2; I < Size;) {
            if (P[I] == 0) {
                Compressed = !Compressed;
                ++I;
            } else if (Compressed) {
                Units.push_back(P[I++]);
                Units.push_back(0);
            } else if (I + 1 < Size) {
                Units.push_back(P[I]);
                Units.push_back(P[I + 1]);
                I += 2;
            } else {
                break;
            }
        }
    } else {
        Units.assign(P, P + (Size & ~std::size_t(1)));
    }
    Wire.U8(std::uint8_t(TWireKind::Text16));
    Wire.Block(Units.data(), Units.size());
}

void TChildReader::WriteValue(
    TWire &Wire, MdbColumn *Col, const MdbField &Field, const std::vector<std::uint8_t> &Raw)
{
    const std::uint8_t *P = Raw.data();
    const std::size_t Size = Raw.size();
    auto Integer = [&Wire](std::int32_t V) {
        const std::uint32_t U = std::uint32_t(V);
        const std::uint8_t B[4] = {
            std::uint8_t(U), std::uint8_t(U >> 8), std::uint8_t(U >> 16), std::uint8_t(U >> 24)};
        Wire.U8(0);
        Wire.U8(std::uint8_t(TWireKind::Integer));
        Wire.Block(B, 4);
    };
    if (Col->col_type == MDB_BOOL) {
        // a yes/no column keeps its value in the null mask and is never NULL
        Integer(Field.is_null ? 0 : 1);
        return;
    }
    const TWireKind Kind = KindOf(Col->col_type);
    if (Field.is_null) {
        Wire.U8(1);
        Wire.U8(std::uint8_t(Kind));
        Wire.Block(nullptr, 0);
        return;
    }
    switch (Col->col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX: {
        const std::size_t Need = Col->col_type == MDB_BYTE ? 1 : Col->col_type == MDB_INT ? 2 : 4;
        if (Size != Need)
            Fail(ChildDamaged);
        Integer(Need == 1   ? P[0]
                : Need == 2 ? std::int16_t(P[0] | P[1] << 8)
                            : std::int32_t(Le32(P)));
        return;
    }
    case MDB_TEXT:
        Wire.U8(0);
        WriteText(Wire, P, Size);
        return;
    case MDB_MEMO: {
        const std::vector<std::uint8_t> Data = ReadLongValue(P, int(Size));
        Wire.U8(0);
        WriteText(Wire, Data.data(), Data.size());
        return;
    }
    case MDB_OLE: {
        const std::vector<std::uint8_t> Data = ReadLongValue(P, int(Size));
        Wire.U8(0);
        Wire.U8(std::uint8_t(TWireKind::Bytes));
        Wire.Block(Data.data(), Data.size());
        return;
    }
    case MDB_BINARY:
        Wire.U8(0);
        Wire.U8(std::uint8_t(TWireKind::Bytes));
        Wire.Block(P, Size);
        return;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_DATETIME:
    case MDB_REPID: {
        const std::size_t Need = Col->col_type == MDB_FLOAT ? 4
            : Col->col_type == MDB_REPID                    ? 16
                                                            : 8;
        if (Size != Need)
            Fail(ChildDamaged);
        std::vector<std::uint8_t> Copy = Raw;
        char *Text = mdb_col_to_string(FMdb, Copy.data(), 0, Col->col_type, int(Size));
        Wire.U8(0);
        Wire.U8(std::uint8_t(TWireKind::Text8));
        Wire.Block(Text, Text ? std::strlen(Text) : 0);
        g_free(Text);
        return;
    }
    default: // types the product never stores read as NULL
        Wire.U8(1);
        Wire.U8(std::uint8_t(Kind));
        Wire.Block(nullptr, 0);
        return;
    }
}

void TChildReader::ReadColumns(MdbTableDef *Table)
{
    if (!mdb_read_columns(Table) || !Table->columns || Table->num_cols == 0
        || Table->num_cols > MaxColumns || Table->columns->len != Table->num_cols)
        Fail(ChildDamaged);
    for (unsigned I = 0; I < Table->num_cols; ++I)
        if (!g_ptr_array_index(Table->columns, I))
            Fail(ChildDamaged);
}

// libmdb walks a table's pages through its usage map and reads past the end of a map
// shorter than the 5 bytes of its header (seen as a crash in mdb_map_find_next).
void TChildReader::CheckUsageMap(const MdbTableDef *Table)
{
    if (!Table->usage_map || Table->map_sz < 5
        || (Table->usage_map[0] != 0 && Table->usage_map[0] != 1))
        Fail(ChildDamaged);
}

void TChildReader::CheckPage(std::uint64_t Page) const
{
    if (Page >= FPageCount)
        Fail(ChildDamaged);
}

void TChildReader::CheckMappedPages(
    const std::uint8_t *Bitmap, std::size_t Bytes, std::uint64_t First) const
{
    for (std::size_t I = 0; I < Bytes; ++I)
        for (int Bit = 0; Bit < 8; ++Bit)
            if (Bitmap[I] & (1 << Bit))
                CheckPage(First + I * 8 + std::uint64_t(Bit));
}

// libmdb reads a page past the end of the file as an empty one, so a file cut short at a
// page boundary would read as a valid table with rows missing, or none. So every page that
// the table's definition, its usage map and its indexes name must lie inside the file, and
// a scan must find at least the rows that the definition counts (it may count fewer: Access
// leaves 0 there when a database was not closed properly).
void TChildReader::CheckTable(MdbTableDef *Table, std::uint32_t DefinitionPage)
{
    // the real indexes follow the columns on the definition page, where libmdb reads them
    mdb_read_indices(Table);
    if (Table->indices)
        for (unsigned I = 0; I < Table->indices->len; ++I) {
            const auto *Index = static_cast<MdbIndex *>(g_ptr_array_index(Table->indices, I));
            if (Index && Index->first_pg != 0)
                CheckPage(Index->first_pg);
        }

    const MdbFormatConstants *Fmt = FMdb->fmt;
    const std::size_t PageSize = std::size_t(Fmt->pg_size);
    if (mdb_read_alt_pg(FMdb, DefinitionPage) != ssize_t(PageSize))
        Fail(ChildDamaged);
    const auto *Definition = reinterpret_cast<const std::uint8_t *>(FMdb->alt_pg_buf);
    for (const std::size_t Offset : {Fmt->tab_usage_map_offset, Fmt->tab_free_map_offset})
        CheckPage(Le32(Definition + Offset) >> 8);

    const std::uint8_t *Map = Table->usage_map;
    if (Map[0] == 0) { // a start page, then one bit per page
        CheckMappedPages(Map + 5, Table->map_sz - 5, Le32(Map + 1));
    } else { // map pages, each a bitmap of the pages of its own range
        const std::uint64_t PagesPerMap = std::uint64_t(PageSize - 4) * 8;
        for (std::size_t I = 0; 1 + 4 * I + 4 <= Table->map_sz; ++I) {
            const std::uint32_t MapPage = Le32(Map + 1 + 4 * I);
            if (MapPage == 0)
                continue;
            CheckPage(MapPage);
            if (mdb_read_alt_pg(FMdb, MapPage) != ssize_t(PageSize))
                Fail(ChildDamaged);
            CheckMappedPages(reinterpret_cast<const std::uint8_t *>(FMdb->alt_pg_buf) + 4,
                PageSize - 4, I * PagesPerMap);
        }
    }

    std::uint64_t Rows = 0;
    mdb_rewind_table(Table);
    while (mdb_fetch_row(Table))
        ++Rows;
    if (Rows < Table->num_rows)
        Fail(ChildDamaged);
}

TChildReader::TRow TChildReader::CurrentRow(MdbTableDef *Table)
{
    int Start = 0;
    std::size_t Size = 0;
    if (Table->cur_row == 0 || mdb_find_row(FMdb, int(Table->cur_row - 1), &Start, &Size) != 0)
        Fail(ChildDamaged);
    Start &= 0x1FFF;
    std::vector<MdbField> Cracked(Table->num_cols);
    if (mdb_crack_row(Table, Start, Size, Cracked.data()) < 0)
        Fail(ChildDamaged);
    TRow Row;
    Row.Fields.resize(Table->num_cols);
    Row.Raw.resize(Table->num_cols);
    std::vector<bool> Seen(Table->num_cols);
    for (const MdbField &F : Cracked) {
        if (F.colnum < 0 || unsigned(F.colnum) >= Table->num_cols || Seen[F.colnum])
            Fail(ChildDamaged);
        Seen[F.colnum] = true;
        Row.Fields[F.colnum] = F;
        if (F.is_null)
            continue;
        if (F.siz < 0 || F.start < Start
            || std::size_t(F.start) + std::size_t(F.siz) > std::size_t(Start) + Size
            || std::size_t(F.start) + std::size_t(F.siz) > std::size_t(FMdb->fmt->pg_size))
            Fail(ChildDamaged);
        Row.Raw[F.colnum].assign(FMdb->pg_buf + F.start, FMdb->pg_buf + F.start + F.siz);
    }
    return Row;
}

// libmdb's own catalog reader also parses every object's properties and follows their
// long values without bounds; only the names, types and pages are needed here.
std::uint32_t TChildReader::FindTable(const char *Name)
{
    MdbCatalogEntry Catalog{};
    Catalog.mdb = FMdb;
    Catalog.object_type = MDB_TABLE;
    Catalog.table_pg = 2;
    std::snprintf(Catalog.object_name, sizeof Catalog.object_name, "%s", "MSysObjects");
    MdbTableDef *Table = mdb_read_table(&Catalog);
    if (!Table)
        Fail(ChildUnrecognized);
    ReadColumns(Table);
    int Id = -1, ObjName = -1, Type = -1;
    for (unsigned I = 0; I < Table->num_cols; ++I) {
        const auto *Col = static_cast<MdbColumn *>(g_ptr_array_index(Table->columns, I));
        if (!g_ascii_strcasecmp(Col->name, "Id") && Col->col_type == MDB_LONGINT)
            Id = int(I);
        else if (!g_ascii_strcasecmp(Col->name, "Name") && Col->col_type == MDB_TEXT)
            ObjName = int(I);
        else if (!g_ascii_strcasecmp(Col->name, "Type") && Col->col_type == MDB_INT)
            Type = int(I);
    }
    if (Id < 0 || ObjName < 0 || Type < 0)
        Fail(ChildUnrecognized);
    CheckUsageMap(Table);
    CheckTable(Table, std::uint32_t(Catalog.table_pg));
    mdb_rewind_table(Table);
    while (mdb_fetch_row(Table)) {
        const TRow Row = CurrentRow(Table);
        if (Row.Fields[Type].is_null || Row.Fields[Id].is_null || Row.Fields[ObjName].is_null
            || Row.Raw[Type].size() != 2 || Row.Raw[Id].size() != 4)
            continue;
        if ((Row.Raw[Type][0] | Row.Raw[Type][1] << 8) != MDB_TABLE)
            continue;
        const std::vector<std::uint8_t> &Text = Row.Raw[ObjName];
        char Utf8[MDB_MAX_OBJ_NAME * 4 + 1] = {};
        mdb_unicode2ascii(
            FMdb, reinterpret_cast<const char *>(Text.data()), Text.size(), Utf8, sizeof Utf8);
        if (!g_ascii_strcasecmp(Utf8, Name))
            return Le32(Row.Raw[Id].data()) & 0x00FFFFFF;
    }
    return 0;
}

void TChildReader::WriteTable(MdbTableDef *Table, TWire &Wire)
{
    ReadColumns(Table);
    CheckUsageMap(Table);
    CheckTable(Table, std::uint32_t(Table->entry->table_pg));
    Wire.U32(WireMagic);
    Wire.U32(Table->num_cols);
    for (unsigned I = 0; I < Table->num_cols; ++I) {
        const auto *Col = static_cast<MdbColumn *>(g_ptr_array_index(Table->columns, I));
        Wire.Block(Col->name, strnlen(Col->name, sizeof Col->name));
        Wire.U8(std::uint8_t(KindOf(Col->col_type)));
    }
    mdb_rewind_table(Table);
    if (!mdb_fetch_row(Table)) {
        Wire.U8(0);
        Wire.U32(WireEnd);
        return;
    }
    Wire.U8(1);
    const TRow Row = CurrentRow(Table);
    for (unsigned I = 0; I < Table->num_cols; ++I)
        WriteValue(Wire, static_cast<MdbColumn *>(g_ptr_array_index(Table->columns, I)),
            Row.Fields[I], Row.Raw[I]);
    Wire.U32(WireEnd);
}

void LimitChild()
{
    // Address space: what the process has now (the parent's mappings, a sanitizer's shadow)
    // plus the reader's share.
    std::int64_t Current = 0;
    const int Fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) {
        char Buf[64] = {};
        if (read(Fd, Buf, sizeof Buf - 1) > 0)
            Current = std::strtoll(Buf, nullptr, 10) * sysconf(_SC_PAGESIZE);
        close(Fd);
    }
    const rlimit As{rlim_t(Current + JetReaderMemoryLimit), rlim_t(Current + JetReaderMemoryLimit)};
    setrlimit(RLIMIT_AS, &As);
    const rlimit Cpu{rlim_t(JetReaderTimeLimitSeconds), rlim_t(JetReaderTimeLimitSeconds + 1)};
    setrlimit(RLIMIT_CPU, &Cpu);
    const rlimit Core{0, 0};
    setrlimit(RLIMIT_CORE, &Core);
    for (int Sig : {SIGALRM, SIGXCPU, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT})
        signal(Sig, SIG_DFL);
    sigset_t None;
    sigemptyset(&None);
    sigprocmask(SIG_SETMASK, &None, nullptr);
    alarm(JetReaderTimeLimitSeconds + 2);
    // libmdb reports what it dislikes on the standard streams
    const int Null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Null >= 0) {
        dup2(Null, STDOUT_FILENO);
        dup2(Null, STDERR_FILENO);
    }
}

bool WriteAll(int Fd, const std::uint8_t *P, std::size_t Size)
{
    while (Size > 0) {
        const ssize_t N = write(Fd, P, Size);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        P += N;
        Size -= std::size_t(N);
    }
    return true;
}

int ChildMain(const char *FileName, const char *TableName, int Fd)
{
    try {
        LimitChild();
        MdbHandle *Mdb = mdb_open(FileName, MDB_NOFLAGS);
        if (!Mdb || !Mdb->f || !Mdb->fmt || Mdb->f->jet_version > MDB_VER_JET4)
            return ChildUnrecognized;
        struct stat St;
        if (fstat(fileno(Mdb->f->stream), &St) != 0 || Mdb->fmt->pg_size <= 0)
            return ChildUnrecognized;
        const std::uint64_t PageCount =
            std::uint64_t(St.st_size) / std::uint64_t(Mdb->fmt->pg_size);
        if (PageCount < 3)
            return ChildUnrecognized;
        TChildReader Reader(Mdb, PageCount);
        MdbCatalogEntry Entry{};
        Entry.mdb = Mdb;
        Entry.object_type = MDB_TABLE;
        Entry.table_pg = Reader.FindTable(TableName);
        if (Entry.table_pg == 0)
            return ChildNoTable;
        if (Entry.table_pg >= PageCount)
            return ChildDamaged;
        std::snprintf(Entry.object_name, sizeof Entry.object_name, "%s", TableName);
        MdbTableDef *Table = mdb_read_table(&Entry);
        if (!Table)
            return ChildDamaged;
        TWire Wire;
        Reader.WriteTable(Table, Wire);
        // the process ends now; its memory and the file go with it
        return WriteAll(Fd, Wire.Data().data(), Wire.Data().size()) ? ChildOk : ChildWriteFailed;
    } catch (const TChildFailure &E) {
        return E.Code;
    } catch (const std::bad_alloc &) {
        return ChildTooLarge;
    } catch (...) {
        return ChildDamaged;
    }
}

// ----- the parent -----

class TWireReader
{
public:
    explicit TWireReader(const QByteArray &Data)
        : FData(Data)
    {}

    bool U8(std::uint8_t &V)
    {
        if (FPos + 1 > FData.size())
            return false;
        V = std::uint8_t(FData[FPos++]);
        return true;
    }
    bool U32(std::uint32_t &V)
    {
        if (FPos + 4 > FData.size())
            return false;
        V = Le32(reinterpret_cast<const std::uint8_t *>(FData.constData()) + FPos);
        FPos += 4;
        return true;
    }
    bool Block(QByteArray &V, std::uint32_t Max)
    {
        std::uint32_t Size;
        if (!U32(Size) || Size > Max || Size > std::uint64_t(FData.size() - FPos))
            return false;
        V = FData.mid(FPos, Size);
        FPos += Size;
        return true;
    }
    bool AtEnd() const { return FPos == FData.size(); }

private:
    const QByteArray &FData;
    qsizetype FPos = 0;
};

bool DecodeValue(TWireReader &In, TJetField &Field)
{
    std::uint8_t IsNull, Kind;
    QByteArray Data;
    if (!In.U8(IsNull) || IsNull > 1 || !In.U8(Kind) || !In.Block(Data, MaxJetRecordBytes))
        return false;
    Field.IsNull = IsNull == 1;
    switch (TWireKind(Kind)) {
    case TWireKind::Text16:
        if (Field.Kind != TJetFieldKind::Text || Data.size() % 2 != 0)
            return false;
        Field.Text = QString(reinterpret_cast<const QChar *>(Data.constData()), Data.size() / 2);
        return true;
    case TWireKind::Text8:
        if (Field.Kind != TJetFieldKind::Text)
            return false;
        Field.Text = QString::fromUtf8(Data);
        return true;
    case TWireKind::Integer:
        if (Field.Kind != TJetFieldKind::Integer || Data.size() != (Field.IsNull ? 0 : 4))
            return false;
        if (!Field.IsNull)
            Field.Integer =
                std::int32_t(Le32(reinterpret_cast<const std::uint8_t *>(Data.constData())));
        return true;
    case TWireKind::Bytes:
        if (Field.Kind != TJetFieldKind::Bytes)
            return false;
        Field.Bytes = Data;
        return true;
    }
    return false;
}

// Builds the record from what the child sent; false when it does not parse to the end.
bool DecodeRecord(const QByteArray &Data, TJetRecord &Record)
{
    TWireReader In(Data);
    std::uint32_t Magic, Count;
    if (!In.U32(Magic) || Magic != WireMagic || !In.U32(Count) || Count == 0 || Count > MaxColumns)
        return false;
    for (std::uint32_t I = 0; I < Count; ++I) {
        QByteArray Name;
        std::uint8_t Kind;
        if (!In.Block(Name, MaxNameBytes) || !In.U8(Kind))
            return false;
        TJetField Field;
        Field.Name = QString::fromUtf8(Name);
        switch (TWireKind(Kind)) {
        case TWireKind::Text16:
        case TWireKind::Text8:
            Field.Kind = TJetFieldKind::Text;
            break;
        case TWireKind::Integer:
            Field.Kind = TJetFieldKind::Integer;
            break;
        case TWireKind::Bytes:
            Field.Kind = TJetFieldKind::Bytes;
            break;
        default:
            return false;
        }
        Record.Fields.push_back(Field);
    }
    std::uint8_t HasRow;
    if (!In.U8(HasRow) || HasRow > 1)
        return false;
    Record.HasRow = HasRow == 1;
    if (Record.HasRow)
        for (TJetField &Field : Record.Fields)
            if (!DecodeValue(In, Field))
                return false;
    std::uint32_t End;
    return In.U32(End) && End == WireEnd && In.AtEnd();
}

TJetReadError ErrorOfExitCode(int Code)
{
    switch (Code) {
    case ChildUnrecognized:
        return TJetReadError::Unrecognized;
    case ChildNoTable:
        return TJetReadError::NoTable;
    case ChildDamaged:
        return TJetReadError::Damaged;
    case ChildTooLarge:
        return TJetReadError::TooLarge;
    default:
        return TJetReadError::Aborted;
    }
}

struct TFd {
    int Fd = -1;
    ~TFd()
    {
        if (Fd >= 0)
            close(Fd);
    }
};

} // namespace

TJetRecord ReadJetFirstRow(const QString &FileName, const QString &TableName)
{
    TJetRecord Result;
    // Everything the child needs is made before the fork: it allocates nothing of Qt's.
    const QByteArray Path = QFile::encodeName(FileName);
    struct stat St;
    if (::stat(Path.constData(), &St) != 0 || !S_ISREG(St.st_mode)) {
        Result.Error = TJetReadError::Unrecognized; // a FIFO or device is never opened
        return Result;
    }
    const QByteArray Table = TableName.toUtf8();
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) {
        Result.Error = TJetReadError::Aborted;
        return Result;
    }
    TFd ReadEnd{Pipe[0]};
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Pipe[0]);
        _exit(ChildMain(Path.constData(), Table.constData(), Pipe[1]));
    }
    close(Pipe[1]);
    if (Pid < 0) {
        Result.Error = TJetReadError::Aborted;
        return Result;
    }

    QByteArray Data;
    bool Stopped = false, TimedOut = false;
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(JetReaderTimeLimitSeconds);
    char Buf[65536];
    for (;;) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0) {
            TimedOut = Stopped = true;
            break;
        }
        pollfd P{ReadEnd.Fd, POLLIN, 0};
        const int R = poll(&P, 1, int(Left.count()));
        if (R < 0 && errno == EINTR)
            continue;
        if (R < 0) {
            Stopped = true;
            break;
        }
        if (R == 0)
            continue; // the deadline check above ends the wait
        const ssize_t N = read(ReadEnd.Fd, Buf, sizeof Buf);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        if (Data.size() + N > MaxWireBytes) {
            Stopped = true;
            break;
        }
        Data.append(Buf, N);
    }
    if (Stopped)
        kill(Pid, SIGKILL);
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {}

    if (TimedOut) {
        ++Counters.TimedOut;
        Result.Error = TJetReadError::Aborted;
    } else if (Stopped) {
        Result.Error = TJetReadError::Aborted;
    } else if (WIFSIGNALED(Status)) {
        ++Counters.Crashed;
        Result.Error = TJetReadError::Aborted;
    } else if (!WIFEXITED(Status) || WEXITSTATUS(Status) != ChildOk) {
        Result.Error = ErrorOfExitCode(WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
    } else if (!DecodeRecord(Data, Result)) {
        Result = TJetRecord();
        Result.Error = TJetReadError::Damaged;
    }
    return Result;
}

TJetReaderCounters JetReaderCounters()
{
    return Counters;
}
