#include "platform/graphics/DisplayImage.h"

#include "tests/fixtures/RandomPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

const TPixelFormat AllFormats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
    TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit,
    TPixelFormat::pfDevice};

// The reduction worked out plainly from the picture's own colours: each pixel the rounded
// mean of its box, the edge boxes cut off at the picture's edges.
QImage PlainReduction(const TBitmap &Picture, int Factor)
{
    const QImage Full = Picture.ToImage();
    const int W = (Full.width() + Factor - 1) / Factor;
    const int H = (Full.height() + Factor - 1) / Factor;
    QImage Result(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            std::uint64_t R = 0, G = 0, B = 0, N = 0;
            for (int y = Y * Factor; y < std::min((Y + 1) * Factor, Full.height()); ++y)
                for (int x = X * Factor; x < std::min((X + 1) * Factor, Full.width()); ++x) {
                    const QRgb P = Full.pixel(x, y);
                    R += qRed(P);
                    G += qGreen(P);
                    B += qBlue(P);
                    ++N;
                }
            Result.setPixel(
                X, Y, qRgb(int((R + N / 2) / N), int((G + N / 2) / N), int((B + N / 2) / N)));
        }
    return Result;
}

} // namespace

TEST(ReducedImage, IsTheMeanOfEachBoxInEveryFormat)
{
    // sizes that the factors divide and sizes that leave part boxes at the edges
    const QSize Sizes[] = {{16, 8}, {17, 9}, {3, 21}, {37, 1}, {1, 1}};
    std::mt19937 Gen(3);
    for (const TPixelFormat Format : AllFormats)
        for (const QSize Size : Sizes) {
            const TBitmap Picture = RandomPicture(Size.width(), Size.height(), Gen, Format);
            for (const int Factor : {1, 2, 4, 8}) {
                SCOPED_TRACE(testing::Message() << "format " << int(Format) << ", " << Size.width()
                                                << "x" << Size.height() << ", factor " << Factor);
                const QImage Reduced = ReducedImage(Picture, Factor);
                EXPECT_EQ(Reduced.format(), QImage::Format_RGB32);
                EXPECT_EQ(Reduced, PlainReduction(Picture, Factor));
            }
        }
}

// Boxes of more than 257 rows need wider column sums than the common ones.
TEST(ReducedImage, LargeFactorsAddUpWithoutOverflow)
{
    std::mt19937 Gen(6);
    for (const TPixelFormat Format : {TPixelFormat::pf24bit, TPixelFormat::pfDevice}) {
        TBitmap Picture = RandomPicture(600, 520, Gen, Format);
        // white, where the sums are largest
        for (int y = 0; y < 300; ++y)
            std::fill_n(Picture.ScanLine(y), Picture.Stride(), std::uint8_t(255));
        for (const int Factor : {257, 300, 512}) {
            SCOPED_TRACE(testing::Message() << "format " << int(Format) << ", factor " << Factor);
            EXPECT_EQ(ReducedImage(Picture, Factor), PlainReduction(Picture, Factor));
        }
    }
}

TEST(BitmapPartImage, HoldsThePixelsOfThePart)
{
    std::mt19937 Gen(4);
    const QRect Parts[] = {{0, 0, 23, 11}, {5, 3, 1, 1}, {22, 0, 1, 11}, {7, 2, 13, 6}};
    for (const TPixelFormat Format : AllFormats) {
        const TBitmap Picture = RandomPicture(23, 11, Gen, Format);
        const QImage Full = Picture.ToImage();
        for (const QRect &Part : Parts) {
            SCOPED_TRACE(testing::Message()
                << "format " << int(Format) << ", part " << Part.x() << "," << Part.y() << " "
                << Part.width() << "x" << Part.height());
            const QImage Image = BitmapPartImage(Picture, Part);
            EXPECT_EQ(Image.format(), QImage::Format_RGB32);
            EXPECT_EQ(Image, Full.copy(Part));
        }
    }
}

TEST(DisplayReduction, HalvesWhileTheDisplayStillFits)
{
    const struct {
        QSize Picture, Display;
        int Expected;
    } Cases[] = {
        {{6000, 4000}, {1260, 840}, 4},  // 1500 x 1000 still covers the display
        {{6000, 4000}, {1501, 840}, 2},  // wider than a quarter
        {{6000, 4000}, {1500, 1000}, 4}, // a quarter exactly
        {{6000, 4000}, {3001, 10}, 1},   // wider than half: the picture itself
        {{6001, 4001}, {1501, 1001}, 4}, // the part boxes at the edges count
        {{640, 480}, {640, 480}, 1},
        {{2, 1}, {200, 100}, 1}, // enlarged
        {{5, 3}, {1, 1}, 4},     // down to the last reduction with a pixel left
        {{4000, 3000}, {0, 0}, 2048},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(DisplayReduction(Case.Picture, Case.Display), Case.Expected)
            << Case.Picture.width() << "x" << Case.Picture.height() << " on "
            << Case.Display.width() << "x" << Case.Display.height();
}
