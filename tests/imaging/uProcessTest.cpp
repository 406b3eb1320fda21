#include "imaging/uProcess.h"

#include "tests/fixtures/RandomPicture.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <utility>

namespace {

// While not 0, an allocation of exactly this many bytes fails as when memory runs out.
std::size_t FailingSize = 0;

void *Allocate(std::size_t Size)
{
    if (FailingSize != 0 && Size == FailingSize)
        return nullptr;
    return std::malloc(Size == 0 ? 1 : Size);
}

// Makes the allocations of one size fail while it lives.
class TFailingAllocation
{
public:
    explicit TFailingAllocation(std::size_t Size) { FailingSize = Size; }
    ~TFailingAllocation() { FailingSize = 0; }
    TFailingAllocation(const TFailingAllocation &) = delete;
    TFailingAllocation &operator=(const TFailingAllocation &) = delete;
};

} // namespace

// The program's allocations go through these, so that a test can make one fail. All the
// plain forms are replaced together: memory taken by one form is given back by another.
void *operator new(std::size_t Size)
{
    if (void *P = Allocate(Size))
        return P;
    throw std::bad_alloc();
}

void *operator new[](std::size_t Size)
{
    return operator new(Size);
}

void *operator new(std::size_t Size, const std::nothrow_t &) noexcept
{
    return Allocate(Size);
}

void *operator new[](std::size_t Size, const std::nothrow_t &) noexcept
{
    return Allocate(Size);
}

void operator delete(void *P) noexcept
{
    std::free(P);
}

void operator delete[](void *P) noexcept
{
    std::free(P);
}

void operator delete(void *P, std::size_t) noexcept
{
    std::free(P);
}

void operator delete[](void *P, std::size_t) noexcept
{
    std::free(P);
}

void operator delete(void *P, const std::nothrow_t &) noexcept
{
    std::free(P);
}

void operator delete[](void *P, const std::nothrow_t &) noexcept
{
    std::free(P);
}

