// The image control's painting: at its own size exactly the picture's pixels, stretched
// what Qt's smooth scale of the whole picture gives, and every change of the bitmap shown
// at the next paint, also one made without PictureChanged.
#include "platform/graphics/Jpeg.h"
#include "platform/ui/Controls.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace {

// Smooth gradients with a little noise, as in a photo, in the given format; a larger Grain
// gives fine detail that only the full picture holds.
TBitmap PhotoLike(int W, int H, TPixelFormat Format, unsigned Seed = 1, int Grain = 3)
{
    QImage Image(W, H, QImage::Format_RGB32);
    std::mt19937 Gen(Seed);
    std::uniform_int_distribution<int> Noise(-Grain, Grain);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Image.setPixel(x, y,
                qRgb(std::clamp(40 + 180 * x / W + Noise(Gen), 0, 255),
                    std::clamp(200 - 150 * y / H + Noise(Gen), 0, 255),
                    std::clamp(90 + 60 * (x + y) / (W + H) + Noise(Gen), 0, 255)));
    TBitmap Picture;
    Picture.AssignImage(Image);
    Picture.SetPixelFormat(Format);
    return Picture;
}

QImage Shown(TImage &Image)
{
    return Image.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The largest difference of a colour channel between two images of one size.
int LargestDifference(const QImage &A, const QImage &B)
{
    int Largest = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
            const QRgb P = A.pixel(x, y), Q = B.pixel(x, y);
            Largest = std::max({Largest, std::abs(qRed(P) - qRed(Q)),
                std::abs(qGreen(P) - qGreen(Q)), std::abs(qBlue(P) - qBlue(Q))});
        }
    return Largest;
}

// A stretched view scales from a reduced copy, whose boxes weigh the pixels a little apart
// from Qt's scale of the whole picture: a few levels on photo-like pictures, where a
// misplaced or swapped colour is far more.
constexpr int ScaleTolerance = 4;

const TPixelFormat Formats[] = {TPixelFormat::pf8bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
    TPixelFormat::pf32bit, TPixelFormat::pfDevice};

} // namespace

TEST(TImage, AtItsOwnSizeShowsExactlyThePicture)
{
    for (const TPixelFormat Format : Formats) {
        SCOPED_TRACE(testing::Message() << "format " << int(Format));
        TImage Image;
        Image.Bitmap() = PhotoLike(301, 97, Format);
        Image.PictureChanged();
        const QImage Expected = Image.Bitmap().ToImage();
        // stretched to its own size, and unstretched in a larger control, top-left
        Image.SetStretch(true);
        Image.resize(301, 97);
        EXPECT_EQ(Shown(Image), Expected);
        Image.SetStretch(false);
        Image.resize(350, 150);
        const QImage Larger = Shown(Image);
        EXPECT_EQ(Larger.copy(0, 0, 301, 97), Expected);
    }
}

TEST(TImage, StretchedShowsTheSmoothScaleOfThePicture)
{
    const struct {
        QSize Picture, Display;
        QSize PaintedBefore = {}; // the size the control was painted at first, if any
        int Grain = 3;
    } Cases[] = {
        {{1203, 801}, {300, 200}},  // from a quarter-size reduction
        {{1203, 801}, {600, 400}},  // from a half-size one
        {{1203, 801}, {1000, 700}}, // out of proportion
        {{1203, 801}, {250, 400}},  // out of proportion
        {{40, 30}, {200, 100}},     // enlarged
        // from the full picture once the control grew after a paint from an eighth-size
        // reduction, which lacks the grain
        {{1203, 801}, {1000, 700}, {150, 100}, 100},
    };
    for (const auto &Case : Cases) {
        const auto Text = [](QSize Size) {
            return std::to_string(Size.width()) + "x" + std::to_string(Size.height());
        };
        SCOPED_TRACE(Text(Case.Display)
            + (Case.PaintedBefore.isValid() ? " after " + Text(Case.PaintedBefore) : ""));
        TImage Image;
        Image.SetStretch(true);
        Image.Bitmap() = PhotoLike(
            Case.Picture.width(), Case.Picture.height(), TPixelFormat::pf24bit, 1, Case.Grain);
        Image.PictureChanged();
        if (Case.PaintedBefore.isValid()) {
            Image.resize(Case.PaintedBefore);
            Shown(Image);
        }
        Image.resize(Case.Display);
        const QImage Expected = Image.Bitmap().ToImage().scaled(
            Case.Display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(LargestDifference(Shown(Image), Expected), ScaleTolerance);
    }
}

TEST(TImage, ChangesOfTheBitmapShowWithoutPictureChanged)
{
    const struct {
        const char *Name;
        void (*Change)(TBitmap &);
        TPixelFormat Format = TPixelFormat::pf24bit; // of the picture shown before
    } Changes[] = {
        {"canvas fill",
            [](TBitmap &Picture) {
                Picture.Canvas()->Brush.Color = 0x0000FF; // red
                Picture.Canvas()->FillRect(QRect(0, 0, Picture.Width(), Picture.Height()));
            }},
        {"pixels written through the scan lines",
            [](TBitmap &Picture) {
                for (int y = 0; y < Picture.Height(); ++y)
                    std::fill_n(Picture.ScanLine(y), Picture.Width() * 3, std::uint8_t(0));
            }},
        {"another picture assigned",
            [](TBitmap &Picture) {
                Picture.Assign(PhotoLike(400, 300, TPixelFormat::pf24bit, 9));
            }},
        {"a new size", [](TBitmap &Picture) { Picture.SetSize(200, 150); }},
        {"a palette entry",
            [](TBitmap &Picture) {
                // the entry of the top-left pixel, read without asking to write
                const std::uint8_t Entry = std::as_const(Picture).ScanLine(0)[0];
                Picture.SetPaletteEntry(Entry, qRgb(255, 0, 0));
            },
            TPixelFormat::pf8bit},
    };
    for (const auto &Case : Changes)
        for (const bool Stretch : {true, false}) {
            SCOPED_TRACE(testing::Message() << Case.Name << (Stretch ? ", stretched" : ""));
            TImage Image;
            Image.SetStretch(Stretch);
            Image.Bitmap() = PhotoLike(400, 300, Case.Format);
            Image.PictureChanged();
            Image.resize(Stretch ? QSize(200, 150) : QSize(400, 300));
            const QImage Before = Shown(Image);
            Case.Change(Image.Bitmap());
            TBitmap Changed(Image.Bitmap());
            const QImage After = Shown(Image);
            EXPECT_NE(After, Before);
            QImage Expected = Changed.ToImage();
            if (Stretch)
                EXPECT_LE(LargestDifference(After,
                              Expected.scaled(
                                  Image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                    ScaleTolerance);
            else
                EXPECT_EQ(After.copy(Expected.rect()), Expected);
        }
}

TEST(TImage, ShowsAPictureObjectDecoded)
{
    TBitmap Picture = PhotoLike(64, 48, TPixelFormat::pf24bit);
    auto Jpeg = std::make_unique<TJPEGImage>();
    Jpeg->Assign(Picture);
    Jpeg->LoadFromStream(Jpeg->SaveToStream());
    TBitmap Decoded;
    Jpeg->AssignTo(Decoded);
    TImage Image;
    Image.SetGraphic(std::move(Jpeg));
    Image.resize(64, 48);
    EXPECT_EQ(Shown(Image), Decoded.ToImage());
    // the control keeps the picture object until its bitmap is asked for
    EXPECT_NE(Image.Graphic(), nullptr);
}

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
