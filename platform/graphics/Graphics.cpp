#include "platform/graphics/Graphics.h"

#include "platform/graphics/Bmp.h"
#include "platform/system/Files.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QtEndian>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

// Picture files are read whole into memory; anything larger is refused up front.
constexpr qint64 MaxPictureFileSize = 512LL * 1024 * 1024;
// A BMP file holds its pixels uncompressed: the largest bitmap at 32 bits, and room for
// headers and palette.
constexpr qint64 MaxBmpFileSize = MaxBitmapPixels * 4 + 1024 * 1024;

// A photo's pixels span tens of megabytes that the decoder writes and the resampler reads
// in one sweep each; on large pages that takes a few thousand fewer address translations.
// Asked for before the pages are first touched; where the system declines, nothing changes.
void AdviseLargePages(void *Data, std::size_t Size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::size_t LargePage = 2 * 1024 * 1024;
    if (Size < 4 * LargePage)
        return;
    const auto Begin = (reinterpret_cast<std::uintptr_t>(Data) + LargePage - 1) & ~(LargePage - 1);
    const auto End = (reinterpret_cast<std::uintptr_t>(Data) + Size) & ~(LargePage - 1);
    if (End > Begin)
        madvise(reinterpret_cast<void *>(Begin), End - Begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(Data);
    Q_UNUSED(Size);
#endif
}

bool IsPaletteFormat(TPixelFormat Format)
{
    return Format == TPixelFormat::pf1bit || Format == TPixelFormat::pf4bit
        || Format == TPixelFormat::pf8bit;
}

int BitsOf(TPixelFormat Format)
{
    switch (Format) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return 16;
    case TPixelFormat::pf24bit:
        return 24;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit:
        break;
    }
    return 32;
}

std::vector<QRgb> MakeDefaultPalette(TPixelFormat Format)
{
    switch (Format) {
    case TPixelFormat::pf1bit:
        return {0xFF000000, 0xFFFFFFFF};
    case TPixelFormat::pf4bit:
        // the sixteen colours of the classic VGA palette
        return {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080,
            0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF,
            0xFF00FFFF, 0xFFFFFFFF};
    case TPixelFormat::pf8bit: {
        // a 6x6x6 colour cube (index r*36 + g*6 + b) followed by 40 greys
        std::vector<QRgb> Result;
        Result.reserve(256);
        for (int R = 0; R < 6; ++R)
            for (int G = 0; G < 6; ++G)
                for (int B = 0; B < 6; ++B)
                    Result.push_back(qRgb(R * 51, G * 51, B * 51));
        for (int I = 0; I < 40; ++I) {
            const int V = (I * 255 + 19) / 39;
            Result.push_back(qRgb(V, V, V));
        }
        return Result;
    }
    default:
        return {};
    }
}

inline int Expand5(unsigned V)
{
    return int((V << 3) | (V >> 2));
}

inline int Expand6(unsigned V)
{
    return int((V << 2) | (V >> 4));
}

inline unsigned PaletteIndexAt(const std::uint8_t *Row, int Bits, int X)
{
    switch (Bits) {
    case 1:
        return (Row[X >> 3] >> (7 - (X & 7))) & 1u;
    case 4:
        return (X & 1) ? (Row[X >> 1] & 0x0Fu) : (Row[X >> 1] >> 4);
    default:
        return Row[X];
    }
}

inline void SetPaletteIndexAt(std::uint8_t *Row, int Bits, int X, unsigned Index)
{
    switch (Bits) {
    case 1: {
        const std::uint8_t Mask = std::uint8_t(0x80u >> (X & 7));
        Row[X >> 3] = std::uint8_t((Row[X >> 3] & ~Mask) | (Index ? Mask : 0));
        break;
    }
    case 4:
        if (X & 1)
            Row[X >> 1] = std::uint8_t((Row[X >> 1] & 0xF0u) | (Index & 0x0Fu));
        else
            Row[X >> 1] = std::uint8_t((Row[X >> 1] & 0x0Fu) | ((Index & 0x0Fu) << 4));
        break;
    default:
        Row[X] = std::uint8_t(Index);
    }
}

