#pragma once

#include "platform/graphics/Graphics.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Windows and OS/2 bitmap files. The reader takes core (12-byte), info (40, 52, 56),
// OS/2 2.x (16 to 64) and v4/v5 headers; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit
// fields. The picture keeps the closest pixel format: 1/4/8 bits with their palette,
// 16-bit 5-6-5 and 5-5-5 as pf16bit and pf15bit, other bit fields as pf24bit, 24 and 32
// bits as they are. Any damage throws EInvalidGraphic and leaves Dest unchanged.
void DecodeBmp(const std::uint8_t *Data, std::size_t Size, TBitmap &Dest);

// The file of a bitmap in its present pixel format: 40-byte info header, the palette for
// 1/4/8 bits, bit fields for 5-6-5; pfDevice is written as 32 bits.
QByteArray EncodeBmp(const TBitmap &Source);
