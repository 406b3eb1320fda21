#include "platform/graphics/Gif.h"

#include "platform/graphics/Quantize.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// A screen larger than its first frame is kept as the picture (the frame drawn onto the
// background colour) up to this area, or up to four times the frame: a tiny file cannot
// make us allocate a huge empty canvas.
constexpr std::int64_t MaxFreeCanvasPixels = 4096 * 4096;
// LZW codes are at least 3 bits and, with a full table, one code yields at most 4096
// pixels; a frame larger than its remaining data can describe is damaged.
constexpr std::int64_t MaxPixelsPerByte = 4096 * 8 / 3 + 1;

struct TGifInput {
    const GifByteType *Data;
    std::size_t Size;
    std::size_t Pos;
};

int GifRead(GifFileType *Gif, GifByteType *Out, int Length)
{
    auto *In = static_cast<TGifInput *>(Gif->UserData);
    if (Length <= 0)
        return 0;
    const std::size_t Count = std::min(std::size_t(Length), In->Size - In->Pos);
    std::memcpy(Out, In->Data + In->Pos, Count);
    In->Pos += Count;
    return int(Count);
}

int GifWrite(GifFileType *Gif, const GifByteType *Data, int Length)
{
    auto *Out = static_cast<QByteArray *>(Gif->UserData);
    try {
        Out->append(reinterpret_cast<const char *>(Data), Length);
    } catch (...) {
        return 0; // giflib reports the short write
    }
    return Length;
}

struct TGifReaderClose {
    void operator()(GifFileType *Gif) const
    {
        int Error = 0;
        DGifCloseFile(Gif, &Error);
    }
};
using TGifReader = std::unique_ptr<GifFileType, TGifReaderClose>;

[[noreturn]] void Fail(const char *Text)
{
    throw EInvalidGraphic(std::string("GIF error: ") + Text);
}

[[noreturn]] void FailGif(int Error)
{
    const char *Text = GifErrorString(Error);
    Fail(Text ? Text : "damaged file");
}

QRgb MapColor(const GifColorType &C)
{
    return qRgb(C.Red, C.Green, C.Blue);
}

// Index of Color in Palette, appending it when there is room; none when the palette is full
// without it.
std::optional<std::uint8_t> PaletteIndexOf(std::vector<QRgb> &Palette, QRgb Color)
{
    const auto Found = std::find(Palette.begin(), Palette.end(), Color);
    if (Found != Palette.end())
        return std::uint8_t(Found - Palette.begin());
    if (Palette.size() == 256)
        return std::nullopt;
    Palette.push_back(Color);
    return std::uint8_t(Palette.size() - 1);
}

// Collects the distinct colours of a 24-bit bitmap and their indices; false when there are
// more than 256.
bool ExactPalette(const TBitmap &Bmp, std::vector<QRgb> &Palette, std::vector<std::uint8_t> &Pixels)
{
    std::unordered_map<QRgb, std::uint8_t> Index;
    Index.reserve(512);
    const int W = Bmp.Width();
    QRgb Last = 0;
    std::uint8_t LastIndex = 0;
    bool HaveLast = false;
    for (int Y = 0; Y < Bmp.Height(); ++Y) {
        const std::uint8_t *Src = Bmp.ScanLine(Y);
        std::uint8_t *Dst = Pixels.data() + std::size_t(Y) * W;
        for (int X = 0; X < W; ++X, Src += 3) {
            const QRgb Color = qRgb(Src[2], Src[1], Src[0]);
            if (!HaveLast || Color != Last) {
                auto Found = Index.find(Color);
                if (Found == Index.end()) {
                    if (Palette.size() == 256)
                        return false;
                    Found = Index.emplace(Color, std::uint8_t(Palette.size())).first;
                    Palette.push_back(Color);
                }
                Last = Color;
                LastIndex = Found->second;
                HaveLast = true;
            }
            Dst[X] = LastIndex;
        }
    }
    return true;
}

} // namespace

TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() = default;

