/*
 * Tests the BMP decoder and TBitmap's file loading and saving. Hand-made files are described by
 * TBmpSpec, whose chained setters each return a changed copy; MakeBmp serialises a spec
 * little-endian, and Decode and Pixels turn the result into rows of RGB values to compare. Damaged
 * files must throw EInvalidGraphic and leave the target bitmap unchanged. Saved files are reloaded
 * and cross-checked with QImage's reader, and the BMP Suite folders are read as a whole.
 */
#include "platform/graphics/Bmp.h"

#include "platform/graphics/Graphics.h"
#include "tests/fixtures/TestData.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using TBytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of V, low byte first, as BMP stores numbers.
void Put16(TBytes &B, unsigned V)
{
    B.push_back(std::uint8_t(V));
    B.push_back(std::uint8_t(V >> 8));
}

void Put32(TBytes &B, std::uint32_t V)
{
    // Appends V as four bytes, least significant first.
    for (int S = 0; S < 32; S += 8)
        B.push_back(std::uint8_t(V >> S));
}

// A BMP file laid out by hand: file header, a 12-byte core header or an info header of
// HeaderSize bytes, then the masks, the palette (B, G, R[, 0]) and the pixel bytes.
struct TBmpSpec {
    // 12 selects the core layout; any other value writes the 40-byte info fields and then pads or
    // cuts them to this size.
    std::uint32_t HeaderSize = 40;
    std::int32_t Width = 1, Height = 1;
    unsigned BitCount = 24;
    // Written as given: 0 plain, 1 8-bit RLE, 2 4-bit RLE and 3 bit fields per the BMP format; 4,
    // 5 and 9 appear only in refusal cases.
    std::uint32_t Compression = 0;
    std::uint32_t ColoursUsed = 0;    // 0: as many as the palette has
    std::vector<std::uint32_t> Masks; // after a 40-byte header, else inside the header
    std::vector<QRgb> Palette;
    TBytes Pixels;
    // Added to the computed pixel offset; 4 on the 2 x 2 8-bit picture points one padded row late,
    // so the last row would run past the end.
    std::int64_t OffsetDelta = 0; // moves the pixel offset away from where the data is

    TBmpSpec Header(std::uint32_t V) const { return With(&TBmpSpec::HeaderSize, V); }
    TBmpSpec Compressed(std::uint32_t V) const { return With(&TBmpSpec::Compression, V); }
    TBmpSpec Used(std::uint32_t V) const { return With(&TBmpSpec::ColoursUsed, V); }
    TBmpSpec WithMasks(std::vector<std::uint32_t> V) const { return With(&TBmpSpec::Masks, V); }
    TBmpSpec WithPalette(std::vector<QRgb> V) const { return With(&TBmpSpec::Palette, V); }

    // Returns a copy with one member replaced through a pointer to member, so chained setters
    // never change the spec they start from.
    template <typename T, typename V> TBmpSpec With(T TBmpSpec::*Field, V Value) const
    {
        TBmpSpec Copy = *this;
        Copy.*Field = std::move(Value);
        return Copy;
    }
};

// Starts from the defaults (40-byte header, no compression, no palette or masks); pixel bytes are
// written as given, so callers pad each row to four bytes themselves.
TBmpSpec Bmp(std::int32_t W, std::int32_t H, unsigned Bits, TBytes Pixels)
{
    TBmpSpec S;
    S.Width = W;
    S.Height = H;
    S.BitCount = Bits;
    S.Pixels = std::move(Pixels);
    return S;
}

