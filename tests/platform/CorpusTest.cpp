// Every picture reader against the shared test corpora and against damaged copies of small
// valid files: each file loads or is refused with EInvalidGraphic, never a crash, a hang or
// another exception. Runs under AddressSanitizer and UndefinedBehaviorSanitizer in CI.
#include "platform/graphics/Gif.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Png.h"
#include "tests/fixtures/TestData.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <optional>

namespace {

enum class TKind { Bmp, Jpeg, Png, Gif, None };

TKind KindOf(const QString &Path)
{
    const QString Ext = QFileInfo(Path).suffix().toLower();
    if (Ext == "bmp")
        return TKind::Bmp;
    if (Ext == "jpg" || Ext == "jpeg")
        return TKind::Jpeg;
    if (Ext == "png")
        return TKind::Png;
    if (Ext == "gif")
        return TKind::Gif;
    return TKind::None;
}

std::unique_ptr<TGraphic> GraphicFor(TKind Kind)
{
    switch (Kind) {
    case TKind::Jpeg:
        return std::make_unique<TJPEGImage>();
    case TKind::Png:
        return std::make_unique<TPNGObject>();
    case TKind::Gif:
        return std::make_unique<TGIFImage>();
    default:
        return nullptr;
    }
}

// The outcome of reading a picture the way the program does: BMP files through the bitmap,
// the others through their picture class (load, then assign to a bitmap).
struct TOutcome {
    bool Loaded = false;
    TBitmap Bitmap;
    std::string Error;
};

TOutcome Read(TKind Kind, const QString &Path, const QByteArray *Data = nullptr)
{
    TOutcome Result;
    try {
        if (Kind == TKind::Bmp) {
            Result.Bitmap.LoadFromFile(Path);
        } else {
            auto Graphic = GraphicFor(Kind);
            if (Data)
                Graphic->LoadFromStream(*Data);
            else
                Graphic->LoadFromFile(Path);
            Graphic->AssignTo(Result.Bitmap);
        }
        Result.Loaded = true;
    } catch (const EInvalidGraphic &E) {
        Result.Error = E.what();
    } catch (const std::exception &E) {
        ADD_FAILURE() << Path.toStdString() << ": not refused with EInvalidGraphic: " << E.what();
    }
    return Result;
}

enum class TExpect { Load, Refuse, Either };

struct TExpectation {
    TExpect Expect = TExpect::Either;
    std::optional<QSize> Size;
};

// The size a BMP file's header states (the height may be negative: top-down rows).
QSize BmpHeaderSize(const QString &Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    const QByteArray H = File.read(26);
    if (H.size() < 26)
        return {};
    const auto *B = reinterpret_cast<const uchar *>(H.constData());
    if (qFromLittleEndian<quint32>(B + 14) == 12) // OS/2 1.x header
        return QSize(qFromLittleEndian<quint16>(B + 18), qFromLittleEndian<quint16>(B + 20));
    return QSize(qFromLittleEndian<qint32>(B + 18), std::abs(qFromLittleEndian<qint32>(B + 22)));
}

// What each corpus file must do. PngSuite: x* files are corrupt; the others are 32 x 32
// except the s* size tests (size in the name) and three chunk-order files.
TExpectation ExpectationFor(const QString &Relative, const QString &Path)
{
    const QString Name = QFileInfo(Relative).fileName();
    if (Relative.startsWith("pngsuite/")) {
        if (Name.startsWith('x'))
            return {TExpect::Refuse, {}};
        static const QRegularExpression SizeTest("^s(\\d\\d)[in]");
        const auto Match = SizeTest.match(Name);
        if (Match.hasMatch()) {
            const int N = Match.captured(1).toInt();
            return {TExpect::Load, QSize(N, N)};
        }
        if (Name == "cdfn2c08.png")
            return {TExpect::Load, QSize(8, 32)};
        if (Name == "cdhn2c08.png")
            return {TExpect::Load, QSize(32, 8)};
        if (Name == "cdsn2c08.png")
            return {TExpect::Load, QSize(8, 8)};
        return {TExpect::Load, QSize(32, 32)};
    }
    if (Relative.startsWith("bmpsuite/g/"))
        return {TExpect::Load, BmpHeaderSize(Path)};
    if (Relative.startsWith("bmpsuite/"))
        return {TExpect::Either, {}};
    if (Relative.startsWith("jpeg/")) {
        // 12-bit samples, a zero height, a header cut short, damaged scan data (see
        // jpeg/SOURCES.md).
        for (const char *Bad : {"monkey12.jpg", "sof_height_zero.jpg", "truncated_in_header.jpg",
                 "damaged_scan_data.jpg"})
            if (Name == Bad)
                return {TExpect::Refuse, {}};
        if (Name == "crop_40x34.jpg")
            return {TExpect::Load, QSize(40, 34)};
        if (Name == "one_pixel.jpg")
            return {TExpect::Load, QSize(1, 1)};
        if (Name == "tiny_3x2.jpg")
            return {TExpect::Load, QSize(3, 2)};
        return {TExpect::Load, QSize(227, 149)};
    }
    if (Relative.startsWith("gif/peterdn-gif-test-suite/"))
        return {TExpect::Load, QSize(100, 100)};
    if (Relative.startsWith("gif/pygif-test-suite/")) {
        // Its .conf states the logical screen; several files are meant to be refused and
        // some stretch LZW beyond what giflib reads, so loading is not required.
        QFile Conf(QFileInfo(Path).path() + "/" + QFileInfo(Path).completeBaseName() + ".conf");
        if (Conf.open(QIODevice::ReadOnly)) {
            const QString Text = QString::fromUtf8(Conf.readAll());
            static const QRegularExpression Width(
                "^width\\s*=\\s*(\\d+)", QRegularExpression::MultilineOption),
                Height("^height\\s*=\\s*(\\d+)", QRegularExpression::MultilineOption);
            const int W = Width.match(Text).captured(1).toInt(),
                      H = Height.match(Text).captured(1).toInt();
            if (W > 0 && H > 0)
                return {TExpect::Either, QSize(W, H)};
        }
    }
    return {TExpect::Either, {}};
}

TEST(CorpusTest, EveryFileLoadsOrIsRefusedCleanly)
{
    REQUIRE_TESTDATA();
    const QDir Root(TestData());
    int Counts[int(TKind::None)] = {};
    int Loaded = 0, Refused = 0;
    QDirIterator It(Root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Path = It.next();
        const TKind Kind = KindOf(Path);
        if (Kind == TKind::None)
            continue;
        const QString Relative = Root.relativeFilePath(Path);
        SCOPED_TRACE(Relative.toStdString());
        ++Counts[int(Kind)];
        const TExpectation E = ExpectationFor(Relative, Path);
        const TOutcome R = Read(Kind, Path);
        (R.Loaded ? Loaded : Refused)++;
        if (E.Expect == TExpect::Load) {
            EXPECT_TRUE(R.Loaded) << "refused: " << R.Error;
        }
        if (E.Expect == TExpect::Refuse) {
            EXPECT_FALSE(R.Loaded) << "loaded a file that is meant to be refused";
        }
        if (R.Loaded) {
            EXPECT_FALSE(R.Bitmap.Empty());
            if (E.Size) {
                EXPECT_EQ(QSize(R.Bitmap.Width(), R.Bitmap.Height()), *E.Size);
            }
            if (Kind != TKind::Bmp) {
                // A GIF comes with its palette, unless its first frame fills all 256 entries
                // and the screen around it needs one more colour.
                const bool FullFrame = Relative.endsWith("/high-color.gif");
                const TPixelFormat Expected =
                    Kind == TKind::Gif && !FullFrame ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
                EXPECT_EQ(R.Bitmap.PixelFormat(), Expected);
            }
        }
    }
    EXPECT_GE(Counts[int(TKind::Bmp)], 80);
    EXPECT_GE(Counts[int(TKind::Jpeg)], 30);
    EXPECT_GE(Counts[int(TKind::Png)], 170);
    EXPECT_GE(Counts[int(TKind::Gif)], 90);
    EXPECT_GT(Loaded, 250);
    EXPECT_GT(Refused, 30);
}

// Grey PngSuite files decode to grey pixels, 1-bit ones to black and white only, and the
// palette files to no more colours than their depth allows.
TEST(CorpusTest, PngSuiteColourTypesKeepTheirColours)
{
    REQUIRE_TESTDATA();
    const QDir Suite(TestData("pngsuite"));
    for (const QString &Name : Suite.entryList({"basn*.png", "basi*.png"}, QDir::Files)) {
        SCOPED_TRACE(Name.toStdString());
        const TOutcome R = Read(TKind::Png, Suite.filePath(Name));
        ASSERT_TRUE(R.Loaded);
        const QString Type = Name.mid(4, 2); // 0g, 2c, 3p, ...
        QSet<QRgb> Colors;
        for (int Y = 0; Y < R.Bitmap.Height(); ++Y)
            for (int X = 0; X < R.Bitmap.Width(); ++X) {
                const std::uint8_t *P = R.Bitmap.ScanLine(Y) + 3 * X;
                Colors.insert(qRgb(P[2], P[1], P[0]));
                if (Type.startsWith("0g")) {
                    ASSERT_TRUE(P[0] == P[1] && P[1] == P[2]) << X << "," << Y;
                }
            }
        const int Depth = Name.mid(6, 2).toInt();
        if (Type.startsWith("0g") || Type.startsWith("3p")) {
            EXPECT_LE(Colors.size(), 1 << std::min(Depth, 8));
        }
        if (Name.startsWith("basn0g08")) { // a full grey ramp
            EXPECT_GE(Colors.size(), 200);
        }
        if (Name.startsWith("basn2c08")) { // smooth colour ramps
            EXPECT_GE(Colors.size(), 100);
        }
    }
}

// Deterministic damage: bytes overwritten (often in the header, where sizes live) and files
// cut short. A PNG's chunk checksums are repaired after most of its changes, so the damage
// reaches the decoder instead of stopping at the CRC check.
class TMutator
{
public:
    explicit TMutator(quint32 Seed)
        : FState(Seed)
    {}

