/*
 * Decodes BMP file bytes into a TBitmap and writes a TBitmap back out as a BMP file. DecodeBmp
 * gets a checked THeader from ReadHeader, checks the size and compression, and reads the palette.
 * Run-length data goes to DecodeRle; other data is read row by row through TRowCopy, so bottom-up
 * files come out top row first. Rows whose masks match a bitmap format are copied byte for byte,
 * and other bit-field pixels are scaled per channel by TChannel into 24 bits. The picture is built
 * in a local and moved into Dest only at the end, so a throw leaves Dest as it was.
 */
#include "platform/graphics/Bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

enum : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_JPEG = 4,
    BI_PNG = 5,
    BI_ALPHABITFIELDS = 6
};

constexpr std::size_t FileHeaderSize = 14;

// Every rejection comes through here, so callers see a single EInvalidGraphic type with a common
// prefix before the reason.
[[noreturn]] void Refuse(const char *Why)
{
    throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + Why);
}

// Little-endian reads from a buffer whose bounds the caller has checked.
std::uint16_t Word(const std::uint8_t *P)
{
    return std::uint16_t(P[0] | (P[1] << 8));
}

std::uint32_t DWord(const std::uint8_t *P)
{
    return std::uint32_t(P[0]) | (std::uint32_t(P[1]) << 8) | (std::uint32_t(P[2]) << 16)
        | (std::uint32_t(P[3]) << 24);
}

void PutWord(QByteArray &Out, std::uint16_t V)
{
    Out.append(char(V & 0xFF)).append(char(V >> 8));
}

void PutDWord(QByteArray &Out, std::uint32_t V)
{
    for (int Shift = 0; Shift < 32; Shift += 8)
        Out.append(char((V >> Shift) & 0xFF));
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint32_t Max = 0; // largest value after shifting

    // Shift is the position of the lowest set bit and Max is the mask moved down to bit 0. Max &
    // (Max + 1) is zero only when Max is all ones. For mask 0x07E0, Shift is 5 and Max is 0x3F, so
    // it passes. For 0x0500, Max is 5 and 5 & 6 is 4, so it is refused. A zero mask keeps Max 0,
    // and that channel reads as 0.
    explicit TChannel(std::uint32_t AMask)
        : Mask(AMask)
    {
        if (Mask == 0)
            return;
        Shift = std::countr_zero(Mask);
        Max = Mask >> Shift;
        if ((Max & (Max + 1)) != 0)
            Refuse("colour mask bits are not contiguous");
    }

    int Value(std::uint32_t Pixel) const
    {
        if (Max == 0)
            return 0;
        // Scales with rounding in 64 bits, so a full 32-bit mask times 255 cannot overflow. A
        // 5-bit value of 16 gives (16*255 + 15) / 31 = 132.
        return int((std::uint64_t((Pixel & Mask) >> Shift) * 255 + Max / 2) / Max);
    }
};

struct THeader {
    std::uint32_t HeaderSize = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0; // negative: rows stored top-down
    int Planes = 1;
    int BitCount = 0;
    std::uint32_t Compression = BI_RGB;
    std::uint32_t ColoursUsed = 0;
    std::uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
    std::size_t PaletteStart = 0;
    int PaletteEntrySize = 4;
};