// Serialises in file order: the 14-byte file header with total size and pixel offset, then the
// header, masks, palette and pixels.
TBytes MakeBmp(const TBmpSpec &S)
{
    TBytes Header;
    if (S.HeaderSize == 12) {
        Put32(Header, 12);
        // The core header keeps width and height in 16 bits each.
        Put16(Header, unsigned(S.Width));
        Put16(Header, unsigned(S.Height));
        Put16(Header, 1);
        Put16(Header, S.BitCount);
    } else {
        Put32(Header, S.HeaderSize);
        Put32(Header, std::uint32_t(S.Width));
        Put32(Header, std::uint32_t(S.Height));
        Put16(Header, 1);
        Put16(Header, S.BitCount);
        Put32(Header, S.Compression);
        // The image size field holds the count of pixel bytes supplied.
        Put32(Header, std::uint32_t(S.Pixels.size()));
        Put32(Header, 2835);
        Put32(Header, 2835);
        // Colours used is the override when non-zero, else the palette's entry count.
        Put32(Header, S.ColoursUsed ? S.ColoursUsed : std::uint32_t(S.Palette.size()));
        Put32(Header, 0);
        // Padding or truncation to HeaderSize: 52, 108 and 124 leave room for masks written at
        // offset 40 next, while 13 cuts the 40 bytes of fields down to 13.
        Header.resize(S.HeaderSize, 0);
        if (S.HeaderSize > 40)
            for (std::size_t I = 0; I < S.Masks.size(); ++I)
                std::memcpy(Header.data() + 40 + 4 * I, &S.Masks[I], 4); // little-endian host
    }
    // For headers of 40 bytes or less the masks follow the header, where a 40-byte header with bit
    // fields expects them.
    if (S.HeaderSize <= 40)
        for (std::uint32_t M : S.Masks)
            Put32(Header, M);
    for (QRgb C : S.Palette) {
        Header.push_back(std::uint8_t(qBlue(C)));
        Header.push_back(std::uint8_t(qGreen(C)));
        Header.push_back(std::uint8_t(qRed(C)));
        // Core-header palettes use three bytes per entry; the others use four, with a zero fourth
        // byte.
        if (S.HeaderSize != 12)
            Header.push_back(0);
    }
    TBytes File{'B', 'M'};
    Put32(File, std::uint32_t(14 + Header.size() + S.Pixels.size()));
    Put32(File, 0);
    // The pixel offset points just past the palette, plus OffsetDelta; for Good in the refusal
    // test that is 14 + 40 + 3 x 4 = 66.
    Put32(File, std::uint32_t(14 + std::int64_t(Header.size()) + S.OffsetDelta));
    File.insert(File.end(), Header.begin(), Header.end());
    File.insert(File.end(), S.Pixels.begin(), S.Pixels.end());
    return File;
}

TBitmap Decode(const TBytes &File)
{
    // Decodes into a default bitmap; a throw goes to the caller, where ASSERT_NO_THROW reports it.
    TBitmap B;
    DecodeBmp(File.data(), File.size(), B);
    return B;
}

// Rows from the top as 0xRRGGBB values.
std::vector<std::vector<QRgb>> Pixels(const TBitmap &B)
{
    // The alpha byte is cleared, so expected rows need no 0xFF prefix.
    const QImage Image = B.ToImage();
    std::vector<std::vector<QRgb>> Rows(std::size_t(B.Height()));
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            Rows[std::size_t(Y)].push_back(Image.pixel(X, Y) & 0xFFFFFF);
    return Rows;
}

using TRows = std::vector<std::vector<QRgb>>;

// Index 0 black, 1 grey 0x808080, 2 white; the palette cases write indexes into this table.
const std::vector<QRgb> Grey3 = {0xFF000000, 0xFF808080, 0xFFFFFFFF};

