#include "platform/graphics/Gif.h"

#include "tests/fixtures/TestData.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// A one-frame GIF written with giflib's encoder, as the tests need it.
struct TTestGif {
    int ScreenWidth = 0, ScreenHeight = 0, Background = 0;
    std::vector<GifColorType> Colors;      // global colour table, a power of two long, or none
    std::vector<GifColorType> LocalColors; // the frame's own table, or none
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlace = false;
    int Transparent = -1;
    std::vector<GifPixelType> Pixels; // Width x Height, top row first

    QByteArray Write() const
    {
        QByteArray Out;
        int Error = 0;
        GifFileType *Gif = EGifOpen(
            &Out,
            [](GifFileType *G, const GifByteType *Data, int Length) {
                static_cast<QByteArray *>(G->UserData)
                    ->append(reinterpret_cast<const char *>(Data), Length);
                return Length;
            },
            &Error);
        ColorMapObject *Map =
            Colors.empty() ? nullptr : GifMakeMapObject(int(Colors.size()), Colors.data());
        ColorMapObject *LocalMap = LocalColors.empty()
            ? nullptr
            : GifMakeMapObject(int(LocalColors.size()), LocalColors.data());
        EGifSetGifVersion(Gif, true);
        bool Ok = EGifPutScreenDesc(Gif, ScreenWidth, ScreenHeight, 8, Background, Map) == GIF_OK;
        if (Transparent >= 0) {
            GraphicsControlBlock Control{};
            Control.TransparentColor = Transparent;
            GifByteType Extension[4];
            const size_t Length = EGifGCBToExtension(&Control, Extension);
            Ok = Ok
                && EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, int(Length), Extension) == GIF_OK;
        }
        Ok = Ok && EGifPutImageDesc(Gif, Left, Top, Width, Height, Interlace, LocalMap) == GIF_OK;
        // An interlaced frame is stored in pass order: rows 0, 8, ..; 4, 12, ..; 2, 6, ..; 1, 3, ..
        std::vector<int> Order;
        if (Interlace) {
            for (int Y = 0; Y < Height; Y += 8)
                Order.push_back(Y);
            for (int Y = 4; Y < Height; Y += 8)
                Order.push_back(Y);
            for (int Y = 2; Y < Height; Y += 4)
                Order.push_back(Y);
            for (int Y = 1; Y < Height; Y += 2)
                Order.push_back(Y);
        } else
            for (int Y = 0; Y < Height; ++Y)
                Order.push_back(Y);
        std::vector<GifPixelType> Row(static_cast<std::size_t>(Width));
        for (int Y : Order) {
            std::copy_n(Pixels.begin() + std::ptrdiff_t(Y) * Width, Width, Row.begin());
            Ok = Ok && EGifPutLine(Gif, Row.data(), Width) == GIF_OK;
        }
        Ok = EGifCloseFile(Gif, &Error) == GIF_OK && Ok;
        GifFreeMapObject(Map);
        GifFreeMapObject(LocalMap);
        EXPECT_TRUE(Ok) << "giflib could not write the test picture";
        return Out;
    }
};

std::vector<GifColorType> FourColors()
{
    return {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {40, 50, 60}};
}

TBitmap Decode(const QByteArray &Data)
{
    TGIFImage Gif;
    Gif.LoadFromStream(Data);
    TBitmap B;
    Gif.AssignTo(B);
    return B;
}

// The colour of a pixel of an 8-bit or 24-bit bitmap.
QRgb ColorAt(const TBitmap &B, int X, int Y)
{
    if (B.PixelFormat() == TPixelFormat::pf8bit)
        return B.Palette().at(B.ScanLine(Y)[X]) | 0xFF000000;
    const std::uint8_t *P = B.ScanLine(Y) + 3 * X;
    return qRgb(P[2], P[1], P[0]);
}

void SetColor(TBitmap &B, int X, int Y, QRgb C)
{
    std::uint8_t *P = B.ScanLine(Y) + 3 * X;
    P[0] = std::uint8_t(qBlue(C));
    P[1] = std::uint8_t(qGreen(C));
    P[2] = std::uint8_t(qRed(C));
}

