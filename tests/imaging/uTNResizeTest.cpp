#include "imaging/uTNResize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A 24-bit picture as plain top-down rows of blue, green, red without padding.
struct TPixels {
    int W = 0;
    int H = 0;
    std::vector<std::uint8_t> Bytes;

    std::uint8_t *At(int x, int y) { return &Bytes[(std::size_t(y) * W + x) * 3]; }
    const std::uint8_t *At(int x, int y) const { return &Bytes[(std::size_t(y) * W + x) * 3]; }
};

TPixels Uniform(int W, int H, std::uint8_t v)
{
    return {W, H, std::vector<std::uint8_t>(std::size_t(W) * H * 3, v)};
}

TPixels Random(int W, int H, std::mt19937 &Gen)
{
    TPixels p = Uniform(W, H, 0);
    std::uniform_int_distribution<int> Byte(0, 255);
    for (auto &b : p.Bytes)
        b = std::uint8_t(Byte(Gen));
    return p;
}

TBitmap ToBitmap(const TPixels &p)
{
    TBitmap b(p.W, p.H, TPixelFormat::pf24bit);
    for (int y = 0; y < p.H; ++y)
        std::copy_n(p.At(0, y), std::size_t(p.W) * 3, b.ScanLine(y));
    return b;
}

TPixels FromBitmap(const TBitmap &b)
{
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    TPixels p = Uniform(b.Width(), b.Height(), 0);
    for (int y = 0; y < p.H; ++y)
        std::copy_n(b.ScanLine(y), std::size_t(p.W) * 3, p.At(0, y));
    return p;
}

// The resampler written out pixel by pixel from its definition, as the second route.
std::vector<int> RefBlocks(int Target, int Source)
{
    const float Ratio = float(1.0L / ((long double)Target / (long double)Source));
    std::vector<int> Widths;
    for (int i = 0; i < Target; ++i)
        Widths.push_back(int(std::trunc((long double)(i + 1) * Ratio))
            - int(std::trunc((long double)i * Ratio)));
    return Widths;
}

TPixels Reference(const TPixels &Src, int TW, int TH)
{
    const std::vector<int> Cols = RefBlocks(TW, Src.W), Rows = RefBlocks(TH, Src.H);
    TPixels Dst = Uniform(TW, TH, 0);
    int y0 = 0;
    for (int ty = 0; ty < TH; ++ty) {
        int x0 = 0;
        for (int tx = 0; tx < TW; ++tx) {
            const int w = Cols[tx], h = Rows[ty];
            for (int c = 0; c < 3; ++c) {
                std::uint64_t Sum = 0;
                for (int y = y0; y < y0 + h; ++y)
                    for (int x = x0; x < x0 + w; ++x)
                        Sum += Src.At(x, y)[c];
                const std::uint64_t f = 65535 / (std::uint64_t(w) * h);
                Dst.At(tx, ty)[c] = std::uint8_t((Sum * f) >> 16);
            }
            x0 += w;
        }
        y0 += Rows[ty];
    }
    if (TW >= 3 && TH >= 3)
        for (int y = 1; y < TH - 1; ++y)
            for (int x = 1; x < TW - 1; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int v =
                        (12 * Dst.At(x, y)[c] - Dst.At(x - 1, y - 1)[c] - Dst.At(x + 1, y - 1)[c]
                            - Dst.At(x - 1, y + 1)[c] - Dst.At(x + 1, y + 1)[c])
                        / 8;
                    Dst.At(x, y)[c] = std::uint8_t(std::clamp(v, 0, 255));
                }
    return Dst;
}

TPixels Resampled(const TPixels &Src, int TW, int TH)
{
    TBitmap b = ToBitmap(Src);
    ResampleBitmap(b, TW, TH);
    EXPECT_EQ(b.Width(), TW);
    EXPECT_EQ(b.Height(), TH);
    return FromBitmap(b);
}

// One channel of a target pixel when every channel of the picture holds the same value.
int Grey(const TPixels &p, int x, int y)
{
    return p.At(x, y)[0];
}

} // namespace