// Count 24-bit pixels (blue, green, red) as opaque 0xAARRGGBB values. Each pixel is read
// as a little-endian word of four bytes whose fourth byte, the next pixel's blue, gives way
// to the opaque alpha: one load a pixel instead of three. The last pixel is read bytewise,
// as its word could reach past the row's storage.
void DecodeRow24(const std::uint8_t *P, int Count, QRgb *Out)
{
    if (Count <= 0)
        return;
    for (int I = 0; I < Count - 1; ++I, P += 3)
        Out[I] = qFromLittleEndian<quint32>(P) | 0xFF000000u;
    Out[Count - 1] = qRgb(P[2], P[1], P[0]);
}

// Pixels X0 .. X0+Count-1 of a row in any format as opaque 0xAARRGGBB values. A palette
// index past the palette's end reads as black.
void DecodeRow(const std::uint8_t *Row, TPixelFormat Format, const std::vector<QRgb> &Palette,
    int X0, int Count, QRgb *Out)
{
    switch (Format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        const int Bits = BitsOf(Format);
        for (int I = 0; I < Count; ++I) {
            const unsigned Index = PaletteIndexAt(Row, Bits, X0 + I);
            Out[I] = Index < Palette.size() ? (Palette[Index] | 0xFF000000u) : 0xFF000000u;
        }
        break;
    }
    case TPixelFormat::pf15bit:
        for (int I = 0; I < Count; ++I) {
            const std::uint8_t *P = Row + 2 * (X0 + I);
            const unsigned W = P[0] | (P[1] << 8);
            Out[I] = qRgb(Expand5((W >> 10) & 31), Expand5((W >> 5) & 31), Expand5(W & 31));
        }
        break;
    case TPixelFormat::pf16bit:
        for (int I = 0; I < Count; ++I) {
            const std::uint8_t *P = Row + 2 * (X0 + I);
            const unsigned W = P[0] | (P[1] << 8);
            Out[I] = qRgb(Expand5((W >> 11) & 31), Expand6((W >> 5) & 63), Expand5(W & 31));
        }
        break;
    case TPixelFormat::pf24bit:
        DecodeRow24(Row + 3 * std::size_t(X0), Count, Out);
        break;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit: {
        // blue, green, red, unused: the value read as a little-endian word, made opaque
        const std::uint8_t *P = Row + 4 * std::size_t(X0);
        for (int I = 0; I < Count; ++I, P += 4)
            Out[I] = qFromLittleEndian<quint32>(P) | 0xFF000000u;
        break;
    }
    }
}

// Finds the palette entry nearest to a colour (squared distance in RGB), remembering the
// colours already seen.
class TNearestColour
{
public:
    explicit TNearestColour(const std::vector<QRgb> &Palette)
        : FPalette(Palette)
    {}

    unsigned Index(QRgb Colour)
    {
        Colour |= 0xFF000000u;
        if (auto It = FCache.find(Colour); It != FCache.end())
            return It->second;
        unsigned Best = 0;
        int BestDistance = INT32_MAX;
        for (std::size_t I = 0; I < FPalette.size(); ++I) {
            const int DR = qRed(FPalette[I]) - qRed(Colour);
            const int DG = qGreen(FPalette[I]) - qGreen(Colour);
            const int DB = qBlue(FPalette[I]) - qBlue(Colour);
            const int Distance = DR * DR + DG * DG + DB * DB;
            if (Distance < BestDistance) {
                BestDistance = Distance;
                Best = unsigned(I);
                if (Distance == 0)
                    break;
            }
        }
        FCache.emplace(Colour, Best);
        return Best;
    }

private:
    const std::vector<QRgb> &FPalette;
    std::unordered_map<QRgb, unsigned> FCache;
};

