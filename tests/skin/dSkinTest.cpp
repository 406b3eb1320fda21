/*
 * Tests the skin data module against skin files built on the fly in a temporary folder. Each test
 * writes a password-protected Jet database with WriteSkinFile or WriteJetDatabase, opens it with
 * OpenSkin or SetSkinFile, and reads columns of the SKIN table through qryGetSkin. A handler
 * installed in SetUp and restored in TearDown records every message the module would show, so
 * tests can assert which dialogs appeared, or that none did. Picture columns are checked by
 * loading them into a JPEG image with LoadBlobGraphic, and each test calls CloseSkin before
 * opening again.
 */
#include "skin/dSkin.h"

#include "platform/graphics/Jpeg.h"
#include "platform/ui/Dialogs.h"
#include "skin/SkinPassword.h"
#include "tools/SkinWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One recorded call of the message handler, kept in Shown in the order the calls came.
struct TShownMessage {
    QString Msg;
    TMsgDlgType DlgType;
    TMsgDlgButtons Buttons;
};

// Encodes Image in memory in the given Qt format; Quality -1 lets Qt choose its default. A failed
// save only fails the test and still returns whatever bytes were written, possibly none.
QByteArray Encode(const QImage &Image, const char *Format, int Quality = -1)
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&Buffer, Format, Quality));
    return Bytes;
}

// A picture of noise: it compresses badly, so a JPEG of it is large.
QImage Noise(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run, so the JPEG sizes the tests check stay
    // reproducible.
    quint32 X = 12345;
    for (int Y = 0; Y < H; ++Y)
        for (int I = 0; I < W; ++I) {
            // Linear congruential step modulo 2^32 through unsigned wraparound; the shift drops
            // the low bits, which repeat with short periods, before the value becomes the pixel's
            // colour.
            X = X * 1103515245u + 12345u;
            Image.setPixel(I, Y, X >> 8);
        }
    return Image;
}

class dSkinTest : public ::testing::Test
{
protected:
    // Each test has its own folder, removed with the fixture, so file names never clash between
    // tests.
    QTemporaryDir Dir;
    TdmSkin dmSkin;
    // Messages caught by the handler from SetUp.
    std::vector<TShownMessage> Shown;
    // The handler that was in place before SetUp; TearDown puts it back so later tests see it.
    TMessageHandler Previous;

    void SetUp() override
    {
        // Answers every message with mrOk at once, so no modal dialog blocks the test.
        Previous =
            SetMessageHandler([this](const QString &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
                Shown.push_back({Msg, Type, Buttons});
                return int(mrOk);
            });
    }
    void TearDown() override { SetMessageHandler(Previous); }

    // Writes Rows as the SKIN table of a new file in Dir. The password defaults to the program's
    // own; callers pass another one to build a file that must not open.
    QString Skin(const QString &Name, const std::vector<std::vector<TJetValue>> &Rows,
        const QString &Password = QString::fromLatin1(SkinPassword))
    {
        const QString FileName = Dir.filePath(Name);
        WriteSkinFile(FileName, Password, Rows);
        return FileName;
    }

    // FieldByName throws EDatabaseError when the query is closed or lacks the column, and several
    // tests expect exactly that.
    QString Text(const char *Column)
    {
        return dmSkin.qryGetSkin.FieldByName(QString::fromLatin1(Column)).AsString();
    }
};

// Used as the setup picture of every standard row, and as a known picture that LoadBlobGraphic
// must leave untouched.
const QByteArray SmallJpeg = Encode(Noise(8, 6), "JPG", 90);

// Only the program name, logo and agreement change between tests; every other value is fixed, and
// the setup picture is always SmallJpeg.
std::vector<TJetValue> Row(const QString &Prog, const QByteArray &Logo = QByteArray(),
    const QString &Agree = QStringLiteral("I agree."))
{
    return StandardSkinRow(Prog, QStringLiteral("4.0"), 2005, QStringLiteral("Tambrix Ltd."),
        QStringLiteral("+44 20 7946 0000"), QStringLiteral("http://tambrix.example"),
        QStringLiteral("http://tambrix.example/help"), QStringLiteral("info@tambrix.example"), Logo,
        SmallJpeg, Agree);
}

