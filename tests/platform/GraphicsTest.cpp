/*
 * Google Test cases that check the bitmap, canvas, font and graphic-file classes declared in
 * Graphics.h. They cover row layout and stride, size limits, conversion between pixel formats,
 * resizing, copies, the generation counter that views rely on, rectangle copies and fills, text
 * drawing, file saving and reuse of storage. Helpers at the top build a 3 x 2 24-bit picture of
 * six distinct colours and read pixels back through ToImage, so most checks compare colours rather
 * than raw bytes. Text tests first make sure a QGuiApplication exists, and the file test drives
 * TGraphic through a subclass that only holds bytes.
 */
#include "platform/graphics/Graphics.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// Text needs the font system of a running application.
void EnsureGuiApplication()
{
    // The statics keep argc and argv alive for as long as the application lives, as
    // QGuiApplication requires. The application is made only when none exists, so every test that
    // calls this shares one instance, which is kept until the process ends.
    static int Argc = 1;
    static char Name[] = "GraphicsTest";
    static char *Argv[] = {Name, nullptr};
    static QGuiApplication *App =
        QGuiApplication::instance() ? nullptr : new QGuiApplication(Argc, Argv);
    Q_UNUSED(App);
}

// A 3 x 2 picture whose six pixels all differ; the pixel (x, y) as 0xRRGGBB.
const QRgb Six[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};

// Bytes are written blue, green, red, the order the checks in this file read back from 24-bit
// rows, so ToImage of the result should reproduce Six pixel for pixel.
TBitmap MakeSix24()
{
    TBitmap B(3, 2, TPixelFormat::pf24bit);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X) {
            std::uint8_t *P = B.ScanLine(Y) + 3 * X;
            P[0] = qBlue(Six[Y][X]);
            P[1] = qGreen(Six[Y][X]);
            P[2] = qRed(Six[Y][X]);
        }
    return B;
}

// Masking off the top byte makes the comparisons ignore whatever alpha the image format carries.
QRgb PixelOf(const TBitmap &B, int X, int Y)
{
    return B.ToImage().pixel(X, Y) & 0xFFFFFF;
}