// A photo-like picture of strong colours: hue, saturation and brightness drift across it, with
// sensor noise, so saturated regions lie next to dark and pale ones.
TBitmap ColourfulPhoto(int W, int H)
{
    TBitmap B(W, H, TPixelFormat::pf24bit);
    std::uint32_t Seed = 12345;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const double U = double(X) / W, V = double(Y) / H;
            const QColor C = QColor::fromHsvF(std::fmod(3 + 2.2 * U + 0.8 * std::sin(5.1 * V), 1.0),
                std::clamp(0.55 + 0.5 * std::sin(3.3 * U - 2.1 * V), 0.0, 1.0),
                std::clamp(0.6 + 0.45 * std::cos(4.2 * V + 1.3 * U), 0.0, 1.0));
            int Noise[3];
            for (int &N : Noise) {
                Seed = Seed * 1103515245 + 12345;
                N = int((Seed >> 16) % 17) - 8;
            }
            SetColor(B, X, Y,
                qRgb(std::clamp(C.red() + Noise[0], 0, 255),
                    std::clamp(C.green() + Noise[1], 0, 255),
                    std::clamp(C.blue() + Noise[2], 0, 255)));
        }
    return B;
}

// Peak signal-to-noise ratio of B against A over the three channels, in dB.
double Psnr(const TBitmap &A, const TBitmap &B)
{
    double Sum = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X) {
            const QRgb P = ColorAt(A, X, Y), Q = ColorAt(B, X, Y);
            for (const int D : {qRed(P) - qRed(Q), qGreen(P) - qGreen(Q), qBlue(P) - qBlue(Q)})
                Sum += D * D;
        }
    return 10 * std::log10(255.0 * 255.0 * 3 * A.Width() * A.Height() / Sum);
}

TBitmap SavedAndLoaded(const TBitmap &Source)
{
    TGIFImage Gif;
    Gif.Assign(Source);
    return Decode(Gif.SaveToStream());
}

TEST(TGIFImageTest, FewColoursRoundTripExactly)
{
    // 31 x 17 pixels in 256 colours, the most a palette holds.
    TBitmap Source(31, 17, TPixelFormat::pf24bit);
    for (int Y = 0; Y < 17; ++Y)
        for (int X = 0; X < 31; ++X) {
            const int K = (X * 17 + Y * 5) % 256;
            SetColor(Source, X, Y, qRgb(K, 255 - K, (K * 7) % 256));
        }
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath("few.gif");
    TGIFImage Out;
    Out.Assign(Source);
    Out.SaveToFile(Path);

    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.read(6), "GIF89a");
    const QImage Check(Path); // Qt's reader as a second route
    ASSERT_EQ(Check.size(), QSize(31, 17));

    TGIFImage In;
    In.LoadFromFile(Path);
    TBitmap Decoded;
    In.AssignTo(Decoded);
    ASSERT_EQ(Decoded.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(Decoded.Width(), 31);
    ASSERT_EQ(Decoded.Height(), 17);
    EXPECT_LE(Decoded.Palette().size(), 256u);
    for (int Y = 0; Y < 17; ++Y)
        for (int X = 0; X < 31; ++X) {
            ASSERT_EQ(ColorAt(Decoded, X, Y), ColorAt(Source, X, Y)) << X << "," << Y;
            ASSERT_EQ(Check.pixel(X, Y) | 0xFF000000, ColorAt(Source, X, Y)) << X << "," << Y;
        }

    // A palette bitmap keeps its colours too.
    TBitmap Pal(9, 3, TPixelFormat::pf8bit);
    Pal.SetPalette({qRgb(1, 2, 3), qRgb(250, 128, 0), qRgb(9, 9, 9)});
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 9; ++X)
            Pal.ScanLine(Y)[X] = std::uint8_t((X + Y) % 3);
    TGIFImage Gif;
    Gif.Assign(Pal);
    const TBitmap Back = Decode(Gif.SaveToStream());
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 9; ++X)
            ASSERT_EQ(ColorAt(Back, X, Y), ColorAt(Pal, X, Y)) << X << "," << Y;
}

