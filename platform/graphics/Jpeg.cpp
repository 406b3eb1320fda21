#include "platform/graphics/Jpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// after jpeglib.h: the message list depends on its configuration
#include <jerror.h>

#include <algorithm>
#include <utility>

// libjpeg reports errors through a callback that must not return. The routines below that
// call the library keep to plain C data between setjmp and the library calls, so the
// longjmp of the error callback skips no destructor; they return false with the message,
// and the C++ callers throw.

namespace {

// A damaged progressive file can hold thousands of tiny scans, each one a pass over the
// whole picture; such a file is refused instead of taking minutes.
constexpr int MaxJpegScans = 500;

struct TJpegError {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    bool EndOfFile; // the data ran out: the library fills in the rest
};

[[noreturn]] void JpegErrorExit(j_common_ptr Info)
{
    auto *Err = reinterpret_cast<TJpegError *>(Info->err);
    Err->Pub.format_message(Info, Err->Message);
    std::longjmp(Err->Jump, 1);
}

// Warnings are not printed. A file cut short (premature end, extra bytes) decodes as far
// as it goes and the library fills in the rest; scan data that is itself damaged (a bad
// code, a marker reached before the picture's data is complete) fails the decoding.
void JpegOutputMessage(j_common_ptr) {}

void JpegEmitMessage(j_common_ptr Info, int Level)
{
    if (Level >= 0)
        return; // trace messages
    auto *Err = reinterpret_cast<TJpegError *>(Info->err);
    switch (Err->Pub.msg_code) {
    case JWRN_JPEG_EOF:
        Err->EndOfFile = true;
        break;
    case JWRN_HIT_MARKER:
        if (Err->EndOfFile)
            break;
        [[fallthrough]];
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        JpegErrorExit(Info);
    default:
        break;
    }
    Err->Pub.num_warnings++;
}

void JpegProgress(j_common_ptr Info)
{
    if (!Info->is_decompressor)
        return;
    auto *Decompress = reinterpret_cast<j_decompress_ptr>(Info);
    if (Decompress->input_scan_number > MaxJpegScans) {
        auto *Err = reinterpret_cast<TJpegError *>(Info->err);
        std::snprintf(Err->Message, sizeof Err->Message, "JPEG file has too many scans");
        std::longjmp(Err->Jump, 1);
    }
}

void InitError(TJpegError &Err)
{
    jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = JpegErrorExit;
    Err.Pub.output_message = JpegOutputMessage;
    Err.Pub.emit_message = JpegEmitMessage;
    Err.Message[0] = 0;
    Err.EndOfFile = false;
}

void CopyMessage(char *Message, const char *Text)
{
    std::snprintf(Message, JMSG_LENGTH_MAX, "%s", Text);
}

bool ReadJpegHeader(const QByteArray &Data, int &Width, int &Height, char *Message)
{
    jpeg_decompress_struct Info;
    std::memset(&Info, 0, sizeof Info);
    TJpegError Err;
    InitError(Err);
    Info.err = &Err.Pub;
    if (setjmp(Err.Jump)) {
        CopyMessage(Message, Err.Message);
        jpeg_destroy_decompress(&Info);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, reinterpret_cast<const unsigned char *>(Data.constData()),
        static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&Info, TRUE);
    Width = int(Info.image_width);
    Height = int(Info.image_height);
    jpeg_destroy_decompress(&Info);
    return true;
}

// Files with an Adobe marker store CMYK inverted (as Photoshop writes them).
void CmykToBgr(const JSAMPLE *Src, std::uint8_t *Dst, JDIMENSION Width, bool Inverted)
{
    for (JDIMENSION X = 0; X < Width; ++X, Src += 4, Dst += 3) {
        unsigned C = Src[0], M = Src[1], Y = Src[2], K = Src[3];
        if (!Inverted) {
            C = 255 - C;
            M = 255 - M;
            Y = 255 - Y;
            K = 255 - K;
        }
        Dst[0] = std::uint8_t((Y * K + 127) / 255);
        Dst[1] = std::uint8_t((M * K + 127) / 255);
        Dst[2] = std::uint8_t((C * K + 127) / 255);
    }
}

// Length of Data without a marker segment that the end of the file cuts off. The library
// repairs a file cut inside scan data, but reads a cut table segment as garbage and fails;
// without that segment the scans before it still make a picture.
std::size_t WholeSegmentsLength(const unsigned char *Data, std::size_t Size)
{
    if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8)
        return Size;
    std::size_t Pos = 2;
    while (Pos < Size) {
        if (Data[Pos] != 0xFF)
            return Size; // not a marker where one belongs: leave it to the library
        if (Pos + 1 >= Size)
            return Pos;
        const unsigned Marker = Data[Pos + 1];
        if (Marker == 0xFF) {
            ++Pos; // fill byte
            continue;
        }
        if (Marker == 0xD9)
            return Size;
        if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7)) {
            Pos += 2;
            continue;
        }
        if (Pos + 4 > Size)
            return Pos;
        const std::size_t Length = (std::size_t(Data[Pos + 2]) << 8) | Data[Pos + 3];
        if (Pos + 2 + Length > Size)
            return Pos;
        Pos += 2 + Length;
        if (Marker == 0xDA) {
            // Scan data runs to the next marker other than a stuffed zero or a restart.
            for (;;) {
                const auto *Ff = static_cast<const unsigned char *>(
                    Pos < Size ? std::memchr(Data + Pos, 0xFF, Size - Pos) : nullptr);
                if (!Ff || std::size_t(Ff - Data) + 1 >= Size)
                    return Size;
                Pos = std::size_t(Ff - Data);
                const unsigned Next = Data[Pos + 1];
                if (Next != 0 && !(Next >= 0xD0 && Next <= 0xD7))
                    break;
                ++Pos;
            }
        }
    }
    return Size;
}