TEST(BmpTest, HandMadeFilesDecode)
{
    // Trace of the first case, filling rows from the bottom. 2,1 makes x 0 and 1 of the bottom row
    // grey, 0,2,1,1 moves to x 3 one row up, and 1,2 paints that pixel white. 0,0 ends the line,
    // 0,3 with 1,2,1 and a pad byte fills the top row's first three pixels, and 0,1 ends the
    // bitmap.
    const struct {
        const char *name;
        TBmpSpec spec;
        // The format the decoder reports: plain 16 bit comes out as pf15bit and bit-field files
        // other than 5-6-5 as pf24bit.
        TPixelFormat format;
        TRows rows; // from the top
    } cases[] = {
        // 8-bit RLE: a run, a delta (1 right, 1 up), a run, end of line, an absolute run of
        // three pixels with its pad byte, end of bitmap; unset pixels stay index 0
        {"rle8 with delta",
            Bmp(4, 3, 8, {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 1})
                .Compressed(1)
                .WithPalette(Grey3),
            TPixelFormat::pf8bit,
            {{0x808080, 0xFFFFFF, 0x808080, 0}, {0, 0, 0, 0xFFFFFF}, {0x808080, 0x808080, 0, 0}}},
        // 4-bit RLE: runs alternate their two nibbles; absolute runs count pixels
        {"rle4",
            Bmp(5, 2, 4, {5, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1}).Compressed(2).WithPalette(Grey3),
            TPixelFormat::pf4bit,
            {{0xFFFFFF, 0x808080, 0xFFFFFF, 0, 0},
                {0x808080, 0xFFFFFF, 0x808080, 0xFFFFFF, 0x808080}}},
        // runs past the right edge, deltas past the picture and a missing end code are
        // clipped, never written outside
        {"rle8 outside the picture",
            Bmp(2, 2, 8, {9, 2, 0, 2, 200, 0, 1, 1, 0, 2, 0, 200, 3, 1})
                .Compressed(1)
                .WithPalette(Grey3),
            TPixelFormat::pf8bit, {{0, 0}, {0xFFFFFF, 0xFFFFFF}}},
        {"top-down 8 bit", Bmp(2, -2, 8, {1, 2, 0, 0, 2, 0, 0, 0}).WithPalette(Grey3),
            TPixelFormat::pf8bit, {{0x808080, 0xFFFFFF}, {0xFFFFFF, 0}}},
        {"top-down 24 bit", Bmp(1, -2, 24, {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0}),
            TPixelFormat::pf24bit, {{0x332211}, {0x665544}}},
        // bottom-up: the first row in the file is the bottom one
        {"1 bit, two pixels",
            Bmp(2, 2, 1, {0x80, 0, 0, 0, 0x40, 0, 0, 0}).WithPalette({0xFF0000FF, 0xFFFFFF00}),
            TPixelFormat::pf1bit, {{0x0000FF, 0xFFFF00}, {0xFFFF00, 0x0000FF}}},
        // an 8-bit palette of two entries: index 7 has no colour and reads as black
        {"short palette", Bmp(2, 1, 8, {1, 7, 0, 0}).WithPalette({0xFF102030, 0xFF405060}).Used(2),
            TPixelFormat::pf8bit, {{0x405060, 0x000000}}},
        {"os/2 core header, 3-byte palette",
            Bmp(2, 1, 4, {0x10, 0, 0, 0}).Header(12).WithPalette({0xFF000000, 0xFFAABBCC}),
            TPixelFormat::pf4bit, {{0xAABBCC, 0x000000}}},
        {"bit fields 5-6-5",
            Bmp(2, 1, 16, {0x00, 0xF8, 0x1F, 0x00}).Compressed(3).WithMasks({0xF800, 0x07E0, 0x1F}),
            TPixelFormat::pf16bit, {{0xFF0000, 0x0000FF}}},
        {"plain 16 bit is 5-5-5", Bmp(2, 1, 16, {0x00, 0x7C, 0xE0, 0x03}), TPixelFormat::pf15bit,
            {{0xFF0000, 0x00FF00}}},
        // 4-4-4 fields, scaled to 8 bits: 0xF -> 255, 0x8 -> 136
        {"bit fields 4-4-4 in a v4 header",
            Bmp(2, 1, 16, {0x0F, 0x0F, 0x80, 0x00})
                .Header(108)
                .Compressed(3)
                .WithMasks({0x0F00, 0x00F0, 0x000F}),
            TPixelFormat::pf24bit, {{0xFF00FF, 0x008800}}},
        // 10-bit channels in a v5 header: 1023 -> 255, 512 -> 128
        {"bit fields 10-10-10 in a v5 header",
            Bmp(1, 1, 32, {0x00, 0x00, 0xF8, 0x3F})
                .Header(124)
                .Compressed(3)
                .WithMasks({0x3FF00000, 0x000FFC00, 0x000003FF}),
            TPixelFormat::pf24bit, {{0xFF8000}}},
        {"32 bit plain", Bmp(1, 1, 32, {0x01, 0x02, 0x03, 0x00}), TPixelFormat::pf32bit,
            {{0x030201}}},
        {"52-byte header with masks",
            Bmp(1, 1, 32, {0x01, 0x02, 0x03, 0x00})
                .Header(52)
                .Compressed(3)
                .WithMasks({0xFF, 0xFF00, 0xFF0000}),
            TPixelFormat::pf24bit, {{0x010203}}},
    };
    // In the rle4 case, 5,0x12 gives 1,2,1,2,1 on the bottom row and the absolute run 0,3 reads
    // 2,1,2 from 0x21,0x20. In the 10-10-10 case the word 0x3FF80000 splits into red 1023 and
    // green 512, scaled to 255 and 128.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap B;
        ASSERT_NO_THROW(B = Decode(MakeBmp(c.spec)));
        EXPECT_EQ(B.PixelFormat(), c.format);
        EXPECT_EQ(Pixels(B), c.rows);
    }
}

