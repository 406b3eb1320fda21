// The tool's start-up: the long-lived objects, the skin step with good and broken skin
// files written by the skin writer, the start window's two ways out, the about box and the
// commands that hand web addresses to the desktop's opener.
#include "tool/StartUp.h"

#include "OpenerStandIn.h"
#include "platform/graphics/Jpeg.h"
#include "platform/ui/Dialogs.h"
#include "skin/SkinPassword.h"
#include "skin/dSkin.h"
#include "tests/fixtures/TestFiles.h"
#include "tool/Application.h"
#include "tool/fAbout.h"
#include "tool/fSettings.h"
#include "tool/fStart.h"
#include "tool/fTbMain.h"
#include "tools/SkinWriter.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

namespace {

// The password the skin files are written with by default; WriteSkin takes another one only when a
// test wants a skin that fails to open.
const QString Password = QString::fromUtf8(SkinPassword);

// Encodes a blank 24-bit bitmap of W by H pixels as JPEG bytes; the 30 by 20 logo of GoodRow is
// read back as that size in SkinValuesAreCopiedAsTheyAre.
QByteArray JpegBytes(int W, int H)
{
    TBitmap Bitmap(W, H, TPixelFormat::pf24bit);
    TJPEGImage Jpeg;
    Jpeg.Assign(Bitmap);
    return Jpeg.SaveToStream();
}

// A complete skin row in the order of StandardSkinRow's arguments; tests change single values by
// the position ColumnIndex finds.
std::vector<TJetValue> GoodRow()
{
    return StandardSkinRow(QStringLiteral("Pics Pro"), QStringLiteral("2.1"), 2024,
        QStringLiteral("Acme Ltd"), QStringLiteral("555 1234"),
        QStringLiteral("http://acme.example/"), QStringLiteral("http://acme.example/help"),
        QStringLiteral("info@acme.example"), JpegBytes(30, 20), QByteArray(),
        QStringLiteral("Agree"));
}

// Finds a column by name and returns -1 when there is none; columns and row values share
// positions, so the index addresses the row value too.
qsizetype ColumnIndex(const TJetTable &Table, const char *Name)
{
    for (size_t I = 0; I < Table.Columns.size(); ++I)
        if (Table.Columns[I].Name == QLatin1String(Name))
            return qsizetype(I);
    return -1;
}

} // namespace

class TStartupTest : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run; the skin path inside it is fixed, and init removes the file
    // before each test.
    QTemporaryDir Dir;
    // Every message text, in order, as the handler from initTestCase received it.
    QStringList Messages;
    // Object names of the modal windows met during StartUp, in order.
    QStringList ModalsSeen;

    QString SkinPath() const { return Dir.filePath(QStringLiteral("tambrix.skn")); }

    // Writes a database that holds only the given table, opened with WithPassword.
    void WriteSkin(const TJetTable &Table, const QString &WithPassword = Password)
    {
        WriteJetDatabase(SkinPath(), WithPassword, {Table});
    }

    // Keeps the standard columns and replaces only the rows; an empty list gives a skin table
    // without rows.
    void WriteSkinRows(const std::vector<std::vector<TJetValue>> &Rows)
    {
        TJetTable Table = StandardSkinTable();
        Table.Rows = Rows;
        WriteSkin(Table);
    }

    // The program's start-up as far as the message loop: the objects, then showing the
    // main window, which runs the skin step and the start window. Answer acts on every
    // modal window that opens meanwhile; a window it leaves open is closed.
    void StartUp(const std::function<void(QWidget *)> &Answer)
    {
        // Builds the forms and sets their globals; cleanup frees them after each test, so each
        // test starts from new forms.
        CreateToolForms(*Application());
        // The skin is read from the test folder, never from an installed file.
        frmTbMain->SetSkinFileName(SkinPath());
        // the start screen of the first activation is tested with the start screen
        frmTbMain->Tag = 1;
        // A zero-interval timer fires on each turn of the event loop, including the loops run
        // while modal windows are open, so Answer reaches the start window before show returns.
        QTimer Watch;
        connect(&Watch, &QTimer::timeout, this, [&] {
            QWidget *Modal = QApplication::activeModalWidget();
            if (!Modal)
                return;
            ModalsSeen << Modal->objectName();
            Answer(Modal);
            // Closing whatever Answer leaves open lets show return instead of waiting on a window
            // no one answers.
            if (Modal->isVisible())
                Modal->close();
        });
        Watch.start(0);
        frmTbMain->show();
        // Watch is destroyed when StartUp returns, so modal windows opened later in a test need
        // their own timer.
        QCoreApplication::processEvents();
    }

    // The start window must be the only modal met; pressing Start lets the start-up go on.
    void PressStart(QWidget *Modal)
    {
        QCOMPARE(Modal, static_cast<QWidget *>(frmStart));
        frmStart->btnStart->click();
    }

    // Shared checks for a skin file that exists but cannot be read: one message, termination asked
    // for, no start window, and the open dialog's filter never set because that step comes later
    // in the start-up.
    void ExpectIncorrectSkin()
    {
        QCOMPARE(Messages, QStringList{QStringLiteral("Incorrect Skin format.")});
        QVERIFY(Application()->Terminated());
        QVERIFY(ModalsSeen.isEmpty()); // no start window
        QVERIFY(frmTbMain->dlgOpen.Filter.isEmpty());
    }

    // Runs only the skin step on the forms of a fresh start-up.
    bool ApplySkinOnly()
    {
        // Calls the skin step directly, with no main window shown and no start window, and returns
        // whether it succeeded; callers looping over cases free the forms themselves.
        CreateToolForms(*Application());
        frmTbMain->SetSkinFileName(SkinPath());
        return frmTbMain->ApplySkin();
    }

