#pragma once

#include "platform/graphics/Graphics.h"

#include <QImage>
#include <QRect>
#include <QSize>

// Display forms of a bitmap for a picture view: 32-bit images (Format_RGB32) made straight
// from the bitmap's rows, so that showing a large picture needs no converted copy of all
// of it. Both throw EInvalidGraphic when the image cannot be allocated.

// The part Rect of the picture at its own size; Rect lies within the picture.
QImage BitmapPartImage(const TBitmap &Bitmap, const QRect &Rect);

// The picture reduced by Factor each way (a power of two, or any factor from 1): each
// pixel is the rounded mean of a Factor x Factor box of the picture; the boxes at the
// right and bottom edges hold what remains there. Factor 1 gives the picture as it is.
QImage ReducedImage(const TBitmap &Bitmap, int Factor);

// The largest power of two by which a picture can be reduced (as ReducedImage does) and
// stay at least as large as Display both ways: what a view of that size is scaled from.
// 1 when the display is larger than half the picture either way.
int DisplayReduction(const QSize &Picture, const QSize &Display);