// A bitmap built with only a size uses the device format at 32 bits per pixel, so 5 x 3 takes 5 *
// 4 * 3 = 60 bytes, all zero (black). A default-constructed bitmap is empty and gives a null
// image.
TEST(TBitmapTest, NewBitmapIsDeviceFormatAndBlack)
{
    TBitmap B(5, 3);
    EXPECT_EQ(B.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(B.BitCount(), 32);
    EXPECT_EQ(B.Bits().size(), 5u * 4 * 3);
    for (std::uint8_t V : B.Bits())
        ASSERT_EQ(V, 0);
    TBitmap Empty;
    EXPECT_TRUE(Empty.Empty());
    EXPECT_TRUE(Empty.ToImage().isNull());
}

// Each row's bit count is rounded up to a multiple of 32 bits. For example, 33 one-bit pixels need
// 33 bits, which round up to 64 bits, or 8 bytes. Nine 4-bit pixels need 36 bits, also 8 bytes.
// Five 24-bit pixels need 15 bytes, padded to 16, and three 15-bit pixels at 2 bytes each need 6,
// padded to 8.
TEST(TBitmapTest, StrideAndBottomUpRows)
{
    const struct {
        TPixelFormat format;
        int width;
        int stride;
    } cases[] = {
        {TPixelFormat::pf1bit, 1, 4},
        {TPixelFormat::pf1bit, 33, 8},
        {TPixelFormat::pf4bit, 9, 8},
        {TPixelFormat::pf8bit, 5, 8},
        {TPixelFormat::pf15bit, 3, 8},
        {TPixelFormat::pf16bit, 2, 4},
        {TPixelFormat::pf24bit, 1, 4},
        {TPixelFormat::pf24bit, 2, 8},
        {TPixelFormat::pf24bit, 3, 12},
        {TPixelFormat::pf24bit, 5, 16},
        {TPixelFormat::pf32bit, 3, 12},
        {TPixelFormat::pfDevice, 7, 28},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        TBitmap B(c.width, 3, c.format);
        EXPECT_EQ(B.Stride(), c.stride);
        ASSERT_EQ(B.Bits().size(), std::size_t(c.stride) * 3);
        // row 0 (the top) is the last in memory, row 2 (the bottom) the first
        EXPECT_EQ(B.ScanLine(0), B.Bits().data() + 2 * c.stride);
        EXPECT_EQ(B.ScanLine(2), B.Bits().data());
    }
    // ScanLine accepts only rows 0 to Height - 1; one step past each end must throw.
    TBitmap B(2, 2);
    EXPECT_THROW(B.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(B.ScanLine(-1), EInvalidGraphic);
}

// Each bad size goes through both Allocate and SetSize on a 2 x 2 24-bit bitmap. Afterwards its
// size and its 16 bytes (stride 8 times 2 rows) must be unchanged, so the check happens before the
// storage is touched. 60000 x 60000 is 3.6 billion pixels.
TEST(TBitmapTest, LimitsRefusedBeforeAllocating)
{
    TBitmap B(2, 2, TPixelFormat::pf24bit);
    const struct {
        const char *name;
        int w, h;
    } cases[] = {
        {"negative width", -1, 10},
        {"side over the limit", MaxBitmapSide + 1, 1},
        {"too many pixels", 60000, 60000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(B.Allocate(c.w, c.h, TPixelFormat::pf24bit), EInvalidGraphic);
        EXPECT_THROW(B.SetSize(c.w, c.h), EInvalidGraphic);
        // a refused size leaves the bitmap as it was
        EXPECT_EQ(B.Width(), 2);
        EXPECT_EQ(B.Height(), 2);
        EXPECT_EQ(B.Bits().size(), 16u);
    }
    // The side limit itself is accepted, here as a single row.
    EXPECT_NO_THROW(B.SetSize(MaxBitmapSide, 1));
}

TEST(TBitmapTest, EveryFormatConvertsTo24Bits)
{
    // each format's pixels laid out by hand: row 0 holds the colours a, b; row 1 c, d
    struct Case {
        const char *name;
        TPixelFormat format;
        std::vector<QRgb> palette;
        std::vector<std::uint8_t> top, bottom; // bytes of rows 0 and 1 (without padding)
        // Expected 0xRRGGBB colours of the pixels (0,0), (1,0), (0,1) and (1,1).
        QRgb a, b, c, d;
    };
    // Worked layouts. At 1 bit, 0x40 is 01000000, and the leftmost pixel takes the high bit,
    // giving indices 0 then 1. At 4 bits, 0x12 gives indices 1 then 2. Two-byte pixels are
    // little-endian: bytes 10 42 make 0x4210, with each 5-bit field equal to 0x10. At 16 bits,
    // bytes 1F 00 make 0x001F, blue. In 32-bit and device rows the fourth byte is ignored, so 9
    // changes nothing.
    const Case cases[] = {
        {"1 bit", TPixelFormat::pf1bit, {0x000000, 0xFFFF00}, {0x40}, {0x80}, 0x000000, 0xFFFF00,
            0xFFFF00, 0x000000},
        {"4 bit", TPixelFormat::pf4bit, {0x000000, 0x112233, 0x445566}, {0x12}, {0x20}, 0x112233,
            0x445566, 0x445566, 0x000000},
        // an index past the palette's end reads as black
        {"8 bit", TPixelFormat::pf8bit, {0x102030, 0xA0B0C0}, {0x01, 0x00}, {0x07, 0x01}, 0xA0B0C0,
            0x102030, 0x000000, 0xA0B0C0},
        // 5-5-5: 0x7C00 red, 0x03E0 green; 5-bit 0x10 expands to 0x84
        {"15 bit", TPixelFormat::pf15bit, {}, {0x00, 0x7C, 0xE0, 0x03}, {0x10, 0x42, 0x00, 0x00},
            0xFF0000, 0x00FF00, 0x848484, 0x000000},
        // 5-6-5: 0xF800 red, 0x07E0 green, 0x001F blue
        {"16 bit", TPixelFormat::pf16bit, {}, {0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF},
            0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
        {"32 bit", TPixelFormat::pf32bit, {}, {1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0},
            0x030201, 0x060504, 0x090807, 0x0C0B0A},
        {"device", TPixelFormat::pfDevice, {}, {1, 2, 3, 9, 4, 5, 6, 9},
            {7, 8, 9, 9, 10, 11, 12, 9}, 0x030201, 0x060504, 0x090807, 0x0C0B0A},
    };
    // The palette is set before the pixels are copied in, and only the unpadded bytes are copied.
    // After conversion, 2 pixels of 3 bytes need 6 bytes, padded to a stride of 8, and the palette
    // is dropped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap B(2, 2, c.format);
        B.SetPalette(c.palette);
        std::memcpy(B.ScanLine(0), c.top.data(), c.top.size());
        std::memcpy(B.ScanLine(1), c.bottom.data(), c.bottom.size());
        B.SetPixelFormat(TPixelFormat::pf24bit);
        ASSERT_EQ(B.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(B.Stride(), 8);
        EXPECT_TRUE(B.Palette().empty());
        const std::uint8_t *Top = B.ScanLine(0), *Bottom = B.ScanLine(1);
        // Stored bytes run blue, green, red, so P[2] is red. The mask removes the opaque alpha
        // that qRgb adds.
        const auto Bgr = [](const std::uint8_t *P) { return qRgb(P[2], P[1], P[0]) & 0xFFFFFF; };
        EXPECT_EQ(Bgr(Top), c.a);
        EXPECT_EQ(Bgr(Top + 3), c.b);
        EXPECT_EQ(Bgr(Bottom), c.c);
        EXPECT_EQ(Bgr(Bottom + 3), c.d);
    }
}

TEST(TBitmapTest, ConvertsDownAndBackKeepingColours)
{
    const TBitmap Source = MakeSix24();
    const struct {
        const char *name;
        TPixelFormat format;
    } exact[] = {{"15 bit", TPixelFormat::pf15bit}, {"16 bit", TPixelFormat::pf16bit},
        {"32 bit", TPixelFormat::pf32bit}, {"device", TPixelFormat::pfDevice},
        {"4 bit", TPixelFormat::pf4bit}}; // the VGA colours hold all six
    // Each format here can hold the six colours, so converting the picture there and reading it
    // back must return Six, apart from the grey noted below.
    for (const auto &c : exact) {
        SCOPED_TRACE(c.name);
        TBitmap B(Source);
        B.SetPixelFormat(c.format);
        EXPECT_EQ(B.PixelFormat(), c.format);
        // Grey 0x80 at 5 bits is 0x10, which expands to 0x84. The 16-bit green channel has 6 bits:
        // 0x80 >> 2 is 0x20, and (0x20 << 2) | (0x20 >> 4) is 0x82, giving 0x848284.
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X) {
                // 5-bit channels lose their low bits: 0x80 stays 0x84 after the round trip
                const QRgb Want =
                    (c.format == TPixelFormat::pf15bit || c.format == TPixelFormat::pf16bit)
                        && Six[Y][X] == 0x808080
                    ? (c.format == TPixelFormat::pf15bit ? 0x848484u : 0x848284u)
                    : Six[Y][X];
                EXPECT_EQ(PixelOf(B, X, Y), Want) << X << "," << Y;
            }
    }
    // 8 bits: the cube holds 0x000000, 0xFF0000 ... ; 0x808080 takes the nearest grey
    TBitmap B8(Source);
    // The test expects a 256-entry palette, with full red at index 5 * 36 = 180. This fits a cube
    // of six levels per channel in which red counts 36 per level. Grey must come out within 4 of
    // 0x80 and stay neutral.
    B8.SetPixelFormat(TPixelFormat::pf8bit);
    ASSERT_EQ(B8.Palette().size(), 256u);
    EXPECT_EQ(B8.ScanLine(0)[0], 5 * 36); // red
    EXPECT_EQ(PixelOf(B8, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelOf(B8, 2, 0), 0x0000FFu);
    const QRgb Grey = PixelOf(B8, 2, 1);
    EXPECT_LE(std::abs(qRed(Grey) - 0x80), 4);
    EXPECT_EQ(qRed(Grey), qBlue(Grey));
    // 1 bit: black and white, nearest
    TBitmap B1(Source);
    // 0x808080 goes to white: 128 is 127 away from 255 but 128 away from 0.
    B1.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(PixelOf(B1, 0, 1), 0xFFFFFFu);
    EXPECT_EQ(PixelOf(B1, 1, 1), 0x000000u);
    EXPECT_EQ(PixelOf(B1, 2, 1), 0xFFFFFFu);
    // a palette picture going to a larger palette format keeps its palette and indices
    TBitmap P(3, 1, TPixelFormat::pf1bit);
    P.SetPalette({0xFF123456, 0xFF654321});
    // 0x40 holds the bits 0 1 0 for the three pixels. At 8 bits the two-entry palette is kept, and
    // each index gets its own byte.
    P.ScanLine(0)[0] = 0x40; // 0 1 0
    P.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(P.Palette(), (std::vector<QRgb>{0xFF123456, 0xFF654321}));
    EXPECT_EQ(P.ScanLine(0)[0], 0);
    EXPECT_EQ(P.ScanLine(0)[1], 1);
    EXPECT_EQ(P.ScanLine(0)[2], 0);
}

TEST(TBitmapTest, ResizeKeepsSharedAreaAndBlackensTheRest)
{
    const struct {
        const char *name;
        TPixelFormat format;
    } cases[] = {{"24", TPixelFormat::pf24bit}, {"4", TPixelFormat::pf4bit},
        {"1", TPixelFormat::pf1bit}, {"device", TPixelFormat::pfDevice}};
    // Each format grows from 3 x 2 to 5 x 3 one side at a time, then shrinks to 1 x 1. The shared
    // area must keep its pixels, and the format must not change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap B = MakeSix24();
        B.SetPixelFormat(c.format);
        const QImage Before = B.ToImage();
        B.SetWidth(5);
        B.SetHeight(3);
        ASSERT_EQ(B.Width(), 5);
        ASSERT_EQ(B.Height(), 3);
        const QImage After = B.ToImage();
        // In a palette format the new area takes the colour of entry 0, forced opaque. Otherwise
        // it is opaque black.
        const QRgb Black = B.Palette().empty() ? 0xFF000000 : (B.Palette()[0] | 0xFF000000);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 5; ++X)
                EXPECT_EQ(After.pixel(X, Y), X < 3 && Y < 2 ? Before.pixel(X, Y) : Black)
                    << X << "," << Y;
        B.SetSize(1, 1);
        EXPECT_EQ(B.ToImage().pixel(0, 0), Before.pixel(0, 0));
        EXPECT_EQ(B.PixelFormat(), c.format);
    }
}

TEST(TBitmapTest, AssignCopyAndMoveTakeEverything)
{
    TBitmap Source(4, 2, TPixelFormat::pf8bit);
    Source.SetPalette({0xFF010203, 0xFFFFFFFF});
    Source.ScanLine(1)[3] = 1;
    TBitmap Target(10, 10);
    // Target starts at 10 x 10 in the device format, so every property checked next has to come
    // from Source.
    Target.Assign(Source);
    EXPECT_EQ(Target.Width(), 4);
    EXPECT_EQ(Target.Height(), 2);
    EXPECT_EQ(Target.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Target.Palette(), Source.Palette());
    EXPECT_EQ(Target.Bits(), Source.Bits());
    // the copy owns its pixels
    TBitmap Copy(Source);
    Copy.ScanLine(1)[3] = 0;
    EXPECT_EQ(Source.ScanLine(1)[3], 1);
    // the canvas draws on its own bitmap, also after a copy or a move
    TBitmap Moved(std::move(Copy));
    // 0xFFFFFF is white whichever byte holds red. In this 8-bit picture white is palette index 1,
    // so the filled pixel must read 1, and Source's pixel must still read 0, which shows the moved
    // canvas draws on Moved.
    Moved.Canvas()->Brush.Color = 0xFFFFFF;
    Moved.Canvas()->FillRect(QRect(0, 0, 1, 1));
    EXPECT_EQ(Moved.ScanLine(0)[0], 1);
    EXPECT_EQ(Source.ScanLine(0)[0], 0);
}

TEST(TBitmapTest, ImageRoundTrip)
{
    // The image is built with opaque alpha so that assigning it gives the 24-bit format.
    QImage Image(3, 2, QImage::Format_ARGB32);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            Image.setPixel(X, Y, 0xFF000000 | Six[Y][X]);
    TBitmap B;
    B.AssignImage(Image);
    EXPECT_EQ(B.PixelFormat(), TPixelFormat::pf24bit);
    // the top-left pixel is red and lies in the last row in memory
    const std::uint8_t *TopRow = B.Bits().data() + B.Stride();
    EXPECT_EQ(TopRow[0], 0x00);
    EXPECT_EQ(TopRow[2], 0xFF);
    const QImage Back = B.ToImage();
    EXPECT_EQ(Back.format(), QImage::Format_RGB32);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(Back.pixel(X, Y) & 0xFFFFFF, Six[Y][X]);
}

// Rows without padding (4 pixels of 3 bytes) end at the storage's end with the top row;
// the fourth byte of 32-bit pixels is not a colour and must not show as alpha.
TEST(TBitmapTest, ReadPixelsGivesOpaqueColoursOfAnyPart)
{
    // Every byte, including the padding and the fourth byte of 32-bit pixels, gets I * 37 + 11
    // (mod 256), so neighbouring bytes differ. ReadPixels is then checked from each start column
    // to the end of each row.
    for (const TPixelFormat Format :
        {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pfDevice}) {
        SCOPED_TRACE(int(Format));
        TBitmap B(4, 3, Format);
        for (std::size_t I = 0; I < B.Bits().size(); ++I)
            B.Bits()[I] = std::uint8_t(I * 37 + 11);
        // Bytes per pixel: 3 for 24 bits and 4 for the two 32-bit layouts.
        const int Bytes = B.BitCount() / 8;
        for (int Y = 0; Y < 3; ++Y)
            for (int X0 = 0; X0 < 4; ++X0) {
                QRgb Out[4] = {};
                B.ReadPixels(Y, X0, 4 - X0, Out);
                for (int X = X0; X < 4; ++X) {
                    const std::uint8_t *P = B.ScanLine(Y) + Bytes * X;
                    // qRgb makes the expected colour opaque, so any value in the fourth byte that
                    // leaked into alpha would fail here.
                    EXPECT_EQ(Out[X - X0], qRgb(P[2], P[1], P[0])) << X << "," << Y;
                }
            }
        QRgb Out[2];
        // Starting at column 3 and reading 2 pixels passes the width of 4. Row 3 is past the
        // height of 3.
        EXPECT_THROW(B.ReadPixels(0, 3, 2, Out), EInvalidGraphic);
        EXPECT_THROW(B.ReadPixels(3, 0, 1, Out), EInvalidGraphic);
    }
}

TEST(TBitmapTest, PaletteEntryOutsideThePaletteIsRefused)
{
    TBitmap B(2, 1, TPixelFormat::pf1bit);
    B.SetPalette({0xFF000000, 0xFFFFFFFF});
    B.SetPaletteEntry(1, 0xFF00FF00);
    const std::uint64_t Before = B.Generation();
    // -1 is below the palette, 2 is one past its two entries, and 255 is far past. Each must throw
    // and leave both the earlier entry change and the generation as they were.
    for (const int Index : {-1, 2, 255}) {
        SCOPED_TRACE(Index);
        EXPECT_THROW(B.SetPaletteEntry(Index, 0xFFFF0000), EInvalidGraphic);
        EXPECT_EQ(B.Palette(), (std::vector<QRgb>{0xFF000000, 0xFF00FF00}));
        EXPECT_EQ(B.Generation(), Before);
    }
}

// A view keeps its display copy while the generation stays, so every change must move it.
TEST(TBitmapTest, GenerationMovesWithEveryChange)
{
    // Format is the format the bitmap is set to before the change. The palette cases use 8 bits
    // because a 24-bit bitmap has an empty palette, where SetPaletteEntry(0) would throw.
    const struct {
        const char *Name;
        void (*Change)(TBitmap &);
        TPixelFormat Format = TPixelFormat::pf24bit; // of the bitmap changed
    } Changes[] = {
        {"scan line for writing", [](TBitmap &B) { B.ScanLine(1)[0] = 7; }},
        {"bits for writing", [](TBitmap &B) { B.Bits()[0] = 7; }},
        {"canvas fill", [](TBitmap &B) { B.Canvas()->FillRect(QRect(0, 0, 1, 1)); }},
        {"canvas copy", [](TBitmap &B) { B.Canvas()->Draw(1, 1, MakeSix24()); }},
        {"new size", [](TBitmap &B) { B.SetSize(5, 5); }},
        {"format", [](TBitmap &B) { B.SetPixelFormat(TPixelFormat::pf32bit); }},
        {"assigned", [](TBitmap &B) { B.Assign(MakeSix24()); }},
        {"moved into", [](TBitmap &B) { B = MakeSix24(); }},
        {"moved from", [](TBitmap &B) { TBitmap Taken(std::move(B)); }},
        {"allocated", [](TBitmap &B) { B.Allocate(3, 2, TPixelFormat::pf24bit); }},
        {"image assigned", [](TBitmap &B) { B.AssignImage(MakeSix24().ToImage()); }},
        {"palette", [](TBitmap &B) { B.SetPalette(std::vector<QRgb>(2, 0xFFFF0000)); },
            TPixelFormat::pf8bit},
        {"palette entry", [](TBitmap &B) { B.SetPaletteEntry(0, 0xFFFF0000); },
            TPixelFormat::pf8bit},
    };
    // Each case starts from a fresh six-colour bitmap. Writable ScanLine and Bits count as changes
    // even when only a pointer is taken and then written through.
    for (const auto &Case : Changes) {
        TBitmap B = MakeSix24();
        B.SetPixelFormat(Case.Format);
        const std::uint64_t Before = B.Generation();
        Case.Change(B);
        EXPECT_NE(B.Generation(), Before) << Case.Name;
    }
    // reading leaves it
    TBitmap B = MakeSix24();
    const std::uint64_t Before = B.Generation();
    // Calls through a const reference pick the read-only overloads, and copying the bitmap must
    // not move the generation either.
    const TBitmap &Reader = B;
    Reader.ScanLine(0);
    Reader.Bits();
    Reader.ToImage();
    QRgb Pixel;
    Reader.ReadPixels(0, 0, 1, &Pixel);
    const TBitmap Copy(B);
    EXPECT_EQ(B.Generation(), Before);
}

TEST(TBitmapTest, ColourConversion)
{
    // Colour values hold red in the low byte: 0x00332211 means red 0x11, green 0x22 and blue 0x33.
    EXPECT_EQ(ColorToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
    EXPECT_EQ(QColorToColor(ColorToQColor(0x00FF8001)), 0x00FF8001);
}

TEST(TCanvasTest, CopyRectCopiesExactlyAndClips)
{
    // a 10 x 10 source whose pixel (x, y) is the colour (x, y, 7)
    TBitmap Source(10, 10, TPixelFormat::pf24bit);
    // The bytes are blue 7, green Y and red X, so each source pixel shows its own coordinates.
    for (int Y = 0; Y < 10; ++Y)
        for (int X = 0; X < 10; ++X) {
            std::uint8_t *P = Source.ScanLine(Y) + 3 * X;
            P[0] = 7, P[1] = std::uint8_t(Y), P[2] = std::uint8_t(X);
        }
    // dx, dy give where the copied block should land in the 6 x 6 target, and sx, sy where it
    // comes from in the source. For "source past the right and bottom", a source at (7, 8) in a 10
    // x 10 bitmap leaves 3 columns and 2 rows. For "source before the left and top", (-2, -1) is
    // clipped to (0, 0), which moves the target by (2, 1) and leaves 4 x 5. The INT_MIN and
    // INT_MAX cases must copy nothing without overflowing.
    const struct {
        const char *name;
        TPixelFormat target;
        QRect dest, source;
        int dx, dy, sx, sy, w, h; // the part that must be copied
    } cases[] = {
        {"inside, 24 to device", TPixelFormat::pfDevice, QRect(0, 0, 5, 6), QRect(2, 3, 5, 6), 0, 0,
            2, 3, 5, 6},
        {"inside, same format", TPixelFormat::pf24bit, QRect(1, 1, 5, 6), QRect(2, 3, 5, 6), 1, 1,
            2, 3, 5, 6},
        {"source past the right and bottom", TPixelFormat::pf24bit, QRect(0, 0, 6, 6),
            QRect(7, 8, 6, 6), 0, 0, 7, 8, 3, 2},
        {"source before the left and top", TPixelFormat::pf32bit, QRect(0, 0, 6, 6),
            QRect(-2, -1, 6, 6), 2, 1, 0, 0, 4, 5},
        {"target past its edges", TPixelFormat::pf16bit, QRect(4, 5, 6, 6), QRect(0, 0, 6, 6), 4, 5,
            0, 0, 2, 1},
        {"far outside", TPixelFormat::pf24bit, QRect(INT_MIN, INT_MIN, 100, 100),
            QRect(QPoint(INT_MIN, 0), QPoint(INT_MAX, INT_MAX)), 0, 0, 0, 0, 0, 0},
        {"upside-down rectangle", TPixelFormat::pf24bit, QRect(QPoint(5, 5), QPoint(0, 0)),
            QRect(0, 0, 6, 6), 0, 0, 0, 0, 0, 0},
        {"nothing shared", TPixelFormat::pf24bit, QRect(6, 6, 3, 3), QRect(0, 0, 3, 3), 0, 0, 0, 0,
            0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap Dest(6, 6, c.target);
        // The untouched target is captured first, so pixels outside the block must match it
        // exactly.
        const QImage Blank = Dest.ToImage();
        Dest.Canvas()->CopyRect(c.dest, Source, c.source);
        ASSERT_EQ(Dest.PixelFormat(), c.target);
        const QImage Got = Dest.ToImage();
        const QImage Want = Source.ToImage();
        for (int Y = 0; Y < 6; ++Y)
            for (int X = 0; X < 6; ++X) {
                const bool Inside = X >= c.dx && X < c.dx + c.w && Y >= c.dy && Y < c.dy + c.h;
                // For y up to 9 the six-bit green is at most 2, so expanding it back adds no low
                // bits.
                QRgb Expected =
                    Inside ? Want.pixel(c.sx + X - c.dx, c.sy + Y - c.dy) : Blank.pixel(X, Y);
                // (x, y, 7) in 5-6-5: red and blue fall below one step, green keeps y's
                // upper six bits
                if (Inside && c.target == TPixelFormat::pf16bit)
                    Expected = qRgb(0, ((c.sy + Y - c.dy) >> 2) << 2, 0);
                EXPECT_EQ(Got.pixel(X, Y), Expected) << X << "," << Y;
            }
    }
}

TEST(TCanvasTest, CopyRectWithinOneBitmapAndBetweenPalettes)
{
    TBitmap B = MakeSix24();
    // The copy moves columns 0-1 onto columns 1-2 of the same picture. The source must be read
    // before it is overwritten: otherwise (2, 0) would get the red already copied into (1, 0)
    // instead of green.
    B.Canvas()->CopyRect(QRect(1, 0, 2, 2), B, QRect(0, 0, 2, 2)); // overlapping
    EXPECT_EQ(PixelOf(B, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelOf(B, 1, 0), 0xFF0000u);
    EXPECT_EQ(PixelOf(B, 2, 0), 0x00FF00u);
    EXPECT_EQ(PixelOf(B, 2, 1), 0x000000u);

    // palettes that differ go by colour, not by index
    TBitmap Source(2, 1, TPixelFormat::pf4bit);
    Source.SetPalette({0xFF000000, 0xFFFFFFFF});
    // The high nibble is the left pixel: index 1 (white), then index 0 (black).
    Source.ScanLine(0)[0] = 0x10; // white, black
    TBitmap Dest(2, 1, TPixelFormat::pf1bit);
    Dest.SetPalette({0xFFFFFFFF, 0xFF000000});
    Dest.Canvas()->Draw(0, 0, Source);
    // The target's palette is reversed, so colour matching gives indices 0 then 1, that is 0x40 in
    // the top two bits.
    EXPECT_EQ(Dest.ScanLine(0)[0] & 0xC0, 0x40); // index 0 (white), index 1 (black)
}

TEST(TCanvasTest, FillRectInEveryFormat)
{
    // Each format fills with white from (1, 1). The rectangle runs past the bitmap, so only
    // columns 1-3 of rows 1-2 change.
    for (TPixelFormat F : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
             TPixelFormat::pf15bit, TPixelFormat::pf24bit, TPixelFormat::pfDevice}) {
        SCOPED_TRACE(int(F));
        TBitmap B(4, 3, F);
        B.Canvas()->Brush.Color = 0x00FFFFFF;
        B.Canvas()->FillRect(QRect(1, 1, 10, 10)); // clipped to the bitmap
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 4; ++X)
                EXPECT_EQ(PixelOf(B, X, Y), X >= 1 && Y >= 1 ? 0xFFFFFFu : 0u) << X << "," << Y;
        // A clear brush makes FillRect draw nothing, so the white stays.
        B.Canvas()->Brush.Style = TBrushStyle::bsClear;
        B.Canvas()->Brush.Color = 0;
        B.Canvas()->FillRect(QRect(0, 0, 4, 3));
        EXPECT_EQ(PixelOf(B, 2, 2), 0xFFFFFFu);
    }
}

TEST(TFontTest, PixelSizeAndFallbacks)
{
    EnsureGuiApplication();
    const struct {
        int points;
        int pixels;
    } sizes[] = {{8, 11}, {9, 12}, {10, 13}, {12, 16}, {72, 96}};
    // Each expected pixel size equals points * 96 / 72, rounded to the nearest whole number: 12
    // gives 16, and 8 gives 10.67, which rounds to 11.
    for (const auto &c : sizes) {
        TFont F;
        F.Size = c.points;
        EXPECT_EQ(F.PixelSize(), c.pixels);
        EXPECT_EQ(F.ToQFont().pixelSize(), c.pixels);
    }
    const struct {
        const char *face;
        const char *shown;
    } faces[] = {{"Tahoma", "DejaVu Sans"}, {"MS Sans Serif", "DejaVu Sans"},
        {"Arial", "Liberation Sans"}, {"DejaVu Serif", "DejaVu Serif"}};
    // QFontInfo reports the family actually resolved, so the last column names the family each
    // requested face is expected to resolve to.
    for (const auto &c : faces) {
        SCOPED_TRACE(c.face);
        TFont F;
        F.Name = c.face;
        F.Style = fsBold | fsItalic | fsUnderline | fsStrikeOut;
        const QFont Q = F.ToQFont();
        EXPECT_TRUE(Q.bold() && Q.italic() && Q.underline() && Q.strikeOut());
        EXPECT_EQ(QFontInfo(Q).family().toStdString(), c.shown);
    }
}

TEST(TCanvasTest, TextOutDrawsInsideItsBoxOnly)
{
    EnsureGuiApplication();
    for (TPixelFormat F : {TPixelFormat::pf24bit, TPixelFormat::pfDevice, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(int(F));
        TBitmap B(120, 40, F);
        // Colour values hold red in the low byte, so 0x0000FF00 is green and 0x000000FF is red.
        B.Canvas()->Brush.Color = 0x0000FF00;
        B.Canvas()->FillRect(QRect(0, 0, 120, 40));
        TCanvas &C = *B.Canvas();
        C.Font.Name = "Tahoma";
        C.Font.Size = 12;
        C.Font.Color = 0x000000FF; // red
        C.Brush.Style = TBrushStyle::bsClear;
        // The extent is measured before drawing; it sets the box that all ink must stay inside.
        const QSize Extent = C.TextExtent("Hello");
        ASSERT_GT(Extent.width(), 10);
        ASSERT_GE(Extent.height(), 16);
        C.TextOut(10, 5, "Hello");
        // palette pictures take 24 bits so that the antialiased edges keep their colours
        EXPECT_EQ(B.PixelFormat(), F == TPixelFormat::pf8bit ? TPixelFormat::pf24bit : F);
        const QImage Image = B.ToImage();
        const QRect Box(10, 5, Extent.width(), Extent.height());
        int Red = 0, Blended = 0;
        for (int Y = 0; Y < 40; ++Y)
            for (int X = 0; X < 120; ++X) {
                const QRgb P = Image.pixel(X, Y) & 0xFFFFFF;
                if (!Box.contains(X, Y)) {
                    // Every pixel outside the box must still be the green background.
                    ASSERT_EQ(P, 0x00FF00u) << X << "," << Y;
                }
                Red += P == 0xFF0000;
                Blended += P != 0xFF0000 && P != 0x00FF00;
            }
        EXPECT_GT(Red, 20);
        EXPECT_GT(Blended, 0); // antialiased edges
        // a solid brush fills the text box and nothing else
        TBitmap Solid(120, 40, TPixelFormat::pf24bit);
        Solid.Canvas()->Font = C.Font;
        Solid.Canvas()->Brush.Color = 0x00FFFFFF;
        Solid.Canvas()->TextOut(10, 5, "Hello");
        const QImage S = Solid.ToImage();
        EXPECT_EQ(S.pixel(10, 5) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(S.pixel(9 + Extent.width(), 4 + Extent.height()) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(S.pixel(9, 5) & 0xFFFFFF, 0u);
        EXPECT_EQ(S.pixel(10 + Extent.width() + 1, 5) & 0xFFFFFF, 0u);
        EXPECT_EQ(S.pixel(10, 5 + Extent.height()) & 0xFFFFFF, 0u);
    }
    // text partly or wholly outside the bitmap is clipped
    TBitmap Small(4, 4, TPixelFormat::pf24bit);
    // Origins partly outside, wholly outside, and at the integer extremes must be clipped without
    // throwing or changing the bitmap's size.
    Small.Canvas()->TextOut(-20, -3, "Clipped text");
    Small.Canvas()->TextOut(100, 100, "Outside");
    Small.Canvas()->TextOut(INT_MAX, INT_MAX, "Outside");
    Small.Canvas()->TextOut(INT_MIN, INT_MIN, "Outside");
    EXPECT_EQ(Small.Width(), 4);
}

// A picture object that holds its file's bytes, to drive the file routines of TGraphic.
class TRawGraphic : public TGraphic
{
public:
    QByteArray Data;
    bool FailEncoding = false;

    void LoadFromStream(const QByteArray &AData) override { Data = AData; }
    QByteArray SaveToStream() const override
    {
        if (FailEncoding)
            throw EInvalidGraphic("cannot encode");
        return Data;
    }
    void AssignTo(TBitmap &) const override {}
    void Assign(const TBitmap &) override {}
    bool Empty() const override { return Data.isEmpty(); }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
};

// An unreadable file gives a marker, so a failed read cannot compare equal to content.
QByteArray FileBytes(const QString &Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<unreadable>");
}

TEST(TGraphicTest, FilesAreReadWholeAndReplacedSafely)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Name = Dir.filePath("picture.raw");
    TRawGraphic G;
    // Thirteen bytes with a zero inside, so the file routines must carry the full length rather
    // than stop at the first zero.
    G.Data = QByteArray("first\0version", 13);
    G.SaveToFile(Name);
    EXPECT_EQ(FileBytes(Name), G.Data);

    TRawGraphic Read;
    Read.LoadFromFile(Name);
    EXPECT_EQ(Read.Data, G.Data);
    // A missing file throws and leaves the loaded data as it was.
    EXPECT_THROW(Read.LoadFromFile(Dir.filePath("missing.raw")), EInvalidGraphic);
    EXPECT_EQ(Read.Data, G.Data);

    // a failed encoding or a refused write leaves the old file whole
    TRawGraphic Failing;
    Failing.Data = "second";
    Failing.FailEncoding = true;
    // The failures tried are an encoder that throws, a target left readable only by its owner, and
    // a folder that does not exist. After each one the first file must still hold its 13 bytes.
    EXPECT_THROW(Failing.SaveToFile(Name), EInvalidGraphic);
    EXPECT_EQ(FileBytes(Name), G.Data);
    Failing.FailEncoding = false;
    QFile::setPermissions(Name, QFileDevice::ReadOwner);
    EXPECT_THROW(Failing.SaveToFile(Name), EInvalidGraphic);
    EXPECT_EQ(FileBytes(Name), G.Data);
    EXPECT_THROW(Failing.SaveToFile(Dir.filePath("no/folder/x.raw")), EInvalidGraphic);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1); // no temporary left over
}

// A bitmap used for picture after picture keeps one storage: a smaller picture assigned,
// a resize or a new allocation that fits reuses it, with the right pixels.
TEST(TBitmapTest, StorageIsKeptWhenLargeEnough)
{
    // 40 x 30 at 24 bits is a stride of 120 times 30 rows, 3600 bytes. Later sizes all fit in that
    // storage, so its address must not change.
    TBitmap B(40, 30, TPixelFormat::pf24bit);
    const std::uint8_t *Storage = B.Bits().data();
    const TBitmap Six = MakeSix24();

    B.Assign(Six);
    EXPECT_EQ(B.Bits().data(), Storage);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Bits(), Six.Bits());

    // After shrinking, (1, 1) keeps black and (1, 0) keeps green from the six-colour picture.
    B.SetSize(2, 2); // keeps the shared area
    EXPECT_EQ(B.Bits().data(), Storage);
    EXPECT_EQ(PixelOf(B, 1, 1), 0x000000u);
    EXPECT_EQ(PixelOf(B, 1, 0), 0x00FF00u);

    B.Allocate(40, 30, TPixelFormat::pf24bit); // a fresh picture of the old size is black
    EXPECT_EQ(B.Bits().data(), Storage);
    for (std::uint8_t V : B.Bits())
        ASSERT_EQ(V, 0);

    // a copy holds only its picture, not the storage behind it
    B.Assign(Six);
    const TBitmap Copy(B);
    // Six's 3 x 2 picture has a stride of 8, so the copy must reserve 16 bytes, not the 3600
    // behind B.
    EXPECT_EQ(Copy.Bits().capacity(), Six.Bits().size());
}

// For a writer of every pixel the storage is not cleared first; the row padding is, so
// that files and comparisons never see stale bytes.
TEST(TBitmapTest, AllocateForOverwriteKeepsPixelsAndZeroesPadding)
{
    const struct {
        const char *name;
        int w;
        TPixelFormat format;
        std::size_t used; // bytes of a row before the first padding bit
    } cases[] = {
        {"24 bits, 2 padding bytes", 10, TPixelFormat::pf24bit, 30},
        {"24 bits, none", 4, TPixelFormat::pf24bit, 12},
        {"4 bits, half a byte of padding", 5, TPixelFormat::pf4bit, 2},
        {"1 bit", 9, TPixelFormat::pf1bit, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A 64 x 8 24-bit start (1536 bytes) filled with 0xAB holds every new size, so stale bytes
        // are visible wherever nothing is cleared.
        TBitmap B(64, 8, TPixelFormat::pf24bit);
        std::fill(B.Bits().begin(), B.Bits().end(), 0xAB);
        const std::uint8_t *Storage = B.Bits().data();
        B.AllocateForOverwrite(c.w, 3, c.format);
        EXPECT_EQ(B.Bits().data(), Storage);
        ASSERT_EQ(B.Bits().size(), std::size_t(B.Stride()) * 3);
        for (int Y = 0; Y < 3; ++Y) {
            // A byte holding any padding bit is zeroed whole. Five 4-bit pixels fill 2.5 bytes, so
            // byte 2 is cleared, pixel 4's nibble included. Nine 1-bit pixels leave byte 1 with 7
            // padding bits, so it is zero.
            const std::uint8_t *Row = B.ScanLine(Y);
            for (std::size_t I = 0; I < std::size_t(B.Stride()); ++I)
                ASSERT_EQ(Row[I], I < c.used ? 0xAB : 0) << "row " << Y << " byte " << I;
        }
    }
    TBitmap B(2, 2, TPixelFormat::pf24bit);
    // An oversized request throws and leaves the 2 x 2 bitmap's size as it was.
    EXPECT_THROW(
        B.AllocateForOverwrite(MaxBitmapSide + 1, 1, TPixelFormat::pf24bit), EInvalidGraphic);
    EXPECT_EQ(B.Width(), 2);
}

} // namespace