TEST_F(dSkinTest, BuildsTheConnectionString)
{
    // The module's password has 14 characters; the second call below passes another password of
    // the same length.
    ASSERT_EQ(std::strlen(SkinPassword), 14u);
    const QString File = Skin(QStringLiteral("tambrix.skn"), {Row(QStringLiteral("Tambrix"))});
    // With an empty password, the password part is left out of the connection string entirely.
    dmSkin.SetSkinFile(File, QString());
    EXPECT_EQ(dmSkin.conSkin.ConnectionString,
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + File
            + QStringLiteral(";Persist Security Info=False"));
    dmSkin.SetSkinFile(File, QStringLiteral("ABC12345678901"));
    EXPECT_EQ(dmSkin.conSkin.ConnectionString,
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + File
            + QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password="
                             "ABC12345678901"));
    // SetSkinFile only builds the string and the SQL; it neither connects nor prompts.
    EXPECT_FALSE(dmSkin.conSkin.Connected());
    EXPECT_FALSE(dmSkin.conSkin.LoginPrompt);
    EXPECT_EQ(dmSkin.qryGetSkin.SQL, QStringLiteral("SELECT * FROM SKIN;"));
    EXPECT_TRUE(Shown.empty());
}

TEST_F(dSkinTest, MissingFileShowsItsMessage)
{
    const QString Missing = Dir.filePath(QStringLiteral("gone.skn"));
    dmSkin.SetSkinFile(Dir.filePath(QStringLiteral("x.skn")), QString()); // a stale string
    EXPECT_FALSE(dmSkin.OpenSkin(Missing, QString::fromLatin1(SkinPassword)));
    // Shown[0] comes from the SetSkinFile call above, so the message for Missing is the second
    // one.
    ASSERT_EQ(Shown.size(), 2u); // x.skn does not exist either
    EXPECT_EQ(Shown[1].Msg, Missing + QStringLiteral(" file not found."));
    EXPECT_EQ(Shown[1].DlgType, TMsgDlgType::mtInformation);
    EXPECT_EQ(Shown[1].Buttons, TMsgDlgButtons(mbOK));
    // A failed OpenSkin empties the connection string and leaves the query closed, so any field
    // lookup throws.
    EXPECT_EQ(dmSkin.conSkin.ConnectionString, QString());
    EXPECT_FALSE(dmSkin.qryGetSkin.Active());
    EXPECT_THROW(Text("SK_PROG"), EDatabaseError);
    // a folder is no skin file
    Shown.clear();
    // A directory exists but is refused with the same not-found text.
    EXPECT_FALSE(dmSkin.OpenSkin(Dir.path(), QString()));
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Msg, Dir.path() + QStringLiteral(" file not found."));
}

