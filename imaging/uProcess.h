#pragma once

#include "platform/graphics/Graphics.h"

// The crop rectangle in picture pixels: Right and Bottom are exclusive, so the rectangle
// covers columns Left to Right - 1 and rows Top to Bottom - 1.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Picture becomes the part of it that Rect covers, in the device pixel format. The
// rectangle is clipped to the picture first; when nothing with an area remains, the
// picture stays as it is.
void CropBitmap(TBitmap &Picture, const TRect &Rect);

// A quarter turn clockwise: width and height swap, the old bottom-left pixel becomes the
// top-left one. The result is 24 bits a pixel (other formats are converted first). The
// turned picture replaces the old one when complete: a turn that fails (no memory for it)
// leaves the picture as it was.
void RotateBitmap90CW(TBitmap &Picture);
