/*
 * Tests the settings window against an ini file in a temporary folder: SetUp points the settings
 * file name there and catches message boxes, and TearDown restores both. Put and Get write and
 * read the raw file. ShowWith schedules an edit followed by an OK or Cancel click for when the
 * window is modal, then runs exec. Folder and font dialogs opened from within are driven the same
 * way through WhenShown, scheduled before the button that opens them is clicked.
 */
#include "tool/fSettings.h"

#include "platform/system/IniFiles.h"
#include "platform/ui/Dialogs.h"
#include "tool/BrwsFldr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs Act once the modal window of type T is up; Act must close it.
template <class T> void WhenShown(const std::function<void(T *)> &Act)
{
    // A zero-delay timer fires inside the modal loop that the caller starts just after this. Act
    // is copied, because the caller's function object may be gone by then.
    QTimer::singleShot(0, [Act] {
        auto *Window = qobject_cast<T *>(QApplication::activeModalWidget());
        EXPECT_NE(Window, nullptr);
        if (Window)
            Act(Window);
    });
}

class fSettingsTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // Initialised after Dir, by declaration order, so the file lies in the temporary folder, which
    // is removed with the fixture.
    QString FileName = Dir.filePath("tambrix.ini");
    QStringList Messages;
    TMessageHandler OldHandler;

    void SetUp() override
    {
        SetSettingsFileName(FileName);
        // Every message is recorded and answered OK, so no box blocks a test.
        OldHandler = SetMessageHandler([this](const QString &Msg, TMsgDlgType, int) {
            Messages << Msg;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        // An empty name gives the default name next to the program (see ProgramPathWithIni).
        SetSettingsFileName(QString());
        SetMessageHandler(OldHandler);
    }

    void Put(const QByteArray &Data)
    {
        QFile File(FileName);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Data);
    }
    QByteArray Get() const
    {
        QFile File(FileName);
        // A missing file reads as this marker, so comparisons with expected contents still fail
        // plainly.
        return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
    }

    // Shows the window modally; Edit changes controls, then OK or Cancel is pressed.
    static int ShowWith(TfrmSettings &Form, const std::function<void()> &Edit, bool Ok)
    {
        // Ok is copied; Form and Edit are taken by reference, which works because both outlive
        // exec below.
        WhenShown<TfrmSettings>([&, Ok](TfrmSettings *Window) {
            EXPECT_EQ(Window, &Form);
            Edit();
            (Ok ? Window->btnOK : Window->btnCancel)->click();
        });
        return Form.exec();
    }
};

TEST_F(fSettingsTest, DefaultsWithoutAFile)
{
    TfrmSettings Form;
    EXPECT_EQ(Form.barQty->value(), 80);
    EXPECT_EQ(Form.lblQty2->text(), "80");
    EXPECT_EQ(Form.edtPath->text(), "");
    EXPECT_EQ(Form.edtFont->text(), "Tahoma");
    EXPECT_EQ(Form.edtFont->Font().Name, "Tahoma");
    EXPECT_EQ(Form.edtFont->Font().Color, 16777215);
    EXPECT_EQ(Form.edtFont->Font().Style, 0);
    EXPECT_EQ(Form.edtFont->Font().Size, 8); // the window's own size until a font is chosen
    EXPECT_EQ(Form.edtSize->value(), 12);
    EXPECT_FALSE(Form.Changed());

    // OK without an edit writes nothing, and creates no file
    EXPECT_EQ(ShowWith(
                  Form, [] {}, true),
        mrOk);
    // OK with no edit writes nothing, so no file is created.
    EXPECT_FALSE(QFile::exists(FileName));
    EXPECT_TRUE(Messages.isEmpty());
}