// Writes colours into pixels X0 .. X0+Count-1 of a row. Palette formats take the nearest
// entry of the given palette. The fourth byte of 32-bit pixels is not a colour: pf32bit
// gets 255 (opaque to readers that look at it), pfDevice 0 as in a new bitmap.
void EncodeRow(const QRgb *In, TPixelFormat Format, TNearestColour *Nearest, int X0, int Count,
    std::uint8_t *Row)
{
    switch (Format) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
        const int Bits = BitsOf(Format);
        for (int I = 0; I < Count; ++I)
            SetPaletteIndexAt(Row, Bits, X0 + I, Nearest ? Nearest->Index(In[I]) : 0);
        break;
    }
    case TPixelFormat::pf15bit:
        for (int I = 0; I < Count; ++I) {
            const unsigned W =
                ((qRed(In[I]) >> 3) << 10) | ((qGreen(In[I]) >> 3) << 5) | (qBlue(In[I]) >> 3);
            std::uint8_t *P = Row + 2 * (X0 + I);
            P[0] = std::uint8_t(W);
            P[1] = std::uint8_t(W >> 8);
        }
        break;
    case TPixelFormat::pf16bit:
        for (int I = 0; I < Count; ++I) {
            const unsigned W =
                ((qRed(In[I]) >> 3) << 11) | ((qGreen(In[I]) >> 2) << 5) | (qBlue(In[I]) >> 3);
            std::uint8_t *P = Row + 2 * (X0 + I);
            P[0] = std::uint8_t(W);
            P[1] = std::uint8_t(W >> 8);
        }
        break;
    case TPixelFormat::pf24bit:
        for (int I = 0; I < Count; ++I) {
            std::uint8_t *P = Row + 3 * (X0 + I);
            P[0] = std::uint8_t(qBlue(In[I]));
            P[1] = std::uint8_t(qGreen(In[I]));
            P[2] = std::uint8_t(qRed(In[I]));
        }
        break;
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf32bit: {
        const std::uint8_t Fourth = Format == TPixelFormat::pf32bit ? 255 : 0;
        for (int I = 0; I < Count; ++I) {
            std::uint8_t *P = Row + 4 * (X0 + I);
            P[0] = std::uint8_t(qBlue(In[I]));
            P[1] = std::uint8_t(qGreen(In[I]));
            P[2] = std::uint8_t(qRed(In[I]));
            P[3] = Fourth;
        }
        break;
    }
    }
}

bool Is32Bit(TPixelFormat Format)
{
    return Format == TPixelFormat::pfDevice || Format == TPixelFormat::pf32bit;
}

// The common conversions between 24 and 32 bits, byte for byte without a colour buffer.
bool ConvertDirect(const std::uint8_t *Src, TPixelFormat SF, int SX, std::uint8_t *Dst,
    TPixelFormat DF, int DX, int Count)
{
    if (SF == TPixelFormat::pf24bit && Is32Bit(DF)) {
        const std::uint8_t Fourth = DF == TPixelFormat::pf32bit ? 255 : 0;
        const std::uint8_t *S = Src + 3 * std::size_t(SX);
        std::uint8_t *D = Dst + 4 * std::size_t(DX);
        for (int I = 0; I < Count; ++I, S += 3, D += 4)
            D[0] = S[0], D[1] = S[1], D[2] = S[2], D[3] = Fourth;
        return true;
    }
    if (Is32Bit(SF) && DF == TPixelFormat::pf24bit) {
        const std::uint8_t *S = Src + 4 * std::size_t(SX);
        std::uint8_t *D = Dst + 3 * std::size_t(DX);
        for (int I = 0; I < Count; ++I, S += 4, D += 3)
            D[0] = S[0], D[1] = S[1], D[2] = S[2];
        return true;
    }
    return false;
}

// Copies Count pixels from (SX, row Src) to (DX, row Dst) between bitmaps of any formats:
// whole bytes when the layouts agree, else through colours.
void CopyPixels(const TBitmap &Source, const std::uint8_t *Src, int SX, TBitmap &Dest,
    std::uint8_t *Dst, int DX, int Count, TNearestColour *Nearest, std::vector<QRgb> &Buffer)
{
    const TPixelFormat SF = Source.PixelFormat();
    const TPixelFormat DF = Dest.PixelFormat();
    const bool SameLayout = SF == DF || (Is32Bit(SF) && Is32Bit(DF));
    const bool SamePalette = !IsPaletteFormat(SF) || Source.Palette() == Dest.Palette();
    if (SameLayout && SamePalette) {
        const int Bits = Source.BitCount();
        if (Bits >= 8) {
            const int Bytes = Bits / 8;
            std::memcpy(Dst + std::size_t(DX) * Bytes, Src + std::size_t(SX) * Bytes,
                std::size_t(Count) * Bytes);
        } else {
            for (int I = 0; I < Count; ++I)
                SetPaletteIndexAt(Dst, Bits, DX + I, PaletteIndexAt(Src, Bits, SX + I));
        }
        return;
    }
    if (ConvertDirect(Src, SF, SX, Dst, DF, DX, Count))
        return;
    Buffer.resize(std::size_t(Count));
    DecodeRow(Src, SF, Source.Palette(), SX, Count, Buffer.data());
    EncodeRow(Buffer.data(), DF, Nearest, DX, Count, Dst);
}