TEST(ResampleBitmap, MatchesReferenceForEveryTargetSize)
{
    std::mt19937 Gen(1234);
    const std::pair<int, int> Sizes[] = {{1, 1}, {2, 3}, {5, 4}, {7, 9}, {9, 6}, {13, 11}};
    for (const auto &[W, H] : Sizes) {
        const TPixels Src = Random(W, H, Gen);
        for (int TW = 1; TW <= W; ++TW)
            for (int TH = 1; TH <= H; ++TH) {
                if (TW == W && TH == H)
                    continue; // declined
                SCOPED_TRACE(testing::Message() << W << "x" << H << " to " << TW << "x" << TH);
                EXPECT_EQ(Resampled(Src, TW, TH).Bytes, Reference(Src, TW, TH).Bytes);
            }
    }
}

TEST(ResampleBitmap, MatchesReferenceForTallAndWideBlocks)
{
    // Blocks of 257 and 258 rows in one picture; 300-row blocks; whole-picture blocks;
    // sides that are not multiples of the target.
    std::mt19937 Gen(99);
    const struct {
        int W, H, TW, TH;
    } Cases[] = {
        {4, 515, 3, 2},
        {5, 600, 2, 2},
        {1000, 3, 3, 3},
        {1000, 5, 300, 4},
        {97, 61, 13, 7},
        {640, 480, 100, 75},
        {301, 299, 300, 298},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.TW << "x" << c.TH);
        const TPixels Src = Random(c.W, c.H, Gen);
        EXPECT_EQ(Resampled(Src, c.TW, c.TH).Bytes, Reference(Src, c.TW, c.TH).Bytes);
    }
}

TEST(ResampleBitmap, UniformBlocksComeOutOneDarker)
{
    // 2 x 2 blocks of 255: 4 * 255 * (65535 div 4) >> 16 = 254; the sharpening keeps it.
    const TPixels White = Resampled(Uniform(40, 30, 255), 20, 15);
    EXPECT_EQ(White.Bytes, Uniform(20, 15, 254).Bytes);
    // 2 x 1 blocks of 100 give 99.
    EXPECT_EQ(Resampled(Uniform(200, 100, 100), 100, 100).Bytes, Uniform(100, 100, 99).Bytes);
    // Blocks of 256 to 258 white pixels, around the largest sum 16 bits can hold: 254.
    const std::pair<int, int> Whites[] = {{16, 16}, {257, 1}, {1, 257}, {258, 1}, {2, 129}};
    for (const auto &[W, H] : Whites)
        EXPECT_EQ(Grey(Resampled(Uniform(W, H, 255), 1, 1), 0, 0), 254) << W << "x" << H;
    // More than 65535 pixels a block: f is 0 and the result black.
    EXPECT_EQ(Resampled(Uniform(1000, 1000, 255), 3, 3).Bytes, Uniform(3, 3, 0).Bytes);
}

