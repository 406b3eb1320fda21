#include "imaging/uTNResize.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void ThrowDivByZero(int TargetWidth, int TargetHeight)
{
    throw EDivByZero(QStringLiteral("Division by zero: target size %1 x %2")
                         .arg(TargetWidth)
                         .arg(TargetHeight)
                         .toStdString());
}

// Source pixels that one target pixel covers on a side: 1 / (target / source), both
// divisions in extended precision, rounded to the nearest float. A target of 0 has no
// ratio at all.
float BlockRatio(int Target, int Source)
{
    const long double Scale = static_cast<long double>(Target) / static_cast<long double>(Source);
    return static_cast<float>(1.0L / Scale);
}

// The widths of the blocks on one side: block i covers e(i) to e(i + 1) - 1 with
// e(k) = k * Ratio truncated (exact in extended precision). Returns false when a block is
// empty, which is a target that enlarges this side.
bool BuildBlocks(int Target, int Source, float Ratio, std::vector<int> &Blocks)
{
    Blocks.resize(std::size_t(Target));
    long long Edge = 0;
    for (int i = 0; i < Target; ++i) {
        const auto Next =
            static_cast<long long>(std::trunc(static_cast<long double>(i + 1) * Ratio));
        if (Next <= Edge)
            return false;
        Blocks[std::size_t(i)] = int(Next - Edge);
        Edge = Next;
    }
    // A float ratio is at most one part in 2^24 above Source / Target and sides stay far
    // below 2^24, so the blocks end inside the picture; nothing beyond it is ever read.
    if (Edge > Source)
        throw std::logic_error("ResampleBitmap: blocks beyond the picture");
    return true;
}

// The column blocks by class: the few distinct block widths, and each target column's
// index into them, so that f needs one division per width and row, not per pixel.
struct TBlocks {
    std::vector<int> Widths;
    std::vector<std::uint16_t> Class;
    int MaxWidth = 0;

    explicit TBlocks(const std::vector<int> &Blocks)
    {
        Class.reserve(Blocks.size());
        for (const int w : Blocks) {
            auto It = std::find(Widths.begin(), Widths.end(), w);
            if (It == Widths.end())
                It = Widths.insert(Widths.end(), w);
            Class.push_back(std::uint16_t(It - Widths.begin()));
            MaxWidth = std::max(MaxWidth, w);
        }
    }
};

// Sums[j] (plus, unless First, its present value) += the bytes j of up to eight source
// rows: one pass over the sums for all the rows of a usual block keeps the work per source
// byte small.
constexpr int RowsPerPass = 8;

template <typename TSum, int N, bool First>
void AddRows(TSum *Sums, const std::uint8_t *const *Lines, std::size_t From, std::size_t Count)
{
    const std::uint8_t *Rows[N];
    for (int k = 0; k < N; ++k)
        Rows[k] = Lines[k] + From;
    for (std::size_t j = 0; j < Count; ++j) {
        TSum v = First ? TSum(0) : Sums[j];
        for (int k = 0; k < N; ++k)
            v = TSum(v + Rows[k][j]);
        Sums[j] = v;
    }
}

template <typename TSum, bool First>
void AddRows(
    TSum *Sums, const std::uint8_t *const *Lines, int N, std::size_t From, std::size_t Count)
{
    switch (N) {
    case 1:
        return AddRows<TSum, 1, First>(Sums, Lines, From, Count);
    case 2:
        return AddRows<TSum, 2, First>(Sums, Lines, From, Count);
    case 3:
        return AddRows<TSum, 3, First>(Sums, Lines, From, Count);
    case 4:
        return AddRows<TSum, 4, First>(Sums, Lines, From, Count);
    case 5:
        return AddRows<TSum, 5, First>(Sums, Lines, From, Count);
    case 6:
        return AddRows<TSum, 6, First>(Sums, Lines, From, Count);
    case 7:
        return AddRows<TSum, 7, First>(Sums, Lines, From, Count);
    default:
        return AddRows<TSum, 8, First>(Sums, Lines, From, Count);
    }
}

