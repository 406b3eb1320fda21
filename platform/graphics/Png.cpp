/*
 * Reads and writes PNG pictures for TPNGObject through libpng, with the whole file held in memory.
 * LoadFromStream checks the signature and runs ReadPng without a bitmap to learn only the size;
 * Decode runs it again with the destination bitmap; Encode runs WritePng, which appends its output
 * to a growing malloc'ed buffer. Each entry point builds one TPngContext that the libpng callbacks
 * reach through the io and error pointers: PngRead advances Pos over Data, PngWrite appends to
 * Buffer, and PngError copies its text into Message before jumping back. The callers free Buffer
 * after the routine returns, whether it succeeded or not, and turn a false result into
 * EInvalidGraphic.
 */
#include "platform/graphics/Png.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// libpng reports errors by longjmp to the setjmp of the routine that drives it. The
// routines below keep to plain C data while the library runs (buffers live in the context,
// which the C++ caller frees), return false with the message, and the callers throw.

namespace {

// Ancillary chunks are not used; these caps keep a damaged file from making libpng
// allocate or cache without bound.
constexpr png_alloc_size_t MaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 MaxCachedChunks = 1000;

// One context serves one read or write; Message is filled either by PngError or by the routines
// themselves before they return false.
struct TPngContext {
    const unsigned char *Data = nullptr; // input being read
    std::size_t Size = 0;
    std::size_t Pos = 0;
    unsigned char *Buffer = nullptr; // malloc'ed: the scratch rows, or the output written
    std::size_t Capacity = 0;
    std::size_t Used = 0;
    char Message[200] = {};
};

struct TFree {
    void operator()(void *P) const { std::free(P); }
};

void PngError(png_structp Png, png_const_charp Text)
{
    auto *Ctx = static_cast<TPngContext *>(png_get_error_ptr(Png));
    // The text goes through "%s", so it is never taken as a format, and it is cut to fit the
    // 200-byte buffer.
    std::snprintf(Ctx->Message, sizeof Ctx->Message, "%s", Text);
    // Control goes back to the setjmp in ReadPng or WritePng, which destroys the libpng structs
    // and returns false, so this function never returns.
    png_longjmp(Png, 1);
}

// Warnings are dropped, so a file that only draws warnings still loads.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp Png, png_bytep Out, png_size_t Length)
{
    auto *Ctx = static_cast<TPngContext *>(png_get_io_ptr(Png));
    // Pos never exceeds Size, so comparing against the bytes left cannot wrap, where Pos + Length
    // could.
    if (Length > Ctx->Size - Ctx->Pos)
        png_error(Png, "PNG file is truncated");
    std::memcpy(Out, Ctx->Data + Ctx->Pos, Length);
    Ctx->Pos += Length;
}

void PngWrite(png_structp Png, png_bytep In, png_size_t Length)
{
    auto *Ctx = static_cast<TPngContext *>(png_get_io_ptr(Png));
    if (Length > Ctx->Capacity - Ctx->Used) {
        // Capacity doubles from 64 KiB until the chunk fits: with Capacity 65536, Used 60000 and
        // Length 10000, Grown is 131072, and the loop stops at once.
        std::size_t Grown = Ctx->Capacity ? Ctx->Capacity * 2 : 65536;
        while (Grown - Ctx->Used < Length)
            Grown *= 2;
        // On failure realloc leaves the old block in place, and Ctx->Buffer still points at it, so
        // the caller frees it.
        auto *Buffer = static_cast<unsigned char *>(std::realloc(Ctx->Buffer, Grown));
        if (!Buffer)
            png_error(Png, "Out of memory for the PNG file");
        Ctx->Buffer = Buffer;
        Ctx->Capacity = Grown;
    }
    std::memcpy(Ctx->Buffer + Ctx->Used, In, Length);
    Ctx->Used += Length;
}

// Output stays in memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// Lays blue-green-red-alpha pixels over white.
void CompositeOverWhite(const png_byte *Src, std::uint8_t *Dst, png_uint_32 Width)
{
    for (png_uint_32 X = 0; X < Width; ++X, Src += 4, Dst += 3) {
        const unsigned A = Src[3];
        // Rounded blend of the channel with 255 over 255: A of 255 gives (c*255 + 127)/255 = c,
        // and A of 0 gives (65025 + 127)/255 = 255, pure white.
        const unsigned White = 255 * (255 - A) + 127;
        Dst[0] = std::uint8_t((Src[0] * A + White) / 255);
        Dst[1] = std::uint8_t((Src[1] * A + White) / 255);
        Dst[2] = std::uint8_t((Src[2] * A + White) / 255);
    }
}

// Reads the header of the PNG in Ctx and, when Bmp is given, decodes the picture into it.
bool ReadPng(TPngContext &Ctx, TBitmap *Bmp, int &Width, int &Height)
{
    // The error pointer is the context, which lets PngError write Message.
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Ctx, PngError, PngWarning);
    if (!Png) {
        std::snprintf(Ctx.Message, sizeof Ctx.Message, "Out of memory");
        return false;
    }
    png_infop Info = png_create_info_struct(Png);
    if (!Info) {
        png_destroy_read_struct(&Png, nullptr, nullptr);
        std::snprintf(Ctx.Message, sizeof Ctx.Message, "Out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        return false;
    }
    png_set_read_fn(Png, &Ctx, PngRead);
    // libpng then rejects a header with either side over MaxBitmapSide inside png_read_info.
    png_set_user_limits(Png, MaxBitmapSide, MaxBitmapSide);
    png_set_chunk_cache_max(Png, MaxCachedChunks);
    png_set_chunk_malloc_max(Png, MaxChunkBytes);
    png_read_info(Png, Info);

    png_uint_32 W = 0, H = 0;
    int Depth = 0, ColorType = 0;
    png_get_IHDR(Png, Info, &W, &H, &Depth, &ColorType, nullptr, nullptr, nullptr);
    // The product is taken in 64 bits, since two 32-bit sides can wrap.
    if (std::int64_t(W) * H > MaxBitmapPixels)
        png_error(Png, "PNG picture is too large");
    Width = int(W);
    Height = int(H);
    // Header-only mode for LoadFromStream: no transforms and no pixel data are read.
    if (!Bmp) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        return true;
    }