void TGIFImage::LoadFromStream(const QByteArray &Data)
{
    TGifInput In{
        reinterpret_cast<const GifByteType *>(Data.constData()), std::size_t(Data.size()), 0};
    int Error = 0;
    TGifReader Gif(DGifOpen(&In, GifRead, &Error));
    if (!Gif)
        FailGif(Error);

    // Skip extensions up to the first frame, keeping its transparent colour.
    int Transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType Type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(Gif.get(), &Type) == GIF_ERROR)
            FailGif(Gif->Error);
        if (Type == IMAGE_DESC_RECORD_TYPE)
            break;
        if (Type == TERMINATE_RECORD_TYPE)
            Fail("the file holds no picture");
        if (Type != EXTENSION_RECORD_TYPE)
            Fail("unknown record");
        int Code = 0;
        GifByteType *Extension = nullptr;
        if (DGifGetExtension(Gif.get(), &Code, &Extension) == GIF_ERROR)
            FailGif(Gif->Error);
        if (Code == GRAPHICS_EXT_FUNC_CODE && Extension && Extension[0] == 4) {
            GraphicsControlBlock Control;
            if (DGifExtensionToGCB(4, Extension + 1, &Control) == GIF_OK)
                Transparent = Control.TransparentColor;
        }
        while (Extension)
            if (DGifGetExtensionNext(Gif.get(), &Extension) == GIF_ERROR)
                FailGif(Gif->Error);
    }
    if (DGifGetImageDesc(Gif.get()) == GIF_ERROR)
        FailGif(Gif->Error);

    const GifImageDesc &Desc = Gif->Image;
    const int FW = std::max(Desc.Width, 0), FH = std::max(Desc.Height, 0);
    const std::int64_t FrameArea = std::int64_t(FW) * FH;
    if (FrameArea > MaxBitmapPixels
        || FrameArea > MaxPixelsPerByte * std::int64_t(In.Size - In.Pos + 16))
        Fail("the frame is larger than its data can describe");

    // The palette: the frame's own colours, else the file's, else a grey ramp.
    const ColorMapObject *Map = Desc.ColorMap ? Desc.ColorMap : Gif->SColorMap;
    std::vector<QRgb> Palette;
    if (Map && Map->Colors && Map->ColorCount > 0)
        for (int I = 0; I < std::min(Map->ColorCount, 256); ++I)
            Palette.push_back(MapColor(Map->Colors[I]));
    else
        for (int I = 0; I < 256; ++I)
            Palette.push_back(qRgb(I, I, I));

    // Rows that damaged or missing data never reach keep the first colour; a file cut short
    // keeps what it has, while codes that make no sense refuse the file.
    std::vector<GifPixelType> Frame(std::size_t(FrameArea), 0);
    if (FrameArea > 0) {
        static const int Start[4] = {0, 4, 2, 1}, Step[4] = {8, 8, 4, 2};
        const int Passes = Desc.Interlace ? 4 : 1;
        bool Cut = false;
        for (int Pass = 0; Pass < Passes && !Cut; ++Pass)
            for (int Y = Desc.Interlace ? Start[Pass] : 0; Y < FH && !Cut;
                 Y += Desc.Interlace ? Step[Pass] : 1)
                if (DGifGetLine(Gif.get(), Frame.data() + std::size_t(Y) * FW, FW) == GIF_ERROR) {
                    if (Gif->Error != D_GIF_ERR_READ_FAILED)
                        FailGif(Gif->Error);
                    Cut = true;
                }
    }

    // Indices past the colour table get black entries; the transparent colour shows white.
    int MaxIndex = 0;
    for (GifPixelType P : Frame)
        MaxIndex = std::max(MaxIndex, int(P));
    if (std::size_t(MaxIndex) >= Palette.size())
        Palette.resize(std::size_t(MaxIndex) + 1, qRgb(0, 0, 0));
    if (Transparent >= 0 && std::size_t(Transparent) < Palette.size())
        Palette[std::size_t(Transparent)] = qRgb(255, 255, 255);

    // The picture is the logical screen when that is sound, the frame drawn onto it at its
    // place; else the frame alone.
    const int SW = Gif->SWidth, SH = Gif->SHeight;
    const std::int64_t ScreenArea = std::int64_t(SW) * SH;
    const bool UseScreen = SW > 0 && SH > 0 && ScreenArea <= MaxBitmapPixels
        && (ScreenArea <= MaxFreeCanvasPixels || ScreenArea <= 4 * FrameArea);
    int W = FW, H = FH, Left = 0, Top = 0;
    if (UseScreen) {
        W = SW;
        H = SH;
        Left = Desc.Left;
        Top = Desc.Top;
    }
    if (W <= 0 || H <= 0)
        Fail("the picture has no pixels");
    // The screen around the frame shows its background colour; when a full palette lacks
    // that colour, the picture is given as 24 bits instead.
    std::uint8_t Background = 0;
    std::optional<QRgb> Backdrop;
    if (UseScreen
        && (Left > 0 || Top > 0 || std::int64_t(Left) + FW < W || std::int64_t(Top) + FH < H)) {
        QRgb Color = qRgb(255, 255, 255);
        if (Gif->SColorMap && Gif->SBackGroundColor >= 0
            && Gif->SBackGroundColor < Gif->SColorMap->ColorCount)
            Color = MapColor(Gif->SColorMap->Colors[Gif->SBackGroundColor]);
        if (Transparent == Gif->SBackGroundColor && Map == Gif->SColorMap)
            Color = qRgb(255, 255, 255);
        if (const auto Index = PaletteIndexOf(Palette, Color))
            Background = *Index;
        else
            Backdrop = Color;
    }
    std::vector<std::uint8_t> Pixels(std::size_t(W) * H, Background);
    for (int Y = 0; Y < FH; ++Y) {
        const std::int64_t DY = std::int64_t(Top) + Y;
        if (DY < 0 || DY >= H)
            continue;
        const int X0 = std::max(0, -Left),
                  X1 = int(std::min<std::int64_t>(FW, std::int64_t(W) - Left));
        if (X1 > X0)
            std::memcpy(Pixels.data() + std::size_t(DY) * W + (Left + X0),
                Frame.data() + std::size_t(Y) * FW + X0, std::size_t(X1 - X0));
    }

    FData = Data;
    FWidth = W;
    FHeight = H;
    FPixels = std::move(Pixels);
    FPalette = std::move(Palette);
    FBackdrop = Backdrop;
    FFrame = QRect(Left, Top, FW, FH);
}

