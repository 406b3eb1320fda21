#pragma once

#include "platform/graphics/Graphics.h"

#include <memory>

// A JPEG picture (libjpeg-turbo). Loading keeps the compressed bytes and reads the header;
// the pixels are decoded when the picture is assigned to a bitmap. A bitmap taken by Assign
// is compressed with CompressionQuality when the picture is saved.
class TJPEGImage : public TCompressedGraphic
{
public:
    enum TJPEGScale { jsFullSize }; // the only scale decoded here

    TJPEGImage();
    ~TJPEGImage() override;

    TJPEGScale Scale = jsFullSize;
    int CompressionQuality = 75; // 1..100; values outside are clamped

    void LoadFromStream(const QByteArray &Data) override;

protected:
    void Decode(const QByteArray &Data, TBitmap &Dest) const override;
    QByteArray Encode(const TBitmap &Bitmap) const override;
};
