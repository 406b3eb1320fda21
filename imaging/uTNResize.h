#pragma once

#include "platform/graphics/Graphics.h"

#include <stdexcept>

// Raised by ResampleBitmap for a target it cannot average into: a side of 0, or a target
// that enlarges one side while it reduces the other.
class EDivByZero : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Makes Picture smaller by box averaging followed by a sharpening over the four diagonal
// neighbours, and always leaves it in 24 bits a pixel. A target at least as large as the
// picture on both sides changes nothing but the pixel format. Throws EDivByZero (the
// picture keeps its pixels, in 24 bits) for a target side of 0 or a target that is larger
// on one side only, and EInvalidGraphic for a negative side.
void ResampleBitmap(TBitmap &Picture, int TargetWidth, int TargetHeight);