void TGIFImage::AssignTo(TBitmap &Dest) const
{
    if (Empty())
        throw EInvalidGraphic("GIF picture is empty");
    TBitmap Result;
    if (FBackdrop) {
        Result.Allocate(FWidth, FHeight, TPixelFormat::pf24bit);
        for (int Y = 0; Y < FHeight; ++Y) {
            std::uint8_t *Dst = Result.ScanLine(Y);
            for (int X = 0; X < FWidth; ++X, Dst += 3) {
                const QRgb C = FFrame.contains(X, Y)
                    ? FPalette[FPixels[std::size_t(Y) * FWidth + X]]
                    : *FBackdrop;
                Dst[0] = std::uint8_t(qBlue(C));
                Dst[1] = std::uint8_t(qGreen(C));
                Dst[2] = std::uint8_t(qRed(C));
            }
        }
    } else {
        Result.Allocate(FWidth, FHeight, TPixelFormat::pf8bit);
        for (int Y = 0; Y < FHeight; ++Y)
            std::memcpy(
                Result.ScanLine(Y), FPixels.data() + std::size_t(Y) * FWidth, std::size_t(FWidth));
        Result.SetPalette(FPalette);
    }
    Dest = std::move(Result);
}

void TGIFImage::Assign(const TBitmap &Source)
{
    // Other formats are read through a 24-bit copy.
    std::optional<TBitmap> Converted;
    if (Source.PixelFormat() != TPixelFormat::pf24bit) {
        Converted.emplace(Source);
        Converted->SetPixelFormat(TPixelFormat::pf24bit);
    }
    const TBitmap &Bmp = Converted ? *Converted : Source;
    std::vector<std::uint8_t> Pixels(std::size_t(Bmp.Width()) * Bmp.Height());
    std::vector<QRgb> Palette;
    if (!ExactPalette(Bmp, Palette, Pixels)) {
        TIndexedPixels Reduced = QuantizeBitmap(Bmp);
        Palette = std::move(Reduced.Palette);
        Pixels = std::move(Reduced.Pixels);
    }
    FData.clear();
    FWidth = Bmp.Width();
    FHeight = Bmp.Height();
    FPixels = std::move(Pixels);
    FPalette = std::move(Palette);
    FBackdrop.reset();
}

bool TGIFImage::Empty() const
{
    return FWidth == 0 || FHeight == 0;
}

QByteArray TGIFImage::SaveToStream() const
{
    if (!FData.isEmpty())
        return FData; // a loaded file is written back as it came, all frames included
    if (Empty())
        throw EInvalidGraphic("Cannot save an empty GIF picture");
    if (FWidth > 65535 || FHeight > 65535)
        Fail("the picture is too large for a GIF file");

    int Bits = 1;
    while ((1 << Bits) < int(FPalette.size()))
        ++Bits;
    ColorMapObject *Map = GifMakeMapObject(1 << Bits, nullptr);
    if (!Map)
        Fail("out of memory");
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> MapOwner(
        Map, GifFreeMapObject);
    for (int I = 0; I < Map->ColorCount; ++I) {
        const QRgb C = std::size_t(I) < FPalette.size() ? FPalette[std::size_t(I)] : 0;
        Map->Colors[I] =
            GifColorType{GifByteType(qRed(C)), GifByteType(qGreen(C)), GifByteType(qBlue(C))};
    }

    QByteArray Out;
    int Error = 0;
    GifFileType *Gif = EGifOpen(&Out, GifWrite, &Error);
    if (!Gif)
        FailGif(Error);
    EGifSetGifVersion(Gif, true);
    bool Done = EGifPutScreenDesc(Gif, FWidth, FHeight, Bits, 0, Map) == GIF_OK
        && EGifPutImageDesc(Gif, 0, 0, FWidth, FHeight, false, nullptr) == GIF_OK;
    // giflib masks the line it is given, so each row goes through a scratch copy.
    std::vector<GifPixelType> Row(static_cast<std::size_t>(FWidth));
    for (int Y = 0; Y < FHeight && Done; ++Y) {
        std::memcpy(Row.data(), FPixels.data() + std::size_t(Y) * FWidth, Row.size());
        Done = EGifPutLine(Gif, Row.data(), FWidth) == GIF_OK;
    }
    if (!Done)
        Error = Gif->Error;
    int CloseError = 0;
    if (EGifCloseFile(Gif, &CloseError) == GIF_ERROR && Done) {
        Done = false;
        Error = CloseError;
    }
    if (!Done)
        FailGif(Error);
    return Out;
}
