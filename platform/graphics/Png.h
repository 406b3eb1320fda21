#pragma once

#include "platform/graphics/Graphics.h"

#include <memory>

// A PNG picture (libpng). Loading keeps the file and reads its header; decoding in
// AssignTo gives a 24-bit bitmap of any colour type and bit depth, with transparency laid
// over white. A bitmap taken by Assign is written as 8-bit RGB.
class TPNGObject : public TCompressedGraphic
{
public:
    TPNGObject();
    ~TPNGObject() override;

    void LoadFromStream(const QByteArray &Data) override;

protected:
    void Decode(const QByteArray &Data, TBitmap &Dest) const override;
    QByteArray Encode(const TBitmap &Bitmap) const override;
};