// Reads a picture file whole. Only a regular file is read, checked once it is open, so
// that a device or a FIFO given a picture's name (even in place of one just listed) can
// neither block nor feed endless data; a link of another user at the name is not followed.
QByteArray ReadPicture(const TFileLocation &File, qint64 MaxSize)
{
    std::optional<QByteArray> Data = File.Folder()
        ? ReadPictureFile(*File.Folder(), File.Name(), MaxSize)
        : ReadPictureFile(File.Name(), MaxSize);
    if (Data)
        return *std::move(Data);
    if (GetLastError() == ERROR_FILE_TOO_LARGE)
        throw EInvalidGraphic(QStringLiteral("File \"%1\" is too large to be a picture")
                                  .arg(File.Shown())
                                  .toStdString());
    throw EInvalidGraphic(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(File.Shown(), SysErrorMessage(GetLastError()))
                              .toStdString());
}

// Writes the picture that Encode gives through a new file renamed over the name (see
// WriteUserFile), so a failed save leaves any old file whole. Every failure is thrown and
// leaves its reason in the last error too, for callers that only learn that it failed.
template <typename TEncode> void WritePictureFile(const TFileLocation &File, TEncode Encode)
{
    QByteArray Data;
    try {
        Data = Encode();
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        throw;
    } catch (...) { // a picture that this kind of file cannot hold
        SetLastError(ERROR_NOT_SUPPORTED);
        throw;
    }
    const bool Written = File.Folder() ? WriteUserFile(*File.Folder(), File.Name(), Data)
                                       : WriteUserFile(File.Name(), Data);
    if (!Written)
        throw EInvalidGraphic(QStringLiteral("Cannot write file \"%1\". %2")
                                  .arg(File.Shown(), SysErrorMessage(GetLastError()))
                                  .toStdString());
}

void RequireFontSystem()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw EInvalidGraphic("Text needs the application's font system, which is not running");
}

} // namespace

QColor ColorToQColor(TColor Color)
{
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor &Color)
{
    const QRgb Rgb = Color.rgb();
    return TColor(qRed(Rgb) | (qGreen(Rgb) << 8) | (qBlue(Rgb) << 16));
}

QString TFileLocation::Shown() const
{
    if (!FFolder)
        return FName;
    const QString Folder = FFolder->Path();
    return Folder.endsWith(u'/') ? Folder + FName : Folder + u'/' + FName;
}

// --- TFont ---

