// Damaged skin files: mutates good ones (our writer's skins and Access's own files) and
// reads each through the query as the programs do. Every file must be read or refused with
// EDatabaseError; none may crash or hang this process or make it grow. The number of
// mutations comes from TAMBRIX_FUZZ_ITERATIONS (default 500), the start of the sequence from
// TAMBRIX_FUZZ_SEED; TAMBRIX_FUZZ_KEEP names a folder that receives each input on which the
// reader crashed or ran out of time. With TAMBRIX_FUZZ_PLAIN=1 each input is also read the
// plain way, libmdb without the guard (in a child of its own), and inputs on which that
// crashes or hangs are kept too: the regression fixtures come from there.
#include "platform/database/Ado.h"
#include "platform/database/JetReader.h"
#include "skin/SkinPassword.h"
#include "tests/fixtures/TestData.h"
#include "tests/fixtures/TestFiles.h"
#include "tools/SkinWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <mdbtools.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace {

struct TSeed {
    QByteArray Data;
    QString Password;
    QString Table;
};

int EnvInt(const char *Name, int Default)
{
    bool Ok = false;
    const int Value = qEnvironmentVariableIntValue(Name, &Ok);
    return Ok ? Value : Default;
}

std::vector<TSeed> Seeds(const QTemporaryDir &Dir)
{
    std::vector<TSeed> Result;
    const QString Password = QString::fromLatin1(SkinPassword);
    QString Agree;
    while (Agree.size() < 6000)
        Agree += QStringLiteral("Licence text, ünïcode and plain. ");
    QByteArray Logo(9000, '\0');
    for (int I = 0; I < Logo.size(); ++I)
        Logo[I] = char(I * 7 + I / 13);
    const auto Row = StandardSkinRow(QStringLiteral("Tambrix"), QStringLiteral("4.0"), 2005,
        QStringLiteral("Tambrix Ltd."), QStringLiteral("555"), QStringLiteral("http://a.example"),
        QStringLiteral("http://a.example/help"), QStringLiteral("a@a.example"), Logo,
        QByteArray(3000, 'j'), Agree);
    const QString Full = Dir.filePath(QStringLiteral("full.skn"));
    WriteSkinFile(Full, Password, {Row, Row});
    Result.push_back({ReadAll(Full), Password, QStringLiteral("SKIN")});
    const QString Small = Dir.filePath(QStringLiteral("small.skn"));
    WriteSkinFile(Small, Password,
        {StandardSkinRow(QStringLiteral("T"), QStringLiteral("1"), 1, QStringLiteral("C"),
            QString(), QString(), QString(), QString(), QByteArray("jpg"), QByteArray(),
            QStringLiteral("ok"))});
    Result.push_back({ReadAll(Small), Password, QStringLiteral("SKIN")});

    const struct {
        const char *File;
        const char *Password;
    } Access[] = {{"V2000_with-password.mdb", "password"}, {"V2000_no-password.mdb", ""},
        {"V1997_no-password.mdb", ""}};
    for (const auto &A : Access) {
        const QString Sample = TestData(QStringLiteral("jet/") + QLatin1String(A.File));
        const QByteArray Data = Sample.isEmpty() ? QByteArray() : ReadAll(Sample);
        if (!Data.isEmpty())
            Result.push_back({Data, QString::fromLatin1(A.Password), QStringLiteral("Table1")});
    }
    return Result;
}