// Traced: quality is clamped to 1..100, and 0x5A or $1F give 90 or 31. Letters or an empty value
// give 80. Section and key names match in any case. FStyle's first three characters stand for
// bold, italic and underline: each '1' sets its style, anything shorter than three characters is
// no style, and a fourth character is ignored.
TEST_F(fSettingsTest, LoadsValuesByTheFileRules)
{
    const struct {
        const char *name;
        const char *file;
        int quality;
        const char *path, *face;
        int color, size, style;
    } cases[] = {
        {"quality below range", "[MAIN]\nQuality=0\n", 1, "", "Tahoma", 16777215, 12, 0},
        {"quality above range", "[MAIN]\nQuality=250\n", 100, "", "Tahoma", 16777215, 12, 0},
        {"hex quality", "[MAIN]\nQuality=0x5A\n", 90, "", "Tahoma", 16777215, 12, 0},
        {"dollar hex quality", "[MAIN]\nQuality=$1F\n", 31, "", "Tahoma", 16777215, 12, 0},
        {"letters give the default", "[MAIN]\nQuality=high\n", 80, "", "Tahoma", 16777215, 12, 0},
        {"empty gives the default", "[MAIN]\nQuality=\n", 80, "", "Tahoma", 16777215, 12, 0},
        {"names without case", "[main]\nquality=70\nspath=/pics\n[Footer]\nfname=Arial\n", 70,
            "/pics", "Arial", 16777215, 12, 0},
        {"empty face stays empty", "[FOOTER]\nFName=\n", 80, "", "", 16777215, 12, 0},
        {"red, any size", "[FOOTER]\nFColor=255\nFSize=-3\n", 80, "", "Tahoma", 255, -3, 0},
        {"bold italic", "[FOOTER]\nFStyle=110\n", 80, "", "Tahoma", 16777215, 12,
            fsBold | fsItalic},
        {"fourth character ignored", "[FOOTER]\nFStyle=1111\n", 80, "", "Tahoma", 16777215, 12,
            fsBold | fsItalic | fsUnderline},
        {"only 1 counts", "[FOOTER]\nFStyle=x1y\n", 80, "", "Tahoma", 16777215, 12, fsItalic},
        {"short style is none", "[FOOTER]\nFStyle=11\n", 80, "", "Tahoma", 16777215, 12, 0},
        {"empty style is none", "[FOOTER]\nFStyle=\n", 80, "", "Tahoma", 16777215, 12, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Put replaces the whole file, so each case reads only its own lines.
        Put(c.file);
        TfrmSettings Form;
        EXPECT_EQ(Form.barQty->value(), c.quality);
        EXPECT_EQ(Form.lblQty2->text(), QString::number(c.quality));
        EXPECT_EQ(Form.edtPath->text(), c.path);
        EXPECT_EQ(Form.edtFont->text(), c.face);
        EXPECT_EQ(Form.edtFont->Font().Name, c.face);
        EXPECT_EQ(Form.edtFont->Font().Color, c.color);
        EXPECT_EQ(Form.edtSize->value(), c.size);
        EXPECT_EQ(Form.edtFont->Font().Style, c.style);
        EXPECT_FALSE(Form.Changed()); // the loaded values do not count as edits
    }
}

TEST_F(fSettingsTest, EditsRoundTripThroughTheFile)
{
    const QString Pictures = Dir.filePath("pictures");
    ASSERT_TRUE(QDir().mkpath(Pictures));
    {
        TfrmSettings Form;
        const int Result = ShowWith(
            Form,
            [&] {
                Form.barQty->setValue(60);
                EXPECT_EQ(Form.lblQty2->text(), "60");
                // Scheduled before the folder button is clicked, so it runs inside the browser's
                // own modal loop. The font chooser below works the same way.
                WhenShown<TBrowseDialog>([&](TBrowseDialog *Browser) {
                    EXPECT_EQ(Browser->Flags(), unsigned(BIF_NEWDIALOGSTYLE));
                    EXPECT_TRUE(Browser->SelectPath(Pictures));
                    Browser->btnOK->click();
                });
                Form.btnPath->click();
                WhenShown<TFontChooser>([](TFontChooser *Font) {
                    EXPECT_EQ(Font->edtSize->value(), 12); // the footer size, not the edit's
                    Font->cbxName->setEditText("Arial");
                    Font->chbBold->setChecked(true);
                    Font->edtSize->setValue(20);
                    Font->SetColor(255);
                    Font->btnOK->click();
                });
                Form.btnFont->click();
            },
            true);
        EXPECT_EQ(Result, mrOk);
        EXPECT_EQ(Form.edtPath->text(), Pictures);
        EXPECT_EQ(Form.edtFont->text(), "Arial");
        EXPECT_EQ(Form.edtFont->Font().Name, "Arial");
        // The field shows the chosen face at 10 points, while the chosen size 20 goes to edtSize.
        EXPECT_EQ(Form.edtFont->Font().Size, 10); // shown at 10 points
        EXPECT_EQ(Form.edtFont->Font().Color, 255);
        EXPECT_EQ(Form.edtFont->Font().Style, fsBold);
        EXPECT_EQ(Form.edtSize->value(), 20);
        // OK wrote the file, which clears Changed.
        EXPECT_FALSE(Form.Changed());
        // what other windows read
        const TToolSettings Values = Form.Values();
        EXPECT_EQ(Values.Quality, 60);
        EXPECT_EQ(Values.SPath, Pictures);
        EXPECT_EQ(Values.FooterFont.Name, "Arial");
        EXPECT_EQ(Values.FooterFont.Color, 255);
        EXPECT_EQ(Values.FooterFont.Style, fsBold);
        EXPECT_EQ(Values.FooterSize, 20);
    }
    EXPECT_EQ(Get(),
        "[MAIN]\nQuality=60\nSPath=" + Pictures.toUtf8()
            + "\n\n[FOOTER]\nFName=Arial\nFColor=255\nFSize=20\nFStyle=100\n");
    // Only the ini file is left in the folder; the save leaves no extra file behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tambrix.ini"});

    TfrmSettings Again;
    EXPECT_EQ(Again.barQty->value(), 60);
    EXPECT_EQ(Again.edtPath->text(), Pictures);
    EXPECT_EQ(Again.edtFont->Font().Name, "Arial");
    EXPECT_EQ(Again.edtFont->Font().Color, 255);
    EXPECT_EQ(Again.edtFont->Font().Style, fsBold);
    EXPECT_EQ(Again.edtSize->value(), 20);
}

TEST_F(fSettingsTest, SaveKeepsEveryOtherLine)
{
    Put("; Tambrix settings\r\n"
        "[Main]\r\n"
        "LastFolder=/somewhere\r\n"
        "QUALITY=75\r\n"
        "\r\n"
        "[Other]\r\n"
        "Key=1\r\n"
        "[footer]\r\n"
        "fstyle=001\r\n"
        "fname=Verdana\r\n");
    TfrmSettings Form;
    ShowWith(
        Form, [&] { Form.barQty->setValue(95); }, true);
    // Keys already in the file keep their spelling and their place, and lines the window does not
    // know stay as they were. Missing keys are added at the end of their section, before its blank
    // line, and the CRLF endings carry over.
    EXPECT_EQ(Get(),
        "; Tambrix settings\r\n"
        "[Main]\r\n"
        "LastFolder=/somewhere\r\n"
        "QUALITY=95\r\n"
        "SPath=\r\n"
        "\r\n"
        "[Other]\r\n"
        "Key=1\r\n"
        "[footer]\r\n"
        "fstyle=001\r\n"
        "fname=Verdana\r\n"
        "FColor=16777215\r\n"
        "FSize=12\r\n");
}

TEST_F(fSettingsTest, CancelKeepsTheEditsForLaterWithoutWriting)
{
    Put("[MAIN]\nQuality=75\n");
    TfrmSettings Form;
    EXPECT_EQ(ShowWith(
                  Form, [&] { Form.barQty->setValue(60); }, false),
        mrCancel);
    EXPECT_EQ(Form.barQty->value(), 60); // in effect until the program ends
    EXPECT_EQ(Form.Values().Quality, 60);
    EXPECT_TRUE(Form.Changed());
    EXPECT_EQ(Get(), "[MAIN]\nQuality=75\n");

    // the next OK writes it, even without an edit in that showing
    EXPECT_EQ(ShowWith(
                  Form, [] {}, true),
        mrOk);
    // A new window reads the file and finds the 60 written by that OK.
    TfrmSettings Reloaded;
    EXPECT_EQ(Reloaded.barQty->value(), 60);

    // a cancelled font or folder dialog changes nothing
    ShowWith(
        Reloaded,
        [&] {
            WhenShown<TFontChooser>([](TFontChooser *Font) { Font->btnCancel->click(); });
            Reloaded.btnFont->click();
            WhenShown<TBrowseDialog>([](TBrowseDialog *Browser) { Browser->reject(); });
            Reloaded.btnPath->click();
        },
        false);
    EXPECT_FALSE(Reloaded.Changed());
    // Still the default 8 points: the cancelled chooser set no font.
    EXPECT_EQ(Reloaded.edtFont->Font().Size, 8);
}

TEST_F(fSettingsTest, StrikeOutLastsOnlyUntilTheProgramEnds)
{
    TfrmSettings Form;
    ShowWith(
        Form,
        [&] {
            WhenShown<TFontChooser>([](TFontChooser *Font) {
                Font->chbItalic->setChecked(true);
                Font->chbStrikeOut->setChecked(true);
                Font->btnOK->click();
            });
            Form.btnFont->click();
        },
        true);
    EXPECT_EQ(Form.edtFont->Font().Style, fsItalic | fsStrikeOut);
    TfrmSettings Restarted;
    // The file keeps only three style characters, so strike-out is not read back.
    EXPECT_EQ(Restarted.edtFont->Font().Style, fsItalic);
}

TEST_F(fSettingsTest, SizeFieldAndTheTextDialogsWrites)
{
    TfrmSettings Form;
    // The same value as before does not count as an edit.
    Form.edtSize->setValue(12); // the same text: not an edit
    EXPECT_FALSE(Form.Changed());

    // the text dialog puts in a font without touching the face name shown
    TFont Chosen;
    Chosen.Name = "Courier New";
    Chosen.Size = 10;
    Chosen.Color = 0x00FF00;
    Chosen.Style = fsUnderline;
    // Setting the footer font does not mark the window changed, but setting the footer size does.
    // The font's face name goes to Values, not to the field.
    Form.SetFooterFont(Chosen);
    EXPECT_FALSE(Form.Changed());
    Form.SetFooterSize(30);
    EXPECT_TRUE(Form.Changed());
    EXPECT_EQ(Form.edtFont->text(), "Tahoma");
    EXPECT_EQ(Form.edtFont->Font().Color, 0x00FF00);
    EXPECT_EQ(Form.Values().FooterFont.Name, "Courier New");
    EXPECT_EQ(Form.Values().FooterSize, 30);

    // an empty size field counts as 0
    auto *Text = Form.edtSize->findChild<QLineEdit *>();
    ASSERT_NE(Text, nullptr);
    // An empty field, or one holding a lone "-", reads as 0.
    Text->setText("");
    EXPECT_EQ(Form.edtSize->value(), 0);
    Text->setText("-");
    EXPECT_EQ(Form.edtSize->value(), 0);
    Text->setText("-7");
    EXPECT_EQ(Form.edtSize->value(), -7);
    Text->setText("");
    ShowWith(
        Form, [] {}, true);
    EXPECT_EQ(Get(),
        "[MAIN]\nQuality=80\nSPath=\n\n[FOOTER]\nFName=Tahoma\nFColor=65280\nFSize=0\nFStyle="
        "001\n");
}

TEST_F(fSettingsTest, RefusedWriteShowsTheErrorAndKeepsTheValues)
{
    Put("[MAIN]\nQuality=75\n");
    // A read-only file makes the save fail.
    QFile::setPermissions(FileName, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    TfrmSettings Form;
    EXPECT_EQ(ShowWith(
                  Form, [&] { Form.barQty->setValue(40); }, true),
        mrOk); // closes anyway
    EXPECT_EQ(Messages, QStringList{"Unable to write to " + FileName});
    EXPECT_EQ(Form.barQty->value(), 40);
    EXPECT_TRUE(Form.Changed());
    // After the failure the new values stay in effect and still count as changed, and the file is
    // untouched.
    EXPECT_EQ(Get(), "[MAIN]\nQuality=75\n");

    // a missing folder is refused the same way
    const QString Missing = Dir.filePath("gone/tambrix.ini");
    SetSettingsFileName(Missing);
    Messages.clear();
    ShowWith(
        Form, [] {}, true);
    EXPECT_EQ(Messages, QStringList{"Unable to write to " + Missing});
}

// A settings file over the size limit is named once, when the window is made at start-up;
// the tool runs with its defaults and leaves the file alone, even after an edit and OK.
TEST_F(fSettingsTest, ASettingsFileTooLargeToReadIsNamedAndLeftAlone)
{
    const QByteArray Head = "[MAIN]\nQuality=75\n";
    Put(Head);
    const qint64 Size = MaxIniFileSize + 1;
    ASSERT_TRUE(QFile::resize(FileName, Size)); // sparse: the rest reads as zero bytes
    TfrmSettings Form;
    EXPECT_EQ(Messages,
        QStringList{"Cannot read file \"" + FileName
            + "\". The file size exceeds the limit allowed and cannot be saved."});
    // The file is not read, so the window has its defaults.
    EXPECT_EQ(Form.barQty->value(), 80);
    EXPECT_EQ(Form.edtFont->text(), "Tahoma");

    Messages.clear();
    EXPECT_EQ(ShowWith(
                  Form, [&] { Form.barQty->setValue(40); }, true),
        mrOk);
    EXPECT_EQ(Form.Values().Quality, 40); // in effect for this run
    EXPECT_TRUE(Messages.isEmpty());
    // After OK the file keeps its size and its first lines, and no other file appears.
    EXPECT_EQ(QFileInfo(FileName).size(), Size);
    EXPECT_EQ(Get().left(Head.size()), Head);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tambrix.ini"});
}

// Tab goes round the window's fields and buttons; the folder and font buttons are flat
// picture buttons, reached with the mouse only.
TEST_F(fSettingsTest, TabPassesOverTheFlatButtons)
{
    TfrmSettings Form;
    QList<QWidget *> Visited;
    ShowWith(
        Form,
        [&] {
            Form.barQty->setFocus(Qt::TabFocusReason);
            // At most 20 steps; the round ends when focus comes back to a widget already visited.
            for (int Step = 0; Step < 20; ++Step) {
                QWidget *Focused = Form.focusWidget();
                ASSERT_NE(Focused, nullptr);
                if (Visited.contains(Focused))
                    break;
                Visited << Focused;
                QKeyEvent Tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                // The Tab press is sent straight to the focused widget, which passes focus on to
                // the next one in the chain.
                QApplication::sendEvent(Focused, &Tab);
            }
            EXPECT_EQ(Form.focusWidget(), Visited.first()); // the round closed on itself
        },
        false);
    for (QWidget *Reached :
        {(QWidget *)Form.barQty, (QWidget *)Form.edtPath, (QWidget *)Form.edtFont,
            (QWidget *)Form.edtSize, (QWidget *)Form.btnOK, (QWidget *)Form.btnCancel})
        EXPECT_TRUE(Visited.contains(Reached)) << Reached->metaObject()->className();
    EXPECT_FALSE(Visited.contains(Form.btnPath));
    EXPECT_FALSE(Visited.contains(Form.btnFont));
}

TEST(fSettingsFileNameTest, ProgramPathWithIni)
{
    SetSettingsFileName(QString());
    EXPECT_EQ(SettingsFileName(), QCoreApplication::applicationFilePath() + ".ini");
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication, made before Google Test is set up and the tests run.
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