QFont TFont::ToQFont() const
{
    // Windows faces that a Linux desktop lacks, with the metric-alike or closest free face
    static const struct {
        const char *Face;
        const char *Fallback;
    } Fallbacks[] = {
        {"Tahoma", "DejaVu Sans"},
        {"MS Sans Serif", "DejaVu Sans"},
        {"Microsoft Sans Serif", "DejaVu Sans"},
        {"Verdana", "DejaVu Sans"},
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    static const bool Installed = [] {
        for (const auto &F : Fallbacks)
            QFont::insertSubstitution(QLatin1String(F.Face), QLatin1String(F.Fallback));
        return true;
    }();
    Q_UNUSED(Installed);

    QStringList Families{Name};
    for (const auto &F : Fallbacks)
        if (Name.compare(QLatin1String(F.Face), Qt::CaseInsensitive) == 0)
            Families << QLatin1String(F.Fallback);
    QFont Result;
    Result.setFamilies(Families);
    Result.setPixelSize(std::max(1, PixelSize()));
    Result.setBold(Style & fsBold);
    Result.setItalic(Style & fsItalic);
    Result.setUnderline(Style & fsUnderline);
    Result.setStrikeOut(Style & fsStrikeOut);
    Result.setStyleStrategy(QFont::PreferAntialias);
    return Result;
}

// --- TCanvas ---

QSize TCanvas::TextExtent(const QString &Text) const
{
    RequireFontSystem();
    const QImage Device(1, 1, QImage::Format_RGB32);
    const QFontMetrics Metrics(Font.ToQFont(), &Device);
    return QSize(Metrics.horizontalAdvance(Text), Metrics.height());
}

// Palette bitmaps are turned into 24 bits first: antialiased text needs colours that a
// palette seldom holds.
void TCanvas::TextOut(int X, int Y, const QString &Text)
{
    RequireFontSystem();
    // text starting far right of or below the picture cannot reach it (and a position near
    // the largest integer must not overflow the rectangles below)
    constexpr int Reach = 1024;
    if (FOwner.Empty() || Text.isEmpty() || X > FOwner.Width() + Reach
        || Y > FOwner.Height() + Reach)
        return;
    const QFont QtFont = Font.ToQFont();
    QImage Probe(1, 1, QImage::Format_RGB32);
    const QFontMetrics Metrics(QtFont, &Probe);
    const QRect TextBox(X, Y, Metrics.horizontalAdvance(Text), Metrics.height());
    // glyphs may reach past the advance box (italics, overhangs); those pixels are drawn too
    const QRect Ink = Metrics.boundingRect(Text).translated(X, Y + Metrics.ascent());
    const QRect Area =
        TextBox.united(Ink).intersected(QRect(0, 0, FOwner.Width(), FOwner.Height()));
    if (Area.isEmpty())
        return;
    if (IsPaletteFormat(FOwner.PixelFormat()))
        FOwner.SetPixelFormat(TPixelFormat::pf24bit);

    QImage Image(Area.size(), QImage::Format_RGB32);
    for (int Row = 0; Row < Area.height(); ++Row)
        DecodeRow(FOwner.ScanLine(Area.y() + Row), FOwner.PixelFormat(), FOwner.Palette(), Area.x(),
            Area.width(), reinterpret_cast<QRgb *>(Image.scanLine(Row)));
    {
        QPainter Painter(&Image);
        Painter.setRenderHint(QPainter::TextAntialiasing, true);
        if (Brush.Style == TBrushStyle::bsSolid)
            Painter.fillRect(TextBox.translated(-Area.topLeft()), ColorToQColor(Brush.Color));
        Painter.setFont(QtFont);
        Painter.setPen(ColorToQColor(Font.Color));
        Painter.drawText(QPoint(X - Area.x(), Y - Area.y() + Metrics.ascent()), Text);
    }
    for (int Row = 0; Row < Area.height(); ++Row)
        EncodeRow(reinterpret_cast<const QRgb *>(Image.constScanLine(Row)), FOwner.PixelFormat(),
            nullptr, Area.x(), Area.width(), FOwner.ScanLine(Area.y() + Row));
}

void TCanvas::FillRect(const QRect &Rect)
{
    if (Brush.Style == TBrushStyle::bsClear)
        return;
    const QRect Area = Rect.intersected(QRect(0, 0, FOwner.Width(), FOwner.Height()));
    if (Area.isEmpty())
        return;
    TNearestColour Nearest(FOwner.Palette());
    const std::vector<QRgb> Colours(std::size_t(Area.width()), ColorToQColor(Brush.Color).rgb());
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        EncodeRow(Colours.data(), FOwner.PixelFormat(), &Nearest, Area.x(), Area.width(),
            FOwner.ScanLine(Y));
}

// Rectangles of different sizes copy the size they share, from their top-left corners.
// The clipping is worked out in 64 bits, so any rectangle a caller forms is safe.
void TCanvas::CopyRect(const QRect &DestRect, const TBitmap &Source, const QRect &SourceRect)
{
    const auto Width = [](const QRect &R) { return std::int64_t(R.right()) - R.left() + 1; };
    const auto Height = [](const QRect &R) { return std::int64_t(R.bottom()) - R.top() + 1; };
    std::int64_t W = std::min(Width(DestRect), Width(SourceRect));
    std::int64_t H = std::min(Height(DestRect), Height(SourceRect));
    std::int64_t DX = DestRect.x(), DY = DestRect.y(), SX = SourceRect.x(), SY = SourceRect.y();
    // clip against both bitmaps, moving both corners together
    const auto ClipStart = [](std::int64_t &A, std::int64_t &B, std::int64_t &Len) {
        const std::int64_t Shift = std::max({std::int64_t(0), -A, -B});
        A += Shift;
        B += Shift;
        Len -= Shift;
    };
    ClipStart(DX, SX, W);
    ClipStart(DY, SY, H);
    W = std::min({W, FOwner.Width() - DX, Source.Width() - SX});
    H = std::min({H, FOwner.Height() - DY, Source.Height() - SY});
    if (W <= 0 || H <= 0)
        return;

    if (&Source == &FOwner) {
        const TBitmap Copy(Source); // overlapping rectangles of one bitmap
        CopyRect(
            QRect(int(DX), int(DY), int(W), int(H)), Copy, QRect(int(SX), int(SY), int(W), int(H)));
        return;
    }
    TNearestColour Nearest(FOwner.Palette());
    std::vector<QRgb> Buffer;
    for (int Row = 0; Row < int(H); ++Row)
        CopyPixels(Source, Source.ScanLine(int(SY) + Row), int(SX), FOwner,
            FOwner.ScanLine(int(DY) + Row), int(DX), int(W), &Nearest, Buffer);
}

void TCanvas::Draw(int X, int Y, const TBitmap &Source)
{
    CopyRect(QRect(X, Y, Source.Width(), Source.Height()), Source,
        QRect(0, 0, Source.Width(), Source.Height()));
}

// --- TBitmap ---

TBitmap::TBitmap()
    : FCanvas(std::make_unique<TCanvas>(*this))
{}

TBitmap::TBitmap(int AWidth, int AHeight, TPixelFormat AFormat)
    : TBitmap()
{
    Allocate(AWidth, AHeight, AFormat);
}

TBitmap::TBitmap(const TBitmap &Other)
    : FWidth(Other.FWidth)
    , FHeight(Other.FHeight)
    , FPixelFormat(Other.FPixelFormat)
    , FPalette(Other.FPalette)
    , FBits(Other.FBits)
    , FCanvas(std::make_unique<TCanvas>(*this))
{}

TBitmap &TBitmap::operator=(const TBitmap &Other)
{
    if (this != &Other) {
        std::vector<QRgb> NewPalette(Other.FPalette);
        // reuses the storage when it is large enough; a failed reallocation changes nothing
        FBits.assign(Other.FBits.begin(), Other.FBits.end());
        FPalette.swap(NewPalette);
        FWidth = Other.FWidth;
        FHeight = Other.FHeight;
        FPixelFormat = Other.FPixelFormat;
        ++FGeneration;
    }
    return *this;
}

TBitmap::TBitmap(TBitmap &&Other)
    : FWidth(std::exchange(Other.FWidth, 0))
    , FHeight(std::exchange(Other.FHeight, 0))
    , FPixelFormat(Other.FPixelFormat)
    , FPalette(std::move(Other.FPalette))
    , FBits(std::move(Other.FBits))
    , FCanvas(std::make_unique<TCanvas>(*this))
{
    Other.FBits.clear();
    Other.FPalette.clear();
    ++Other.FGeneration;
}

TBitmap &TBitmap::operator=(TBitmap &&Other) noexcept
{
    if (this != &Other) {
        FBits = std::move(Other.FBits);
        FPalette = std::move(Other.FPalette);
        FWidth = std::exchange(Other.FWidth, 0);
        FHeight = std::exchange(Other.FHeight, 0);
        FPixelFormat = Other.FPixelFormat;
        Other.FBits.clear();
        Other.FPalette.clear();
        ++FGeneration;
        ++Other.FGeneration;
    }
    return *this;
}

TBitmap::~TBitmap() = default;

int TBitmap::BitCount() const
{
    return BitsOf(FPixelFormat);
}

void TBitmap::SetStorage(int AWidth, int AHeight, TPixelFormat AFormat)
{
    if (AWidth < 0 || AHeight < 0)
        throw EInvalidGraphic("Invalid bitmap size");
    if (AWidth > MaxBitmapSide || AHeight > MaxBitmapSide
        || std::int64_t(AWidth) * AHeight > MaxBitmapPixels)
        throw EInvalidGraphic(QStringLiteral("Bitmap of %1 x %2 pixels is too large")
                                  .arg(AWidth)
                                  .arg(AHeight)
                                  .toStdString());
    const auto Size = std::size_t(BytesPerScanLine(AWidth, BitsOf(AFormat)) * AHeight);
    std::vector<QRgb> NewPalette = MakeDefaultPalette(AFormat);
    if (Size > FBits.capacity()) {
        TPixelBytes Bits;
        try {
            Bits.resize(Size);
        } catch (const std::bad_alloc &) {
            throw EInvalidGraphic("Out of memory for the bitmap");
        }
        AdviseLargePages(Bits.data(), Bits.size());
        FBits.swap(Bits);
    } else {
        FBits.resize(Size);
    }
    FWidth = AWidth;
    FHeight = AHeight;
    FPixelFormat = AFormat;
    FPalette.swap(NewPalette);
    ++FGeneration;
}

void TBitmap::Allocate(int AWidth, int AHeight, TPixelFormat AFormat)
{
    SetStorage(AWidth, AHeight, AFormat);
    std::memset(FBits.data(), 0, FBits.size());
}

void TBitmap::AllocateForOverwrite(int AWidth, int AHeight, TPixelFormat AFormat)
{
    SetStorage(AWidth, AHeight, AFormat);
    // from the byte that holds the first padding bit: a writer of 1 or 4 bits a pixel sets
    // its own bits of that byte and leaves the others
    const std::size_t Used = std::size_t(std::int64_t(FWidth) * BitCount() / 8);
    const std::size_t RowBytes = std::size_t(Stride());
    if (Used < RowBytes)
        for (std::size_t Row = 0; Row < std::size_t(FHeight); ++Row)
            std::memset(FBits.data() + Row * RowBytes + Used, 0, RowBytes - Used);
}

void TBitmap::TakeOver(TBitmap &&Other)
{
    if (Other.FBits.size() <= FBits.capacity())
        Assign(Other);
    else
        *this = std::move(Other);
}

void TBitmap::SetWidth(int Value)
{
    SetSize(Value, FHeight);
}

void TBitmap::SetHeight(int Value)
{
    SetSize(FWidth, Value);
}

void TBitmap::SetSize(int AWidth, int AHeight)
{
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    TBitmap Resized;
    Resized.Allocate(AWidth, AHeight, FPixelFormat);
    Resized.FPalette = FPalette;
    const int W = std::min(FWidth, AWidth);
    const int H = std::min(FHeight, AHeight);
    std::vector<QRgb> Buffer;
    for (int Y = 0; Y < H && W > 0; ++Y)
        CopyPixels(*this, ScanLine(Y), 0, Resized, Resized.ScanLine(Y), 0, W, nullptr, Buffer);
    TakeOver(std::move(Resized));
}

// Palette formats keep the present palette when it fits; otherwise they get the default
// palette of the format (black and white; the 16 VGA colours; a 6x6x6 cube and 40 greys)
// and every pixel takes its nearest entry, without dithering.
void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    if (Is32Bit(Value) && Is32Bit(FPixelFormat)) {
        FPixelFormat = Value;
        ++FGeneration;
        return;
    }
    TBitmap Converted;
    Converted.Allocate(FWidth, FHeight, Value);
    if (IsPaletteFormat(Value) && IsPaletteFormat(FPixelFormat) && !FPalette.empty()
        && FPalette.size() <= (std::size_t(1) << BitsOf(Value)))
        Converted.FPalette = FPalette;
    TNearestColour Nearest(Converted.FPalette);
    std::vector<QRgb> Buffer(static_cast<std::size_t>(FWidth));
    for (int Y = 0; Y < FHeight; ++Y) {
        if (ConvertDirect(ScanLine(Y), FPixelFormat, 0, Converted.ScanLine(Y), Value, 0, FWidth))
            continue;
        DecodeRow(ScanLine(Y), FPixelFormat, FPalette, 0, FWidth, Buffer.data());
        EncodeRow(Buffer.data(), Value, &Nearest, 0, FWidth, Converted.ScanLine(Y));
    }
    TakeOver(std::move(Converted));
}

