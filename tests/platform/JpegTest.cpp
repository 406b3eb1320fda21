#include "platform/graphics/Jpeg.h"

#include "tests/fixtures/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// A smooth colour picture with some detail, as a photograph would have.
TBitmap MakePhoto(int W, int H)
{
    TBitmap B(W, H, TPixelFormat::pf24bit);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            std::uint8_t *P = B.ScanLine(Y) + 3 * X;
            P[0] = std::uint8_t(128 + 100 * std::sin(X / 9.0));
            P[1] = std::uint8_t(255 * Y / (H - 1));
            P[2] = std::uint8_t(255 * X / (W - 1));
        }
    return B;
}

// Mean absolute difference per channel of two 24-bit bitmaps of one size.
double MeanError(const TBitmap &A, const TBitmap &B)
{
    double Sum = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < 3 * A.Width(); ++X)
            Sum += std::abs(int(A.ScanLine(Y)[X]) - int(B.ScanLine(Y)[X]));
    return Sum / (3.0 * A.Width() * A.Height());
}

TBitmap Decode(const QString &FileName)
{
    TJPEGImage Jpeg;
    Jpeg.LoadFromFile(FileName);
    TBitmap B;
    Jpeg.AssignTo(B);
    return B;
}

QByteArray Encode(const TBitmap &B, int Quality)
{
    TJPEGImage Jpeg;
    Jpeg.CompressionQuality = Quality;
    Jpeg.Assign(B);
    return Jpeg.SaveToStream();
}

