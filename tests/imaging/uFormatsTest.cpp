#include "imaging/uFormats.h"

#include "platform/graphics/Jpeg.h"
#include "platform/system/Files.h"
#include "tests/fixtures/TestData.h"
#include "tests/fixtures/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <random>
#include <thread>
#include <utility>
#include <vector>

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

// The tool's dialogs show these texts; the batch wizard and the folder list take these masks.
TEST(PictureKinds, FiltersAndMasksKeepTheirTexts)
{
    const struct {
        const char *Name;
        QString Text;
        const char *Expected;
    } Cases[] = {
        {"open dialog", OpenDialogFilter(),
            "All Images |*.bmp;*.gif;*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|JPEG Image File "
            "(*.jpg;*jpeg)|*.jpg;*jpeg|CompuServe GIF Image (*.gif)|*.gif"},
        {"save dialog", SaveDialogFilter(),
            "Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg;*jpeg)|*.jpg;*jpeg"
            "|CompuServe GIF Image (*.gif)|*.gif"},
        {"batch wizard", SaveDialogMask(), "*.bmp;*.jpg;*jpeg;*.gif"},
        {"resize dialog", ReadablePicturesFilter(),
            "All pictures (*.bmp;*.jpg;*.jpeg;*.gif;*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png"
            "|Bitmaps (*.bmp)|*.bmp|JPEG pictures (*.jpg;*.jpeg)|*.jpg;*.jpeg"
            "|GIF pictures (*.gif)|*.gif|PNG pictures (*.png)|*.png"},
        {"folder list", KnownPicturesMask(), "*.bmp;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.png"},
    };
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Text.toStdString(), c.Expected);
    }
}

namespace {

// A dialog filter's entries: the description and the masks of each.
std::vector<std::pair<QString, QStringList>> FilterEntries(const QString &Filter)
{
    const QStringList Parts = Filter.split(u'|');
    EXPECT_EQ(Parts.size() % 2, 0) << Filter.toStdString();
    std::vector<std::pair<QString, QStringList>> Entries;
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2)
        Entries.emplace_back(Parts.at(I), Parts.at(I + 1).split(u';'));
    return Entries;
}

// Every name that the kind is read from, as a file name.
QStringList NamesOfKind(const TPictureKind &Kind)
{
    QStringList Names;
    for (const char *Extension : Kind.Extensions)
        if (Extension)
            Names << QStringLiteral("picture") + QLatin1String(Extension);
    return Names;
}

} // namespace

// The entry the user leaves selected decides the kind written: it must be the kind whose
// masks the entry shows, and a file of that kind must start the dialog on that entry.
TEST(PictureKinds, SaveDialogEntriesWriteTheKindTheyShow)
{
    const auto Entries = FilterEntries(SaveDialogFilter());
    ASSERT_FALSE(Entries.empty());
    for (int Entry = 1; Entry <= int(Entries.size()); ++Entry) {
        const auto &[Description, Masks] = Entries.at(Entry - 1);
        SCOPED_TRACE(Description.toStdString());
        EXPECT_TRUE(Description.endsWith(QStringLiteral(" (") + Masks.join(u';') + u')'));
        const TPictureFormat Format = SaveDialogFormat(Entry);
        const QString Written = QStringLiteral("picture") + FormatExtension(Format);
        EXPECT_TRUE(QDir::match(Masks, Written)) << Written.toStdString();
        EXPECT_EQ(PictureFormatOf(Written), Format);
        EXPECT_EQ(SaveDialogEntry(Format), Entry);
    }
    for (const int Missing : {-1, 0, int(Entries.size()) + 1})
        EXPECT_EQ(SaveDialogFormat(Missing), fmtUnknown) << Missing;

    // a kind the dialog offers is on its own entry under every name it is read from; the
    // others have none and the dialog shows none of their names
    for (const TPictureKind &Kind : PictureKinds())
        for (const QString &Name : NamesOfKind(Kind)) {
            SCOPED_TRACE(Name.toStdString());
            const int Entry = SaveDialogEntry(Kind.Format);
            if (Entry > 0) {
                EXPECT_TRUE(QDir::match(Entries.at(Entry - 1).second, Name));
                EXPECT_EQ(SaveDialogFormat(Entry), Kind.Format);
            } else {
                for (const auto &Other : Entries)
                    EXPECT_FALSE(QDir::match(Other.second, Name)) << Other.first.toStdString();
            }
        }
}