std::uint8_t *TBitmap::ScanLine(int Y)
{
    if (Y < 0 || Y >= FHeight)
        throw EInvalidGraphic("Scan line index out of range");
    ++FGeneration;
    return FBits.data() + std::size_t(FHeight - 1 - Y) * std::size_t(Stride());
}

const std::uint8_t *TBitmap::ScanLine(int Y) const
{
    if (Y < 0 || Y >= FHeight)
        throw EInvalidGraphic("Scan line index out of range");
    return FBits.data() + std::size_t(FHeight - 1 - Y) * std::size_t(Stride());
}

void TBitmap::ReadPixels(int Y, int X0, int Count, QRgb *Out) const
{
    if (X0 < 0 || Count < 0 || std::int64_t(X0) + Count > FWidth)
        throw EInvalidGraphic("Pixels out of range");
    DecodeRow(ScanLine(Y), FPixelFormat, FPalette, X0, Count, Out);
}

void TBitmap::SetPalette(std::vector<QRgb> Value)
{
    FPalette = std::move(Value);
    ++FGeneration;
}

void TBitmap::SetPaletteEntry(int Index, QRgb Colour)
{
    if (Index < 0 || std::size_t(Index) >= FPalette.size())
        throw EInvalidGraphic("Palette index out of range");
    FPalette[std::size_t(Index)] = Colour;
    ++FGeneration;
}