TEST(ResampleBitmap, BlockEdgesAreTruncated)
{
    // 5 columns to 3: blocks of columns {0}, {1, 2}, {3}; column 4 is not read.
    TPixels Row = Uniform(5, 1, 0);
    const int Values[] = {10, 20, 40, 80, 160};
    for (int x = 0; x < 5; ++x)
        std::fill_n(Row.At(x, 0), 3, std::uint8_t(Values[x]));
    const TPixels Out = Resampled(Row, 3, 1);
    EXPECT_EQ(Grey(Out, 0, 0), 9);  // 10 * 65535 >> 16
    EXPECT_EQ(Grey(Out, 1, 0), 29); // 60 * 32767 >> 16
    EXPECT_EQ(Grey(Out, 2, 0), 79); // 80 * 65535 >> 16

    // 4 columns to 3: blocks of 1, 1 and 2 columns.
    TPixels Four = Uniform(4, 1, 0);
    std::fill_n(Four.At(3, 0), 3, std::uint8_t(200));
    const TPixels Out4 = Resampled(Four, 3, 1);
    EXPECT_EQ(Grey(Out4, 1, 0), 0);
    EXPECT_EQ(Grey(Out4, 2, 0), 99); // 200 * 32767 >> 16: column 3 shares a block

    // 1000 columns to 300: the ratio is stored just under 10/3, so the fourth block holds
    // columns 9 to 12, the third 6 to 8, and column 999 lies outside every block. A single
    // lit column tells its block by the divisor: 255 * 16383 >> 16 = 63 (4 columns),
    // 255 * 21845 >> 16 = 84 (3 columns).
    const struct {
        int Column, Target, Value;
    } Lit[] = {{8, 2, 84}, {9, 3, 63}, {12, 3, 63}, {13, 4, 84}, {998, 299, 84}, {999, -1, 0}};
    for (const auto &l : Lit) {
        SCOPED_TRACE(l.Column);
        TPixels Wide = Uniform(1000, 1, 0);
        std::fill_n(Wide.At(l.Column, 0), 3, std::uint8_t(255));
        const TPixels Out300 = Resampled(Wide, 300, 1);
        for (int x = 0; x < 300; ++x)
            EXPECT_EQ(Grey(Out300, x, 0), x == l.Target ? l.Value : 0) << "target " << x;
    }

    // 1000 rows to 3: blocks of 333, 333 and 334 rows (uniform 1 gives 333 * 196 >> 16 = 0,
    // so take 255 and one column: 333 * 255 * 196 >> 16 = 253, 334 * 255 * 196 >> 16 = 254).
    const TPixels Col = Resampled(Uniform(1, 1000, 255), 1, 3);
    EXPECT_EQ(Grey(Col, 0, 0), 253);
    EXPECT_EQ(Grey(Col, 0, 1), 253);
    EXPECT_EQ(Grey(Col, 0, 2), 254);
}

TEST(ResampleBitmap, SharpensOverDiagonalsInPlaceFromTheTop)
{
    // 2 x 2 source blocks of v + 1 average to v, so the scratch values are set exactly.
    auto Picture = [](const std::vector<std::vector<int>> &Scratch) {
        const int H = int(Scratch.size()), W = int(Scratch[0].size());
        TPixels p = Uniform(W * 2, H * 2, 0);
        for (int y = 0; y < H * 2; ++y)
            for (int x = 0; x < W * 2; ++x) {
                const int v = Scratch[y / 2][x / 2];
                std::fill_n(p.At(x, y), 3, std::uint8_t(v == 0 ? 0 : v + 1));
            }
        return p;
    };
    const struct {
        const char *Name;
        std::vector<std::vector<int>> Scratch;
        int Expected;
    } Centres[] = {
        {"100 among zeros", {{0, 9, 0}, {9, 100, 9}, {0, 9, 0}}, 150},
        {"clamped high", {{0, 0, 0}, {0, 200, 0}, {0, 0, 0}}, 255},
        {"clamped low", {{254, 9, 254}, {9, 0, 9}, {254, 9, 254}}, 0},
        {"truncated", {{1, 50, 2}, {50, 10, 50}, {3, 50, 4}}, 13},
    };
    for (const auto &c : Centres) {
        SCOPED_TRACE(c.Name);
        const TPixels Out = Resampled(Picture(c.Scratch), 3, 3);
        EXPECT_EQ(Grey(Out, 1, 1), c.Expected);
        EXPECT_EQ(Grey(Out, 0, 0), c.Scratch[0][0]); // the frame keeps its averages
        EXPECT_EQ(Grey(Out, 1, 0), c.Scratch[0][1]);
    }

    // Row 2 sees row 1 already sharpened: (1,1) and (3,1) become (1200 - 100) / 8 = 137,
    // so (2,2) is (1200 - 137 - 137) / 8 = 115, not (1200 - 200) / 8 = 125.
    const TPixels Out = Resampled(
        Picture({{0, 0, 0, 0, 0}, {0, 100, 0, 100, 0}, {0, 0, 100, 0, 0}, {0, 0, 0, 0, 0}}), 5, 4);
    EXPECT_EQ(Grey(Out, 1, 1), 137);
    EXPECT_EQ(Grey(Out, 3, 1), 137);
    EXPECT_EQ(Grey(Out, 2, 2), 115);
}

