#include "imaging/uFormats.h"

#include "platform/graphics/Jpeg.h"
#include "tests/fixtures/TestData.h"
#include "tests/fixtures/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// A picture of smooth gradients with a few hard edges; round trips through JPEG come back
// close, through BMP, GIF (few colours) and PNG exact.
TBitmap Gradient(int W, int H, bool FewColours = false)
{
    QImage Image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int r = FewColours ? (x / 8) * 40 % 256 : x * 255 / (W - 1);
            const int g = FewColours ? (y / 8) * 60 % 256 : y * 255 / (H - 1);
            const int b = FewColours ? 128 : (x + y) * 255 / (W + H - 2);
            Image.setPixel(x, y, qRgb(r, g, b));
        }
    TBitmap Picture;
    Picture.AssignImage(Image);
    return Picture;
}

QImage Rgb(const TBitmap &Picture)
{
    return Picture.ToImage().convertToFormat(QImage::Format_RGB32);
}

int MaxDifference(const QImage &a, const QImage &b)
{
    int Max = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            Max = std::max({Max, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    return Max;
}

} // namespace

TEST(PictureFormatOf, ReadsTheExtensionWithoutCase)
{
    const struct {
        const char *Name;
        TPictureFormat Expected;
    } Cases[] = {
        {"photo.bmp", fmtBMP}, {"PHOTO.JPEG", fmtJPEG}, {"photo.Jpg", fmtJPEG},
        {"anim.GiF", fmtGIF}, {"scan.tiff", fmtTIFF}, {"scan.TIF", fmtTIFF}, {"shot.png", fmtPNG},
        {"photo.jpe", fmtUnknown}, {"photo.jpg.bak", fmtUnknown}, {"readme", fmtUnknown},
        {"", fmtUnknown}, {".png", fmtPNG}, {"photo.", fmtUnknown},
        {"C:\\my.folder\\photo", fmtUnknown}, {"/my.folder/photo", fmtUnknown},
        {"C:my.png:stream", fmtUnknown}, {"/home/user/Pictures/Holiday 2024/IMG_0001.JPG", fmtJPEG},
        {"photo.p\xc3\xb1g", fmtUnknown}, // only ASCII letters change case
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PictureFormatOf(QString::fromUtf8(c.Name)), c.Expected);
    }
}

TEST(FormatExtension, GivesTheWrittenExtension)
{
    const char *Expected[] = {"", ".bmp", ".jpg", ".gif", ".tif", ".png", "", ""};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(FormatExtension(TPictureFormat(i)).toStdString(), Expected[i]) << i;
    EXPECT_EQ(FormatExtension(TPictureFormat(255)), QString());
}

TEST(MakeSizedFileName, LowersBlanksAndInsertsTheSize)
{
    const struct {
        const char *Name;
        int W, H;
        const char *Expected;
    } Cases[] = {
        {"My Photo.JPG", 800, 600, "my_photo_w800_h600.jpg"}, {"readme", 10, 20, "readme_w10_h20"},
        {"a.b.c.PNG", 1, 2, "a.b.c_w1_h2.png"}, {"50% off.png", 640, 480, "50%_off_w640_h480.png"},
        {"two  blanks .gif", 3, 4, "two__blanks__w3_h4.gif"},
        {"%1 %2.bmp", 5, 6, "%1_%2_w5_h6.bmp"},
        {"\xc3\x84RGER.Gif", 7, 8, "\xc3\x84rger_w7_h8.gif"}, // only A to Z are lowered
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MakeSizedFileName(QString::fromUtf8(c.Name), c.W, c.H).toUtf8().toStdString(),
            c.Expected);
    }
}