void TBitmap::Assign(const TBitmap &Source)
{
    *this = Source;
}

QImage TBitmap::ToImage() const
{
    if (Empty())
        return QImage();
    QImage Image(FWidth, FHeight, QImage::Format_RGB32);
    if (Image.isNull())
        throw EInvalidGraphic("Out of memory for the image");
    for (int Y = 0; Y < FHeight; ++Y)
        DecodeRow(ScanLine(Y), FPixelFormat, FPalette, 0, FWidth,
            reinterpret_cast<QRgb *>(Image.scanLine(Y)));
    return Image;
}

void TBitmap::AssignImage(const QImage &Image)
{
    TBitmap Result;
    if (Image.isNull()) {
        Result.Allocate(0, 0, TPixelFormat::pf24bit);
    } else {
        Result.Allocate(Image.width(), Image.height(), TPixelFormat::pf24bit);
        const QImage Rgb = Image.convertToFormat(QImage::Format_RGB32);
        if (Rgb.isNull())
            throw EInvalidGraphic("Out of memory for the image");
        for (int Y = 0; Y < Result.FHeight; ++Y)
            EncodeRow(reinterpret_cast<const QRgb *>(Rgb.constScanLine(Y)), TPixelFormat::pf24bit,
                nullptr, 0, Result.FWidth, Result.ScanLine(Y));
    }
    TakeOver(std::move(Result));
}

