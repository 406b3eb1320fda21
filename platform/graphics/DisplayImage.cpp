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
template <typename TSum>
void AddRow(TSum *__restrict Sums, const std::uint8_t *__restrict Row, std::size_t Count)
{
    for (std::size_t I = 0; I < Count; ++I)
        Sums[I] = TSum(Sums[I] + Row[I]);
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

// The rounded mean of the sums of a box of Count pixels: a shift for the whole boxes of a
// power-of-two factor, which are nearly all of them, instead of three divisions a pixel.
struct TBoxMean {
    std::uint64_t Count;
    int Shift; // Count is 1 << Shift when not 0

    static TBoxMean Of(int Factor)
    {
        const std::uint64_t Count = std::uint64_t(Factor) * Factor;
        int Shift = 0;
        while ((std::uint64_t(1) << Shift) < Count)
            ++Shift;
        return {Count, (std::uint64_t(1) << Shift) == Count ? Shift : 0};
    }

    std::uint64_t Of(std::uint64_t Sum) const
    {
        return Shift ? (Sum + Count / 2) >> Shift : (Sum + Count / 2) / Count;
    }

    QRgb Mean(std::uint64_t Red, std::uint64_t Green, std::uint64_t Blue) const
    {
        return qRgb(int(Of(Red)), int(Of(Green)), int(Of(Blue)));
    }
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

namespace {

// ReducedImage with column sums of type TSum, wide enough for Factor rows of bytes, and
// Bytes bytes a pixel.
template <typename TSum, int Bytes>
void Reduce(TRowBytes &Rows, int W, int H, int Factor, QImage &Image)
{
    // the column sums of one band of Factor rows, byte for byte
    std::vector<TSum> Sums(std::size_t(W) * Bytes);
    const TBoxMean FullBox = TBoxMean::Of(Factor);
    for (int Y = 0; Y < Image.height(); ++Y) {
        const int Top = Y * Factor;
        const int RowCount = std::min(Factor, H - Top);
        std::fill(Sums.begin(), Sums.end(), TSum(0));
        for (int Row = Top; Row < Top + RowCount; ++Row)
            AddRow(Sums.data(), Rows.Row(Row), Sums.size());
        auto *Out = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X) {
            const int Left = X * Factor;
            const int ColumnCount = std::min(Factor, W - Left);
            std::uint64_t Blue = 0, Green = 0, Red = 0;
            const TSum *S = Sums.data() + std::size_t(Left) * Bytes;
            for (int Column = 0; Column < ColumnCount; ++Column, S += Bytes) {
                Blue += S[0];
                Green += S[1];
                Red += S[2];
            }
            Out[X] = RowCount == Factor && ColumnCount == Factor
                ? FullBox.Mean(Red, Green, Blue)
                : TBoxMean{std::uint64_t(RowCount) * ColumnCount, 0}.Mean(Red, Green, Blue);
        }
    }
}

template <typename TSum> void Reduce(TRowBytes &Rows, int W, int H, int Factor, QImage &Image)
{
    if (Rows.Bytes() == 3)
        Reduce<TSum, 3>(Rows, W, H, Factor, Image);
    else
        Reduce<TSum, 4>(Rows, W, H, Factor, Image);
}

} // namespace

QImage ReducedImage(const TBitmap &Bitmap, int Factor)
{
    if (Factor <= 1)
        return BitmapPartImage(Bitmap, QRect(0, 0, Bitmap.Width(), Bitmap.Height()));
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    QImage Image = NewImage(CeilDiv(W, Factor), CeilDiv(H, Factor));
    TRowBytes Rows(Bitmap);
    // 16-bit sums take twice as many bytes a step as 32-bit ones, and hold 257 rows
    if (Factor <= 257)
        Reduce<std::uint16_t>(Rows, W, H, Factor, Image);
    else
        Reduce<std::uint32_t>(Rows, W, H, Factor, Image);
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
