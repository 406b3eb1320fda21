#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// Raised by the bitmap and the picture classes when pixels cannot be read, converted or
// written: a damaged file, an unsupported variant, a size over the limits.
class EInvalidGraphic : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// pfDevice is the display's format; on this platform it is stored as 32-bit BGRX.
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// A colour as the settings file stores it: 0x00BBGGRR (red in the lowest byte).
using TColor = std::int32_t;
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor &Color);

enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int; // a set of TFontStyle bits

// Pictures larger than this are refused before anything is allocated.
constexpr int MaxBitmapSide = 65535;
constexpr std::int64_t MaxBitmapPixels = 300'000'000;

// Bytes of one row of W pixels at the given bit count, padded to 4 bytes.
constexpr std::int64_t BytesPerScanLine(std::int64_t W, int BitCount)
{
    return ((W * BitCount + 31) / 32) * 4;
}

// A font: a face name, a size in points, a colour and a style.
// Points map to pixels at 96 dpi, so the screen's scale never changes stamped text.
struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Size = 8; // points
    TColor Color = 0;
    TFontStyles Style = 0;

    int PixelSize() const { return (Size * 96 + 36) / 72; }
    QFont ToQFont() const; // with the fontconfig fallbacks for missing Windows faces
};

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
    TColor Color = 0xFFFFFF;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

// An allocator whose growth leaves new elements as they come from memory, so that a buffer
// about to be overwritten by a decoder or the resampler is not cleared first.
template <typename T> struct TUninitAllocator : std::allocator<T> {
    template <typename U> struct rebind {
        using other = TUninitAllocator<U>;
    };
    TUninitAllocator() = default;
    template <typename U> TUninitAllocator(const TUninitAllocator<U> &) noexcept {}

    template <typename U> void construct(U *P) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(P)) U;
    }
    template <typename U, typename... TArgs> void construct(U *P, TArgs &&...Args)
    {
        ::new (static_cast<void *>(P)) U(std::forward<TArgs>(Args)...);
    }
};

// The pixel bytes of a bitmap.
using TPixelBytes = std::vector<std::uint8_t, TUninitAllocator<std::uint8_t>>;

class TBitmap;
class TFolder;

// A file the picture routines read or write: a path, or a name inside an opened folder, which
// is reached from that folder as a path is reached from "/". A path converts to one, so every
// routine serves both; a run over a folder names its files in the folder it opened once, and
// a folder renamed or swapped on the way then changes nothing.
class TFileLocation
{
public:
    TFileLocation(const QString &FileName)
        : FName(FileName)
    {}
    TFileLocation(const TFolder &Folder, const QString &Name)
        : FFolder(&Folder)
        , FName(Name)
    {}

    const TFolder *Folder() const { return FFolder; } // nullptr for a path
    QString Name() const { return FName; }            // the path, or the name in the folder
    QString Shown() const;                            // for messages: a path either way

private:
    const TFolder *FFolder = nullptr;
    QString FName;
};

// Drawing onto a bitmap's own pixels. Text and fills go through Qt and land back in the
// bitmap's rows in its present pixel format.
class TCanvas
{
public:
    explicit TCanvas(TBitmap &Owner)
        : FOwner(Owner)
    {}

    TFont Font;
    TBrush Brush;

    // Writes Text with its top-left corner at (X, Y); fills the text box with the brush
    // unless the brush is clear.
    void TextOut(int X, int Y, const QString &Text);
    QSize TextExtent(const QString &Text) const;
    int TextWidth(const QString &Text) const { return TextExtent(Text).width(); }
    int TextHeight(const QString &Text) const { return TextExtent(Text).height(); }
    void FillRect(const QRect &Rect);
    // Plain source copy of Source's rectangle SourceRect to DestRect of this canvas (equal
    // sizes; parts outside either bitmap are skipped).
    void CopyRect(const QRect &DestRect, const TBitmap &Source, const QRect &SourceRect);
    void Draw(int X, int Y, const TBitmap &Source);

private:
    TBitmap &FOwner;
};

// A bitmap with rows padded to 4 bytes and stored bottom-up, in one of the
// pixel formats above; 1, 4 and 8 bits carry a palette. ScanLine(0) is the top row.
// A bitmap keeps its pixel storage when it is resized, reloaded or assigned a picture that
// fits in it, so one bitmap used for picture after picture pays for its memory once.
class TBitmap
{
public:
    TBitmap();
    TBitmap(int AWidth, int AHeight, TPixelFormat AFormat = TPixelFormat::pfDevice);
    TBitmap(const TBitmap &Other);
    TBitmap &operator=(const TBitmap &Other);
    // Moving takes the pixels and palette; the canvas stays with its bitmap.
    TBitmap(TBitmap &&Other);
    TBitmap &operator=(TBitmap &&Other) noexcept;
    ~TBitmap();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // Resizing keeps the pixels of the area both sizes share; new pixels are black.
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetSize(int AWidth, int AHeight);

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels in place (to 24 bits, or back down to a palette format).
    void SetPixelFormat(TPixelFormat Value);
    int BitCount() const; // bits per pixel of the present format
    int Stride() const { return int(BytesPerScanLine(FWidth, BitCount())); }