    // Every colour type and depth becomes 8-bit blue-green-red, with alpha when the file
    // has any transparency.
    bool Alpha = (ColorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (ColorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(Png);
    if (ColorType == PNG_COLOR_TYPE_GRAY && Depth < 8)
        png_set_expand_gray_1_2_4_to_8(Png);
    if (!Alpha && png_get_valid(Png, Info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(Png);
        Alpha = true;
    }
    if (Depth == 16)
        png_set_scale_16(Png);
    if (!(ColorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(Png);
    png_set_bgr(Png);
    // Seven passes for an Adam7 interlaced file, one otherwise; every pass must read every row.
    const int Passes = png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    const std::size_t RowBytes = std::size_t(W) * (Alpha ? 4 : 3);
    // After the transforms each row must be exactly 3 or 4 bytes a pixel, the sizes the code below
    // writes, so no other layout is read.
    if (png_get_rowbytes(Png, Info) != RowBytes)
        png_error(Png, "Unsupported PNG format");

    bool Allocated = false;
    // An exception from Allocate is caught here, so it does not unwind through frames that
    // libpng's longjmp relies on; its message is kept and false returned.
    try {
        Bmp->Allocate(int(W), int(H), TPixelFormat::pf24bit);
        Allocated = true;
    } catch (const std::exception &E) {
        std::snprintf(Ctx.Message, sizeof Ctx.Message, "%s", E.what());
    }
    if (!Allocated) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        return false;
    }

    if (!Alpha) {
        // Each pass of an interlaced file adds its pixels to the same rows.
        for (int Pass = 0; Pass < Passes; ++Pass)
            for (png_uint_32 Y = 0; Y < H; ++Y)
                png_read_row(Png, Bmp->ScanLine(int(Y)), nullptr);
    } else {
        // Transparent pixels need their alpha until every pass is in: interlaced files
        // keep the whole picture, others one row.
        const std::size_t Rows = Passes > 1 ? H : 1;
        // The scratch rows live in the context, so the caller still frees them if a later
        // png_error jumps out.
        Ctx.Buffer = static_cast<unsigned char *>(std::malloc(RowBytes * Rows));
        if (!Ctx.Buffer)
            png_error(Png, "Out of memory for the PNG picture");
        for (int Pass = 0; Pass < Passes; ++Pass)
            for (png_uint_32 Y = 0; Y < H; ++Y) {
                // With one scratch row each read overwrites it and is composited at once; with the
                // whole picture, every pass fills in its own row.
                png_bytep Row = Ctx.Buffer + (Rows > 1 ? Y * RowBytes : 0);
                png_read_row(Png, Row, nullptr);
                if (Rows == 1)
                    CompositeOverWhite(Row, Bmp->ScanLine(int(Y)), W);
            }
        // Interlaced rows are only complete after the last pass, so compositing waits until then.
        if (Rows > 1)
            for (png_uint_32 Y = 0; Y < H; ++Y)
                CompositeOverWhite(Ctx.Buffer + Y * RowBytes, Bmp->ScanLine(int(Y)), W);
    }
    // The picture is complete; chunks after the image data are not read.
    png_destroy_read_struct(&Png, &Info, nullptr);
    return true;
}

bool WritePng(const TBitmap &Bmp, TPngContext &Ctx)
{
    // Same setup as ReadPng: errors land at the setjmp below, and the output buffer is left in the
    // context for Encode to free.
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Ctx, PngError, PngWarning);
    if (!Png) {
        std::snprintf(Ctx.Message, sizeof Ctx.Message, "Out of memory");
        return false;
    }
    png_infop Info = png_create_info_struct(Png);
    if (!Info) {
        png_destroy_write_struct(&Png, nullptr);
        std::snprintf(Ctx.Message, sizeof Ctx.Message, "Out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, &Info);
        return false;
    }
    png_set_write_fn(Png, &Ctx, PngWrite, PngFlush);
    png_set_user_limits(Png, MaxBitmapSide, MaxBitmapSide);
    // Always 8-bit RGB without interlace, so one png_write_row call a row is enough.
    png_set_IHDR(Png, Info, png_uint_32(Bmp.Width()), png_uint_32(Bmp.Height()), 8,
        PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    // Rows are taken as blue, green, red, the byte order that ReadPng also writes into 24-bit scan
    // lines.
    png_set_bgr(Png);
    for (int Y = 0; Y < Bmp.Height(); ++Y)
        png_write_row(Png, const_cast<png_bytep>(Bmp.ScanLine(Y)));
    // Finishes the image data and closes the file; only after this is Used the whole file.
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return true;
}

void InitInput(TPngContext &Ctx, const QByteArray &Data)
{
    // The context borrows the array's bytes, so Data must stay alive until the read ends.
    Ctx.Data = reinterpret_cast<const unsigned char *>(Data.constData());
    Ctx.Size = std::size_t(Data.size());
}

} // namespace

TPNGObject::TPNGObject()
    : TCompressedGraphic("PNG")
{}

TPNGObject::~TPNGObject() = default;

void TPNGObject::LoadFromStream(const QByteArray &Data)
{
    // Anything shorter than the 8-byte signature, or with a different one, is rejected before
    // libpng runs.
    if (Data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(Data.constData()), 0, 8))
        throw EInvalidGraphic("Not a PNG file");
    TPngContext Ctx;
    InitInput(Ctx, Data);
    int W = 0, H = 0;
    const bool Done = ReadPng(Ctx, nullptr, W, H);
    // Freed before any throw, since a failed read can leave scratch rows behind.
    std::free(Ctx.Buffer);
    if (!Done)
        throw EInvalidGraphic(std::string("PNG error: ") + Ctx.Message);
    SetLoaded(Data, W, H);
}

void TPNGObject::Decode(const QByteArray &Data, TBitmap &Dest) const
{
    TPngContext Ctx;
    InitInput(Ctx, Data);
    int W = 0, H = 0;
    const bool Done = ReadPng(Ctx, &Dest, W, H);
    std::free(Ctx.Buffer);
    if (!Done)
        throw EInvalidGraphic(std::string("PNG error: ") + Ctx.Message);
}

QByteArray TPNGObject::Encode(const TBitmap &Bitmap) const
{
    TPngContext Ctx;
    const bool Done = WritePng(Bitmap, Ctx);
    // Owner frees the buffer on both the throw and the return; QByteArray copies the bytes before
    // that happens.
    const std::unique_ptr<unsigned char, TFree> Owner(Ctx.Buffer);
    if (!Done)
        throw EInvalidGraphic(std::string("PNG error: ") + Ctx.Message);
    return QByteArray(reinterpret_cast<const char *>(Ctx.Buffer), qsizetype(Ctx.Used));
}
