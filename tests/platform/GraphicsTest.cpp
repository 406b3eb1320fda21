#include "platform/Graphics.h"

#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Text needs the font system of a running application.
void EnsureGuiApplication()
{
    static int Argc = 1;
    static char Name[] = "GraphicsTest";
    static char *Argv[] = {Name, nullptr};
    static QGuiApplication *App = QGuiApplication::instance()
        ? nullptr
        : new QGuiApplication(Argc, Argv);
    Q_UNUSED(App);
}

// A 3 x 2 picture whose six pixels all differ; the pixel (x, y) as 0xRRGGBB.
const QRgb Six[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};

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

QRgb PixelOf(const TBitmap &B, int X, int Y)
{
    return B.ToImage().pixel(X, Y) & 0xFFFFFF;
}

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

TEST(TBitmapTest, StrideAndBottomUpRows)
{
    const struct {
        TPixelFormat format;
        int width;
        int stride;
    } cases[] = {
        {TPixelFormat::pf1bit, 1, 4},   {TPixelFormat::pf1bit, 33, 8},
        {TPixelFormat::pf4bit, 9, 8},   {TPixelFormat::pf8bit, 5, 8},
        {TPixelFormat::pf15bit, 3, 8},  {TPixelFormat::pf16bit, 2, 4},
        {TPixelFormat::pf24bit, 1, 4},  {TPixelFormat::pf24bit, 2, 8},
        {TPixelFormat::pf24bit, 3, 12}, {TPixelFormat::pf24bit, 5, 16},
        {TPixelFormat::pf32bit, 3, 12}, {TPixelFormat::pfDevice, 7, 28},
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
    TBitmap B(2, 2);
    EXPECT_THROW(B.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(B.ScanLine(-1), EInvalidGraphic);
}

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
        QRgb a, b, c, d;
    };
    const Case cases[] = {
        {"1 bit", TPixelFormat::pf1bit, {0x000000, 0xFFFF00}, {0x40}, {0x80},
         0x000000, 0xFFFF00, 0xFFFF00, 0x000000},
        {"4 bit", TPixelFormat::pf4bit, {0x000000, 0x112233, 0x445566}, {0x12}, {0x20},
         0x112233, 0x445566, 0x445566, 0x000000},
        // an index past the palette's end reads as black
        {"8 bit", TPixelFormat::pf8bit, {0x102030, 0xA0B0C0}, {0x01, 0x00}, {0x07, 0x01},
         0xA0B0C0, 0x102030, 0x000000, 0xA0B0C0},
        // 5-5-5: 0x7C00 red, 0x03E0 green; 5-bit 0x10 expands to 0x84
        {"15 bit", TPixelFormat::pf15bit, {}, {0x00, 0x7C, 0xE0, 0x03}, {0x10, 0x42, 0x00, 0x00},
         0xFF0000, 0x00FF00, 0x848484, 0x000000},
        // 5-6-5: 0xF800 red, 0x07E0 green, 0x001F blue
        {"16 bit", TPixelFormat::pf16bit, {}, {0x00, 0xF8, 0xE0, 0x07}, {0x1F, 0x00, 0xFF, 0xFF},
         0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
        {"32 bit", TPixelFormat::pf32bit, {}, {1, 2, 3, 0, 4, 5, 6, 0},
         {7, 8, 9, 0, 10, 11, 12, 0}, 0x030201, 0x060504, 0x090807, 0x0C0B0A},
        {"device", TPixelFormat::pfDevice, {}, {1, 2, 3, 9, 4, 5, 6, 9},
         {7, 8, 9, 9, 10, 11, 12, 9}, 0x030201, 0x060504, 0x090807, 0x0C0B0A},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap B(2, 2, c.format);
        B.Palette = c.palette;
        std::memcpy(B.ScanLine(0), c.top.data(), c.top.size());
        std::memcpy(B.ScanLine(1), c.bottom.data(), c.bottom.size());
        B.SetPixelFormat(TPixelFormat::pf24bit);
        ASSERT_EQ(B.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(B.Stride(), 8);
        EXPECT_TRUE(B.Palette.empty());
        const std::uint8_t *Top = B.ScanLine(0), *Bottom = B.ScanLine(1);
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
    for (const auto &c : exact) {
        SCOPED_TRACE(c.name);
        TBitmap B(Source);
        B.SetPixelFormat(c.format);
        EXPECT_EQ(B.PixelFormat(), c.format);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X) {
                // 5-bit channels lose their low bits: 0x80 stays 0x84 after the round trip
                const QRgb Want = (c.format == TPixelFormat::pf15bit
                                   || c.format == TPixelFormat::pf16bit)
                        && Six[Y][X] == 0x808080
                    ? (c.format == TPixelFormat::pf15bit ? 0x848484u : 0x848284u)
                    : Six[Y][X];
                EXPECT_EQ(PixelOf(B, X, Y), Want) << X << "," << Y;
            }
    }
    // 8 bits: the cube holds 0x000000, 0xFF0000 ... ; 0x808080 takes the nearest grey
    TBitmap B8(Source);
    B8.SetPixelFormat(TPixelFormat::pf8bit);
    ASSERT_EQ(B8.Palette.size(), 256u);
    EXPECT_EQ(B8.ScanLine(0)[0], 5 * 36); // red
    EXPECT_EQ(PixelOf(B8, 0, 0), 0xFF0000u);
    EXPECT_EQ(PixelOf(B8, 2, 0), 0x0000FFu);
    const QRgb Grey = PixelOf(B8, 2, 1);
    EXPECT_LE(std::abs(qRed(Grey) - 0x80), 4);
    EXPECT_EQ(qRed(Grey), qBlue(Grey));
    // 1 bit: black and white, nearest
    TBitmap B1(Source);
    B1.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(PixelOf(B1, 0, 1), 0xFFFFFFu);
    EXPECT_EQ(PixelOf(B1, 1, 1), 0x000000u);
    EXPECT_EQ(PixelOf(B1, 2, 1), 0xFFFFFFu);
    // a palette picture going to a larger palette format keeps its palette and indices
    TBitmap P(3, 1, TPixelFormat::pf1bit);
    P.Palette = {0xFF123456, 0xFF654321};
    P.ScanLine(0)[0] = 0x40; // 0 1 0
    P.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(P.Palette, (std::vector<QRgb>{0xFF123456, 0xFF654321}));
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
                 {"1", TPixelFormat::pf1bit},   {"device", TPixelFormat::pfDevice}};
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
        const QRgb Black = B.Palette.empty() ? 0xFF000000 : (B.Palette[0] | 0xFF000000);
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
    Source.Palette = {0xFF010203, 0xFFFFFFFF};
    Source.ScanLine(1)[3] = 1;
    TBitmap Target(10, 10);
    Target.Assign(Source);
    EXPECT_EQ(Target.Width(), 4);
    EXPECT_EQ(Target.Height(), 2);
    EXPECT_EQ(Target.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Target.Palette, Source.Palette);
    EXPECT_EQ(Target.Bits(), Source.Bits());
    // the copy owns its pixels
    TBitmap Copy(Source);
    Copy.ScanLine(1)[3] = 0;
    EXPECT_EQ(Source.ScanLine(1)[3], 1);
    // the canvas draws on its own bitmap, also after a copy or a move
    TBitmap Moved(std::move(Copy));
    Moved.Canvas()->Brush.Color = 0xFFFFFF;
    Moved.Canvas()->FillRect(QRect(0, 0, 1, 1));
    EXPECT_EQ(Moved.ScanLine(0)[0], 1);
    EXPECT_EQ(Source.ScanLine(0)[0], 0);
}

TEST(TBitmapTest, ImageRoundTrip)
{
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

TEST(TBitmapTest, ColourConversion)
{
    EXPECT_EQ(ColorToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
    EXPECT_EQ(QColorToColor(ColorToQColor(0x00FF8001)), 0x00FF8001);
}

} // namespace
