#include "platform/graphics/Png.h"

#include "tests/fixtures/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// Writes a PNG of the given colour type and depth from raw rows with libpng's simple
// writer of the test, optionally with a palette and tRNS chunk.
struct TTestPng {
    int Width = 0, Height = 0, ColorType = PNG_COLOR_TYPE_RGB, Depth = 8;
    std::vector<std::vector<png_byte>> Rows;
    std::vector<png_color> Palette;
    std::vector<png_byte> Alphas; // tRNS of a palette picture
    bool TransparentGray = false;
    png_color_16 TransparentColor{};
    bool Interlaced = false;

    QByteArray Write() const
    {
        QByteArray Out;
        png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop Info = png_create_info_struct(Png);
        if (setjmp(png_jmpbuf(Png))) {
            png_destroy_write_struct(&Png, &Info);
            ADD_FAILURE() << "libpng could not write the test picture";
            return QByteArray();
        }
        png_set_write_fn(
            Png, &Out,
            [](png_structp P, png_bytep Data, png_size_t Length) {
                static_cast<QByteArray *>(png_get_io_ptr(P))
                    ->append(reinterpret_cast<const char *>(Data), qsizetype(Length));
            },
            nullptr);
        png_set_IHDR(Png, Info, Width, Height, Depth, ColorType,
            Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        if (!Palette.empty())
            png_set_PLTE(Png, Info, Palette.data(), int(Palette.size()));
        if (!Alphas.empty())
            png_set_tRNS(Png, Info, Alphas.data(), int(Alphas.size()), nullptr);
        if (TransparentGray)
            png_set_tRNS(Png, Info, nullptr, 0, &TransparentColor);
        png_write_info(Png, Info);
        const int Passes = png_set_interlace_handling(Png);
        for (int Pass = 0; Pass < Passes; ++Pass)
            for (const auto &Row : Rows)
                png_write_row(Png, Row.data());
        png_write_end(Png, Info);
        png_destroy_write_struct(&Png, &Info);
        return Out;
    }
};

TBitmap Decode(const QByteArray &Data)
{
    TPNGObject Png;
    Png.LoadFromStream(Data);
    TBitmap B;
    Png.AssignTo(B);
    return B;
}

QRgb PixelOf(const TBitmap &B, int X, int Y)
{
    const std::uint8_t *P = B.ScanLine(Y) + 3 * X;
    return qRgb(P[2], P[1], P[0]);
}

TEST(TPNGObjectTest, RoundTripIsExact)
{
    TBitmap Source(37, 11, TPixelFormat::pf24bit); // rows padded to 4 bytes
    std::srand(7);
    for (int Y = 0; Y < 11; ++Y)
        for (int X = 0; X < 3 * 37; ++X)
            Source.ScanLine(Y)[X] = std::uint8_t(std::rand());
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath("out.png");
    TPNGObject Out;
    Out.Assign(Source);
    Out.SaveToFile(Path);

    // Qt reads the file as the same picture (our writer makes ordinary RGB files) ...
    const QImage Check(Path);
    ASSERT_EQ(Check.format() == QImage::Format_RGB32 || Check.format() == QImage::Format_ARGB32
            || Check.format() == QImage::Format_RGB888,
        true);
    for (int Y = 0; Y < 11; ++Y)
        for (int X = 0; X < 37; ++X)
            ASSERT_EQ(Check.pixel(X, Y) & 0xFFFFFF, PixelOf(Source, X, Y) & 0xFFFFFF);

    // ... and so do we.
    TPNGObject In;
    In.LoadFromFile(Path);
    EXPECT_EQ(In.Width(), 37);
    EXPECT_EQ(In.Height(), 11);
    TBitmap Decoded;
    In.AssignTo(Decoded);
    EXPECT_EQ(Decoded.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Decoded.Bits(), Source.Bits());
}

TEST(TPNGObjectTest, TransparencyIsLaidOverWhite)
{
    // RGBA: opaque red, half-transparent blue, fully transparent black.
    TTestPng Rgba;
    Rgba.Width = 3;
    Rgba.Height = 1;
    Rgba.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    Rgba.Rows = {{255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 0, 0}};
    const TBitmap A = Decode(Rgba.Write());
    EXPECT_EQ(PixelOf(A, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(PixelOf(A, 1, 0), qRgb(127, 127, 255)); // 255 * 127 / 255 of white added
    EXPECT_EQ(PixelOf(A, 2, 0), qRgb(255, 255, 255));

    // Palette with tRNS: entry 1 transparent, entry 2 a quarter opaque green.
    TTestPng Pal;
    Pal.Width = 3;
    Pal.Height = 1;
    Pal.ColorType = PNG_COLOR_TYPE_PALETTE;
    Pal.Palette = {{10, 20, 30}, {0, 0, 0}, {0, 255, 0}};
    Pal.Alphas = {255, 0, 64};
    Pal.Rows = {{0, 1, 2}};
    const TBitmap P = Decode(Pal.Write());
    EXPECT_EQ(PixelOf(P, 0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(PixelOf(P, 1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(PixelOf(P, 2, 0), qRgb(191, 255, 191));

    // 16-bit grey with a transparent grey value and alpha-free pixels reduced to 8 bits.
    TTestPng Grey;
    Grey.Width = 2;
    Grey.Height = 1;
    Grey.ColorType = PNG_COLOR_TYPE_GRAY;
    Grey.Depth = 16;
    Grey.TransparentGray = true;
    Grey.TransparentColor.gray = 0x1234;
    Grey.Rows = {{0x80, 0x80, 0x12, 0x34}};
    const TBitmap G = Decode(Grey.Write());
    EXPECT_EQ(PixelOf(G, 0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(PixelOf(G, 1, 0), qRgb(255, 255, 255));
}

TEST(TPNGObjectTest, LowDepthsAndInterlacingDecode)
{
    // 1-bit grey, interlaced, 10 x 3 checkerboard.
    TTestPng Bits;
    Bits.Width = 10;
    Bits.Height = 3;
    Bits.ColorType = PNG_COLOR_TYPE_GRAY;
    Bits.Depth = 1;
    Bits.Interlaced = true;
    for (int Y = 0; Y < 3; ++Y)
        Bits.Rows.push_back({png_byte(Y % 2 ? 0x55 : 0xAA), png_byte(Y % 2 ? 0x40 : 0x80)});
    const TBitmap B = Decode(Bits.Write());
    ASSERT_EQ(B.Width(), 10);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 10; ++X)
            ASSERT_EQ(PixelOf(B, X, Y), (X + Y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                << X << "," << Y;
}

// A header naming a picture larger than the limits is refused before any pixel memory is
// taken; so are files that are not PNG at all.
TEST(TPNGObjectTest, OversizedAndForeignFilesAreRefused)
{
    TTestPng Small;
    Small.Width = 1;
    Small.Height = 1;
    Small.Rows = {{1, 2, 3}};
    QByteArray Huge = Small.Write();
    // IHDR data starts at byte 16: width and height big-endian, then the CRC at byte 29.
    const auto Put32 = [&Huge](int At, quint32 V) {
        for (int I = 0; I < 4; ++I)
            Huge[At + I] = char(V >> (24 - 8 * I));
    };
    Put32(16, 20000);
    Put32(20, 20000);
    Put32(29,
        quint32(png_uint_32(crc32(0, reinterpret_cast<const Bytef *>(Huge.constData()) + 12, 17))));
    TPNGObject Png;
    try {
        Png.LoadFromStream(Huge);
        FAIL() << "a 20000 x 20000 header was accepted";
    } catch (const EInvalidGraphic &E) {
        EXPECT_NE(std::string(E.what()).find("too large"), std::string::npos) << E.what();
    }
    EXPECT_THROW(Png.LoadFromStream("GIF89a not a png"), EInvalidGraphic);
    EXPECT_THROW(Png.LoadFromStream(QByteArray()), EInvalidGraphic);
    const QByteArray Good = Small.Write();
    EXPECT_THROW(Png.LoadFromStream(Good.left(20)), EInvalidGraphic);
    EXPECT_TRUE(Png.Empty());

    // Cut in the image data: the header loads, decoding fails and the target stays.
    Png.LoadFromStream(Good.left(Good.size() - 20));
    TBitmap Target(2, 2, TPixelFormat::pf24bit);
    EXPECT_THROW(Png.AssignTo(Target), EInvalidGraphic);
    EXPECT_EQ(Target.Width(), 2);
}

// PngSuite pictures decode as Qt's own reader decodes them (a second route), with
// transparency laid over white; interlaced files match their plain twins.
TEST(TPNGObjectTest, PngSuiteMatchesQt)
{
    REQUIRE_TESTDATA();
    const QDir Suite(TestData("pngsuite"));
    const QStringList Files = Suite.entryList({"*.png"}, QDir::Files);
    ASSERT_GT(Files.size(), 150);
    int Compared = 0;
    for (const QString &Name : Files) {
        // Qt misreads the colour-keyed 16-bit RGB files; they are checked below.
        if (Name.startsWith('x') || Name == "tbbn2c16.png" || Name == "tbgn2c16.png")
            continue;
        SCOPED_TRACE(Name.toStdString());
        TPNGObject Png;
        Png.LoadFromFile(Suite.filePath(Name));
        TBitmap B;
        Png.AssignTo(B);
        const QImage Ref(Suite.filePath(Name));
        ASSERT_FALSE(Ref.isNull());
        ASSERT_EQ(B.Width(), Ref.width());
        ASSERT_EQ(B.Height(), Ref.height());
        int Wrong = 0;
        for (int Y = 0; Y < Ref.height(); ++Y)
            for (int X = 0; X < Ref.width(); ++X) {
                const QRgb R = Ref.pixel(X, Y), Got = PixelOf(B, X, Y);
                const int A = qAlpha(R);
                const auto Over = [A](int C) { return (C * A + 255 * (255 - A)) / 255.0; };
                if (std::abs(qRed(Got) - Over(qRed(R))) > 1.6
                    || std::abs(qGreen(Got) - Over(qGreen(R))) > 1.6
                    || std::abs(qBlue(Got) - Over(qBlue(R))) > 1.6)
                    if (Wrong++ == 0)
                        ADD_FAILURE() << "first wrong pixel " << X << "," << Y << ": " << std::hex
                                      << Got << " for " << R;
            }
        EXPECT_EQ(Wrong, 0);
        ++Compared;
    }
    EXPECT_GT(Compared, 150);

    const auto Load = [&Suite](const QString &Name) {
        TPNGObject Png;
        Png.LoadFromFile(Suite.filePath(Name));
        TBitmap B;
        Png.AssignTo(B);
        return B;
    };
    // The same picture with 16-bit and 8-bit samples and a transparent colour key.
    EXPECT_EQ(Load("tbbn2c16.png").Bits(), Load("tbrn2c08.png").Bits());
    EXPECT_EQ(Load("tbgn2c16.png").Bits(), Load("tbrn2c08.png").Bits());
    for (const char *Pair : {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02",
             "3p04", "3p08", "4a08", "4a16", "6a08", "6a16"}) {
        SCOPED_TRACE(Pair);
        EXPECT_EQ(Load(QString("basi%1.png").arg(Pair)).Bits(),
            Load(QString("basn%1.png").arg(Pair)).Bits());
    }
}

} // namespace