constexpr std::size_t SumStrip = 3 * 1024;

// Averages the target rows: per target row, the source rows of its block are summed
// column by column into Sums (one pass over each source row, in order), then each block's
// columns are added up and scaled by f = 65535 div n. TSum must hold 255 * the block height.
template <typename TSum>
void AverageRows(const TBitmap &Source, TBitmap &Target, const TBlocks &Cols,
    const std::vector<int> &Rows, int FirstRow, int TargetRow, int RowCount,
    std::vector<TSum> &Sums)
{
    std::vector<std::uint32_t> Factors(Cols.Widths.size());
    const std::size_t SourceBytes = std::size_t(Source.Width()) * 3;
    std::vector<const std::uint8_t *> Lines;
    int SourceRow = FirstRow;
    for (int ty = TargetRow; ty < TargetRow + RowCount; ++ty) {
        const int h = Rows[std::size_t(ty)];
        Lines.resize(std::size_t(h));
        for (int k = 0; k < h; ++k)
            Lines[std::size_t(k)] = Source.ScanLine(SourceRow + k);
        SourceRow += h;
        // A strip of the sums at a time stays in the first-level cache while the rows of
        // the block pass through it; each source row is still read once, left to right.
        for (std::size_t From = 0; From < SourceBytes; From += SumStrip) {
            const std::size_t Count = std::min(SumStrip, SourceBytes - From);
            TSum *Strip = Sums.data() + From;
            AddRows<TSum, true>(Strip, Lines.data(), std::min(h, RowsPerPass), From, Count);
            for (int k = RowsPerPass; k < h; k += RowsPerPass)
                AddRows<TSum, false>(
                    Strip, Lines.data() + k, std::min(h - k, RowsPerPass), From, Count);
        }

        // f = 65535 div n for each block width there is in this row
        for (std::size_t k = 0; k < Factors.size(); ++k)
            Factors[k] = std::uint32_t(65535 / (std::uint32_t(Cols.Widths[k]) * std::uint32_t(h)));

        std::uint8_t *Out = Target.ScanLine(ty);
        const TSum *Col = Sums.data();
        if constexpr (std::is_same_v<TSum,
                          std::uint16_t> && std::endian::native == std::endian::little) {
            // Small blocks (n <= 257) sum to at most 65535 a channel: one 64-bit load takes
            // a pixel's blue, green and red sums (and the next blue, in the top lane, whose
            // carries leave the word), so the lanes add without reaching each other.
            if (std::uint32_t(Cols.MaxWidth) * std::uint32_t(h) <= 257) {
                for (const std::uint16_t Class : Cols.Class) {
                    std::uint64_t Lanes = 0;
                    for (int k = Cols.Widths[Class]; k > 0; --k, Col += 3) {
                        std::uint64_t Pixel;
                        std::memcpy(&Pixel, Col, sizeof Pixel);
                        Lanes += Pixel;
                    }
                    const std::uint32_t f = Factors[Class];
                    Out[0] = std::uint8_t(((Lanes & 0xFFFF) * f) >> 16);
                    Out[1] = std::uint8_t((((Lanes >> 16) & 0xFFFF) * f) >> 16);
                    Out[2] = std::uint8_t((((Lanes >> 32) & 0xFFFF) * f) >> 16);
                    Out += 3;
                }
                continue;
            }
        }
        for (const std::uint16_t Class : Cols.Class) {
            const int w = Cols.Widths[Class];
            std::uint32_t b = 0, g = 0, r = 0; // wraps only where f is 0
            for (int k = 0; k < w; ++k, Col += 3) {
                b += Col[0];
                g += Col[1];
                r += Col[2];
            }
            const std::uint32_t f = Factors[Class];
            Out[0] = std::uint8_t((b * f) >> 16);
            Out[1] = std::uint8_t((g * f) >> 16);
            Out[2] = std::uint8_t((r * f) >> 16);
            Out += 3;
        }
    }
}