// A smooth 24-bit gradient is reduced to 256 colours with error diffusion: close to the
// original on average, with many palette entries in use and no bands.
TEST(TGIFImageTest, GradientsAreDitheredWithoutBanding)
{
    const int W = 256, H = 96;
    TBitmap Source(W, H, TPixelFormat::pf24bit);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            SetColor(Source, X, Y, qRgb(X, (X + 2 * Y) / 2, 255 - Y));
    TGIFImage Gif;
    Gif.Assign(Source);
    const TBitmap Back = Decode(Gif.SaveToStream());
    ASSERT_EQ(Back.PixelFormat(), TPixelFormat::pf8bit);

    double Error = 0;
    std::set<int> Indices;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const QRgb A = ColorAt(Source, X, Y), B = ColorAt(Back, X, Y);
            Error += std::abs(qRed(A) - qRed(B)) + std::abs(qGreen(A) - qGreen(B))
                + std::abs(qBlue(A) - qBlue(B));
            Indices.insert(Back.ScanLine(Y)[X]);
        }
    EXPECT_LT(Error / (3.0 * W * H), 6.0);
    EXPECT_GT(Indices.size(), 150u);

    // Averaged over strips of 4 columns, the dithered red follows the original ramp, 4
    // steps a strip; a banded picture would stay flat for some strips and then jump. (The
    // ends of a ramp flatten a little: no mix of palette colours lies beyond them.)
    const int Strip = 4;
    std::vector<double> Columns(W / Strip), Rows(H / Strip);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            Columns[X / Strip] += qRed(ColorAt(Back, X, Y)) / double(H * Strip);
            Rows[Y / Strip] += qBlue(ColorAt(Back, X, Y)) / double(W * Strip);
        }
    for (int S = 4; S < W / Strip - 4; ++S) {
        ASSERT_NEAR(Columns[S], S * Strip + 1.5, 4.0) << "strip " << S;
        ASSERT_NEAR(Columns[S] - Columns[S - 1], Strip, 2.5) << "strip " << S;
    }
    // The same for the blue ramp down the rows.
    for (int S = 4; S < H / Strip - 4; ++S) {
        ASSERT_NEAR(Rows[S], 255 - S * Strip - 1.5, 4.0) << "strip " << S;
        ASSERT_NEAR(Rows[S] - Rows[S - 1], -Strip, 2.5) << "strip " << S;
    }
}