private slots:
    // Installed once for the run; it records each message and answers OK, so no message box blocks
    // a test.
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        SetMessageHandler([this](const QString &Msg, TMsgDlgType, TMsgDlgButtons) {
            Messages << Msg;
            return int(mrOk);
        });
    }

    // Without this a test would see the skin, messages or modals of the test before it.
    void init()
    {
        Messages.clear();
        ModalsSeen.clear();
        QFile::remove(SkinPath());
    }

    void cleanup() { Application()->FreeForms(); }

    void ShippedSkinBrandsEveryWindow()
    {
        // The skin the build writes into its binary folder, copied to the test folder so the run
        // never changes it.
        const QString Shipped = QStringLiteral(TAMBRIX_BINARY_DIR "/bin/tambrix.skn");
        QVERIFY2(QFile::exists(Shipped), "the build writes bin/tambrix.skn");
        QVERIFY(QFile::copy(Shipped, SkinPath()));

        StartUp([this](QWidget *Modal) { PressStart(Modal); });
        QVERIFY(Messages.isEmpty());
        QCOMPARE(ModalsSeen, QStringList{QStringLiteral("frmStart")});
        QVERIFY(!Application()->Terminated());
        QCOMPARE(Application()->MainForm(), static_cast<QWidget *>(frmTbMain));
        QVERIFY(frmSettings && frmAbout && dmSkin && frmStart);

        QCOMPARE(Application()->Title(), QStringLiteral("Image Tambrix"));
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("Image Tambrix"));
        for (QLabel *Label : {frmAbout->lblProgName, frmStart->lblProgName})
            QCOMPARE(Label->text(), QStringLiteral("Image Tambrix (v 1.0)"));
        for (QLabel *Label : {frmAbout->lblCopyright, frmStart->lblCopyright})
            QCOMPARE(Label->text(), QStringLiteral("Copyright (c) 2026 Tambrix Software"));
        for (QLabel *Label : {frmAbout->lblPhone, frmStart->lblPhone})
            QCOMPARE(Label->text(), QStringLiteral("Phone: +1 555 0142"));
        for (QLabel *Label :
            {static_cast<QLabel *>(frmAbout->lblWWW), static_cast<QLabel *>(frmStart->lblWWW)})
            QCOMPARE(Label->text(), QStringLiteral("https://www.tambrix.example/"));
        for (QLabel *Label : {frmAbout->lblEMail, frmStart->lblEMail})
            QCOMPARE(Label->text(), QStringLiteral("support@tambrix.example"));
        QVERIFY(frmTbMain->mniWWWHelp->isVisible());

        // both logos are the skin's picture, decoded the same way as the source file
        TJPEGImage Source;
        // The expected logo goes through the same JPEG decoder, so a lossy format still compares
        // pixel for pixel.
        Source.LoadFromFile(QStringLiteral(TAMBRIX_SOURCE_DIR "/resources/logo.jpg"));
        TBitmap Expected;
        Source.AssignTo(Expected);
        for (TImage *Logo : {frmAbout->imgLogo, frmStart->imgLogo}) {
            TBitmap Shown;
            Logo->Graphic()->AssignTo(Shown);
            QCOMPARE(Shown.ToImage(), Expected.ToImage());
        }

        QCOMPARE(frmTbMain->dlgOpen.Filter, QString::fromUtf8(OpenPictureFilter));
        QCOMPARE(frmTbMain->dlgSave.Filter, QString::fromUtf8(SavePictureFilter));
        // the skin file is not held open afterwards
        QVERIFY(!dmSkin->conSkin.Connected());
    }

    // Close ends the program before the later start-up steps, so both picture dialogs keep empty
    // filters.
    void CloseOnTheStartWindowEndsTheProgram()
    {
        WriteSkinRows({GoodRow()});
        StartUp([](QWidget *Modal) {
            if (Modal == frmStart)
                frmStart->btnClose->click();
        });
        QCOMPARE(ModalsSeen, QStringList{QStringLiteral("frmStart")});
        QVERIFY(Application()->Terminated());
        QVERIFY(Messages.isEmpty());
        QVERIFY(frmTbMain->dlgOpen.Filter.isEmpty());
        QVERIFY(frmTbMain->dlgSave.Filter.isEmpty());
    }

    // Enter goes to the focused widget; finding the Close button focused and the program
    // terminated shows that Enter presses Close.
    void EnterOnTheStartWindowPressesClose()
    {
        WriteSkinRows({GoodRow()});
        QWidget *Focused = nullptr;
        StartUp([&Focused](QWidget *Modal) {
            if (Modal != frmStart)
                return;
            Focused = frmStart->focusWidget();
            // With nothing focused the key goes to the form itself, and the null Focused then
            // fails the comparison below.
            QTest::keyClick(Focused ? Focused : frmStart, Qt::Key_Return);
        });
        QCOMPARE(Focused, static_cast<QWidget *>(frmStart->btnClose));
        QVERIFY(Application()->Terminated());
    }

    // StillOpen is read right after Escape; Start is then pressed so the start-up ends normally
    // and the program is not terminated.
    void EscapeDoesNotCloseTheStartWindow()
    {
        WriteSkinRows({GoodRow()});
        bool StillOpen = false;
        StartUp([&StillOpen](QWidget *Modal) {
            if (Modal != frmStart)
                return;
            QTest::keyClick(frmStart, Qt::Key_Escape);
            StillOpen = frmStart->isVisible();
            frmStart->btnStart->click();
        });
        QVERIFY(StillOpen);
        QVERIFY(!Application()->Terminated());
    }

    // The program's loop is never entered once the start-up asked to terminate.
    void RunReturnsAtOnceWhenTheStartUpEnds()
    {
        // Run is called directly rather than through StartUp; afterwards the main window is shown
        // maximised and Run has returned 0.
        WriteSkinRows({GoodRow()});
        CreateToolForms(*Application());
        frmTbMain->SetSkinFileName(SkinPath());
        QTimer Watch;
        connect(&Watch, &QTimer::timeout, this, [] {
            if (QApplication::activeModalWidget() == frmStart)
                frmStart->btnClose->click();
        });
        Watch.start(0);
        QCOMPARE(Application()->Run(), 0);
        QVERIFY(Application()->Terminated());
        QVERIFY(frmTbMain->isVisible());
        QVERIFY(frmTbMain->isMaximized());
    }

    // No skin is written, so the file removed by init stays missing; the window title keeps the
    // program's own default.
    void MissingSkinFileEndsTheProgram()
    {
        StartUp([](QWidget *) {});
        QCOMPARE(Messages, QStringList{QStringLiteral("Skin file not found.")});
        QVERIFY(Application()->Terminated());
        QVERIFY(ModalsSeen.isEmpty());
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("Image Tambrix"));
        QVERIFY(frmTbMain->dlgOpen.Filter.isEmpty());
    }

    // A skin path that names a folder, a FIFO or a device is no skin file: one message, and
    // nothing is opened (a FIFO would wait for a writer).
    void NoRegularFileIsAMissingSkin()
    {
        // Each case makes a different kind of entry at the skin path that is not a regular file.
        const struct {
            const char *Name;
            std::function<bool(const QString &)> Make;
        } Cases[] = {
            {"folder", [](const QString &Path) { return QDir().mkdir(Path); }},
            {"FIFO",
                [](const QString &Path) {
                    // mkfifo returns 0 on success; mode 0644 lets the owner open it for writing.
                    return ::mkfifo(QFile::encodeName(Path).constData(), 0644) == 0;
                }},
            {"link to a device",
                [](const QString &Path) { return QFile::link(QStringLiteral("/dev/null"), Path); }},
        };
        for (const auto &Case : Cases) {
            Messages.clear();
            QVERIFY2(Case.Make(SkinPath()), Case.Name);
            // The entry is removed before the checks, since a failing check returns at once; rmdir
            // clears the folder, remove clears the FIFO or the link itself, and each call does
            // nothing on the other kinds.
            const bool Applied = ApplySkinOnly();
            QDir().rmdir(SkinPath());
            QFile::remove(SkinPath());
            QVERIFY2(!Applied, Case.Name);
            QCOMPARE(Messages, QStringList{QStringLiteral("Skin file not found.")});
            // ApplySkinOnly builds new forms for every case, so each case frees them again.
            Application()->FreeForms();
        }
    }

    // A file that opens under no password but the one written gives the same message as a damaged
    // skin, and no value is copied.
    void WrongPasswordIsAnIncorrectSkin()
    {
        TJetTable Table = StandardSkinTable();
        Table.Rows = {GoodRow()};
        WriteSkin(Table, QStringLiteral("XYZ00000000000"));
        StartUp([](QWidget *) {});
        ExpectIncorrectSkin();
        QCOMPARE(frmAbout->lblProgName->text(), QString());
    }

    // The rows sit in a table under another name, so the skin step finds no table to read.
    void SkinWithoutTableSkinIsIncorrect()
    {
        TJetTable Table = StandardSkinTable();
        Table.Name = QStringLiteral("BRANDING");
        Table.Rows = {GoodRow()};
        WriteSkin(Table);
        StartUp([](QWidget *) {});
        ExpectIncorrectSkin();
    }

    // Each case overwrites the skin with bad bytes and expects the same message and a closed
    // connection.
    void DamagedSkinFilesAreIncorrect()
    {
        TJetTable Table = StandardSkinTable();
        Table.Rows = {GoodRow()};
        WriteSkin(Table);
        const QByteArray Good = ReadAll(SkinPath());
        // More than 8192 bytes ensures that cutting two 4096-byte pages off still leaves part of
        // the file.
        QVERIFY(Good.size() > 8192);
        QByteArray Scrambled = Good;
        // Every seventh byte from offset 4096 on is flipped, at 4096, 4103, 4110 and so on, while
        // the first 4096 bytes stay as written.
        for (qsizetype I = 4096; I < Scrambled.size(); I += 7)
            Scrambled[I] = char(Scrambled[I] ^ 0x5A);
        const struct {
            const char *Name;
            QByteArray Bytes;
        } Cases[] = {
            {"empty file", QByteArray()},
            {"text file", QByteArray("SK_PROG=Image Tambrix\n")},
            {"truncated after the header page", Good.left(4096)},
            // libmdb reads missing pages as empty ones: the table would read without rows
            {"last two pages cut off", Good.left(Good.size() - 2 * 4096)},
            {"last page cut off", Good.left(Good.size() - 4096)},
            {"pages scrambled", Scrambled},
        };
        for (const auto &Case : Cases) {
            Messages.clear();
            QFile File(SkinPath());
            QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
            File.write(Case.Bytes);
            File.close();
            QVERIFY2(!ApplySkinOnly(), Case.Name);
            QCOMPARE(Messages, QStringList{QStringLiteral("Incorrect Skin format.")});
            QVERIFY(!dmSkin->conSkin.Connected());
            Application()->FreeForms();
        }
    }

    // The column and its row value are removed together because values are matched by position;
    // EMail above 0 proves the column was found.
    void MissingColumnKeepsWhatWasCopiedBeforeIt()
    {
        TJetTable Table = StandardSkinTable();
        std::vector<TJetValue> Row = GoodRow();
        const qsizetype EMail = ColumnIndex(Table, "SK_EMAIL");
        QVERIFY(EMail > 0);
        Table.Columns.erase(Table.Columns.begin() + EMail);
        Row.erase(Row.begin() + EMail);
        Table.Rows = {Row};
        WriteSkin(Table);
        StartUp([](QWidget *) {});
        ExpectIncorrectSkin();
        // steps before the e-mail address were applied, later ones were not
        QCOMPARE(Application()->Title(), QStringLiteral("Pics Pro"));
        QCOMPARE(frmStart->lblWWW->text(), QStringLiteral("http://acme.example/"));
        QCOMPARE(frmAbout->lblCopyright->text(), QString());
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("Image Tambrix"));
        QCOMPARE(frmAbout->imgLogo->PictureSize(), QSize(120, 120));
    }

    void YearThatIsNoNumberIsIncorrect()
    {
        TJetTable Table = StandardSkinTable();
        const qsizetype Year = ColumnIndex(Table, "SK_YEAR");
        Table.Columns[Year].Type = TJetType::Text;
        Table.Columns[Year].Length = 10;
        std::vector<TJetValue> Row = GoodRow();
        Row[Year] = QVariant(QStringLiteral("MMXXIV"));
        Table.Rows = {Row};
        WriteSkin(Table);
        StartUp([](QWidget *) {});
        ExpectIncorrectSkin();
        QCOMPARE(frmAbout->lblEMail->text(), QStringLiteral("info@acme.example"));
        QCOMPARE(frmAbout->lblCopyright->text(), QString());
    }

    // Values are taken unchanged from the first row only: an empty version, a null year, markup
    // and a format marker in the name, and blanks before the help address.
    void SkinValuesAreCopiedAsTheyAre()
    {
        TJetTable Table = StandardSkinTable();
        const auto Column = [&Table](const char *Name) { return ColumnIndex(Table, Name); };
        std::vector<TJetValue> Row = GoodRow();
        Row[Column("SK_VER")] = QVariant(QString());
        Row[Column("SK_YEAR")] = std::nullopt;
        Row[Column("SK_WWWHELP")] = QVariant(QStringLiteral("  http://acme.example/help"));
        Row[Column("SK_PROG")] = QVariant(QStringLiteral("<b>Pics</b> %1"));
        std::vector<TJetValue> Second = GoodRow();
        Second[Column("SK_PROG")] = QVariant(QStringLiteral("Second"));
        // A second row that differs only in the name shows that it is never read.
        Table.Rows = {Row, Second};
        WriteSkin(Table);

        QVERIFY(ApplySkinOnly());
        QVERIFY(Messages.isEmpty());
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("<b>Pics</b> %1"));
        QCOMPARE(frmStart->lblProgName->text(), QStringLiteral("<b>Pics</b> %1 (v )"));
        QCOMPARE(frmStart->lblProgName->textFormat(), Qt::PlainText);
        // The null year is shown as 0.
        QCOMPARE(frmAbout->lblCopyright->text(), QStringLiteral("Copyright (c) 0 Acme Ltd"));
        QCOMPARE(frmAbout->lblPhone->text(), QStringLiteral("Phone: 555 1234"));
        QVERIFY(frmTbMain->mniWWWHelp->isVisible()); // leading blanks still give an address
        for (TImage *Logo : {frmAbout->imgLogo, frmStart->imgLogo})
            QCOMPARE(Logo->PictureSize(), QSize(30, 20));
    }

    // A table without rows still succeeds, and every value is empty: labels keep their fixed text
    // around empty parts, and the help item is hidden.
    void EmptySkinTableAppliesEmptyValues()
    {
        WriteSkinRows({});
        QVERIFY(ApplySkinOnly());
        QVERIFY(Messages.isEmpty());
        QCOMPARE(Application()->Title(), QString());
        QCOMPARE(frmTbMain->windowTitle(), QString());
        QCOMPARE(frmAbout->lblProgName->text(), QStringLiteral(" (v )"));
        QCOMPARE(frmStart->lblPhone->text(), QStringLiteral("Phone: "));
        QCOMPARE(frmStart->lblCopyright->text(), QStringLiteral("Copyright (c) 0 "));
        QVERIFY(!frmTbMain->mniWWWHelp->isVisible());
        QCOMPARE(frmAbout->imgLogo->PictureSize(), QSize(120, 120)); // built-in logo stays
    }

    // Logo bytes that are no JPEG keep the built-in logo without failing the step, and a help
    // address of blanks and a tab hides the help item.
    void LogoThatIsNoJpegKeepsTheBuiltInOne()
    {
        TJetTable Table = StandardSkinTable();
        std::vector<TJetValue> Row = GoodRow();
        Row[ColumnIndex(Table, "SK_ILOGO")] = QVariant(QByteArray("BM not a jpeg at all"));
        Row[ColumnIndex(Table, "SK_WWWHELP")] = QVariant(QStringLiteral(" \t "));
        Table.Rows = {Row};
        WriteSkin(Table);
        QVERIFY(ApplySkinOnly());
        QCOMPARE(frmStart->imgLogo->PictureSize(), QSize(120, 120));
        QVERIFY(!frmTbMain->mniWWWHelp->isVisible());
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("Pics Pro"));

        // the open help menu shows the separator under the hidden item, then "About"
        QMenu *Help = frmTbMain->mniHelp;
        // Waiting until the menu is exposed lays out the action geometries: the hidden item has an
        // empty rectangle, while the separator keeps its height above About.
        Help->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(Help));
        QVERIFY(Help->actionGeometry(frmTbMain->mniWWWHelp).isEmpty());
        const QRect Separator = Help->actionGeometry(frmTbMain->mniSWWWHelp);
        QVERIFY(Separator.height() > 0);
        QVERIFY(Separator.bottom() < Help->actionGeometry(frmTbMain->mniAbout).top());
        Help->close();
    }

    void AboutBoxShowsTheBrandingModally()
    {
        WriteSkinRows({GoodRow()});
        StartUp([this](QWidget *Modal) { PressStart(Modal); });
        QString Shown;
        // The single-shot timer is queued before trigger and fires inside the about box's modal
        // loop; OK then closes the box so trigger returns.
        QTimer::singleShot(0, this, [&Shown] {
            if (QApplication::activeModalWidget() == frmAbout) {
                Shown = frmAbout->lblProgName->text();
                frmAbout->btnOK->click();
            }
        });
        frmTbMain->mniAbout->trigger();
        QCOMPARE(Shown, QStringLiteral("Pics Pro (v 2.1)"));
        QVERIFY(frmAbout->isHidden());
        QCOMPARE(frmAbout->windowTitle(), QStringLiteral("About"));
    }

    // The help command and the web labels hand their text to xdg-open as one argument;
    // a stand-in opener on PATH records what it receives.
    void WebAddressesGoToTheOpenerAsOneArgument()
    {
        // PATH points at the recording opener only while Opener lives.
        TOpenerStandIn Opener;
        QVERIFY(Opener.IsValid());

        TJetTable Table = StandardSkinTable();
        std::vector<TJetValue> Row = GoodRow();
        // A help address of blanks and a web address full of shell characters must both arrive
        // unchanged as exactly one argument.
        Row[ColumnIndex(Table, "SK_WWWHELP")] = QVariant(QStringLiteral("   "));
        Row[ColumnIndex(Table, "SK_WWW")] =
            QVariant(QStringLiteral("http://a.example/?x=1;y='2' $(z)"));
        Table.Rows = {Row};
        WriteSkin(Table);
        QVERIFY(ApplySkinOnly());

        // Clears the record, runs the command and polls until the script's file appears; the
        // script renames a finished temporary file, so only a complete record is ever read.
        const auto Opened = [&](const std::function<void()> &Command, const QString &Expected) {
            Opener.Clear();
            Command();
            QTRY_COMPARE(Opener.Received(), Expected);
        };
        // a hidden help item still runs when clicked, and the blank address goes as it is
        QVERIFY(!frmTbMain->mniWWWHelp->isVisible());
        // A hidden menu item still runs its command when triggered, and the blank address is
        // passed unchanged.
        Opened([] { frmTbMain->mniWWWHelp->trigger(); }, QStringLiteral("1|   "));
        Opened([] { frmTbMain->btnHelp->click(); }, QStringLiteral("1|   "));
        Opened([] { QTest::mouseClick(frmAbout->lblWWW, Qt::LeftButton); },
            QStringLiteral("1|http://a.example/?x=1;y='2' $(z)"));
        Opened([] { QTest::mouseClick(frmStart->lblWWW, Qt::LeftButton); },
            QStringLiteral("1|http://a.example/?x=1;y='2' $(z)"));
        QVERIFY(Messages.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Every slot runs on this one application object, built before the test object.
    TApplication App(argc, argv);
    TStartupTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "StartupTest.moc"