    // Throws EInvalidGraphic for a row outside the picture.
    std::uint8_t *ScanLine(int Y);
    const std::uint8_t *ScanLine(int Y) const;
    // Pixels X0 .. X0+Count-1 of row Y as opaque 0xAARRGGBB values (Format_RGB32 order).
    void ReadPixels(int Y, int X0, int Count, QRgb *Out) const;

    // A number that changes whenever the picture may have changed: every change of size,
    // format or palette, every assignment and every access to the pixels for writing
    // (ScanLine and Bits of a bitmap that is not const, and so every canvas drawing). A view
    // keeps its display copy while the number stays.
    std::uint64_t Generation() const { return FGeneration; }

    // For 1, 4 and 8 bits; entries are 0xAARRGGBB. A pixel whose index lies past the end
    // reads as black.
    const std::vector<QRgb> &Palette() const { return FPalette; }
    void SetPalette(std::vector<QRgb> Value);
    // Throws EInvalidGraphic for an index past the end of the palette.
    void SetPaletteEntry(int Index, QRgb Colour);

    // Takes size, pixel format, pixels and palette, into this bitmap's storage when it is
    // large enough.
    void Assign(const TBitmap &Source);
    TCanvas *Canvas() { return FCanvas.get(); }

    // BMP files: throws EInvalidGraphic on a damaged or unsupported file, leaving this
    // bitmap unchanged; SaveToFile writes the present pixel format.
    void LoadFromFile(const TFileLocation &File);
    void SaveToFile(const TFileLocation &File) const;

    // The pixels as a QImage (Format_RGB32) for display, clipboard and tests, and back.
    QImage ToImage() const;
    void AssignImage(const QImage &Image); // becomes 24 bits

    // Raw access for the codecs.
    TPixelBytes &Bits()
    {
        ++FGeneration;
        return FBits;
    }
    const TPixelBytes &Bits() const { return FBits; }
    // Sets size and format and zeroes the rows, checking the limits first; palette formats
    // get a default palette (black and white; 16 VGA colours; a 6x6x6 cube and greys). The
    // present storage is kept when it is large enough. A refused size or a failed
    // allocation leaves the bitmap as it was.
    void Allocate(int AWidth, int AHeight, TPixelFormat AFormat);
    // As Allocate, for a caller that writes every pixel next: the pixels keep whatever the
    // storage held; only the padding at the end of each row is zeroed.
    void AllocateForOverwrite(int AWidth, int AHeight, TPixelFormat AFormat);

private:
    void SetStorage(int AWidth, int AHeight, TPixelFormat AFormat);
    // Takes Other's picture: into this storage when it is large enough, else Other's.
    void TakeOver(TBitmap &&Other);

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    std::vector<QRgb> FPalette;
    TPixelBytes FBits;
    std::unique_ptr<TCanvas> FCanvas;
    std::uint64_t FGeneration = 0;
};

// The picture objects (JPEG, GIF, PNG): loading from a file or stream reads
// and checks the data; decoding into a bitmap happens in AssignTo, so a damaged picture
// fails there; Assign takes a bitmap to be written by SaveToFile. Errors are thrown as
// EInvalidGraphic.
class TGraphic
{
public:
    virtual ~TGraphic() = default;

    virtual void LoadFromFile(const TFileLocation &File);
    virtual void LoadFromStream(const QByteArray &Data) = 0;
    virtual void SaveToFile(const TFileLocation &File) const;
    virtual QByteArray SaveToStream() const = 0;
    virtual void AssignTo(TBitmap &Dest) const = 0;
    virtual void Assign(const TBitmap &Source) = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// What the JPEG and PNG pictures share: they hold either the file as loaded, decoded only
// when assigned to a bitmap, or a 24-bit copy of the bitmap taken by Assign, encoded only
// when saved. A loaded file that was never replaced is saved back as it came.
class TCompressedGraphic : public TGraphic
{
public:
    QByteArray SaveToStream() const override;
    void AssignTo(TBitmap &Dest) const override;
    void Assign(const TBitmap &Source) override;
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }

protected:
    explicit TCompressedGraphic(const char *KindName)
        : FKindName(KindName)
    {}
    ~TCompressedGraphic() override;

    // Keeps a file whose header was read and found sound.
    void SetLoaded(const QByteArray &Data, int AWidth, int AHeight);
    // Both throw EInvalidGraphic.
    virtual void Decode(const QByteArray &Data, TBitmap &Dest) const = 0;
    virtual QByteArray Encode(const TBitmap &Bitmap) const = 0;

private:
    const char *FKindName; // "JPEG", "PNG": for messages
    QByteArray FData;
    std::unique_ptr<TBitmap> FBitmap;
    int FWidth = 0;
    int FHeight = 0;
};
