#include "platform/graphics/DisplayImage.h"

#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

QImage NewImage(int Width, int Height)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    if (Image.isNull())
        throw EInvalidGraphic("Out of memory for the image");
    return Image;
}

int CeilDiv(int A, int B)
{
    return int((std::int64_t(A) + B - 1) / B);
}

// Adds each byte of a row to its sum: one sweep over the row's bytes that compilers
// vectorise, the channels of all pixels alike.
void AddRow(std::uint32_t *__restrict Sums, const std::uint8_t *__restrict Row, std::size_t Count)
{
    for (std::size_t I = 0; I < Count; ++I)
        Sums[I] += Row[I];
}

// The rows of a bitmap as bytes of blue, green and red, three or four bytes a pixel: the
// 24- and 32-bit rows as stored, the others decoded into a 32-bit row first.
class TRowBytes
{
public:
    explicit TRowBytes(const TBitmap &Bitmap)
        : FBitmap(Bitmap)
        , FRaw(Bitmap.BitCount() >= 24)
        , FBytes(Bitmap.BitCount() == 24 ? 3 : 4)
        , FDecoded(FRaw ? 0 : std::size_t(Bitmap.Width()))
    {}

    int Bytes() const { return FBytes; }

    const std::uint8_t *Row(int Y)
    {
        if (FRaw)
            return FBitmap.ScanLine(Y);
        FBitmap.ReadPixels(Y, 0, FBitmap.Width(), FDecoded.data());
        qToLittleEndian<quint32>(FDecoded.data(), qsizetype(FDecoded.size()), FDecoded.data());
        return reinterpret_cast<const std::uint8_t *>(FDecoded.data());
    }

private:
    const TBitmap &FBitmap;
    const bool FRaw;
    const int FBytes;
    std::vector<QRgb> FDecoded;
};

} // namespace

QImage BitmapPartImage(const TBitmap &Bitmap, const QRect &Rect)
{
    QImage Image = NewImage(Rect.width(), Rect.height());
    for (int Row = 0; Row < Rect.height(); ++Row)
        Bitmap.ReadPixels(
            Rect.y() + Row, Rect.x(), Rect.width(), reinterpret_cast<QRgb *>(Image.scanLine(Row)));
    return Image;
}

QImage ReducedImage(const TBitmap &Bitmap, int Factor)
{
    if (Factor <= 1)
        return BitmapPartImage(Bitmap, QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    QImage Image = NewImage(CeilDiv(W, Factor), CeilDiv(H, Factor));
    TRowBytes Rows(Bitmap);
    const int Bytes = Rows.Bytes();
    // the column sums of one band of Factor rows, byte for byte
    std::vector<std::uint32_t> Sums(std::size_t(W) * Bytes);
    for (int Y = 0; Y < Image.height(); ++Y) {
        const int Top = Y * Factor;
        const int RowCount = std::min(Factor, H - Top);
        std::fill(Sums.begin(), Sums.end(), 0u);
        for (int Row = Top; Row < Top + RowCount; ++Row)
            AddRow(Sums.data(), Rows.Row(Row), Sums.size());
        auto *Out = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X) {
            const int Left = X * Factor;
            const int ColumnCount = std::min(Factor, W - Left);
            std::uint64_t Blue = 0, Green = 0, Red = 0;
            const std::uint32_t *S = Sums.data() + std::size_t(Left) * Bytes;
            for (int Column = 0; Column < ColumnCount; ++Column, S += Bytes) {
                Blue += S[0];
                Green += S[1];
                Red += S[2];
            }
            const std::uint64_t Count = std::uint64_t(RowCount) * ColumnCount;
            Out[X] = qRgb(int((Red + Count / 2) / Count), int((Green + Count / 2) / Count),
                int((Blue + Count / 2) / Count));
        }
    }
    return Image;
}

int DisplayReduction(const QSize &Picture, const QSize &Display)
{
    const int Width = std::max(Display.width(), 1);
    const int Height = std::max(Display.height(), 1);
    const int Largest = std::max(Picture.width(), Picture.height());
    int Factor = 1;
    while (Factor <= Largest / 2 && CeilDiv(Picture.width(), 2 * Factor) >= Width
        && CeilDiv(Picture.height(), 2 * Factor) >= Height)
        Factor *= 2;
    return Factor;
}