TEST(BmpTest, DamagedFilesAreRefused)
{
    // Two rows of two indexes, each padded to four bytes; every variant below changes this file in
    // one respect.
    const TBmpSpec Good = Bmp(2, 2, 8, {1, 2, 0, 0, 2, 1, 0, 0}).WithPalette(Grey3);
    // Copies Good, applies one change and serialises the result.
    const auto With = [&](auto Change) {
        TBmpSpec S = Good;
        Change(S);
        return MakeBmp(S);
    };
    TBytes Truncated = MakeBmp(Good);
    Truncated.pop_back();
    TBytes CutHeader = MakeBmp(Good);
    // 30 bytes stop inside the 40-byte info header, which ends at byte 54.
    CutHeader.resize(30);
    TBytes NotBm = MakeBmp(Good);
    NotBm[0] = 'X';
    TBytes BigOffset = MakeBmp(Good);
    // Bytes 10 to 13 hold the pixel offset, here set to 0xFFFFFFFF.
    BigOffset[10] = BigOffset[11] = BigOffset[12] = BigOffset[13] = 0xFF;
    TBytes HugeHeader = MakeBmp(Good);
    // Bytes 14 to 17 hold the header size.
    HugeHeader[14] = HugeHeader[15] = HugeHeader[16] = HugeHeader[17] = 0xFF;
    TBytes BadPlanes = MakeBmp(Good);
    // Byte 26 is the low byte of the plane count, which must be 1.
    BadPlanes[26] = 2;

    // In the huge cases the file still holds only eight pixel bytes, so 15000 x 15000 must be
    // refused even though each side is within the limit.
    const struct {
        const char *name;
        TBytes file;
    } cases[] = {
        {"empty", {}},
        {"only a file header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}},
        {"not BM", NotBm},
        {"truncated pixels", Truncated},
        {"truncated header", CutHeader},
        {"pixel offset past the end", BigOffset},
        {"pixel offset one row late", With([](TBmpSpec &S) { S.OffsetDelta = 4; })},
        {"two planes", BadPlanes},
        {"header size 100", With([](TBmpSpec &S) { S.HeaderSize = 100; })},
        {"header size 13", With([](TBmpSpec &S) { S.HeaderSize = 13; })},
        {"header size 2^32-1", HugeHeader},
        {"zero width", With([](TBmpSpec &S) { S.Width = 0; })},
        {"negative width", With([](TBmpSpec &S) { S.Width = -2; })},
        {"zero height", With([](TBmpSpec &S) { S.Height = 0; })},
        {"lowest height", With([](TBmpSpec &S) { S.Height = INT32_MIN; })},
        {"huge, tiny file", With([](TBmpSpec &S) { S.Width = S.Height = 60000; })},
        {"over the side limit", With([](TBmpSpec &S) { S.Width = 70000; })},
        {"within the limits, tiny file", With([](TBmpSpec &S) { S.Width = S.Height = 15000; })},
        {"bit count 7", With([](TBmpSpec &S) { S.BitCount = 7; })},
        {"bit count 2", With([](TBmpSpec &S) { S.BitCount = 2; })},
        {"unknown compression", With([](TBmpSpec &S) { S.Compression = 9; })},
        {"rle8 on 4 bits", With([](TBmpSpec &S) { S.Compression = 1, S.BitCount = 4; })},
        {"rle top-down", With([](TBmpSpec &S) { S.Compression = 1, S.Height = -2; })},
        {"bit fields on 8 bits", With([](TBmpSpec &S) { S.Compression = 3; })},
        {"embedded JPEG", With([](TBmpSpec &S) { S.Compression = 4; })},
        {"embedded PNG", With([](TBmpSpec &S) { S.Compression = 5; })},
        {"palette past the end", With([](TBmpSpec &S) { S.Palette.clear(), S.Pixels.clear(); })},
        {"gapped colour mask", With([](TBmpSpec &S) {
             // 0xF00F has a gap between its set bits, which a channel mask may not have.
             S.BitCount = 16, S.Compression = 3, S.Palette.clear();
             S.Masks = {0xF00F, 0x0F00, 0x00F0};
         })},
        {"masks past the end", With([](TBmpSpec &S) {
             // Good has no masks, and with the pixels gone the three masks a 32-bit bit-field file
             // needs would lie past the end.
             S.BitCount = 32, S.Compression = 3, S.Palette.clear(), S.Pixels.clear();
         })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The target starts as a 3 x 1 picture with byte 42 first, so the checks after each throw
        // show a refused decode left it untouched.
        TBitmap B(3, 1, TPixelFormat::pf24bit);
        B.ScanLine(0)[0] = 42;
        EXPECT_THROW(DecodeBmp(c.file.data(), c.file.size(), B), EInvalidGraphic);
        // the target keeps its picture
        EXPECT_EQ(B.Width(), 3);
        EXPECT_EQ(B.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(B.ScanLine(0)[0], 42);
    }
}

// A picture with a different colour in every pixel, in each format the writer handles.
TBitmap Pattern(TPixelFormat Format)
{
    // 13 pixels make rows of 2, 7, 13, 26 and 39 bytes at 1, 4, 8, 16 and 24 bits, none a multiple
    // of four, so row padding is exercised; the bytes X * 19, Y * 60 and X ^ Y keep all 65 colours
    // distinct before reduction.
    TBitmap B(13, 5, TPixelFormat::pf24bit);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 13; ++X) {
            std::uint8_t *P = B.ScanLine(Y) + 3 * X;
            P[0] = std::uint8_t(X * 19), P[1] = std::uint8_t(Y * 60), P[2] = std::uint8_t(X ^ Y);
        }
    // Converting after drawing makes every format start from the same 24-bit picture.
    B.SetPixelFormat(Format);
    return B;
}

TEST(BmpTest, RoundTripKeepsFormatPaletteAndPixels)
{
    // readBack is the format a reload reports, pfDevice being saved as 32 bit; bitCount and
    // compression are the values the file header must hold, with 16-bit pictures using bit fields
    // (3) and 15-bit ones plain 16 bits.
    const struct {
        const char *name;
        TPixelFormat format;
        TPixelFormat readBack;
        int bitCount;
        std::uint32_t compression;
    } cases[] = {
        {"1 bit", TPixelFormat::pf1bit, TPixelFormat::pf1bit, 1, 0},
        {"4 bit", TPixelFormat::pf4bit, TPixelFormat::pf4bit, 4, 0},
        {"8 bit", TPixelFormat::pf8bit, TPixelFormat::pf8bit, 8, 0},
        {"15 bit", TPixelFormat::pf15bit, TPixelFormat::pf15bit, 16, 0},
        {"16 bit", TPixelFormat::pf16bit, TPixelFormat::pf16bit, 16, 3},
        {"24 bit", TPixelFormat::pf24bit, TPixelFormat::pf24bit, 24, 0},
        {"32 bit", TPixelFormat::pf32bit, TPixelFormat::pf32bit, 32, 0},
        {"device", TPixelFormat::pfDevice, TPixelFormat::pf32bit, 32, 0},
    };
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap Source = Pattern(c.format);
        const QString Name = Dir.filePath(QString("%1.bmp").arg(int(c.format)));
        Source.SaveToFile(Name);
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Data = File.readAll();
        const auto U32 = [&](int At) {
            std::uint32_t V;
            std::memcpy(&V, Data.constData() + At, 4);
            return V;
        };
        // Header size 40 at offset 14, bit count at 28, compression at 30 and the total size at 2
        // are read straight from the saved bytes.
        EXPECT_EQ(U32(14), 40u);
        EXPECT_EQ(Data[28], c.bitCount);
        EXPECT_EQ(U32(30), c.compression);
        EXPECT_EQ(U32(2), std::uint32_t(Data.size()));

        TBitmap Back;
        Back.LoadFromFile(Name);
        EXPECT_EQ(Back.PixelFormat(), c.readBack);
        EXPECT_EQ(Back.Width(), 13);
        EXPECT_EQ(Back.Height(), 5);
        // Equal palette and raw bits mean the round trip loses nothing at any depth.
        EXPECT_EQ(Back.Palette(), Source.Palette());
        EXPECT_EQ(Back.Bits(), Source.Bits());
        // a second reader sees the same picture
        const QImage Qt = QImage(Name).convertToFormat(QImage::Format_RGB32);
        const QImage Mine = Source.ToImage();
        ASSERT_EQ(Qt.size(), Mine.size());
        // The allowed total of 21 is three channels of 7: a 5-bit 31 widened by shifting alone
        // gives 248 instead of 255.
        for (int Y = 0; Y < 5; ++Y)
            for (int X = 0; X < 13; ++X) {
                const QRgb A = Qt.pixel(X, Y), B = Mine.pixel(X, Y);
                // Qt widens 5- and 6-bit channels without repeating the high bits
                EXPECT_LE(std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B))
                        + std::abs(qBlue(A) - qBlue(B)),
                    c.bitCount == 16 ? 21 : 0)
                    << X << "," << Y;
            }
    }
}