THeader ReadHeader(const std::uint8_t *Data, std::size_t Size)
{
    // Eighteen bytes are enough for the file header plus the header-size field read next.
    // Data[10..13], the pixel offset DecodeBmp reads, also lies inside them.
    if (Size < FileHeaderSize + 4 || Data[0] != 'B' || Data[1] != 'M')
        Refuse("not a BMP file");
    THeader H;
    H.HeaderSize = DWord(Data + FileHeaderSize);
    const std::uint8_t *P = Data + FileHeaderSize;
    const std::uint32_t HS = H.HeaderSize;
    const bool Known = HS == 12 || (HS >= 16 && HS <= 64) || HS == 108 || HS == 124;
    if (!Known)
        Refuse("unknown header size");
    // After this check, every field read below lies inside the file: a 16-byte header ends with
    // BitCount, compression needs 20 bytes and ColoursUsed needs 36.
    if (Size < FileHeaderSize + HS)
        Refuse("file too short for its header");
    // Core headers hold unsigned 16-bit sizes and 3-byte palette entries. All other headers hold
    // signed 32-bit sizes and use 4-byte entries.
    if (HS == 12) {
        H.Width = Word(P + 4);
        H.Height = Word(P + 6);
        H.Planes = Word(P + 8);
        H.BitCount = Word(P + 10);
        H.PaletteEntrySize = 3;
    } else {
        H.Width = std::int32_t(DWord(P + 4));
        H.Height = std::int32_t(DWord(P + 8));
        H.Planes = Word(P + 12);
        H.BitCount = Word(P + 14);
        if (HS >= 20)
            H.Compression = DWord(P + 16);
        if (HS >= 36)
            H.ColoursUsed = DWord(P + 32);
    }
    H.PaletteStart = FileHeaderSize + HS;
    // OS/2 2.x headers use the codes 3 and 4 for Huffman and RLE24, which we do not read
    const bool Os2Header = HS != 12 && HS != 40 && HS != 52 && HS != 56 && HS < 108;
    // Sizes 16 to 64, other than 40, 52 and 56, count as OS/2 headers, so only there do codes 3
    // and 4 mean something else.
    if (Os2Header && (H.Compression == 3 || H.Compression == 4))
        Refuse("OS/2 Huffman and RLE24 compression are not supported");
    if (H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS) {
        // the masks follow a 40-byte header, or are part of a longer one
        const std::size_t MaskBytes = H.Compression == BI_ALPHABITFIELDS ? 16 : 12;
        if (HS < 40)
            Refuse("bit fields need an info header");
        if (Size < FileHeaderSize + 40 + 12)
            Refuse("file too short for its colour masks");
        // The masks sit at the same offsets right after the first 40 bytes, whether they follow a
        // plain info header or are fields of a v4/v5 header. With a 40-byte header and
        // BI_BITFIELDS, the palette moves to 14+40+12 = 66. A 124-byte header keeps it at 138.
        H.RedMask = DWord(Data + FileHeaderSize + 40);
        H.GreenMask = DWord(Data + FileHeaderSize + 44);
        H.BlueMask = DWord(Data + FileHeaderSize + 48);
        H.PaletteStart = std::max(H.PaletteStart, FileHeaderSize + 40 + MaskBytes);
    }
    return H;
}

struct TRowCopy {
    const std::uint8_t *FileRows;
    std::size_t FileStride;
    bool TopDown;
    int Height;

    // Maps a row counted from the top to its place in the file. For a bottom-up file of 3 rows, Y
    // 0 reads file row 2.
    const std::uint8_t *Row(int Y) const // Y counted from the top
    {
        const int FileRow = TopDown ? Y : Height - 1 - Y;
        return FileRows + std::size_t(FileRow) * FileStride;
    }
};