// A few changes of the kinds that break readers: bytes, lengths and page pointers set to
// odd values, pages copied or cleared, the file cut short.
QByteArray Mutate(const QByteArray &Original, std::mt19937 &Random)
{
    QByteArray Data = Original;
    auto Pick = [&Random](std::uint32_t N) { return N == 0 ? 0u : std::uint32_t(Random() % N); };
    const int PageSize = 4096;
    const int Changes = 1 + int(Pick(8));
    for (int C = 0; C < Changes && !Data.isEmpty(); ++C) {
        const std::uint32_t Size = std::uint32_t(Data.size());
        // mostly inside the pages that hold the tables, rows and long values
        const std::uint32_t At =
            Pick(4) == 0 ? Pick(Size) : Pick(std::min<std::uint32_t>(Size, 12 * PageSize));
        switch (Pick(9)) {
        case 0:
        case 1:
            Data[At] = char(Data[At] ^ char(1 << Pick(8)));
            break;
        case 2:
        case 3:
            Data[At] = char(Pick(256));
            break;
        case 4: { // a 16- or 32-bit field set to an odd value
            static const std::uint32_t Odd[] = {0, 1, 0xFF, 0x100, 0xFFFF, 0x7FFF, 0x8000, 0x1000,
                0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x40000000, 0x00FFFFFF, 0x300, 0x200, 0x1FF};
            const std::uint32_t V = Odd[Pick(std::size(Odd))];
            const int Width = Pick(2) ? 4 : 2;
            for (int I = 0; I < Width && At + I < Size; ++I)
                Data[At + I] = char(V >> (8 * I));
            break;
        }
        case 5: { // a page pointer (page << 8 | row) to some page of the file or just past it
            const std::uint32_t Pages = Size / PageSize + 2;
            const std::uint32_t V = (Pick(Pages) << 8) | Pick(4);
            for (int I = 0; I < 4 && At + I < Size; ++I)
                Data[At + I] = char(V >> (8 * I));
            break;
        }
        case 6: { // one page over another
            const int Pages = int(Size / PageSize);
            if (Pages > 2) {
                const int From = int(Pick(Pages)), To = 1 + int(Pick(Pages - 1));
                Data.replace(To * PageSize, PageSize, Data.mid(From * PageSize, PageSize));
            }
            break;
        }
        case 7: { // a page cleared
            const int Pages = int(Size / PageSize);
            if (Pages > 1)
                Data.replace(
                    (1 + int(Pick(Pages - 1))) * PageSize, PageSize, QByteArray(PageSize, '\0'));
            break;
        }
        case 8:
            Data.truncate(int(Pick(Size)));
            break;
        }
    }
    return Data;
}

enum class TPlainOutcome { Read, Crashed, Hung };

// Reads the first row the way the mdbtools programs do: the catalog, bound columns, every
// long binary value in full.
[[noreturn]] void PlainRead(const char *FileName, const char *TableName)
{
    const rlimit As{rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_AS, &As);
    const rlimit Core{0, 0};
    setrlimit(RLIMIT_CORE, &Core);
    dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    MdbHandle *Mdb = mdb_open(FileName, MDB_NOFLAGS);
    if (!Mdb)
        _exit(1);
    const std::size_t BindSize = 1 << 20;
    mdb_set_bind_size(Mdb, BindSize);
    MdbTableDef *Table = mdb_read_table_by_name(Mdb, const_cast<char *>(TableName), MDB_TABLE);
    if (!Table || !mdb_read_columns(Table))
        _exit(1);
    std::vector<std::vector<char>> Buffers(Table->num_cols, std::vector<char>(BindSize));
    std::vector<int> Lengths(Table->num_cols);
    for (unsigned I = 0; I < Table->num_cols; ++I)
        mdb_bind_column(Table, int(I + 1), Buffers[I].data(), &Lengths[I]);
    mdb_rewind_table(Table);
    if (mdb_fetch_row(Table))
        for (unsigned I = 0; I < Table->num_cols; ++I) {
            auto *Col = static_cast<MdbColumn *>(g_ptr_array_index(Table->columns, I));
            std::size_t Size = 0;
            if (Col->col_type == MDB_OLE && Lengths[I] != 0)
                free(mdb_ole_read_full(Mdb, Col, &Size));
        }
    _exit(0);
}

TPlainOutcome PlainOutcome(const QString &FileName, const QString &TableName)
{
    const QByteArray Path = QFile::encodeName(FileName), Table = TableName.toUtf8();
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return TPlainOutcome::Read;
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Pipe[0]);
        PlainRead(Path.constData(), Table.constData());
    }
    close(Pipe[1]);
    // the pipe closes when the child ends, whichever way
    pollfd P{Pipe[0], POLLIN, 0};
    const bool Ended = poll(&P, 1, 5000) > 0;
    close(Pipe[0]);
    if (!Ended)
        kill(Pid, SIGKILL);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    if (!Ended)
        return TPlainOutcome::Hung;
    return WIFSIGNALED(Status) ? TPlainOutcome::Crashed : TPlainOutcome::Read;
}