TEST(BmpTest, FileErrorsLeaveBitmapAndDiskUnchanged)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const TBitmap Picture = Pattern(TPixelFormat::pf24bit);
    TBitmap B(Picture);
    // a device is no picture file: it is refused, not read for ever
    for (const QString &Name : {Dir.filePath("missing.bmp"), Dir.path(), QString("/dev/zero")}) {
        // Each failed load, whether of a missing file, a directory or a device, must leave the
        // pixels as they were.
        EXPECT_THROW(B.LoadFromFile(Name), EInvalidGraphic);
        EXPECT_EQ(B.Bits(), Picture.Bits());
    }
    QFile Text(Dir.filePath("text.bmp"));
    ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
    Text.write("BM but not a bitmap at all");
    Text.close();
    EXPECT_THROW(B.LoadFromFile(Text.fileName()), EInvalidGraphic);
    EXPECT_EQ(B.Bits(), Picture.Bits());

    // A save into a missing folder must throw.
    EXPECT_THROW(B.SaveToFile(Dir.filePath("no/such/folder/a.bmp")), EInvalidGraphic);
    // An empty bitmap cannot be saved, and the refusal must leave no file behind.
    EXPECT_THROW(TBitmap().SaveToFile(Dir.filePath("empty.bmp")), EInvalidGraphic);
    EXPECT_FALSE(QFile::exists(Dir.filePath("empty.bmp")));
    // a read-only file is not replaced
    const QString ReadOnly = Dir.filePath("ro.bmp");
    // A 2 x 2 file is written and its bytes kept, then made readable by the owner only, so the
    // later save must fail and leave those bytes.
    TBitmap(2, 2).SaveToFile(ReadOnly);
    const QByteArray Before = [&] {
        QFile F(ReadOnly);
        F.open(QIODevice::ReadOnly);
        return F.readAll();
    }();
    QFile::setPermissions(ReadOnly, QFileDevice::ReadOwner);
    EXPECT_THROW(B.SaveToFile(ReadOnly), EInvalidGraphic);
    QFile F(ReadOnly);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Before);
}

