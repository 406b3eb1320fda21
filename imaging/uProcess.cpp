#include "imaging/uProcess.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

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

void RotateBitmap90CW(TBitmap &Picture)
{
    // Three bytes a pixel are written through the scan lines below.
    if (Picture.PixelFormat() != TPixelFormat::pf24bit)
        Picture.SetPixelFormat(TPixelFormat::pf24bit);

    const int W = Picture.Width();
    const int H = Picture.Height();
    const std::uint64_t BufferSize = std::uint64_t(W) * std::uint64_t(H) * 4;
    if (BufferSize > std::uint64_t(PTRDIFF_MAX))
        throw EInvalidGraphic("The picture is too large to rotate");

    // The picture read back as 32-bit blue, green, red, unused; bottom row first.
    const std::size_t RowBytes = std::size_t(W) * 4;
    const auto Buffer = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(BufferSize));
    for (int Row = 0; Row < H; ++Row) {
        const std::uint8_t *Src = Picture.ScanLine(H - 1 - Row);
        std::uint8_t *Dst = Buffer.get() + std::size_t(Row) * RowBytes;
        for (int x = 0; x < W; ++x, Src += 3, Dst += 4) {
            Dst[0] = Src[0];
            Dst[1] = Src[1];
            Dst[2] = Src[2];
            Dst[3] = 0;
        }
    }

    // One resize to H x W: setting the width first would pass through an H x H bitmap,
    // which for a tall narrow picture can be far larger than either.
    Picture.SetSize(H, W);

    // New pixel (x, y) is buffer row x (from the bottom), column y.
    for (int y = 0; y < W; ++y) {
        std::uint8_t *Dst = Picture.ScanLine(y);
        const std::uint8_t *Src = Buffer.get() + std::size_t(y) * 4;
        for (int x = 0; x < H; ++x, Dst += 3, Src += RowBytes) {
            Dst[0] = Src[0];
            Dst[1] = Src[1];
            Dst[2] = Src[2];
        }
    }
}