TEST(ResampleBitmap, NarrowTargetsAreNotSharpened)
{
    std::mt19937 Gen(7);
    const TPixels Src = Random(1000, 500, Gen);
    const std::pair<int, int> Targets[] = {{100, 2}, {2, 100}};
    for (const auto &[TW, TH] : Targets) {
        SCOPED_TRACE(testing::Message() << TW << "x" << TH);
        const TPixels Out = Resampled(Src, TW, TH);
        // block sums alone, with no kernel: 10 x 250 or 500 x 5 pixels a block
        const int w = 1000 / TW, h = 500 / TH;
        for (int ty = 0; ty < TH; ++ty)
            for (int tx = 0; tx < TW; ++tx) {
                std::uint64_t Sum = 0;
                for (int y = ty * h; y < (ty + 1) * h; ++y)
                    for (int x = tx * w; x < (tx + 1) * w; ++x)
                        Sum += Src.At(x, y)[1];
                ASSERT_EQ(Out.At(tx, ty)[1], (Sum * (65535 / (w * h))) >> 16);
            }
    }
}

TEST(ResampleBitmap, DeclinesWhenNotSmaller)
{
    std::mt19937 Gen(3);
    const TPixels Src = Random(100, 100, Gen);
    const std::pair<int, int> Targets[] = {{100, 100}, {150, 200}, {100, 1000}};
    for (const auto &[TW, TH] : Targets) {
        SCOPED_TRACE(testing::Message() << TW << "x" << TH);
        // a 32-bit picture: the pixels stay, converted to 24 bits
        TBitmap b = ToBitmap(Src);
        b.SetPixelFormat(TPixelFormat::pf32bit);
        ResampleBitmap(b, TW, TH);
        EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(FromBitmap(b).Bytes, Src.Bytes);
    }
}

TEST(ResampleBitmap, OtherPixelFormatsAreConvertedFirst)
{
    std::mt19937 Gen(5);
    const TPixels Src = Random(9, 7, Gen);
    TBitmap b = ToBitmap(Src);
    b.SetPixelFormat(TPixelFormat::pfDevice);
    ResampleBitmap(b, 4, 3);
    EXPECT_EQ(FromBitmap(b).Bytes, Reference(Src, 4, 3).Bytes);
}

TEST(ResampleBitmap, ZeroOrMixedTargetsFailAndKeepThePicture)
{
    std::mt19937 Gen(11);
    const struct {
        int W, H, TW, TH;
    } Cases[] = {
        {100, 100, 120, 50},
        {100, 100, 50, 120},
        {640, 480, 0, 100},
        {640, 480, 100, 0},
        {3, 3, 0, 0},
        {10, 1, 5, 2},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " to " << c.TW << "x" << c.TH);
        const TPixels Src = Random(c.W, c.H, Gen);
        TBitmap b = ToBitmap(Src);
        b.SetPixelFormat(TPixelFormat::pfDevice);
        EXPECT_THROW(ResampleBitmap(b, c.TW, c.TH), EDivByZero);
        EXPECT_EQ(b.Width(), c.W);
        EXPECT_EQ(FromBitmap(b).Bytes, Src.Bytes); // in 24 bits, pixels kept
    }
    try {
        TBitmap b = ToBitmap(Random(640, 480, Gen));
        ResampleBitmap(b, 0, 100);
    } catch (const EDivByZero &e) {
        EXPECT_STREQ(e.what(), "Division by zero: target size 0 x 100");
    }
}

TEST(ResampleBitmap, NegativeTargetsAreRefused)
{
    std::mt19937 Gen(13);
    const TPixels Src = Random(20, 10, Gen);
    TBitmap b = ToBitmap(Src);
    EXPECT_THROW(ResampleBitmap(b, -5, 5), EInvalidGraphic);
    EXPECT_THROW(ResampleBitmap(b, 5, -5), EInvalidGraphic);
    EXPECT_EQ(FromBitmap(b).Bytes, Src.Bytes);
}