// The file is read rather than mapped: a file cut short by another program while it is
// decoded must give an error, not a bus fault.
void TBitmap::LoadFromFile(const TFileLocation &File)
{
    const QByteArray Data = ReadPicture(File, MaxBmpFileSize);
    TBitmap Decoded;
    DecodeBmp(reinterpret_cast<const std::uint8_t *>(Data.constData()), std::size_t(Data.size()),
        Decoded);
    TakeOver(std::move(Decoded));
}

void TBitmap::SaveToFile(const TFileLocation &File) const
{
    WritePictureFile(File, [this] { return EncodeBmp(*this); });
}

// --- TGraphic ---

void TGraphic::LoadFromFile(const TFileLocation &File)
{
    LoadFromStream(ReadPicture(File, MaxPictureFileSize));
}

void TGraphic::SaveToFile(const TFileLocation &File) const
{
    WritePictureFile(File, [this] { return SaveToStream(); });
}

TCompressedGraphic::~TCompressedGraphic() = default;

void TCompressedGraphic::SetLoaded(const QByteArray &Data, int AWidth, int AHeight)
{
    FData = Data;
    FBitmap.reset();
    FWidth = AWidth;
    FHeight = AHeight;
}

void TCompressedGraphic::AssignTo(TBitmap &Dest) const
{
    if (FBitmap) {
        Dest.Assign(*FBitmap);
        return;
    }
    if (FData.isEmpty())
        throw EInvalidGraphic(std::string(FKindName) + " picture is empty");
    // A damaged picture must leave the target as it was. Where the target holds a picture
    // of a good part of the new one's size, copying it aside would cost what new memory
    // does, so the picture is decoded into new memory and then replaces the target's.
    const std::int64_t NewBytes = BytesPerScanLine(FWidth, 24) * FHeight;
    if (std::int64_t(Dest.Bits().size()) * 4 > NewBytes) {
        TBitmap Decoded;
        Decode(FData, Decoded);
        Dest = std::move(Decoded);
        return;
    }
    // A small picture (a bitmap reused for picture after picture holds a resized result by
    // then) is copied aside, and the decoder writes straight into the target's storage,
    // which it keeps when large enough.
    const TBitmap Before(Dest);
    try {
        Decode(FData, Dest);
    } catch (...) {
        Dest.Assign(Before);
        throw;
    }
}

void TCompressedGraphic::Assign(const TBitmap &Source)
{
    auto Copy = std::make_unique<TBitmap>(Source);
    if (Copy->PixelFormat() != TPixelFormat::pf24bit)
        Copy->SetPixelFormat(TPixelFormat::pf24bit);
    FBitmap = std::move(Copy);
    FData.clear();
    FWidth = FBitmap->Width();
    FHeight = FBitmap->Height();
}

QByteArray TCompressedGraphic::SaveToStream() const
{
    if (!FBitmap) {
        if (FData.isEmpty())
            throw EInvalidGraphic(std::string("Cannot save an empty ") + FKindName + " picture");
        return FData; // without a second compression
    }
    if (FBitmap->Empty())
        throw EInvalidGraphic(std::string("Cannot save an empty ") + FKindName + " picture");
    return Encode(*FBitmap);
}