TEST(ReplaceAll, ReplacesFirstOccurrenceFirstUntilNoneIsLeft)
{
    const struct {
        const char *Text, *Search, *Replacement, *Expected;
    } Cases[] = {
        {"a  b", " ", "_", "a__b"},
        {"no blanks", "", "x", "no blanks"},
        {"", " ", "_", ""},
        {"abcabc", "bc", "X", "aXaX"},
        // occurrences that a replacement forms are replaced as well
        {"aabb", "ab", "", ""},
        {"aab", "ab", "ba", "baa"},
        {"aaab", "ab", "b", "b"},
        // a replacement holding the search text: each original occurrence once
        {"a b", " ", "  ", "a  b"},
        {"banana", "a", "aa", "baanaanaa"},
        {"xyz", "y", "y", "xyz"},
        // a pair that regrows its search text without end stops the same way
        {"aab", "ab", "bbaa", "abbaa"},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(testing::Message() << c.Text << " / " << c.Search << " / " << c.Replacement);
        EXPECT_EQ(ReplaceAll(c.Text, c.Search, c.Replacement).toStdString(), c.Expected);
    }
}

class PictureFiles : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path(const QString &Name) const { return Dir.filePath(Name); }

    QTemporaryDir Dir;
};

TEST_F(PictureFiles, RoundTripsEveryWrittenKind)
{
    const struct {
        const char *Name;
        bool FewColours;
        int Tolerance;
    } Cases[] = {
        {"p.bmp", false, 0},
        {"p.png", false, 0},
        {"p.gif", true, 0},
        {"p.jpg", false, 12},
        {"P.JPEG", false, 12},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        const TBitmap Source = Gradient(37, 23, c.FewColours);
        ASSERT_TRUE(SavePictureFile(Path(c.Name), 90, Source));
        TBitmap Loaded(2, 2);
        ASSERT_TRUE(LoadPictureFile(Path(c.Name), Loaded));
        ASSERT_EQ(Loaded.Width(), 37);
        ASSERT_EQ(Loaded.Height(), 23);
        EXPECT_LE(MaxDifference(Rgb(Loaded), Rgb(Source)), c.Tolerance);
    }
}

TEST_F(PictureFiles, WritesTheKindTheExtensionNames)
{
    const TBitmap Source = Gradient(16, 16, true);
    const struct {
        const char *Name;
        QByteArray Magic;
    } Cases[] = {
        {"a.bmp", "BM"}, {"a.JPG", "\xFF\xD8\xFF"}, {"a.gif", "GIF8"}, {"a.png", "\x89PNG"}};
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(SavePictureFile(Path(c.Name), 75, Source));
        EXPECT_TRUE(ReadAll(Path(c.Name)).startsWith(c.Magic));
    }
}

TEST_F(PictureFiles, JpegQualityReachesTheFile)
{
    const TBitmap Source = Gradient(64, 64);
    ASSERT_TRUE(SavePictureFile(Path("low.JPG"), 10, Source));
    ASSERT_TRUE(SavePictureFile(Path("high.JPG"), 95, Source));
    // the same bytes as a JPEG picture set to those qualities writes
    for (const auto &[Name, Quality] : {std::pair{"low.JPG", 10}, std::pair{"high.JPG", 95}}) {
        TJPEGImage Jpeg;
        Jpeg.CompressionQuality = Quality;
        Jpeg.Assign(Source);
        EXPECT_EQ(ReadAll(Path(Name)), Jpeg.SaveToStream()) << Name;
    }
    EXPECT_LT(ReadAll(Path("low.JPG")).size(), ReadAll(Path("high.JPG")).size());
}

TEST_F(PictureFiles, UnknownKindsWriteNothing)
{
    const TBitmap Source = Gradient(8, 8);
    for (const char *Name : {"a.tif", "a.tiff", "a.xyz", "noextension"}) {
        SCOPED_TRACE(Name);
        EXPECT_FALSE(SavePictureFile(Path(Name), 80, Source));
        EXPECT_FALSE(QFileInfo::exists(Path(Name)));
    }
}