TEST(SkinFuzzTest, DamagedFilesAreReadOrRefused)
{
    QTemporaryDir Dir;
    const std::vector<TSeed> Inputs = Seeds(Dir);
    const int Iterations = EnvInt("TAMBRIX_FUZZ_ITERATIONS", 500);
    const unsigned Seed = unsigned(EnvInt("TAMBRIX_FUZZ_SEED", 1));
    const QString Keep = qEnvironmentVariable("TAMBRIX_FUZZ_KEEP");
    std::mt19937 Random(Seed);
    const QString FileName = Dir.filePath(QStringLiteral("fuzz.skn"));
    TADOConnection Connection;
    TADOQuery Query(Connection);
    const bool Plain = qEnvironmentVariableIntValue("TAMBRIX_FUZZ_PLAIN") == 1;
    int Opened = 0, Refused = 0, PlainCrashed = 0, PlainHung = 0;

    for (int N = 0; N < Iterations; ++N) {
        const TSeed &Input = Inputs[Random() % Inputs.size()];
        const QByteArray Data = Mutate(Input.Data, Random);
        WriteAll(FileName, Data);
        const TJetReaderCounters Before = JetReaderCounters();
        Connection.Close();
        Connection.ConnectionString =
            QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + FileName
            + QStringLiteral(";Jet OLEDB:Database Password=") + Input.Password;
        if (Input.Password.isEmpty())
            Connection.ConnectionString =
                QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + FileName;
        Query.SQL = QStringLiteral("SELECT * FROM %1;").arg(Input.Table);
        try {
            Query.Open();
            ++Opened;
            // what a caller may do with the row: every column in every form
            for (const char *Name :
                {"SK_PROG", "SK_YEAR", "SK_ILOGO", "SK_AGREE", "ID", "Data", "A"}) {
                try {
                    TField &Field = Query.FieldByName(QString::fromLatin1(Name));
                    Field.AsString();
                    Field.AsBytes();
                    Field.AsInteger();
                } catch (const EDatabaseError &) {}
            }
        } catch (const EDatabaseError &E) {
            ++Refused;
            EXPECT_FALSE(Query.Active());
            EXPECT_FALSE(QString::fromUtf8(E.what()).contains(QString::fromLatin1(SkinPassword)));
        }
        const TJetReaderCounters After = JetReaderCounters();
        QString Kind;
        if (After.Crashed != Before.Crashed)
            Kind = QStringLiteral("guarded-crash");
        else if (After.TimedOut != Before.TimedOut)
            Kind = QStringLiteral("guarded-hang");
        if (Plain) {
            const TPlainOutcome Outcome = PlainOutcome(FileName, Input.Table);
            PlainCrashed += Outcome == TPlainOutcome::Crashed;
            PlainHung += Outcome == TPlainOutcome::Hung;
            if (Kind.isEmpty() && Outcome != TPlainOutcome::Read)
                Kind = Outcome == TPlainOutcome::Crashed ? QStringLiteral("plain-crash")
                                                         : QStringLiteral("plain-hang");
        }
        if (!Keep.isEmpty() && !Kind.isEmpty())
            WriteAll(
                QDir(Keep).filePath(
                    QStringLiteral("%1-%2-%3-%4.mdb").arg(Kind).arg(Seed).arg(N).arg(Input.Table)),
                Data);
    }
    const TJetReaderCounters Counters = JetReaderCounters();
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    std::printf("mutations %d: opened %d, refused %d; reader crashed %d, timed out %d; "
                "largest resident size %ld KB\n",
        Iterations, Opened, Refused, Counters.Crashed, Counters.TimedOut, Usage.ru_maxrss);
    if (Plain)
        std::printf(
            "plain libmdb on the same inputs: crashed %d, hung %d\n", PlainCrashed, PlainHung);
    EXPECT_EQ(Opened + Refused, Iterations);
    EXPECT_LT(Usage.ru_maxrss, 1024L * 1024); // this process stays well under 1 GB
}

} // namespace