TEST_F(dSkinTest, ReadsTheSkinRecord)
{
    // A long agreement with non-ASCII characters checks that a large memo comes back whole and
    // unmangled.
    QString Agree;
    while (Agree.size() < 40000) // over 64 KB as UTF-16
        Agree += QStringLiteral("You may use this program as you please, ünless… ");
    // At quality 100, a 340x340 noise picture passes 200 KB, which the next line checks, so the
    // logo blob is far larger than one page.
    const QByteArray Logo = Encode(Noise(340, 340), "JPG", 100);
    ASSERT_GT(Logo.size(), 200 * 1024);
    const QString File = Skin(QStringLiteral("tambrix.skn"),
        {Row(QStringLiteral("Tambrix Picture Resizer"), Logo, Agree),
            Row(QStringLiteral("Second row"))});

    ASSERT_TRUE(dmSkin.OpenSkin(File, QString::fromLatin1(SkinPassword)));
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Text("SK_PROG"), QStringLiteral("Tambrix Picture Resizer"));
    EXPECT_EQ(Text("SK_VER"), QStringLiteral("4.0"));
    EXPECT_EQ(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_YEAR")).AsInteger(), 2005);
    EXPECT_EQ(Text("SK_COMPANY"), QStringLiteral("Tambrix Ltd."));
    EXPECT_EQ(Text("SK_PHONE"), QStringLiteral("+44 20 7946 0000"));
    EXPECT_EQ(Text("SK_WWW"), QStringLiteral("http://tambrix.example"));
    EXPECT_EQ(Text("SK_WWWHELP"), QStringLiteral("http://tambrix.example/help"));
    EXPECT_EQ(Text("SK_EMAIL"), QStringLiteral("info@tambrix.example"));
    EXPECT_EQ(Text("SK_AGREE"), Agree);

    TJPEGImage Picture;
    // Width and height show that the blob was decoded as a JPEG.
    dmSkin.LoadBlobGraphic(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_ILOGO")), Picture);
    EXPECT_EQ(Picture.Width(), 340);
    EXPECT_EQ(Picture.Height(), 340);
    EXPECT_EQ(Picture.SaveToStream(), Logo); // the stored bytes, unchanged
    TJPEGImage Setup;
    dmSkin.LoadBlobGraphic(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_ISETUP")), Setup);
    EXPECT_EQ(Setup.Width(), 8);
    EXPECT_EQ(Setup.Height(), 6);

    // After CloseSkin the module must be ready to open the same file again, as the lines below
    // check.
    dmSkin.CloseSkin();
    EXPECT_FALSE(dmSkin.conSkin.Connected());
    EXPECT_FALSE(dmSkin.qryGetSkin.Active());
    EXPECT_THROW(Text("SK_PROG"), EDatabaseError);
    // and again on the same file
    ASSERT_TRUE(dmSkin.OpenSkin(File, QString::fromLatin1(SkinPassword)));
    EXPECT_EQ(Text("SK_PROG"), QStringLiteral("Tambrix Picture Resizer"));
    dmSkin.CloseSkin();
}

TEST_F(dSkinTest, FilesThatDoNotOpenFailQuietly)
{
    // Same columns as a skin but named SKINS, so the file is a valid database without a SKIN
    // table.
    TJetTable Other = StandardSkinTable();
    Other.Name = QStringLiteral("SKINS");
    Other.Rows = {Row(QStringLiteral("x"))};
    const QString NoSkin = Dir.filePath(QStringLiteral("noskin.skn"));
    WriteJetDatabase(NoSkin, QString::fromLatin1(SkinPassword), {Other});
    const QString Good = Skin(QStringLiteral("good.skn"), {Row(QStringLiteral("x"))});
    const QString Cut = Dir.filePath(QStringLiteral("cut.skn"));
    ASSERT_TRUE(QFile::copy(Good, Cut));
    // A good skin cut to half its size.
    ASSERT_TRUE(QFile::resize(Cut, QFileInfo(Good).size() / 2));
    const QString Plain = Dir.filePath(QStringLiteral("plain.skn"));
    // A text file with the skin extension that is no database at all.
    QFile Text(Plain);
    ASSERT_TRUE(Text.open(QIODevice::WriteOnly));
    Text.write("SK_PROG=Tambrix\n");
    Text.close();

    const struct {
        const char *Name;
        QString File;
        QString Password;
    } Cases[] = {
        {"wrong password", Good, QStringLiteral("TBX00000000000")},
        {"no password", Good, QString()},
        {"no table SKIN", NoSkin, QString::fromLatin1(SkinPassword)},
        {"cut in half", Cut, QString::fromLatin1(SkinPassword)},
        {"not a database", Plain, QString::fromLatin1(SkinPassword)},
    };
    // Unlike the missing-file case, each of these must fail without any message and leave the
    // query closed.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_FALSE(dmSkin.OpenSkin(C.File, C.Password));
        EXPECT_TRUE(Shown.empty());
        EXPECT_FALSE(dmSkin.qryGetSkin.Active());
        // what the callers do next: the first lookup fails, and they report the skin
        EXPECT_THROW(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_PROG")), EDatabaseError);
        // Closing after each failure keeps the next case free of the previous case's state.
        dmSkin.CloseSkin();
    }
}

// libmdb reads a page past the end of the file as an empty one, so a skin cut short at a page
// boundary could open as a table without rows, every value empty. Every cut is refused; the
// shipped skin is cut too, as it has indexes and long values on pages of their own.
TEST_F(dSkinTest, SkinsCutAtAnyPageBoundaryAreRefused)
{
    // The agreement passes 5000 characters, so the written skin also has long values on pages of
    // their own.
    QString Agree;
    while (Agree.size() < 5000)
        Agree += QStringLiteral("Licence text. ");
    const QString Written = Skin(QStringLiteral("written.skn"),
        {Row(QStringLiteral("x"), Encode(Noise(60, 60), "JPG"), Agree)});
    QStringList Sources{Written};
    const QString Shipped = QStringLiteral(TAMBRIX_BINARY_DIR "/bin/tambrix.skn");
    if (QFileInfo::exists(Shipped))
        Sources << Shipped;
    for (const QString &Source : Sources) {
        QFile File(Source);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Whole = File.readAll();
        // The file must be whole 4096-byte pages, or the cut points below would not fall on page
        // boundaries.
        ASSERT_EQ(Whole.size() % 4096, 0);
        // The uncut source must open, so every refusal below is caused by the cut alone.
        ASSERT_TRUE(dmSkin.OpenSkin(Source, QString::fromLatin1(SkinPassword)));
        dmSkin.CloseSkin();
        const QString Cut = Dir.filePath(QStringLiteral("cut.skn"));
        // A 20-page file, for example, is tried cut to 0 through 19 pages, each time written over
        // the same cut.skn.
        for (qsizetype Pages = 0; Pages < Whole.size() / 4096; ++Pages) {
            SCOPED_TRACE(QStringLiteral("%1 cut to %2 pages").arg(Source).arg(Pages).toStdString());
            QFile Out(Cut);
            ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            Out.write(Whole.left(Pages * 4096));
            Out.close();
            EXPECT_FALSE(dmSkin.OpenSkin(Cut, QString::fromLatin1(SkinPassword)));
            EXPECT_THROW(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_PROG")), EDatabaseError);
            dmSkin.CloseSkin();
        }
    }
    EXPECT_TRUE(Shown.empty());
}

TEST_F(dSkinTest, NullsEmptyTableAndOddColumns)
{
    // Twelve nulls, one for each column of the standard table.
    std::vector<TJetValue> Nulls(12);
    const QString NullFile = Skin(QStringLiteral("nulls.skn"), {Nulls});
    // A table with no rows at all.
    const QString EmptyFile = Skin(QStringLiteral("empty.skn"), {});
    // Empty program name and an empty logo blob; the other values are the standard ones.
    const QString NoLogoFile = Skin(QStringLiteral("nologo.skn"), {Row(QString())}); // ""
    for (const QString &File : {NullFile, EmptyFile, NoLogoFile}) {
        SCOPED_TRACE(File.toStdString());
        ASSERT_TRUE(dmSkin.OpenSkin(File, QString::fromLatin1(SkinPassword)));
        // Only the empty table is at end of file; there FieldByName still gives empty text and 0,
        // as it does for nulls.
        EXPECT_EQ(dmSkin.qryGetSkin.Eof(), File == EmptyFile);
        EXPECT_EQ(Text("SK_PROG"), QString());
        // This file has the standard agreement and year, so those values are checked only for the
        // other two files.
        if (File != NoLogoFile) {
            EXPECT_EQ(Text("SK_AGREE"), QString());
            EXPECT_EQ(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_YEAR")).AsInteger(), 0);
        }
        TJPEGImage Picture;
        // Preloads a known picture; a null or empty logo must leave it byte for byte as it was.
        Picture.LoadFromStream(SmallJpeg);
        dmSkin.LoadBlobGraphic(dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_ILOGO")), Picture);
        EXPECT_EQ(Picture.SaveToStream(), SmallJpeg);
        dmSkin.CloseSkin();
    }

    // a table without SK_AGREE but with columns of its own
    TJetTable Odd = StandardSkinTable();
    // Drops the last column, SK_AGREE, then adds a memo and a date column.
    Odd.Columns.pop_back();
    Odd.Columns.push_back({QStringLiteral("SK_EXTRA"), TJetType::Memo});
    Odd.Columns.push_back({QStringLiteral("SK_WHEN"), TJetType::DateTime});
    std::vector<TJetValue> Values = Row(QStringLiteral("Odd"));
    // The value meant for SK_AGREE now fills SK_EXTRA, and a UTC date is added for SK_WHEN.
    Values.back() = QVariant(QStringLiteral("extra"));
    Values.push_back(QVariant(QDateTime(QDate(2005, 1, 2), QTime(3, 4, 5), Qt::UTC)));
    Odd.Rows = {Values};
    const QString OddFile = Dir.filePath(QStringLiteral("odd.skn"));
    WriteJetDatabase(OddFile, QString::fromLatin1(SkinPassword), {Odd});
    ASSERT_TRUE(dmSkin.OpenSkin(OddFile, QString::fromLatin1(SkinPassword)));
    EXPECT_EQ(Text("SK_PROG"), QStringLiteral("Odd"));
    EXPECT_EQ(Text("SK_EXTRA"), QStringLiteral("extra"));
    // A missing column throws rather than giving empty text.
    EXPECT_THROW(Text("SK_AGREE"), EDatabaseError);
    dmSkin.CloseSkin();
}

TEST_F(dSkinTest, PictureThatIsNoJpegLeavesThePicture)
{
    // A valid picture that is a BMP, not a JPEG.
    const QByteArray Bmp = Encode(Noise(5, 5), "BMP");
    const QString File = Skin(QStringLiteral("bmp.skn"), {Row(QStringLiteral("x"), Bmp)});
    ASSERT_TRUE(dmSkin.OpenSkin(File, QString::fromLatin1(SkinPassword)));
    TJPEGImage Picture;
    Picture.LoadFromStream(SmallJpeg);
    TField &Logo = dmSkin.qryGetSkin.FieldByName(QStringLiteral("SK_ILOGO"));
    // The field holds the stored BMP bytes as they are.
    EXPECT_EQ(Logo.AsBytes(), Bmp);
    // The non-JPEG blob is skipped without any message, so Picture keeps the 8-pixel-wide small
    // JPEG.
    dmSkin.LoadBlobGraphic(Logo, Picture);
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Picture.Width(), 8);
    EXPECT_EQ(Picture.SaveToStream(), SmallJpeg);
    TBitmap Bitmap;
    // The kept picture still converts to a bitmap.
    EXPECT_NO_THROW(Picture.AssignTo(Bitmap));
    EXPECT_EQ(Bitmap.Width(), 8);
    dmSkin.CloseSkin();
}

} // namespace