TEST_F(PictureFiles, FailedLoadsLeaveTheBitmap)
{
    // a real TIFF header, texts named as pictures, a missing file, an empty file
    WriteAll(Path("scan.tif"), QByteArray("II*\0\x08\0\0\0", 8));
    for (const char *Name : {"text.gif", "text.jpg", "text.png", "text.bmp"})
        WriteAll(Path(Name), "This is not a picture.\n");
    WriteAll(Path("empty.jpg"), QByteArray());
    const TBitmap Original = Gradient(5, 4);
    for (const char *Name : {"scan.tif", "text.gif", "text.jpg", "text.png", "text.bmp",
             "empty.jpg", "missing.png", "missing.jpg", "nothing.xyz"}) {
        SCOPED_TRACE(Name);
        TBitmap Picture = Original;
        EXPECT_FALSE(LoadPictureFile(Path(Name), Picture));
        EXPECT_EQ(Picture.PixelFormat(), Original.PixelFormat());
        EXPECT_EQ(Rgb(Picture), Rgb(Original));
    }
}

TEST_F(PictureFiles, DamagedJpegDataReachesTheCaller)
{
    // A sound header with the picture data after the start of scan cut short and then
    // filled with a marker that no decoder accepts.
    ASSERT_TRUE(SavePictureFile(Path("good.jpg"), 90, Gradient(64, 48)));
    QByteArray Data = ReadAll(Path("good.jpg"));
    const qsizetype Sos = Data.indexOf("\xFF\xDA");
    ASSERT_GT(Sos, 0);
    Data.truncate(Sos + 14);
    Data.append(QByteArray(64, '\xFF'));
    Data.append("\xFF\xD1\xFF\xD0garbage");
    WriteAll(Path("damaged.jpg"), Data);

    const TBitmap Original = Gradient(5, 4);
    TBitmap Picture = Original;
    EXPECT_THROW(LoadPictureFile(Path("damaged.jpg"), Picture), EInvalidGraphic);
    EXPECT_EQ(Rgb(Picture), Rgb(Original));

    // the corpus' sample with random bytes in its scan data, where present
    const QString Sample = TestData(QStringLiteral("jpeg/derived/damaged_scan_data.jpg"));
    if (!Sample.isEmpty() && QFileInfo::exists(Sample)) {
        EXPECT_THROW(LoadPictureFile(Sample, Picture), EInvalidGraphic);
        EXPECT_EQ(Rgb(Picture), Rgb(Original));
    }
}

TEST_F(PictureFiles, FailedWritesGiveFalse)
{
    const TBitmap Source = Gradient(8, 8);
    for (const char *Name : {"a.bmp", "a.jpg", "a.gif", "a.png"}) {
        SCOPED_TRACE(Name);
        EXPECT_FALSE(SavePictureFile(Path(QStringLiteral("missing/") + Name), 80, Source));

        // a read-only target (no owner write bit) keeps its content
        const QString Target = Path(QStringLiteral("readonly-") + Name);
        WriteAll(Target, "keep");
        ASSERT_TRUE(QFile::setPermissions(Target, QFile::ReadOwner | QFile::ReadGroup));
        EXPECT_FALSE(SavePictureFile(Target, 80, Source));
        EXPECT_EQ(ReadAll(Target), QByteArray("keep"));
    }
}

TEST(PictureCorpus, DecodesTheSharedSamples)
{
    REQUIRE_TESTDATA();
    // Every file of the corpora either loads into a picture or gives false or an
    // EInvalidGraphic; none crashes, and a successful load has pixels.
    int Loaded = 0;
    for (const char *Folder : {"bmpsuite", "pngsuite", "gif", "jpeg"}) {
        QDirIterator It(TestData(QLatin1String(Folder)), QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString FileName = It.next();
            if (PictureFormatOf(FileName) == fmtUnknown)
                continue;
            TBitmap Picture;
            try {
                if (LoadPictureFile(FileName, Picture)) {
                    ++Loaded;
                    EXPECT_FALSE(Picture.Empty()) << FileName.toStdString();
                }
            } catch (const EInvalidGraphic &) {}
        }
    }
    EXPECT_GT(Loaded, 100);
}
