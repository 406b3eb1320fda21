#pragma once

#include "platform/Graphics.h"

#include <memory>

// A JPEG picture (libjpeg-turbo). Loading keeps the compressed bytes and reads the header;
// the pixels are decoded when the picture is assigned to a bitmap. A bitmap taken by Assign
// is compressed with CompressionQuality when the picture is saved.
class TJPEGImage : public TGraphic
{
public:
    enum TJPEGScale { jsFullSize }; // the only scale decoded here

    TJPEGImage();
    ~TJPEGImage() override;

    TJPEGScale Scale = jsFullSize;
    int CompressionQuality = 75; // 1..100; values outside are clamped

    void LoadFromStream(const QByteArray &Data) override;
    QByteArray SaveToStream() const override;
    void AssignTo(TBitmap &Dest) const override;
    void Assign(const TBitmap &Source) override;
    bool Empty() const override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

private:
    QByteArray FData;                 // the file as loaded; empty after Assign
    std::unique_ptr<TBitmap> FBitmap; // the 24-bit picture taken by Assign
    int FWidth = 0;
    int FHeight = 0;
};