    quint32 Next()
    {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }

    QByteArray Mutate(const QByteArray &Data, bool RepairPngCrc)
    {
        QByteArray Out = Data;
        const quint32 Mode = Next() % 4;
        if (Mode == 0) { // cut short
            Out.truncate(int(Next() % quint32(Data.size())));
            return Out;
        }
        const int Changes = 1 + int(Next() % 4);
        for (int I = 0; I < Changes; ++I) {
            const int Range = Mode == 1 ? std::min<int>(int(Data.size()), 128) : int(Data.size());
            const int At = int(Next() % quint32(Range));
            switch (Next() % 4) {
            case 0:
                Out[At] = char(0xFF);
                break;
            case 1:
                Out[At] = char(0);
                break;
            case 2:
                Out[At] = char(Out[At] ^ (1 << (Next() % 8)));
                break;
            default:
                Out[At] = char(Next());
                break;
            }
        }
        if (RepairPngCrc && Next() % 4 != 0)
            RepairCrcs(Out);
        return Out;
    }

private:
    static void RepairCrcs(QByteArray &Png)
    {
        qsizetype Pos = 8;
        while (Pos + 12 <= Png.size()) {
            const auto *B = reinterpret_cast<const uchar *>(Png.constData()) + Pos;
            const quint32 Length = qFromBigEndian<quint32>(B);
            if (Length > quint32(Png.size() - Pos - 12))
                return;
            const quint32 Crc = quint32(crc32(0, B + 4, uInt(Length + 4)));
            qToBigEndian(Crc, reinterpret_cast<uchar *>(Png.data()) + Pos + 8 + Length);
            Pos += 12 + qsizetype(Length);
        }
    }