// "All Images " and the batch wizard take the names of exactly the kinds that the save
// dialog offers.
TEST(PictureKinds, OpenDialogAndBatchTakeTheSaveDialogKinds)
{
    const QString Save = SaveDialogFilter();
    const auto Open = FilterEntries(OpenDialogFilter());
    ASSERT_FALSE(Open.empty());
    EXPECT_EQ(Open.front().first, QStringLiteral("All Images "));
    EXPECT_TRUE(OpenDialogFilter().endsWith(u'|' + Save));
    const QStringList All = Open.front().second;
    const QStringList Batch = SaveDialogMask().split(u';');
    for (const TPictureKind &Kind : PictureKinds())
        for (const QString &Name : NamesOfKind(Kind)) {
            SCOPED_TRACE(Name.toStdString());
            const bool Offered = SaveDialogEntry(Kind.Format) > 0;
            EXPECT_EQ(QDir::match(All, Name), Offered);
            EXPECT_EQ(QDir::match(Batch, Name), Offered);
        }
    // no mask of "All Images " stands for a name of no kind
    for (const QString &Mask : All)
        EXPECT_NE(SaveDialogEntry(PictureFormatOf(QStringLiteral("picture") + Mask.mid(1))), 0)
            << Mask.toStdString();
}

// The folder list holds the files of every known kind and nothing else.
TEST(PictureKinds, FolderListTakesEveryKnownName)
{
    const QStringList Mask = KnownPicturesMask().split(u';');
    for (const char *Name : {"photo.bmp", "PHOTO.JPEG", "photo.Jpg", "anim.GIF", "scan.tif",
             "scan.TIFF", "shot.png", "photo.jpe", "readme.txt", "readme", "photo.png.bak"}) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(QDir::match(Mask, QString::fromLatin1(Name)),
            PictureFormatOf(QString::fromLatin1(Name)) != fmtUnknown);
    }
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

// A link at Link that leads to Target and belongs to another user (nobody), as one planted in
// a folder of theirs; changing its owner needs root.
void PlantLinkOfAnotherUser(const QString &Target, const QString &Link)
{
    ASSERT_TRUE(QFile::link(Target, Link));
    ASSERT_EQ(::lchown(QFile::encodeName(Link).constData(), 65534, 65534), 0);
}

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