// Keeps X and Y as the file moves them, from the bottom. Put drops any pixel outside the picture,
// so deltas and long runs cannot write past the bitmap. In four-bit rows, even X takes the high
// nibble.
void DecodeRle(
    const std::uint8_t *Data, std::size_t Size, std::size_t Offset, bool Four, TBitmap &Bitmap)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    std::int64_t X = 0, Y = 0; // Y counted from the bottom, as the file stores rows
    std::size_t I = Offset;
    const auto Put = [&](std::int64_t PX, unsigned Index) {
        if (PX >= 0 && PX < W && Y >= 0 && Y < H) {
            std::uint8_t *Row = Bitmap.ScanLine(int(H - 1 - Y));
            if (Four) {
                std::uint8_t &B = Row[PX >> 1];
                B = (PX & 1) ? std::uint8_t((B & 0xF0) | (Index & 0x0F))
                             : std::uint8_t((B & 0x0F) | ((Index & 0x0F) << 4));
            } else {
                Row[PX] = std::uint8_t(Index);
            }
        }
    };
    // stop at the end of the data or of the picture; pixels not reached stay index 0
    while (I + 1 < Size && Y < H) {
        // A nonzero first byte is an encoded run: Count pixels of Value. In RLE4 the pixels take
        // the high and low nibble in turn, and the run is cut off at the right edge.
        const unsigned Count = Data[I], Value = Data[I + 1];
        I += 2;
        if (Count > 0) {
            for (unsigned K = 0; K < Count && X < W; ++K, ++X)
                Put(X, Four ? ((K & 1) ? (Value & 0x0F) : (Value >> 4)) : Value);
            continue;
        }
        if (Value == 0) { // end of line
            X = 0;
            ++Y;
        } else if (Value == 1) { // end of bitmap
            break;
        } else if (Value == 2) { // delta
            // A delta needs two more bytes. Without them the decoding stops.
            if (I + 1 >= Size)
                break;
            X += Data[I];
            Y += Data[I + 1];
            I += 2;
        } else { // absolute run of Value pixels, padded to a 16-bit boundary
            const std::size_t Bytes = Four ? (Value + 1) / 2 : Value;
            const std::size_t Padded = (Bytes + 1) & ~std::size_t(1);
            for (unsigned K = 0; K < Value; ++K, ++X) {
                const std::size_t At = I + (Four ? K / 2 : K);
                if (At >= Size)
                    break;
                Put(X, Four ? ((K & 1) ? (Data[At] & 0x0F) : (Data[At] >> 4)) : Data[At]);
            }
            I += Padded;
        }
    }
}

} // namespace