namespace {

// Each pixel's colour names its place, so a misplaced or repeated pixel shows.
QRgb Mark(int x, int y)
{
    return qRgb(x * 7 % 256, y * 11 % 256, (x + y * 3) % 256);
}

TBitmap Marked(int W, int H, TPixelFormat Format = TPixelFormat::pf24bit)
{
    QImage Image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Image.setPixel(x, y, Mark(x, y));
    TBitmap b;
    b.AssignImage(Image);
    if (Format != TPixelFormat::pf24bit)
        b.SetPixelFormat(Format);
    return b;
}

// Pixels only: both images as opaque RGB32.
QImage Rgb(const QImage &Image)
{
    return Image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(CropBitmap, TakesTheRectangleWithExclusiveEdges)
{
    const struct {
        const char *Name;
        TRect Rect;
        QRect Expected; // the part of the 10 x 10 picture that remains
    } Cases[] = {
        {"inside", {2, 3, 7, 9}, QRect(2, 3, 5, 6)},
        {"whole picture", {0, 0, 10, 10}, QRect(0, 0, 10, 10)},
        {"one pixel", {9, 9, 10, 10}, QRect(9, 9, 1, 1)},
        {"over the top-left", {-3, -2, 4, 5}, QRect(0, 0, 4, 5)},
        {"over the bottom-right", {8, 7, 20, 30}, QRect(8, 7, 2, 3)},
        {"extreme values", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, QRect(0, 0, 10, 10)},
    };
    const QImage Original = Rgb(Marked(10, 10).ToImage());
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        TBitmap Picture = Marked(10, 10);
        CropBitmap(Picture, c.Rect);
        EXPECT_EQ(Picture.PixelFormat(), TPixelFormat::pfDevice);
        EXPECT_EQ(Rgb(Picture.ToImage()), Original.copy(c.Expected));
    }
}

TEST(CropBitmap, LeavesThePictureWhenNothingRemains)
{
    const struct {
        const char *Name;
        TRect Rect;
    } Cases[] = {
        {"no width", {5, 2, 5, 9}},
        {"no height", {1, 4, 8, 4}},
        {"inverted", {7, 7, 3, 3}},
        {"right of the picture", {10, 0, 15, 10}},
        {"below the picture", {0, 12, 10, 20}},
        {"left of the picture", {-8, 0, 0, 10}},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        TBitmap Picture = Marked(10, 10, TPixelFormat::pf24bit);
        const QImage Before = Rgb(Picture.ToImage());
        CropBitmap(Picture, c.Rect);
        EXPECT_EQ(Picture.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(Rgb(Picture.ToImage()), Before);
    }
}

TEST(RotateBitmap90CW, TurnsClockwise)
{
    // rows a b / c d / e f become e c a / f d b
    const QRgb a = 0x010203, b = 0x112233, c = 0x445566, d = 0x778899, e = 0xAABBCC, f = 0xDDEEFF;
    QImage Small(2, 3, QImage::Format_RGB32);
    const QRgb Rows[3][2] = {{a, b}, {c, d}, {e, f}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            Small.setPixel(x, y, 0xFF000000 | Rows[y][x]);
    TBitmap Picture;
    Picture.AssignImage(Small);
    RotateBitmap90CW(Picture);
    ASSERT_EQ(Picture.Width(), 3);
    ASSERT_EQ(Picture.Height(), 2);
    EXPECT_EQ(Picture.PixelFormat(), TPixelFormat::pf24bit);
    const QImage Out = Picture.ToImage();
    const QRgb Expected[2][3] = {{e, c, a}, {f, d, b}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Out.pixel(x, y) & 0xFFFFFF, Expected[y][x]) << x << "," << y;
}

TEST(RotateBitmap90CW, MatchesQImageRotation)
{
    // odd widths exercise the row padding of both sides; lines and a single pixel too
    std::mt19937 Gen(42);
    const QSize Sizes[] = {{1, 1}, {7, 5}, {5, 7}, {13, 1}, {1, 13}, {64, 3}, {33, 17}};
    for (const QSize Size : Sizes) {
        SCOPED_TRACE(testing::Message() << Size.width() << "x" << Size.height());
        TBitmap Picture = RandomPicture(Size.width(), Size.height(), Gen);
        const QImage Expected = Rgb(Picture.ToImage()).transformed(QTransform().rotate(90));
        RotateBitmap90CW(Picture);
        EXPECT_EQ(Rgb(Picture.ToImage()), Expected);
    }
}

TEST(RotateBitmap90CW, FourTurnsGiveThePictureBack)
{
    std::mt19937 Gen(8);
    TBitmap Picture = RandomPicture(11, 6, Gen);
    const QImage Before = Rgb(Picture.ToImage());
    for (int i = 0; i < 4; ++i)
        RotateBitmap90CW(Picture);
    EXPECT_EQ(Rgb(Picture.ToImage()), Before);
}

TEST(RotateBitmap90CW, OtherFormatsAreConvertedFirst)
{
    TBitmap Picture = Marked(6, 4, TPixelFormat::pfDevice);
    const QImage Expected = Rgb(Picture.ToImage()).transformed(QTransform().rotate(90));
    RotateBitmap90CW(Picture);
    EXPECT_EQ(Picture.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Rgb(Picture.ToImage()), Expected);
}

// The turned picture's storage cannot be had: the picture stays as it was, also one whose
// format the turn converts first.
TEST(RotateBitmap90CW, FailedAllocationLeavesThePicture)
{
    std::mt19937 Gen(3);
    for (const TPixelFormat Format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
        SCOPED_TRACE(int(Format));
        // rows of different padding before and after the turn, so that no other storage
        // has the turned picture's size
        TBitmap Picture = RandomPicture(301, 200, Gen, Format);
        const TBitmap Before(Picture);
        {
            const TFailingAllocation Failing(std::size_t(BytesPerScanLine(200, 24) * 301));
            EXPECT_THROW(RotateBitmap90CW(Picture), EInvalidGraphic);
        }
        EXPECT_EQ(Picture.Width(), 301);
        EXPECT_EQ(Picture.Height(), 200);
        EXPECT_EQ(Picture.PixelFormat(), Format);
        EXPECT_TRUE(std::as_const(Picture).Bits() == Before.Bits());
        EXPECT_EQ(Picture.Palette(), Before.Palette());
        // and the turn succeeds once the memory is there
        RotateBitmap90CW(Picture);
        EXPECT_EQ(Picture.Width(), 200);
    }
}

TEST(RotateBitmap90CW, TallNarrowPictureNeedsNoSquare)
{
    // 1 x 20000: an intermediate 20000 x 20000 bitmap would pass the pixel limit
    TBitmap Picture = Marked(1, 20000);
    RotateBitmap90CW(Picture);
    ASSERT_EQ(Picture.Width(), 20000);
    ASSERT_EQ(Picture.Height(), 1);
    const QImage Out = Picture.ToImage();
    // the bottom end comes to the left
    for (const int x : {0, 1, 9999, 19999})
        EXPECT_EQ(Out.pixel(x, 0) & 0xFFFFFF, Mark(0, 19999 - x) & 0xFFFFFF) << x;
}

namespace {

// The quarter turn done the plain way, one pixel at a time: new pixel (x, y) is the old
// pixel (y, H - 1 - x), in a zeroed 24-bit bitmap.
TBitmap TurnedPixelByPixel(TBitmap Picture)
{
    Picture.SetPixelFormat(TPixelFormat::pf24bit);
    const int W = Picture.Width();
    const int H = Picture.Height();
    TBitmap Turned(H, W, TPixelFormat::pf24bit);
    for (int y = 0; y < W; ++y)
        for (int x = 0; x < H; ++x)
            std::memcpy(Turned.ScanLine(y) + 3 * x, Picture.ScanLine(H - 1 - x) + 3 * y, 3);
    return Turned;
}

} // namespace

TEST(RotateBitmap90CW, EqualsThePixelByPixelTurnInEveryFormat)
{
    // sizes around and across the turning's 128-pixel tiles and its groups of eight rows,
    // none a multiple of them, with rows of every padding; every format, as each is turned
    // to 24 bits first
    const QSize Sizes[] = {
        {65, 3}, {3, 65}, {63, 129}, {130, 67}, {197, 2}, {1, 150}, {257, 131}, {131, 9}, {8, 16}};
    const TPixelFormat Formats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit,
        TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
        TPixelFormat::pf32bit, TPixelFormat::pfDevice};
    std::mt19937 Gen(5);
    for (const TPixelFormat Format : Formats)
        for (const QSize Size : Sizes) {
            SCOPED_TRACE(testing::Message()
                << "format " << int(Format) << ", " << Size.width() << "x" << Size.height());
            TBitmap Picture = RandomPicture(Size.width(), Size.height(), Gen);
            Picture.SetPixelFormat(Format);
            const TBitmap Expected = TurnedPixelByPixel(Picture);
            RotateBitmap90CW(Picture);
            ASSERT_EQ(Picture.Width(), Expected.Width());
            ASSERT_EQ(Picture.Height(), Expected.Height());
            EXPECT_EQ(Picture.PixelFormat(), TPixelFormat::pf24bit);
            // every byte, the rows' padding too
            EXPECT_TRUE(Picture.Bits() == Expected.Bits());
        }
}