    quint32 FState;
};

TEST(CorpusTest, DamagedCopiesLoadOrAreRefusedCleanly)
{
    REQUIRE_TESTDATA();
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const struct {
        const char *file;
        int mutations;
    } cases[] = {
        {"bmpsuite/g/pal8rle.bmp", 250},
        {"bmpsuite/g/rgb16-565.bmp", 150},
        {"jpeg/derived/baseline_q75.jpg", 250},
        {"jpeg/derived/progressive.jpg", 150},
        {"pngsuite/basn2c08.png", 200},
        {"pngsuite/basi3p04.png", 200},
        {"gif/peterdn-gif-test-suite/static_nontransparent.gif", 250},
        {"gif/pygif-test-suite/interlace.gif", 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QFile File(TestData(c.file));
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Original = File.readAll();
        const TKind Kind = KindOf(c.file);
        ASSERT_TRUE(Read(Kind, TestData(c.file)).Loaded);
        TMutator Mutator(qHash(QByteArray(c.file)));
        int Loaded = 0, Refused = 0;
        for (int I = 0; I < c.mutations; ++I) {
            const QByteArray Damaged = Mutator.Mutate(Original, Kind == TKind::Png);
            SCOPED_TRACE(I);
            const QString Path =
                Dir.filePath(QString("damaged%1.%2").arg(I).arg(QFileInfo(c.file).suffix()));
            if (Kind == TKind::Bmp) {
                QFile Out(Path);
                ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
                Out.write(Damaged);
                Out.close();
            }
            const TOutcome R = Read(Kind, Path, Kind == TKind::Bmp ? nullptr : &Damaged);
            if (R.Loaded) {
                ++Loaded;
                EXPECT_FALSE(R.Bitmap.Empty());
                EXPECT_LE(std::int64_t(R.Bitmap.Width()) * R.Bitmap.Height(), MaxBitmapPixels);
            } else {
                ++Refused;
            }
            if (Kind == TKind::Bmp)
                QFile::remove(Path);
        }
        // Both outcomes occur: the damage is neither always harmless nor always fatal.
        EXPECT_GT(Loaded, 0);
        EXPECT_GT(Refused, 0);
    }
}

} // namespace