// Decodes Data into Bmp (24 bits), writing each output row straight into its scan line.
bool DecodeJpeg(const QByteArray &Data, TBitmap &Bmp, char *Message)
{
    jpeg_decompress_struct Info;
    std::memset(&Info, 0, sizeof Info);
    TJpegError Err;
    InitError(Err);
    Info.err = &Err.Pub;
    jpeg_progress_mgr Progress;
    std::memset(&Progress, 0, sizeof Progress);
    Progress.progress_monitor = JpegProgress;
    if (setjmp(Err.Jump)) {
        CopyMessage(Message, Err.Message);
        jpeg_destroy_decompress(&Info);
        return false;
    }
    jpeg_create_decompress(&Info);
    Info.progress = &Progress;
    const auto *Bytes = reinterpret_cast<const unsigned char *>(Data.constData());
    jpeg_mem_src(&Info, Bytes,
        static_cast<unsigned long>(WholeSegmentsLength(Bytes, std::size_t(Data.size()))));
    jpeg_read_header(&Info, TRUE);

    const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGR;
    Info.scale_num = 1;
    Info.scale_denom = 1;
    const std::int64_t Pixels = std::int64_t(Info.image_width) * Info.image_height;
    if (Info.image_width > unsigned(MaxBitmapSide) || Info.image_height > unsigned(MaxBitmapSide)
        || Pixels > MaxBitmapPixels) {
        CopyMessage(Message, "JPEG picture is too large");
        jpeg_destroy_decompress(&Info);
        return false;
    }

    bool Allocated = false;
    try {
        // every row is written below (a file cut short gets its rest filled in)
        Bmp.AllocateForOverwrite(
            int(Info.image_width), int(Info.image_height), TPixelFormat::pf24bit);
        Allocated = true;
    } catch (const std::exception &E) {
        CopyMessage(Message, E.what());
    }
    if (!Allocated) {
        jpeg_destroy_decompress(&Info);
        return false;
    }

    jpeg_start_decompress(&Info);
    if (Info.output_width != Info.image_width || Info.output_height != Info.image_height
        || Info.output_components != (Cmyk ? 4 : 3)) {
        CopyMessage(Message, "Unsupported JPEG colour format");
        jpeg_destroy_decompress(&Info);
        return false;
    }
    JSAMPARRAY CmykRow = nullptr;
    if (Cmyk)
        CmykRow = Info.mem->alloc_sarray(
            reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE, Info.output_width * 4, 1);
    const bool Inverted = Info.saw_Adobe_marker;
    while (Info.output_scanline < Info.output_height) {
        const JDIMENSION Y = Info.output_scanline;
        JDIMENSION Read;
        if (Cmyk) {
            Read = jpeg_read_scanlines(&Info, CmykRow, 1);
            if (Read == 1)
                CmykToBgr(CmykRow[0], Bmp.ScanLine(int(Y)), Info.output_width, Inverted);
        } else {
            JSAMPROW Rows[16];
            const JDIMENSION Count = std::min<JDIMENSION>(16, Info.output_height - Y);
            for (JDIMENSION I = 0; I < Count; ++I)
                Rows[I] = Bmp.ScanLine(int(Y + I));
            Read = jpeg_read_scanlines(&Info, Rows, Count);
        }
        if (Read == 0) {
            CopyMessage(Message, "JPEG decoder stopped");
            jpeg_destroy_decompress(&Info);
            return false;
        }
    }
    // Every row is there: what follows the last scan (trailing markers) is not read, so
    // damage after the picture cannot fail it.
    jpeg_destroy_decompress(&Info);
    return true;
}