TEST(TJPEGImageTest, RoundTripAtHighQualityIsClose)
{
    const TBitmap Source = MakePhoto(67, 45); // not a multiple of the 16-pixel blocks
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Path = Dir.filePath("photo.jpg");
    TJPEGImage Out;
    Out.CompressionQuality = 95;
    Out.Assign(Source);
    Out.SaveToFile(Path);

    TJPEGImage In;
    In.LoadFromFile(Path);
    EXPECT_EQ(In.Width(), 67);
    EXPECT_EQ(In.Height(), 45);
    TBitmap Decoded;
    In.AssignTo(Decoded);
    ASSERT_EQ(Decoded.Width(), 67);
    ASSERT_EQ(Decoded.Height(), 45);
    EXPECT_EQ(Decoded.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_LT(MeanError(Source, Decoded), 2.5);
}

TEST(TJPEGImageTest, QualityShapesTheFileAndIsClamped)
{
    const TBitmap Source = MakePhoto(128, 96);
    const QByteArray Q100 = Encode(Source, 100), Q10 = Encode(Source, 10);
    EXPECT_GT(Q100.size(), 2 * Q10.size());
    EXPECT_EQ(Encode(Source, 0), Encode(Source, 1));
    EXPECT_EQ(Encode(Source, 250), Q100);

    TJPEGImage Low;
    Low.LoadFromStream(Q10);
    TBitmap Decoded;
    Low.AssignTo(Decoded);
    EXPECT_GT(MeanError(Source, Decoded), 1.0); // quality 10 really is lossy
    EXPECT_LT(MeanError(Source, Decoded), 12.0);
}

TEST(TJPEGImageTest, TakesPaletteBitmapsAndKeepsTheObjectsQuality)
{
    TBitmap Source(16, 16, TPixelFormat::pf8bit);
    Source.SetPalette(std::vector<QRgb>(256, qRgb(0, 0, 0)));
    Source.SetPaletteEntry(1, qRgb(200, 40, 10));
    std::fill(Source.Bits().begin(), Source.Bits().end(), 1);
    TJPEGImage Jpeg;
    Jpeg.CompressionQuality = 90;
    Jpeg.Assign(Source);
    EXPECT_EQ(Jpeg.CompressionQuality, 90);
    TJPEGImage Back;
    Back.LoadFromStream(Jpeg.SaveToStream());
    TBitmap Decoded;
    Back.AssignTo(Decoded);
    const std::uint8_t *P = Decoded.ScanLine(8) + 3 * 8;
    EXPECT_NEAR(P[2], 200, 4);
    EXPECT_NEAR(P[1], 40, 4);
    EXPECT_NEAR(P[0], 10, 4);
}

TEST(TJPEGImageTest, LoadedFileIsSavedUnchanged)
{
    const QByteArray Data = Encode(MakePhoto(20, 20), 50);
    TJPEGImage Jpeg;
    Jpeg.LoadFromStream(Data);
    EXPECT_EQ(Jpeg.SaveToStream(), Data);
}

TEST(TJPEGImageTest, BadHeadersAreRefusedOnLoad)
{
    TJPEGImage Jpeg;
    EXPECT_THROW(Jpeg.LoadFromStream(QByteArray()), EInvalidGraphic);
    EXPECT_THROW(Jpeg.LoadFromStream("This is a text file, not a picture."), EInvalidGraphic);
    const QByteArray Good = Encode(MakePhoto(20, 20), 75);
    EXPECT_THROW(Jpeg.LoadFromStream(Good.left(100)), EInvalidGraphic);
    EXPECT_TRUE(Jpeg.Empty());
    TBitmap Target;
    EXPECT_THROW(Jpeg.AssignTo(Target), EInvalidGraphic);
    EXPECT_THROW(Jpeg.SaveToStream(), EInvalidGraphic);
}

TEST(TJPEGImageTest, DamagedScanDataFailsOnAssignAndLeavesTargetAlone)
{
    REQUIRE_TESTDATA();
    TJPEGImage Jpeg;
    ASSERT_NO_THROW(Jpeg.LoadFromFile(TestData("jpeg/derived/damaged_scan_data.jpg")));
    EXPECT_EQ(Jpeg.Width(), 227);
    TBitmap Target = MakePhoto(5, 4);
    const TBitmap Before = Target;
    EXPECT_THROW(Jpeg.AssignTo(Target), EInvalidGraphic);
    ASSERT_EQ(Target.Width(), 5);
    ASSERT_EQ(Target.Height(), 4);
    EXPECT_EQ(Target.Bits(), Before.Bits());
}

TEST(TJPEGImageTest, TruncatedFilesDecodeWithTheRestFilled)
{
    REQUIRE_TESTDATA();
    const TBitmap Whole = Decode(TestData("jpeg/libjpeg-turbo/testorig.jpg"));
    const TBitmap Half = Decode(TestData("jpeg/derived/truncated_half.jpg"));
    ASSERT_EQ(Half.Width(), 227);
    ASSERT_EQ(Half.Height(), 149);
    // The rows the file still holds decode as in the whole file ...
    for (int Y = 0; Y < 32; ++Y)
        ASSERT_EQ(std::memcmp(Half.ScanLine(Y), Whole.ScanLine(Y), 3 * 227), 0) << "row " << Y;
    // ... and the bottom row, past the end of the data, is one flat colour.
    const std::uint8_t *Last = Half.ScanLine(148);
    for (int X = 1; X < 227; ++X)
        ASSERT_EQ(std::memcmp(Last, Last + 3 * X, 3), 0);

    // A progressive file cut inside a table segment keeps the scans before the cut.
    const TBitmap Progressive = Decode(TestData("jpeg/derived/truncated_progressive.jpg"));
    ASSERT_EQ(Progressive.Width(), 227);
    EXPECT_LT(MeanError(Progressive, Whole), 12.0);

    // A file of our own cut in its scan data.
    const QByteArray Data = Encode(MakePhoto(64, 64), 90);
    TJPEGImage Cut;
    Cut.LoadFromStream(Data.left(Data.size() * 2 / 3));
    TBitmap Partial;
    ASSERT_NO_THROW(Cut.AssignTo(Partial));
    EXPECT_EQ(Partial.Height(), 64);
}

// Every coding variant of the libjpeg-turbo test picture decodes to that picture.
TEST(TJPEGImageTest, CodingVariantsDecodeToThePicture)
{
    REQUIRE_TESTDATA();
    const TBitmap Reference = Decode(TestData("jpeg/libjpeg-turbo/testorig.jpg"));
    const struct {
        const char *file;
        double maxError;
    } cases[] = {
        {"jpeg/libjpeg-turbo/testimgari.jpg", 3}, // arithmetic coding
        {"jpeg/libjpeg-turbo/testimgint.jpg", 3},
        {"jpeg/derived/progressive.jpg", 3},
        {"jpeg/derived/arithmetic.jpg", 3},
        {"jpeg/derived/arithmetic_progressive.jpg", 3},
        {"jpeg/derived/progressive_restart.jpg", 3},
        {"jpeg/derived/restart_every_mcu.jpg", 3},
        {"jpeg/derived/sample_411.jpg", 5},
        {"jpeg/derived/rgb_colorspace.jpg", 3},
        {"jpeg/derived/cmyk_adobe.jpg", 6}, // inverted CMYK with an Adobe marker
        {"jpeg/derived/cmyk_progressive.jpg", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const TBitmap B = Decode(TestData(c.file));
        ASSERT_EQ(B.Width(), 227);
        ASSERT_EQ(B.Height(), 149);
        EXPECT_LT(MeanError(B, Reference), c.maxError);
    }
    // Grey files become 24-bit grey near the reference's luminance.
    for (const char *File :
        {"jpeg/derived/grayscale.jpg", "jpeg/derived/grayscale_progressive.jpg"}) {
        SCOPED_TRACE(File);
        const TBitmap B = Decode(TestData(File));
        ASSERT_EQ(B.Width(), 227);
        double Sum = 0;
        for (int Y = 0; Y < 149; ++Y)
            for (int X = 0; X < 227; ++X) {
                const std::uint8_t *P = B.ScanLine(Y) + 3 * X, *R = Reference.ScanLine(Y) + 3 * X;
                ASSERT_TRUE(P[0] == P[1] && P[1] == P[2]);
                Sum += std::abs(P[0] - (0.114 * R[0] + 0.587 * R[1] + 0.299 * R[2]));
            }
        EXPECT_LT(Sum / (227 * 149), 3.0);
    }
    const struct {
        const char *file;
        int w, h;
    } sizes[] = {
        {"jpeg/derived/crop_40x34.jpg", 40, 34},
        {"jpeg/derived/one_pixel.jpg", 1, 1},
        {"jpeg/derived/tiny_3x2.jpg", 3, 2},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.file);
        const TBitmap B = Decode(TestData(c.file));
        EXPECT_EQ(B.Width(), c.w);
        EXPECT_EQ(B.Height(), c.h);
    }
}

// A target holding a small picture in storage large enough (the batch's bitmap after a
// resize) is decoded into straight, with the pixels a fresh bitmap gets; damaged scan data
// puts back the target's picture. A target holding a large picture keeps it on failure too.
TEST(TJPEGImageTest, DecodesIntoTheTargetsStorage)
{
    const QByteArray Data = Encode(MakePhoto(64, 48), 90);
    TJPEGImage Jpeg;
    Jpeg.LoadFromStream(Data);
    TBitmap Fresh;
    Jpeg.AssignTo(Fresh);

    TBitmap Target(100, 100, TPixelFormat::pf24bit);
    const std::uint8_t *Storage = Target.Bits().data();
    Target.Assign(MakePhoto(6, 5));
    Jpeg.AssignTo(Target);
    EXPECT_EQ(Target.Bits().data(), Storage);
    ASSERT_EQ(Target.Width(), 64);
    EXPECT_EQ(Target.Bits(), Fresh.Bits());

    // the header is sound, the scan data after a few bytes is not
    QByteArray Damaged = Data;
    const qsizetype Sos = Damaged.indexOf("\xFF\xDA");
    ASSERT_GT(Sos, 0);
    Damaged.truncate(Sos + 14);
    Damaged.append(QByteArray(64, '\xFF'));
    Damaged.append("\xFF\xD1\xFF\xD0garbage");
    TJPEGImage Bad;
    ASSERT_NO_THROW(Bad.LoadFromStream(Damaged));
    TBitmap Small = MakePhoto(5, 4);
    Target.Assign(Small);
    EXPECT_THROW(Bad.AssignTo(Target), EInvalidGraphic);
    EXPECT_EQ(Target.Bits().data(), Storage);
    ASSERT_EQ(Target.Width(), 5);
    ASSERT_EQ(Target.Height(), 4);
    EXPECT_EQ(Target.Bits(), Small.Bits());

    TBitmap Large = MakePhoto(60, 40);
    const TBitmap LargeBefore = Large;
    EXPECT_THROW(Bad.AssignTo(Large), EInvalidGraphic);
    EXPECT_EQ(Large.Width(), 60);
    EXPECT_EQ(Large.Bits(), LargeBefore.Bits());
    Jpeg.AssignTo(Large);
    EXPECT_EQ(Large.Bits(), Fresh.Bits());
}

} // namespace