// The BMP Suite: its good files all show one picture of 127 x 64 pixels (a few are cut to
// other sizes); bad files are refused or load harmlessly; questionable ones either way.
TEST(BmpTest, BmpSuite)
{
    REQUIRE_TESTDATA(QStringLiteral("bmpsuite/g"));
    const QDir Suite(TestData(QStringLiteral("bmpsuite")));

    // colours of the truecolour picture at a few places, read off g/rgb24.bmp's bytes
    const struct {
        int x, y;
        QRgb colour;
    } known[] = {{0, 0, 0xFF0000}, {126, 0, 0x9F9FBD}, {0, 63, 0x000000}, {126, 63, 0x60607E},
        {10, 10, 0xD75252}, {63, 32, 0xFFFFFF}, {30, 50, 0x35F7F7}};
    const struct {
        const char *name;
        int w, h;
        TPixelFormat format;
        bool truecolour; // shows the colours above (16-bit files within their precision)
    } good[] = {
        {"pal1.bmp", 127, 64, TPixelFormat::pf1bit, false},
        {"pal1bg.bmp", 127, 64, TPixelFormat::pf1bit, false},
        {"pal1wb.bmp", 127, 64, TPixelFormat::pf1bit, false},
        {"pal4.bmp", 127, 64, TPixelFormat::pf4bit, false},
        {"pal4gs.bmp", 127, 64, TPixelFormat::pf4bit, false},
        {"pal4rle.bmp", 127, 64, TPixelFormat::pf4bit, false},
        {"pal8-0.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8gs.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8nonsquare.bmp", 127, 32, TPixelFormat::pf8bit, false},
        {"pal8os2.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8rle.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8topdown.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8v4.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8v5.bmp", 127, 64, TPixelFormat::pf8bit, false},
        {"pal8w124.bmp", 124, 61, TPixelFormat::pf8bit, false},
        {"pal8w125.bmp", 125, 62, TPixelFormat::pf8bit, false},
        {"pal8w126.bmp", 126, 63, TPixelFormat::pf8bit, false},
        {"rgb16-565.bmp", 127, 64, TPixelFormat::pf16bit, true},
        {"rgb16-565pal.bmp", 127, 64, TPixelFormat::pf16bit, true},
        {"rgb16.bmp", 127, 64, TPixelFormat::pf15bit, true},
        {"rgb16bfdef.bmp", 127, 64, TPixelFormat::pf15bit, true},
        {"rgb24.bmp", 127, 64, TPixelFormat::pf24bit, true},
        {"rgb24pal.bmp", 127, 64, TPixelFormat::pf24bit, true},
        {"rgb32.bmp", 127, 64, TPixelFormat::pf32bit, true},
        {"rgb32bf.bmp", 127, 64, TPixelFormat::pf24bit, true},
        {"rgb32bfdef.bmp", 127, 64, TPixelFormat::pf32bit, true},
    };
    // The count of good files must equal the table, so a file added to the folder without an entry
    // fails the test.
    EXPECT_EQ(QDir(Suite.filePath("g")).entryList({"*.bmp"}, QDir::Files).size(),
        qsizetype(std::size(good)));
    // the palette pictures: the same picture as pal8.bmp, which Qt's own reader confirms
    TBitmap Pal8;
    Pal8.LoadFromFile(Suite.filePath("g/pal8.bmp"));
    for (const auto &c : good) {
        SCOPED_TRACE(c.name);
        const QString Name = Suite.filePath(QString("g/") + c.name);
        TBitmap B;
        ASSERT_NO_THROW(B.LoadFromFile(Name));
        EXPECT_EQ(B.Width(), c.w);
        EXPECT_EQ(B.Height(), c.h);
        EXPECT_EQ(B.PixelFormat(), c.format);
        const QImage Mine = B.ToImage();
        // Seven per channel covers 5- and 6-bit values widened by shifting alone, such as 31
        // giving 248 instead of 255.
        const int Slack = B.BitCount() == 16 ? 7 : 0;
        const auto Near = [&](QRgb A, QRgb Want) {
            return std::abs(qRed(A) - qRed(Want)) <= Slack
                && std::abs(qGreen(A) - qGreen(Want)) <= Slack
                && std::abs(qBlue(A) - qBlue(Want)) <= Slack;
        };
        if (c.truecolour) {
            for (const auto &k : known)
                EXPECT_TRUE(Near(Mine.pixel(k.x, k.y), k.colour))
                    << k.x << "," << k.y << ": " << std::hex << Mine.pixel(k.x, k.y);
        }
        // Every pixel must also match Qt's reader within the same slack; Differ counts mismatches,
        // so one assertion reports the total.
        const QImage Qt = QImage(Name).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(Qt.size(), Mine.size());
        int Differ = 0;
        for (int Y = 0; Y < c.h; ++Y)
            for (int X = 0; X < c.w; ++X)
                Differ += !Near(Mine.pixel(X, Y), Qt.pixel(X, Y));
        EXPECT_EQ(Differ, 0);
    }
    // the 8-bit variants agree with pal8.bmp pixel for pixel
    for (const char *Name : {"pal8-0.bmp", "pal8os2.bmp", "pal8rle.bmp", "pal8topdown.bmp",
             "pal8v4.bmp", "pal8v5.bmp"}) {
        SCOPED_TRACE(Name);
        TBitmap B;
        B.LoadFromFile(Suite.filePath(QString("g/") + Name));
        // Exact image equality, so header variants, RLE and top-down storage decode to the same
        // pixels as the plain file.
        EXPECT_TRUE(B.ToImage() == Pal8.ToImage());
    }

    // In folder b these files must throw; other files there and in q and x may either load or be
    // refused.
    const QStringList MustRefuse = {"badbitcount.bmp", "badheadersize.bmp", "badplanes.bmp",
        "badwidth.bmp", "reallybig.bmp", "rletopdown.bmp", "shortfile.bmp"};
    for (const char *Folder : {"b", "q", "x"}) {
        const QDir D(Suite.filePath(Folder));
        const QStringList Files = D.entryList({"*.bmp"}, QDir::Files, QDir::Name);
        EXPECT_FALSE(Files.isEmpty());
        for (const QString &File : Files) {
            SCOPED_TRACE(QString("%1/%2").arg(Folder, File).toStdString());
            // A 1 x 1 target shows whether a refused load changed it.
            TBitmap B(1, 1, TPixelFormat::pf24bit);
            try {
                B.LoadFromFile(D.filePath(File));
                // Fails only when a file listed as must-refuse in folder b loaded.
                EXPECT_FALSE(MustRefuse.contains(File) && QString(Folder) == "b");
                // A loaded picture must be consistent: width from 1 to MaxBitmapSide, a buffer of
                // exactly stride times height bytes, and conversion to an image without error.
                EXPECT_GT(B.Width(), 0);
                EXPECT_LE(B.Width(), MaxBitmapSide);
                EXPECT_EQ(B.Bits().size(), std::size_t(B.Stride()) * B.Height());
                (void)B.ToImage();
            } catch (const EInvalidGraphic &) {
                EXPECT_EQ(B.Width(), 1); // unchanged
            }
        }
    }
}

} // namespace