// Compressed output grows in one malloc'ed block, which the caller frees.
struct TJpegDest {
    jpeg_destination_mgr Pub;
    unsigned char *Buffer;
    std::size_t Capacity;
    std::size_t Size;
};

struct TFree {
    void operator()(void *P) const { std::free(P); }
};

void DestInit(j_compress_ptr Info)
{
    auto *Dest = reinterpret_cast<TJpegDest *>(Info->dest);
    // About two bits a pixel holds most photographs without a second allocation.
    Dest->Capacity =
        std::max<std::size_t>(65536, std::size_t(Info->image_width) * Info->image_height / 4);
    Dest->Buffer = static_cast<unsigned char *>(std::malloc(Dest->Capacity));
    if (!Dest->Buffer)
        ERREXIT(Info, JERR_OUT_OF_MEMORY);
    Dest->Pub.next_output_byte = Dest->Buffer;
    Dest->Pub.free_in_buffer = Dest->Capacity;
}

boolean DestEmpty(j_compress_ptr Info)
{
    auto *Dest = reinterpret_cast<TJpegDest *>(Info->dest);
    const std::size_t Used = Dest->Capacity; // the library empties only a full buffer
    auto *Grown = static_cast<unsigned char *>(std::realloc(Dest->Buffer, Used * 2));
    if (!Grown)
        ERREXIT(Info, JERR_OUT_OF_MEMORY);
    Dest->Buffer = Grown;
    Dest->Capacity = Used * 2;
    Dest->Pub.next_output_byte = Grown + Used;
    Dest->Pub.free_in_buffer = Dest->Capacity - Used;
    return TRUE;
}

void DestTerm(j_compress_ptr Info)
{
    auto *Dest = reinterpret_cast<TJpegDest *>(Info->dest);
    Dest->Size = Dest->Capacity - Dest->Pub.free_in_buffer;
}

bool EncodeJpeg(const TBitmap &Bmp, int Quality, TJpegDest &Dest, char *Message)
{
    jpeg_compress_struct Info;
    std::memset(&Info, 0, sizeof Info);
    TJpegError Err;
    InitError(Err);
    Info.err = &Err.Pub;
    if (setjmp(Err.Jump)) {
        CopyMessage(Message, Err.Message);
        jpeg_destroy_compress(&Info);
        return false;
    }
    jpeg_create_compress(&Info);
    Dest.Pub.init_destination = DestInit;
    Dest.Pub.empty_output_buffer = DestEmpty;
    Dest.Pub.term_destination = DestTerm;
    Info.dest = &Dest.Pub;
    Info.image_width = JDIMENSION(Bmp.Width());
    Info.image_height = JDIMENSION(Bmp.Height());
    Info.input_components = 3;
    Info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    // As TurboJPEG does: the fast integer transform costs nothing visible at everyday
    // qualities; near 100 its error shows, so the exact one is used there.
    Info.dct_method = Quality > 90 ? JDCT_ISLOW : JDCT_IFAST;
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(Bmp.ScanLine(int(Info.next_scanline)));
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return true;
}

} // namespace

TJPEGImage::TJPEGImage()
    : TCompressedGraphic("JPEG")
{}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::LoadFromStream(const QByteArray &Data)
{
    char Message[JMSG_LENGTH_MAX] = {};
    int W = 0, H = 0;
    if (!ReadJpegHeader(Data, W, H, Message))
        throw EInvalidGraphic(std::string("JPEG error: ") + Message);
    if (W > MaxBitmapSide || H > MaxBitmapSide || std::int64_t(W) * H > MaxBitmapPixels)
        throw EInvalidGraphic("JPEG picture is too large");
    SetLoaded(Data, W, H);
}

void TJPEGImage::Decode(const QByteArray &Data, TBitmap &Dest) const
{
    char Message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpeg(Data, Dest, Message))
        throw EInvalidGraphic(std::string("JPEG error: ") + Message);
}

QByteArray TJPEGImage::Encode(const TBitmap &Bitmap) const
{
    TJpegDest Dest;
    std::memset(&Dest, 0, sizeof Dest);
    char Message[JMSG_LENGTH_MAX] = {};
    const bool Done = EncodeJpeg(Bitmap, std::clamp(CompressionQuality, 1, 100), Dest, Message);
    const std::unique_ptr<unsigned char, TFree> Owner(Dest.Buffer);
    if (!Done)
        throw EInvalidGraphic(std::string("JPEG error: ") + Message);
    return QByteArray(reinterpret_cast<const char *>(Dest.Buffer), qsizetype(Dest.Size));
}
