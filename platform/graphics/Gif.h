#pragma once

#include "platform/graphics/Graphics.h"

#include <cstdint>
#include <optional>
#include <vector>

// A GIF picture (giflib), one frame of at most 256 colours. Loading reads and checks the
// file up to its first frame, which AssignTo gives as an 8-bit bitmap with its palette
// (further frames of an animation are not read), or as 24 bits when the screen around the
// frame shows a colour its full palette lacks. Assign reduces a bitmap to one frame: its own
// colours when it has 256 or fewer, else our own palette with error diffusion (Quantize.h);
// SaveToFile writes it as GIF89a.
class TGIFImage : public TGraphic
{
public:
    TGIFImage();
    ~TGIFImage() override;

    void LoadFromStream(const QByteArray &Data) override;
    QByteArray SaveToStream() const override;
    void AssignTo(TBitmap &Dest) const override;
    void Assign(const TBitmap &Source) override;
    bool Empty() const override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

private:
    QByteArray FData; // the file as loaded; empty after Assign
    int FWidth = 0;
    int FHeight = 0;
    std::vector<std::uint8_t> FPixels; // palette indices, top row first, FWidth per row
    std::vector<QRgb> FPalette;
    std::optional<QRgb> FBackdrop; // the screen's colour outside FFrame, for a 24-bit result
    QRect FFrame;
};