void DecodeBmp(const std::uint8_t *Data, std::size_t Size, TBitmap &Dest)
{
    const THeader H = ReadHeader(Data, Size);
    const std::uint32_t PixelOffset = DWord(Data + 10);

    if (H.Planes != 1)
        Refuse("plane count is not 1");
    if (H.Width <= 0 || H.Height == 0 || H.Height == INT32_MIN)
        Refuse("bad dimensions");
    const bool TopDown = H.Height < 0;
    const std::int64_t Height = TopDown ? -H.Height : H.Height;
    // Each side is below 2^32, so the 64-bit product cannot overflow.
    if (H.Width > MaxBitmapSide || Height > MaxBitmapSide || H.Width * Height > MaxBitmapPixels)
        Refuse("picture too large");
    const int W = int(H.Width), Ht = int(Height);

    // The Refuse calls never return, so no case falls through into the next.
    switch (H.Compression) {
    case BI_RGB:
        if (H.BitCount != 1 && H.BitCount != 4 && H.BitCount != 8 && H.BitCount != 16
            && H.BitCount != 24 && H.BitCount != 32)
            Refuse("unsupported bit count");
        break;
    case BI_RLE8:
    case BI_RLE4:
        if (H.BitCount != (H.Compression == BI_RLE8 ? 8 : 4))
            Refuse("compression does not match the bit count");
        // DecodeRle writes rows as bottom-up, so a negative height cannot be honoured here.
        if (TopDown)
            Refuse("compressed rows cannot be top-down");
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (H.BitCount != 16 && H.BitCount != 32)
            Refuse("bit fields need 16 or 32 bits");
        break;
    case BI_JPEG:
    case BI_PNG:
        Refuse("JPEG or PNG data inside a BMP file is not supported");
    default:
        Refuse("unknown compression");
    }

    TBitmap Result;
    // the palette: as many entries as announced, at most 2^bits, as far as the file holds them
    std::vector<QRgb> Palette;
    // Count starts at 2^bits, drops to ColoursUsed when that is smaller, and for core headers to
    // the entries that fit before the pixels. For 8 bits with ColoursUsed 16, that is 16 entries,
    // 64 bytes with 4-byte entries. The size test divides so that it cannot overflow.
    if (H.BitCount <= 8) {
        std::size_t Count = std::size_t(1) << H.BitCount;
        if (H.ColoursUsed != 0 && H.ColoursUsed < Count)
            Count = H.ColoursUsed;
        if (H.HeaderSize == 12 && PixelOffset > H.PaletteStart)
            Count = std::min<std::size_t>(Count, (PixelOffset - H.PaletteStart) / 3);
        if (H.PaletteStart > Size || (Size - H.PaletteStart) / H.PaletteEntrySize < Count)
            Refuse("file too short for its palette");
        for (std::size_t I = 0; I < Count; ++I) {
            const std::uint8_t *E = Data + H.PaletteStart + I * H.PaletteEntrySize;
            Palette.push_back(qRgb(E[2], E[1], E[0]));
        }
    }

    // This also keeps Size - PixelOffset above zero for the pixel check below.
    if (PixelOffset >= Size)
        Refuse("pixel data lies outside the file");

    if (H.Compression == BI_RLE8 || H.Compression == BI_RLE4) {
        const bool Four = H.Compression == BI_RLE4;
        Result.Allocate(W, Ht, Four ? TPixelFormat::pf4bit : TPixelFormat::pf8bit);
        Result.SetPalette(std::move(Palette));
        DecodeRle(Data, Size, PixelOffset, Four, Result);
        Dest = std::move(Result);
        return;
    }

    const std::size_t FileStride = std::size_t(BytesPerScanLine(W, H.BitCount));
    // The check divides rather than multiplying stride by rows, so a huge height cannot overflow
    // it.
    if ((Size - PixelOffset) / FileStride < std::size_t(Ht))
        Refuse("file too short for its pixels");
    const TRowCopy Rows{Data + PixelOffset, FileStride, TopDown, Ht};

    std::uint32_t RedMask = H.RedMask, GreenMask = H.GreenMask, BlueMask = H.BlueMask;
    // Uncompressed 16-bit pixels are 5-5-5, and 32-bit ones are 8-8-8 with the top byte ignored.
    // So both go the raw path below, as pf15bit and pf32bit.
    if (H.Compression == BI_RGB && H.BitCount == 16) {
        RedMask = 0x7C00, GreenMask = 0x03E0, BlueMask = 0x001F;
    } else if (H.Compression == BI_RGB && H.BitCount == 32) {
        RedMask = 0xFF0000, GreenMask = 0xFF00, BlueMask = 0xFF;
    }

    TPixelFormat Format = TPixelFormat::pf24bit;
    bool Raw = true; // rows copy unchanged into the chosen format
    // Only masks that match a bitmap format exactly keep Raw. Any other bit-field layout is
    // converted to pf24bit.
    switch (H.BitCount) {
    case 1:
        Format = TPixelFormat::pf1bit;
        break;
    case 4:
        Format = TPixelFormat::pf4bit;
        break;
    case 8:
        Format = TPixelFormat::pf8bit;
        break;
    case 16:
        if (RedMask == 0xF800 && GreenMask == 0x07E0 && BlueMask == 0x001F)
            Format = TPixelFormat::pf16bit;
        else if (RedMask == 0x7C00 && GreenMask == 0x03E0 && BlueMask == 0x001F)
            Format = TPixelFormat::pf15bit;
        else
            Raw = false;
        break;
    case 24:
        break;
    case 32:
        if (RedMask == 0xFF0000 && GreenMask == 0xFF00 && BlueMask == 0xFF)
            Format = TPixelFormat::pf32bit;
        else
            Raw = false;
        break;
    }

    Result.Allocate(W, Ht, Format);
    Result.SetPalette(std::move(Palette));
    if (Raw) {
        // Each row copies the bitmap's own row length from the file row, which the earlier size
        // check has shown lies inside the file.
        const std::size_t Bytes = std::size_t(Result.Stride());
        for (int Y = 0; Y < Ht; ++Y)
            std::memcpy(Result.ScanLine(Y), Rows.Row(Y), Bytes);
    } else {
        const TChannel Red(RedMask), Green(GreenMask), Blue(BlueMask);
        const int BytesPerPixel = H.BitCount / 8;
        for (int Y = 0; Y < Ht; ++Y) {
            const std::uint8_t *In = Rows.Row(Y);
            std::uint8_t *Out = Result.ScanLine(Y);
            // The output is pf24bit, three bytes a pixel in blue, green, red order.
            for (int X = 0; X < W; ++X, In += BytesPerPixel, Out += 3) {
                const std::uint32_t Pixel = BytesPerPixel == 2 ? Word(In) : DWord(In);
                Out[0] = std::uint8_t(Blue.Value(Pixel));
                Out[1] = std::uint8_t(Green.Value(Pixel));
                Out[2] = std::uint8_t(Red.Value(Pixel));
            }
        }
    }
    Dest = std::move(Result);
}