// A photo of strong colours keeps them: close to the original over all (a median-cut palette
// of 5-bit cells gives 24.6 dB here), and where a channel is nearly off in the original it
// stays nearly off (that palette lifts it by 11 to 19) instead of turning dull.
TEST(TGIFImageTest, PhotoKeepsItsColours)
{
    const TBitmap Source = ColourfulPhoto(192, 128);
    const TBitmap Back = SavedAndLoaded(Source);
    ASSERT_EQ(Back.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_LE(Back.Palette().size(), 256u);
    EXPECT_GT(Psnr(Source, Back), 27.0);

    using TChannel = int (*)(QRgb);
    for (const TChannel Channel : {TChannel(qRed), TChannel(qGreen), TChannel(qBlue)}) {
        double Original = 0, Saved = 0;
        int Count = 0;
        for (int Y = 0; Y < Source.Height(); ++Y)
            for (int X = 0; X < Source.Width(); ++X)
                if (Channel(ColorAt(Source, X, Y)) <= 10) {
                    Original += Channel(ColorAt(Source, X, Y));
                    Saved += Channel(ColorAt(Back, X, Y));
                    ++Count;
                }
        ASSERT_GT(Count, 200);
        EXPECT_LT(Saved / Count - Original / Count, 8.0);
    }
}

// Full ramps of red, green, blue and grey above a strip of photo competing for the palette:
// error diffusion only mixes colours between palette entries, so each ramp reaches 0 and 255
// only when its ends have entries of their own.
TEST(TGIFImageTest, RampEndsSurvive)
{
    TBitmap Source = ColourfulPhoto(256, 96);
    const QRgb Ends[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    for (int Y = 0; Y < 64; ++Y)
        for (int X = 0; X < 256; ++X) {
            const QRgb End = Ends[Y / 16];
            SetColor(Source, X, Y,
                qRgb(qRed(End) * X / 255, qGreen(End) * X / 255, qBlue(End) * X / 255));
        }
    const TBitmap Back = SavedAndLoaded(Source);
    EXPECT_LE(Back.Palette().size(), 256u);
    const struct {
        const char *Name;
        int (*Channel)(QRgb);
    } Bands[] = {{"red", qRed}, {"green", qGreen}, {"blue", qBlue}, {"grey", qGreen}};
    for (int Band = 0; Band < 4; ++Band) {
        SCOPED_TRACE(Bands[Band].Name);
        int Low = 255, High = 0;
        double First = 0, Last = 0; // means of the first and last 4 columns: 1.5 and 253.5
        for (int Y = 16 * Band; Y < 16 * Band + 16; ++Y)
            for (int X = 0; X < 256; ++X) {
                const int V = Bands[Band].Channel(ColorAt(Back, X, Y));
                Low = std::min(Low, V);
                High = std::max(High, V);
                if (X < 4)
                    First += V / 64.0;
                if (X >= 252)
                    Last += V / 64.0;
            }
        EXPECT_EQ(Low, 0);
        EXPECT_EQ(High, 255);
        EXPECT_NEAR(First, 1.5, 3);
        EXPECT_NEAR(Last, 253.5, 3);
    }
}

TEST(TGIFImageTest, FirstFrameIsPlacedOnTheScreen)
{
    // A 2 x 2 frame at (1, 1) of a 4 x 3 screen whose background is entry 3; entry 1 of
    // the frame is transparent and shows white.
    TTestGif G;
    G.ScreenWidth = 4;
    G.ScreenHeight = 3;
    G.Background = 3;
    G.Colors = FourColors();
    G.Left = 1;
    G.Top = 1;
    G.Width = 2;
    G.Height = 2;
    G.Transparent = 1;
    G.Pixels = {0, 1, 2, 0};
    const TBitmap B = Decode(G.Write());
    ASSERT_EQ(B.Width(), 4);
    ASSERT_EQ(B.Height(), 3);
    const QRgb Bg = qRgb(40, 50, 60), White = qRgb(255, 255, 255);
    const QRgb Expected[3][4] = {{Bg, Bg, Bg, Bg}, {Bg, qRgb(255, 0, 0), White, Bg},
        {Bg, qRgb(0, 0, 255), qRgb(255, 0, 0), Bg}};
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X)
            EXPECT_EQ(ColorAt(B, X, Y), Expected[Y][X]) << X << "," << Y;
}

// Without a global colour table the screen around the frame is white. A frame whose own table
// is full, every entry in use and none of them white, leaves it white too: the picture then
// comes as 24 bits.
TEST(TGIFImageTest, ScreenAroundAFrameWithoutGlobalColoursIsWhite)
{
    const struct {
        const char *Name;
        int Colors;
        TPixelFormat Format;
    } Cases[] = {
        {"four colours", 4, TPixelFormat::pf8bit},
        {"a full table", 256, TPixelFormat::pf24bit},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        TTestGif G;
        G.ScreenWidth = 20;
        G.ScreenHeight = 19;
        G.Left = 2;
        G.Top = 3;
        G.Width = G.Height = 16;
        for (int I = 0; I < C.Colors; ++I)
            G.LocalColors.push_back({GifByteType(I), GifByteType(128 + I / 2), 64});
        for (int I = 0; I < 256; ++I)
            G.Pixels.push_back(GifPixelType(I % C.Colors));
        const TBitmap B = Decode(G.Write());
        ASSERT_EQ(B.Width(), 20);
        ASSERT_EQ(B.Height(), 19);
        EXPECT_EQ(B.PixelFormat(), C.Format);
        for (int Y = 0; Y < 19; ++Y)
            for (int X = 0; X < 20; ++X) {
                QRgb Expected = qRgb(255, 255, 255);
                if (X >= 2 && X < 18 && Y >= 3) {
                    const int I = ((Y - 3) * 16 + X - 2) % C.Colors;
                    Expected = qRgb(I, 128 + I / 2, 64);
                }
                ASSERT_EQ(ColorAt(B, X, Y), Expected) << X << "," << Y;
            }
    }
}

TEST(TGIFImageTest, InterlacedFramesAreReordered)
{
    TTestGif G;
    G.ScreenWidth = G.Width = 3;
    G.ScreenHeight = G.Height = 13;
    G.Colors = FourColors();
    G.Interlace = true;
    for (int Y = 0; Y < 13; ++Y)
        for (int X = 0; X < 3; ++X)
            G.Pixels.push_back(GifPixelType((Y * 3 + X) % 4));
    const TBitmap B = Decode(G.Write());
    ASSERT_EQ(B.Height(), 13);
    for (int Y = 0; Y < 13; ++Y)
        for (int X = 0; X < 3; ++X)
            ASSERT_EQ(B.ScanLine(Y)[X], (Y * 3 + X) % 4) << X << "," << Y;
}

// A screen of 65535 x 65535 around a 1 x 1 frame must not make a 4-gigapixel canvas.
TEST(TGIFImageTest, HugeScreenAroundATinyFrameGivesTheFrame)
{
    TTestGif G;
    G.ScreenWidth = G.ScreenHeight = 65535;
    G.Colors = FourColors();
    G.Width = G.Height = 1;
    G.Pixels = {2};
    const TBitmap B = Decode(G.Write());
    EXPECT_EQ(B.Width(), 1);
    EXPECT_EQ(B.Height(), 1);
    EXPECT_EQ(ColorAt(B, 0, 0), qRgb(0, 0, 255));
}

TEST(TGIFImageTest, DamagedFilesAreRefused)
{
    TGIFImage Gif;
    EXPECT_THROW(Gif.LoadFromStream(QByteArray()), EInvalidGraphic);
    EXPECT_THROW(Gif.LoadFromStream("This is a text file, not a picture."), EInvalidGraphic);
    TTestGif G;
    G.ScreenWidth = G.Width = 40;
    G.ScreenHeight = G.Height = 40;
    G.Colors = FourColors();
    unsigned Seed = 1; // noise, so the data spans several sub-blocks
    for (int I = 0; I < 1600; ++I) {
        Seed = Seed * 1103515245 + 12345;
        G.Pixels.push_back(GifPixelType((Seed >> 16) % 4));
    }
    const QByteArray Good = G.Write();
    EXPECT_THROW(Gif.LoadFromStream(Good.left(13)), EInvalidGraphic); // screen only
    EXPECT_THROW(Gif.LoadFromStream(Good.left(30)), EInvalidGraphic); // inside the colours
    EXPECT_TRUE(Gif.Empty());
    // The frame's data is declared far larger than the file could hold.
    QByteArray Big = Good;
    const int Desc = Big.indexOf(char(0x2C));
    ASSERT_GT(Desc, 0);
    Big[Desc + 5] = char(0x40); // 8000 x 8000: within the bitmap limits, not the data's
    Big[Desc + 6] = char(0x1F);
    Big[Desc + 7] = char(0x40);
    Big[Desc + 8] = char(0x1F);
    EXPECT_THROW(Gif.LoadFromStream(Big), EInvalidGraphic);

    // A file cut inside the frame keeps the rows it has.
    TGIFImage Cut;
    ASSERT_NO_THROW(Cut.LoadFromStream(Good.left(Good.size() - 40)));
    TBitmap B;
    Cut.AssignTo(B);
    EXPECT_EQ(B.Width(), 40);
    EXPECT_EQ(B.ScanLine(0)[5], G.Pixels[5]);

    TGIFImage Empty;
    EXPECT_THROW(Empty.AssignTo(B), EInvalidGraphic);
    EXPECT_THROW(Empty.SaveToStream(), EInvalidGraphic);
}

TEST(TGIFImageTest, LoadedFileIsSavedUnchanged)
{
    REQUIRE_TESTDATA();
    QFile File(TestData("gif/peterdn-gif-test-suite/animated_loop.gif"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Data = File.readAll();
    TGIFImage Gif;
    Gif.LoadFromStream(Data);
    EXPECT_EQ(Gif.SaveToStream(), Data); // every frame of the animation kept
}

// First frames of corpus files decode as Qt's reader decodes them.
TEST(TGIFImageTest, CorpusFramesMatchQt)
{
    REQUIRE_TESTDATA();
    for (const char *File : {"gif/peterdn-gif-test-suite/static_nontransparent.gif",
             "gif/peterdn-gif-test-suite/animated_loop_interlaced.gif",
             "gif/pygif-test-suite/interlace.gif", "gif/pygif-test-suite/depth5.gif",
             "gif/pygif-test-suite/local-color-table.gif"}) {
        SCOPED_TRACE(File);
        TGIFImage Gif;
        Gif.LoadFromFile(TestData(File));
        TBitmap B;
        Gif.AssignTo(B);
        const QImage Ref(TestData(File));
        ASSERT_EQ(QSize(B.Width(), B.Height()), Ref.size());
        // Qt leaves the screen outside the first frame transparent; we fill it with the
        // background colour, so only Qt's opaque pixels are compared.
        int Wrong = 0, Compared = 0;
        for (int Y = 0; Y < Ref.height(); ++Y)
            for (int X = 0; X < Ref.width(); ++X)
                if (qAlpha(Ref.pixel(X, Y)) == 255) {
                    Wrong += ColorAt(B, X, Y) != Ref.pixel(X, Y);
                    ++Compared;
                }
        EXPECT_EQ(Wrong, 0);
        EXPECT_GT(Compared, 0);
    }
}

} // namespace