// The resize dialog's filter offers, each on an entry of its own and all of them first, the
// kinds that are read back after they were written, under every name they are read from.
TEST_F(PictureFiles, ResizeDialogOffersEveryKindThatLoads)
{
    const auto Entries = FilterEntries(ReadablePicturesFilter());
    ASSERT_GE(Entries.size(), 2U);
    QStringList Each;
    for (std::size_t I = 1; I < Entries.size(); ++I) {
        const auto &[Description, Masks] = Entries.at(I);
        EXPECT_TRUE(Description.endsWith(QStringLiteral(" (") + Masks.join(u';') + u')'))
            << Description.toStdString();
        Each << Masks;
    }
    EXPECT_EQ(Entries.front().first, QStringLiteral("All pictures (") + Each.join(u';') + u')');
    EXPECT_EQ(Entries.front().second, Each);

    const TBitmap Source = Gradient(8, 8, true);
    for (const TPictureKind &Kind : PictureKinds())
        for (const QString &Name : NamesOfKind(Kind)) {
            SCOPED_TRACE(Name.toStdString());
            TBitmap Loaded;
            const bool Loads =
                SavePictureFile(Path(Name), 80, Source) && LoadPictureFile(Path(Name), Loaded);
            int Offered = 0;
            for (std::size_t I = 1; I < Entries.size(); ++I)
                Offered += QDir::match(Entries.at(I).second, Name) ? 1 : 0;
            EXPECT_EQ(Offered, Loads ? 1 : 0);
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

// A picture named in an opened folder is read and written in that folder, even once the
// folder is renamed and another takes its name; a failure names the file by the folder's path.
TEST_F(PictureFiles, FolderFormStaysInTheOpenedFolder)
{
    ASSERT_TRUE(QDir().mkdir(Path("run")));
    const TFolder Folder = TFolder::Open(Path("run"));
    ASSERT_TRUE(Folder.IsOpen());
    ASSERT_TRUE(QDir().rename(Path("run"), Path("moved")) && QDir().mkdir(Path("run")));
    for (const QString Name : {"p.bmp", "p.jpg"}) { // the bitmap's file routines and the pictures'
        SCOPED_TRACE(Name.toStdString());
        ASSERT_TRUE(SavePictureFile(TFileLocation(Folder, Name), 90, Gradient(16, 12)));
        EXPECT_TRUE(QFileInfo::exists(Path("moved/" + Name)));
        TBitmap Loaded;
        ASSERT_TRUE(LoadPictureFile(TFileLocation(Folder, Name), Loaded));
        EXPECT_EQ(QSize(Loaded.Width(), Loaded.Height()), QSize(16, 12));
    }
    EXPECT_TRUE(QDir(Path("run")).isEmpty());

    TBitmap Missing;
    try {
        Missing.LoadFromFile(TFileLocation(Folder, "none.bmp"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const EInvalidGraphic &E) {
        EXPECT_EQ(std::string(E.what()),
            "Cannot open file \"" + Path("run/none.bmp").toStdString()
                + "\". The system cannot find the file specified.");
    }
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

// The picture files take the link rule of the user files (tested as a whole in FilesTest):
// a link of another user at an output name is replaced by the picture, never written
// through, and one at a picture's name is not read.
TEST_F(PictureFiles, LinksOfAnotherUserAreNeitherWrittenNorRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to be made";
    QTemporaryDir Outside;
    const TBitmap Source = Gradient(16, 12);
    for (const QString Ext : {".bmp", ".jpg"}) { // the bitmap's file routines and the pictures'
        SCOPED_TRACE(Ext.toStdString());
        const QString Victim = Outside.filePath("victim" + Ext);
        WriteAll(Victim, "victim");
        const QString Output = Path("out_w800_h600" + Ext);
        PlantLinkOfAnotherUser(Victim, Output);
        ASSERT_TRUE(SavePictureFile(Output, 80, Source));
        EXPECT_FALSE(QFileInfo(Output).isSymLink());
        EXPECT_EQ(ReadAll(Victim), QByteArray("victim"));

        const QString Private = Outside.filePath("private" + Ext);
        ASSERT_TRUE(SavePictureFile(Private, 80, Source));
        PlantLinkOfAnotherUser(Private, Path("theirs" + Ext));
        TBitmap Picture(3, 2);
        EXPECT_FALSE(LoadPictureFile(Path("theirs" + Ext), Picture));
        EXPECT_EQ(Picture.Width(), 3);
    }
}

// A picture swapped for a FIFO between the folder listing and the open is refused at once,
// never waited on. The name turns from picture to FIFO and back in a loop beside many
// loads; a load still waiting after a generous bound is released by a writer that opens
// the FIFO and closes it again, and fails the test.
TEST_F(PictureFiles, APictureSwappedForAFifoIsNeverWaitedOn)
{
    for (const QString Ext : {".bmp", ".jpg"}) { // the bitmap's reader and the pictures'
        SCOPED_TRACE(Ext.toStdString());
        const QByteArray Name = QFile::encodeName(Path("swapped" + Ext));
        const QByteArray Picture = QFile::encodeName(Path("picture" + Ext));
        const QByteArray Fifo = QFile::encodeName(Path("fifo" + Ext));
        const QByteArray Next = QFile::encodeName(Path("next" + Ext));
        ASSERT_TRUE(SavePictureFile(QFile::decodeName(Picture), 80, Gradient(8, 8)));
        ASSERT_EQ(::mkfifo(Fifo.constData(), 0644), 0);

        std::atomic<bool> Stop = false;
        // each turn puts the FIFO or the picture in place by one rename
        std::thread Swapper([&] {
            for (bool ToFifo = true; !Stop; ToFifo = !ToFifo)
                if (::link((ToFifo ? Fifo : Picture).constData(), Next.constData()) == 0)
                    ::rename(Next.constData(), Name.constData());
        });
        std::future<int> Loads = std::async(std::launch::async, [&] {
            int Loaded = 0;
            for (int i = 0; i < 10000 && !Stop; ++i) {
                TBitmap Bitmap;
                if (LoadPictureFile(QFile::decodeName(Name), Bitmap))
                    ++Loaded;
            }
            return Loaded;
        });
        const bool Finished = Loads.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        Stop = true;
        Swapper.join();
        while (Loads.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int Writer = ::open(Fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (Writer >= 0)
                ::close(Writer);
        }
        EXPECT_TRUE(Finished) << "a load waited on the FIFO";
        EXPECT_GT(Loads.get(), 0) << "no load found the picture";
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
