#include "platform/graphics/Quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

void SetColor(TBitmap &B, int X, int Y, QRgb C)
{
    std::uint8_t *P = B.ScanLine(Y) + 3 * X;
    P[0] = std::uint8_t(qBlue(C));
    P[1] = std::uint8_t(qGreen(C));
    P[2] = std::uint8_t(qRed(C));
}

TBitmap Filled(int W, int H, QRgb C)
{
    TBitmap B(W, H, TPixelFormat::pf24bit);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            SetColor(B, X, Y, C);
    return B;
}

QRgb ColorAt(const TBitmap &B, int X, int Y)
{
    const std::uint8_t *P = B.ScanLine(Y) + 3 * X;
    return qRgb(P[2], P[1], P[0]);
}

// A flat colour diffused onto a given palette: on average the colour itself, in every block
// of 8 x 8 pixels, made of the entries around it; a colour of the palette stays exact.
TEST(QuantizeTest, DiffusionMixesTheNearestEntries)
{
    const QRgb Black = qRgb(0, 0, 0), White = qRgb(255, 255, 255), Teal = qRgb(0, 128, 128);
    const struct {
        const char *Name;
        std::vector<QRgb> Palette;
        QRgb Color;
        std::set<int> Used; // the entries the pixels may take
    } Cases[] = {
        {"quarter grey", {Black, White}, qRgb(64, 64, 64), {0, 1}},
        {"between black and teal", {White, Black, Teal}, qRgb(0, 32, 32), {1, 2}},
        {"an entry", {Black, Teal, White}, Teal, {1}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const TBitmap Source = Filled(64, 48, C.Color);
        const std::vector<std::uint8_t> Pixels = DitherToPalette(Source, C.Palette);
        ASSERT_EQ(Pixels.size(), 64u * 48u);
        for (int BY = 0; BY < 48; BY += 8)
            for (int BX = 0; BX < 64; BX += 8) {
                double Sum[3] = {};
                for (int Y = BY; Y < BY + 8; ++Y)
                    for (int X = BX; X < BX + 8; ++X) {
                        const int Index = Pixels[std::size_t(Y) * 64 + X];
                        ASSERT_TRUE(C.Used.count(Index)) << X << "," << Y << ": " << Index;
                        const QRgb P = C.Palette[std::size_t(Index)];
                        Sum[0] += qRed(P) / 64.0;
                        Sum[1] += qGreen(P) / 64.0;
                        Sum[2] += qBlue(P) / 64.0;
                    }
                // A block carries at most a few pixels' worth of error in or out.
                EXPECT_NEAR(Sum[0], qRed(C.Color), 12) << BX << "," << BY;
                EXPECT_NEAR(Sum[1], qGreen(C.Color), 12) << BX << "," << BY;
                EXPECT_NEAR(Sum[2], qBlue(C.Color), 12) << BX << "," << BY;
            }
    }
}

// Ramps from black to red, green, blue and white above a field of other colours: the palette
// keeps the ends of the ramps as they are, not the means of their neighbourhoods.
TEST(QuantizeTest, PaletteKeepsTheCornersOfTheColours)
{
    const QRgb Ends[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    TBitmap Source = Filled(256, 128, qRgb(0, 0, 0));
    for (int Y = 0; Y < 128; ++Y)
        for (int X = 0; X < 256; ++X) {
            const QRgb C = Y < 64 ? qRgb(qRed(Ends[Y / 16]) * X / 255,
                               qGreen(Ends[Y / 16]) * X / 255, qBlue(Ends[Y / 16]) * X / 255)
                                  : qRgb((X + 2 * Y) % 256, 2 * Y, 64 + (X * Y) % 128);
            SetColor(Source, X, Y, C);
        }
    const TIndexedPixels Result = QuantizeBitmap(Source);
    ASSERT_GE(Result.Palette.size(), 2u);
    ASSERT_LE(Result.Palette.size(), 256u);
    for (const QRgb Corner :
        {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)})
        EXPECT_NE(
            std::find(Result.Palette.begin(), Result.Palette.end(), Corner), Result.Palette.end())
            << std::hex << Corner;
    ASSERT_EQ(Result.Pixels.size(), 256u * 128u);
    for (const std::uint8_t Index : Result.Pixels)
        ASSERT_LT(Index, Result.Palette.size());
}

// A sky fading from one colour into another holds a few hundred colours along a line through
// the colour cube, closer together than a coarse histogram can tell apart: the palette follows
// them one by one, and the picture comes back nearly exact.
TEST(QuantizeTest, GradientOfFewHundredColoursComesBackNearlyExact)
{
    const int W = 320, H = 240;
    TBitmap Source(W, H, TPixelFormat::pf24bit);
    std::set<QRgb> Colors;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const double T = (Y + 0.5 * X) / (H + 0.5 * W);
            const QRgb C = qRgb(int(40 + 160 * T), int(80 + 140 * T), int(160 + 95 * T));
            SetColor(Source, X, Y, C);
            Colors.insert(C);
        }
    ASSERT_GT(Colors.size(), 256u);
    const TIndexedPixels Result = QuantizeBitmap(Source);
    EXPECT_EQ(Result.Palette.size(), 256u);
    double Sum = 0;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const QRgb A = ColorAt(Source, X, Y),
                       B = Result.Palette[Result.Pixels[std::size_t(Y) * W + X]];
            for (const int D : {qRed(A) - qRed(B), qGreen(A) - qGreen(B), qBlue(A) - qBlue(B)})
                Sum += D * D;
        }
    // 50 dB: on average well under one unit off in each channel.
    EXPECT_GT(10 * std::log10(255.0 * 255.0 * 3 * W * H / Sum), 50.0);
}

} // namespace
