#include "imaging/uTNResize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
        const auto Next = static_cast<long long>(std::trunc(static_cast<long double>(i + 1) * Ratio));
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

// Adds one source row, byte for byte, into the column sums of the target row in hand.
template <typename TSum>
void AddRow(TSum *Sums, const std::uint8_t *Row, std::size_t Bytes)
{
    for (std::size_t k = 0; k < Bytes; ++k)
        Sums[k] += Row[k];
}

// Averages the target rows: per target row, the source rows of its block are summed
// column by column into Sums (one pass over each source row, in order), then each block's
// columns are added up and scaled by f = 65535 div n. TSum must hold 255 * the block height.
template <typename TSum>
void AverageRows(const TBitmap &Source, TBitmap &Target, const std::vector<int> &Cols,
                 const std::vector<int> &Rows, int FirstRow, int TargetRow, int RowCount,
                 std::vector<TSum> &Sums)
{
    const std::size_t SourceBytes = std::size_t(Source.Width()) * 3;
    int SourceRow = FirstRow;
    for (int ty = TargetRow; ty < TargetRow + RowCount; ++ty) {
        const int h = Rows[std::size_t(ty)];
        std::fill(Sums.begin(), Sums.end(), TSum(0));
        for (int k = 0; k < h; ++k)
            AddRow(Sums.data(), Source.ScanLine(SourceRow + k), SourceBytes);
        SourceRow += h;

        std::uint8_t *Out = Target.ScanLine(ty);
        const TSum *Col = Sums.data();
        for (const int w : Cols) {
            std::uint32_t b = 0, g = 0, r = 0; // wraps only where f is 0
            for (int k = 0; k < w; ++k, Col += 3) {
                b += Col[0];
                g += Col[1];
                r += Col[2];
            }
            const std::uint64_t n = std::uint64_t(w) * std::uint64_t(h);
            const auto f = static_cast<std::uint32_t>(65535 / n);
            Out[0] = std::uint8_t((b * f) >> 16);
            Out[1] = std::uint8_t((g * f) >> 16);
            Out[2] = std::uint8_t((r * f) >> 16);
            Out += 3;
        }
    }
}

// 3x3 kernel over the diagonal neighbours, (12 C - UL - UR - LL - LR) / 8, in place from
// the top row down: the row above is already sharpened, the row below not yet.
void Sharpen(TBitmap &Bitmap)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    if (W < 3 || H < 3)
        return;
    for (int y = 1; y < H - 1; ++y) {
        const std::uint8_t *Above = Bitmap.ScanLine(y - 1);
        std::uint8_t *Line = Bitmap.ScanLine(y);
        const std::uint8_t *Below = Bitmap.ScanLine(y + 1);
        for (int i = 3; i < (W - 1) * 3; ++i) {
            const int v = (12 * Line[i] - Above[i - 3] - Above[i + 3] - Below[i - 3] - Below[i + 3]) / 8;
            Line[i] = std::uint8_t(std::clamp(v, 0, 255));
        }
    }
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

    TBitmap Scratch(TargetWidth, TargetHeight, TPixelFormat::pf24bit);

    // 16-bit column sums hold up to 257 rows of 255 and halve the memory traffic; taller
    // blocks (tiny targets of large pictures) take 32 bits.
    const std::size_t SumCount = std::size_t(PicWidth) * 3;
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
            AverageRows(Picture, Scratch, Cols, Rows, SourceRow, ty, Count, Sums16);
        } else {
            Sums32.resize(SumCount);
            AverageRows(Picture, Scratch, Cols, Rows, SourceRow, ty, Count, Sums32);
        }
        SourceRow += SourceRows;
        ty += Count;
    }

    Sharpen(Scratch);
    Picture.Assign(Scratch);
}
