#pragma once

#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <vector>

// Colour reduction of a 24-bit bitmap of many colours to a palette of at most 256, with error
// diffusion onto it.

// Palette indices, top row first, Width per row, and their palette.
struct TIndexedPixels {
    std::vector<QRgb> Palette;
    std::vector<std::uint8_t> Pixels;
};

// The palette keeps the picture's extreme colours (its darkest, brightest and most saturated
// pixels towards each corner of the colour cube, where enough pixels lie), and spends the
// other entries where the colours vary most: a median cut whose cuts leave the least variance,
// as Wu's quantiser makes them, refined by a few rounds of k-means. The pixels take their
// nearest entries under Floyd-Steinberg error diffusion, so gradients show no bands.
TIndexedPixels QuantizeBitmap(const TBitmap &Bmp);

// Floyd-Steinberg error diffusion of a 24-bit bitmap onto Palette (1 to 256 colours), in
// serpentine order, each pixel taking the entry nearest to it.
std::vector<std::uint8_t> DitherToPalette(const TBitmap &Bmp, const std::vector<QRgb> &Palette);