// One row of the 3x3 kernel over the diagonal neighbours, (12 C - UL - UR - LL - LR) / 8
// truncated and clamped to 0..255; rows never overlap, which lets the compiler use vectors.
// A negative sum truncates to at most 0 and clamps to 0, so it is cut at 0 before the
// shift.
void SharpenRow(std::uint8_t *__restrict Line, const std::uint8_t *__restrict Above,
    const std::uint8_t *__restrict Below, int Bytes)
{
    for (int i = 3; i < Bytes - 3; ++i) {
        const int v = 12 * Line[i] - Above[i - 3] - Above[i + 3] - Below[i - 3] - Below[i + 3];
        Line[i] = std::uint8_t(std::min(std::max(v, 0) >> 3, 255));
    }
}

// In place from the top row down: the row above is already sharpened, the row below not
// yet; the outer frame keeps its averages.
void Sharpen(TBitmap &Bitmap)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    if (W < 3 || H < 3)
        return;
    for (int y = 1; y < H - 1; ++y)
        SharpenRow(Bitmap.ScanLine(y), Bitmap.ScanLine(y - 1), Bitmap.ScanLine(y + 1), W * 3);
}

} // namespace

void ResampleBitmap(TBitmap &Picture, int TargetWidth, int TargetHeight)
{
    if (Picture.PixelFormat() != TPixelFormat::pf24bit)
        Picture.SetPixelFormat(TPixelFormat::pf24bit);
    const int PicWidth = Picture.Width();
    const int PicHeight = Picture.Height();
    if (PicWidth <= TargetWidth && PicHeight <= TargetHeight)
        return; // never enlarges

    if (TargetWidth < 0 || TargetHeight < 0)
        throw EInvalidGraphic(QStringLiteral("Invalid target size %1 x %2")
                                  .arg(TargetWidth)
                                  .arg(TargetHeight)
                                  .toStdString());
    if (TargetWidth == 0 || TargetHeight == 0)
        ThrowDivByZero(TargetWidth, TargetHeight);

    // Block tables first: an empty block (an enlarged side) fails before any pixel is read.
    std::vector<int> Cols, Rows;
    if (!BuildBlocks(TargetWidth, PicWidth, BlockRatio(TargetWidth, PicWidth), Cols)
        || !BuildBlocks(TargetHeight, PicHeight, BlockRatio(TargetHeight, PicHeight), Rows))
        ThrowDivByZero(TargetWidth, TargetHeight);

    const TBlocks ColBlocks(Cols);
    TBitmap Scratch; // every pixel is averaged into it below
    Scratch.AllocateForOverwrite(TargetWidth, TargetHeight, TPixelFormat::pf24bit);

    // 16-bit column sums hold up to 257 rows of 255 and halve the memory traffic; taller
    // blocks (tiny targets of large pictures) take 32 bits.
    // one spare sum: the 64-bit reads of the last pixel's sums reach one element beyond
    const std::size_t SumCount = std::size_t(PicWidth) * 3 + 1;
    int SourceRow = 0;
    int ty = 0;
    std::vector<std::uint16_t> Sums16;
    std::vector<std::uint32_t> Sums32;
    while (ty < TargetHeight) {
        int Count = 0;
        int SourceRows = 0;
        const bool Narrow = Rows[std::size_t(ty)] <= 257;
        while (ty + Count < TargetHeight && (Rows[std::size_t(ty + Count)] <= 257) == Narrow) {
            SourceRows += Rows[std::size_t(ty + Count)];
            ++Count;
        }
        if (Narrow) {
            Sums16.resize(SumCount);
            AverageRows(Picture, Scratch, ColBlocks, Rows, SourceRow, ty, Count, Sums16);
        } else {
            Sums32.resize(SumCount);
            AverageRows(Picture, Scratch, ColBlocks, Rows, SourceRow, ty, Count, Sums32);
        }
        SourceRow += SourceRows;
        ty += Count;
    }

    Sharpen(Scratch);
    Picture.Assign(Scratch); // size, 24-bit format and pixels, into the picture's storage
}
