#pragma once

#include "platform/Graphics.h"

#include <memory>

// A PNG picture (libpng). Loading keeps the file and reads its header; decoding in
// AssignTo gives a 24-bit bitmap of any colour type and bit depth, with transparency laid
// over white. A bitmap taken by Assign is written as 8-bit RGB.
class TPNGObject : public TGraphic
{
public:
    TPNGObject();
    ~TPNGObject() override;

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