QByteArray EncodeBmp(const TBitmap &Source)
{
    if (Source.Empty())
        throw EInvalidGraphic("Cannot save an empty bitmap");
    const TPixelFormat Format = Source.PixelFormat();
    const int Bits = Source.BitCount();
    const bool Paletted = Bits <= 8;
    const bool Fields = Format == TPixelFormat::pf16bit;

    std::vector<QRgb> Palette;
    if (Paletted) {
        Palette = Source.Palette();
        // The palette holds 1 to 2^bits entries, padded with opaque black. A 4-bit bitmap with 20
        // entries writes 16, and one with none writes a single black entry.
        Palette.resize(
            std::clamp<std::size_t>(Palette.size(), 1, std::size_t(1) << Bits), 0xFF000000);
    }
    const std::uint64_t ImageSize = std::uint64_t(Source.Stride()) * Source.Height();
    // An 8-bit bitmap with 256 entries puts its pixels at 14 + 40 + 1024 = 1078.
    const std::uint64_t Offset = FileHeaderSize + 40 + (Fields ? 12 : 0) + Palette.size() * 4;
    const std::uint64_t FileSize = Offset + ImageSize;
    // The file size field and the pixel offset field are 32 bits wide.
    if (FileSize > UINT32_MAX)
        throw EInvalidGraphic("Bitmap too large for a BMP file");

    QByteArray Out;
    Out.reserve(qsizetype(FileSize));
    Out.append("BM", 2);
    PutDWord(Out, std::uint32_t(FileSize));
    PutDWord(Out, 0);
    PutDWord(Out, std::uint32_t(Offset));
    PutDWord(Out, 40);
    PutDWord(Out, std::uint32_t(Source.Width()));
    // A positive height declares the rows bottom-up.
    PutDWord(Out, std::uint32_t(Source.Height()));
    PutWord(Out, 1);
    PutWord(Out, std::uint16_t(Bits));
    PutDWord(Out, Fields ? BI_BITFIELDS : BI_RGB);
    PutDWord(Out, std::uint32_t(ImageSize));
    PutDWord(Out, 0); // pixels per metre: not known
    PutDWord(Out, 0);
    // The colours-used field gives the count of palette entries written; the next field, important
    // colours, is written as 0.
    PutDWord(Out, std::uint32_t(Palette.size()));
    PutDWord(Out, 0);
    if (Fields) {
        PutDWord(Out, 0xF800);
        PutDWord(Out, 0x07E0);
        PutDWord(Out, 0x001F);
    }
    for (QRgb Entry : Palette) {
        // Each entry goes out as blue, green, red, then a zero reserved byte, matching the 4-byte
        // entries of an info header.
        Out.append(char(qBlue(Entry))).append(char(qGreen(Entry))).append(char(qRed(Entry)));
        Out.append('\0');
    }
    // the bitmap's rows are stored as in the file: bottom-up, padded to 4 bytes
    Out.append(reinterpret_cast<const char *>(Source.Bits().data()), qsizetype(ImageSize));
    return Out;
}
