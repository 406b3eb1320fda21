#include "imaging/uProcess.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

void CropBitmap(TBitmap &Picture, const TRect &Rect)
{
    // Clipped first, so that nothing outside the picture is read and no overflow can
    // arise; a rectangle left without area (a click that drew no frame) changes nothing.
    const int Left = std::max(Rect.Left, 0);
    const int Top = std::max(Rect.Top, 0);
    const int Right = std::min(Rect.Right, Picture.Width());
    const int Bottom = std::min(Rect.Bottom, Picture.Height());
    if (Right <= Left || Bottom <= Top)
        return;

    const int W = Right - Left;
    const int H = Bottom - Top;
    TBitmap Part(W, H); // the display's pixel format, as any new bitmap
    Part.Canvas()->CopyRect(QRect(0, 0, W, H), Picture, QRect(Left, Top, W, H));
    Picture.Assign(Part);
}

namespace {

// The four bytes at P, in memory order: a pixel's blue, green and red and the byte after.
inline std::uint32_t Word(const std::uint8_t *P)
{
    std::uint32_t Value;
    std::memcpy(&Value, P, 4);
    return Value;
}

inline void PutWord(std::uint8_t *P, std::uint32_t Value)
{
    std::memcpy(P, &Value, 4);
}

// The words below hold pixels in memory order: their first byte is the lowest.
static_assert(std::endian::native == std::endian::little);

// A pixel's three bytes, read without touching the byte after them.
inline std::uint32_t Triple(const std::uint8_t *P)
{
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16;
}

inline void PutLong(std::uint8_t *P, std::uint64_t Value)
{
    std::memcpy(P, &Value, 8);
}

// The stored rows of a 24-bit picture and of its quarter turn, bottom row first: the
// turned picture's stored row W-1-y, column x, is the old picture's stored row x, column y.
struct TTurn {
    const std::uint8_t *Source;
    std::size_t SourceStride;
    std::uint8_t *Target;
    std::size_t TargetStride;
    int W; // of the old picture
    int H;

    // Moves old rows X0..X1-1, columns Y0..Y1-1, eight rows at a time while eight are left.
    // A pixel of the rows left over moves as a word of four bytes;
    // the fourth lands on the next pixel of the written row, which is written after it,
    // so only the last pixel of each written row and of each read row moves bytewise.
    void MoveTile(int X0, int X1, int Y0, int Y1) const
    {
        const int WordEnd = Y1 == W ? W - 1 : Y1;
        const auto Step = std::ptrdiff_t(TargetStride);
        int x = X0;
        for (; x + 8 <= X1; x += 8)
            MoveEight(x, Y0, Y1, WordEnd);
        for (; x < X1; ++x) {
            const std::uint8_t *P = Source + std::size_t(x) * SourceStride + std::size_t(Y0) * 3;
            // an offset rather than a pointer: it steps past the first row after the last
            std::ptrdiff_t To = std::ptrdiff_t(W - 1 - Y0) * Step + std::ptrdiff_t(x) * 3;
            const int End = x == H - 1 ? Y0 : WordEnd;
            int y = Y0;
            for (; y < End; ++y, P += 3, To -= Step)
                PutWord(Target + To, Word(P));
            for (; y < Y1; ++y, P += 3, To -= Step)
                std::memcpy(Target + To, P, 3);
        }
    }

    // Moves old rows X..X+7, columns Y0..Y1-1: each written row takes the eight pixels as
    // three words of eight bytes. Only the last column of the picture is read bytewise.
    void MoveEight(int X, int Y0, int Y1, int WordEnd) const
    {
        const std::uint8_t *Rows[8];
        for (int k = 0; k < 8; ++k)
            Rows[k] = Source + std::size_t(X + k) * SourceStride;
        const auto Move = [&](int y, auto Read) {
            std::uint64_t p[8];
            for (int k = 0; k < 8; ++k)
                p[k] = Read(Rows[k] + std::size_t(y) * 3);
            std::uint8_t *To = Target + std::size_t(W - 1 - y) * TargetStride + std::size_t(X) * 3;
            PutLong(To, p[0] | p[1] << 24 | p[2] << 48);
            PutLong(To + 8, p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56);
            PutLong(To + 16, p[5] >> 8 | p[6] << 16 | p[7] << 40);
        };
        int y = Y0;
        for (; y < WordEnd; ++y)
            Move(y, [](const std::uint8_t *P) { return std::uint64_t(Word(P) & 0xFFFFFF); });
        for (; y < Y1; ++y)
            Move(y, [](const std::uint8_t *P) { return std::uint64_t(Triple(P)); });
    }

    // Asks the caches for a tile's rows ahead of its turn: its reads and writes jump from
    // row to row, which the processor's own prefetching does not follow.
    void PrefetchTile(int X0, int X1, int Y0, int Y1) const
    {
        constexpr int Line = 64;
        for (int x = X0; x < X1; ++x)
            for (int b = 0; b < (Y1 - Y0) * 3; b += Line)
                __builtin_prefetch(
                    Source + std::size_t(x) * SourceStride + std::size_t(Y0) * 3 + b, 0);
        for (int y = Y0; y < Y1; ++y)
            for (int b = 0; b < (X1 - X0) * 3; b += Line)
                __builtin_prefetch(
                    Target + std::size_t(W - 1 - y) * TargetStride + std::size_t(X0) * 3 + b, 1);
    }
};

} // namespace

// The picture is turned tile by tile: a tile of Tile x Tile pixels is read row by row and
// written column by column, both within the caches, where turning it whole would read
// (or write) one pixel a row apart, a cache line each. The turned picture is written into
// new storage, which then replaces the old.
void RotateBitmap90CW(TBitmap &Picture)
{
    // Three bytes a pixel are moved below; another format is turned from a 24-bit copy, so
    // that a turn that fails leaves the picture as it was.
    TBitmap Converted;
    const TBitmap *Source = &Picture;
    if (Picture.PixelFormat() != TPixelFormat::pf24bit) {
        Converted.Assign(Picture);
        Converted.SetPixelFormat(TPixelFormat::pf24bit);
        Source = &Converted;
    }

    const int W = Source->Width();
    const int H = Source->Height();
    TBitmap Turned;
    Turned.AllocateForOverwrite(H, W, TPixelFormat::pf24bit);
    const TTurn Turn{Source->Bits().data(), std::size_t(Source->Stride()), Turned.Bits().data(),
        std::size_t(Turned.Stride()), W, H};
    constexpr int Tile = 128;
    for (int Y0 = 0; Y0 < W; Y0 += Tile) {
        const int Y1 = std::min(Y0 + Tile, W);
        for (int X0 = 0; X0 < H; X0 += Tile) {
            const int X1 = std::min(X0 + Tile, H);
            Turn.PrefetchTile(X1, std::min(X1 + Tile, H), Y0, Y1);
            Turn.MoveTile(X0, X1, Y0, Y1);
        }
    }
    Picture = std::move(Turned);
}
