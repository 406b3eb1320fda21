// The start screen, its three roads, the main window's first activation and the close
// command, on forms made as the program makes them and branded by the shipped skin.
#include "tool/fStartScreen.h"

#include "ModalScript.h"
#include "OpenerStandIn.h"
#include "platform/graphics/Jpeg.h"
#include "platform/ui/Dialogs.h"
#include "skin/SkinPassword.h"
#include "tool/Application.h"
#include "tool/StartUp.h"
#include "tool/fStart.h"
#include "tool/fTbMain.h"
#include "tools/SkinWriter.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The skin the build writes next to the program; initTestCase stops the run if it is absent, and
// init brands every freshly made main window with it.
const QString ShippedSkin = QStringLiteral(TAMBRIX_BINARY_DIR "/bin/tambrix.skn");

} // namespace

// Every test slot runs between init and cleanup, which make the tool forms anew and free them
// again, so no window state, Tag or skin change carries from one test function to the next.
class TfrmStartScreenTest : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for the whole run; it holds photo.bmp and blank.skn and is removed
    // when the test object is destroyed.
    QTemporaryDir Dir;
    // Made fresh in init and dropped in cleanup; tests fill Answers before an action that asks and
    // read Asked afterwards to see which questions the program put.
    std::unique_ptr<TQuestionScript> Questions;

    // A picture shown from a file, unchanged.
    void OpenAPicture()
    {
        // The same file name is used on each call, so a later case overwrites the picture of the
        // one before.
        const QString FileName = Dir.filePath(QStringLiteral("photo.bmp"));
        // A 40 by 30, 24-bit picture; OpenPicture must accept it and show the display panel, which
        // is how a loaded picture is recognised in these tests.
        TBitmap(40, 30, TPixelFormat::pf24bit).SaveToFile(FileName);
        QVERIFY(frmTbMain->OpenPicture(FileName));
        QVERIFY(!frmTbMain->pnlBack->isHidden());
    }

    // The main window shows no picture and the picture commands are off.
    void ExpectClosed()
    {
        // A hidden display panel is the sign that no picture is loaded.
        QVERIFY(frmTbMain->pnlBack->isHidden());
        for (QAction *Action :
            {frmTbMain->actFileSave, frmTbMain->actResize, frmTbMain->actCrop, frmTbMain->actRotate,
                frmTbMain->actText, frmTbMain->actUndo, frmTbMain->actNext, frmTbMain->actPrev})
            QVERIFY2(!Action->isEnabled(), qPrintable(Action->text()));
        QVERIFY(!frmTbMain->btnClose->isEnabled());
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("Image Tambrix"));
        // Status panels 1 to 6 must all be empty; panel 0 is not checked.
        for (int Panel = 1; Panel <= 6; ++Panel)
            QVERIFY(frmTbMain->barStatus->PanelText(Panel).isEmpty());
        // what stays available
        for (QAction *Action : {frmTbMain->actFileOpen, frmTbMain->actPaste, frmTbMain->actCapture,
                 frmTbMain->actBatchResize})
            QVERIFY(Action->isEnabled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY2(QFile::exists(ShippedSkin), "the build writes bin/tambrix.skn");
    }

    void init()
    {
        // The question script is rebuilt before the forms, so each test starts with no answers and
        // no recorded questions.
        Questions = std::make_unique<TQuestionScript>();
        CreateToolForms(*Application());
        // The skin file must be set before ApplySkin, which reads that file and has to succeed.
        frmTbMain->SetSkinFileName(ShippedSkin);
        QVERIFY(frmTbMain->ApplySkin());
    }

    void cleanup()
    {
        // Frees the forms so that the next init's CreateToolForms starts from new ones; the
        // question script goes after them.
        Application()->FreeForms();
        Questions.reset();
    }

    void ScreenAsBuilt()
    {
        // A start screen that is only built and never shown has Tag 0, the same value the batch
        // choice gives.
        TfrmStartScreen Screen(frmTbMain);
        QCOMPARE(Screen.windowTitle(), QStringLiteral("Start Screen"));
        QCOMPARE(Screen.Tag, 0);
        // Row i of this table holds the three controls whose Tag property must be i, with the
        // texts and fonts expected for that choice.
        const struct {
            TLabel *Title;
            TLabel *Info;
            TImage *Icon;
            const char *TitleText;
            const char *InfoText;
        } Choices[] = {
            {Screen.lblTitle, Screen.lblInfo, Screen.imgIco,
                "Multiple Photos (Bulk Resize) for websites or email",
                "Select the size you want.\r\nSelect the source and target folders\r\nand start "
                "resizing 100's or even 1000's of photos."},
            {Screen.lblTitle2, Screen.lblInfo2, Screen.imgIco2,
                "Single Photos for websites or email",
                "Open 1 (one) Photo or Image.\r\nThen edit the Photo including\r\nCropping, "
                "Resizing and adding Text."},
            {Screen.lblTitle3, Screen.lblInfo3, Screen.imgIco3, "Capture Screen Shot",
                "Capture what is on the screen.\r\nThen edit the Capture Image including\r\n"
                "Cropping,  Resizing and adding Text."},
        };
        // Starts at -1 so a title at y 0 passes; after each row it holds that row's Info y, so the
        // next Title must lie strictly below the previous Info.
        int Top = -1;
        for (int Tag = 0; Tag < 3; ++Tag) {
            const auto &Choice = Choices[Tag];
            QCOMPARE(Choice.Title->text(), QString::fromUtf8(Choice.TitleText));
            QCOMPARE(Choice.Info->text(), QString::fromUtf8(Choice.InfoText));
            QVERIFY(Choice.Title->font().bold() && Choice.Info->font().bold());
            QCOMPARE(Choice.Title->font().pixelSize(), 15);
            QCOMPARE(Choice.Info->font().pixelSize(), 12);
            QVERIFY(!Choice.Icon->PictureSize().isEmpty());
            // The list is typed explicitly because its elements are a mix of TLabel and TImage
            // pointers.
            for (QWidget *Control :
                std::initializer_list<QWidget *>{Choice.Title, Choice.Info, Choice.Icon}) {
                QCOMPARE(Control->property("Tag").toInt(), Tag);
                QCOMPARE(Control->cursor().shape(), Qt::PointingHandCursor);
            }
            // one below the other in the order of their Tags
            QVERIFY(Choice.Title->y() > Top);
            Top = Choice.Info->y();
        }
        QCOMPARE(Screen.btnHelp->text(), QStringLiteral("help"));
        QCOMPARE(Screen.btnHelp->cursor().shape(), Qt::PointingHandCursor);
    }

    void EachOfTheNineControlsChoosesItsRoad()
    {
        // A new screen for each control, because a left click closes it; Index / 3 gives the
        // expected Tag, e.g. Index 4 (lblInfo2) gives Tag 1.
        for (int Index = 0; Index < 9; ++Index) {
            TfrmStartScreen Screen(frmTbMain);
            QWidget *const Controls[] = {Screen.lblTitle, Screen.lblInfo, Screen.imgIco,
                Screen.lblTitle2, Screen.lblInfo2, Screen.imgIco2, Screen.lblTitle3,
                Screen.lblInfo3, Screen.imgIco3};
            Screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Screen));
            // a click is one of the left button; the others choose nothing
            for (Qt::MouseButton Other : {Qt::RightButton, Qt::MiddleButton}) {
                QTest::mouseClick(Controls[Index], Other);
                QVERIFY2(Screen.isVisible(), qPrintable(Controls[Index]->objectName()));
            }
            QTest::mouseClick(Controls[Index], Qt::LeftButton);
            // A left click closes the dialog with mrOk and leaves its row's Tag behind.
            QCOMPARE(Screen.result(), int(mrOk));
            QCOMPARE(Screen.Tag, Index / 3);
            QVERIFY(Screen.isHidden());
        }
    }

    void CloseBoxCancelsAndEscapeDoesNothing()
    {
        // Escape must leave the screen open; only the close box ends it, with mrCancel and Tag
        // left at 0, so the result, not Tag, tells a cancel from the batch choice.
        TfrmStartScreen Screen(frmTbMain);
        Screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Screen));
        QTest::keyClick(&Screen, Qt::Key_Escape);
        QVERIFY(Screen.isVisible());
        Screen.close();
        QVERIFY(Screen.isHidden());
        QCOMPARE(Screen.result(), int(mrCancel));
        QCOMPARE(Screen.Tag, 0);
    }

    // The help button hands the help address to the desktop's opener, also a blank one whose
    // menu item is hidden, and the start screen stays open.
    void HelpButtonOpensTheHelpAndStays()
    {
        TOpenerStandIn Opener;
        QVERIFY(Opener.IsValid());
        // QTRY_COMPARE keeps polling until the expected string arrives or the wait times out, then
        // the screen must still be visible.
        const auto HelpFromStartScreen = [&](const QString &Expected) {
            Opener.Clear();
            TfrmStartScreen Screen(frmTbMain);
            Screen.show();
            Screen.btnHelp->click();
            QTRY_COMPARE(Opener.Received(), Expected);
            QVERIFY(Screen.isVisible());
        };
        QVERIFY(frmTbMain->mniWWWHelp->isVisible());
        HelpFromStartScreen(QStringLiteral("1|https://www.tambrix.example/help/"));

        // a skin with a blank help address hides the menu item; the button still runs it
        const QString Blank = Dir.filePath(QStringLiteral("blank.skn"));
        // An 8 by 8 logo saved as JPEG gives the skin row its picture; the help field is two
        // spaces, which hides the menu item yet reaches the opener unchanged, as the expected "1|
        // " shows.
        TBitmap Logo(8, 8, TPixelFormat::pf24bit);
        TJPEGImage Jpeg;
        Jpeg.Assign(Logo);
        TJetTable Table = StandardSkinTable();
        Table.Rows = {StandardSkinRow(QStringLiteral("Pics"), QStringLiteral("1"), 2024,
            QStringLiteral("Acme"), QString(), QString(), QStringLiteral("  "), QString(),
            Jpeg.SaveToStream(), QByteArray(), QString())};
        // Written with SkinPassword; ApplySkin must then succeed on it.
        WriteJetDatabase(Blank, QString::fromUtf8(SkinPassword), {Table});
        frmTbMain->SetSkinFileName(Blank);
        QVERIFY(frmTbMain->ApplySkin());
        QVERIFY(!frmTbMain->mniWWWHelp->isVisible());
        HelpFromStartScreen(QStringLiteral("1|  "));
        // Neither help run may ask a question.
        QVERIFY(Questions->Asked.isEmpty());
    }

    // Each choice runs its road, which is a modal window of its own; the close box runs none.
    void ShowStartScreenStartsTheChosenRoad()
    {
        // The spies count how often each action fires; they are cleared at the start of every
        // case.
        QSignalSpy Batch(frmTbMain->actBatchResize, &QAction::triggered);
        QSignalSpy Capture(frmTbMain->actCapture, &QAction::triggered);
        const struct {
            const char *Name;
            // A pointer to a TfrmStartScreen member, so one table can click a different control in
            // each case.
            TLabel *TfrmStartScreen::*Choice; // nullptr: the close box
            const char *Road;                 // the class of the road's window
            int Batches;
            int Captures;
        } Cases[] = {
            {"batch", &TfrmStartScreen::lblTitle, "TfrmBatchResize", 1, 0},
            {"one picture", &TfrmStartScreen::lblInfo2, "TfrmResize", 0, 0},
            {"capture", &TfrmStartScreen::lblTitle3, "TfrmCapture", 0, 1},
            {"close box", nullptr, nullptr, 0, 0},
        };
        for (const auto &Case : Cases) {
            Batch.clear();
            Capture.clear();
            TModalScript Script;
            // The first step handles the start screen. A second step is added only when a road is
            // expected; it records the road window's class and, if it has a QStackedWidget, that
            // widget's page, then closes it.
            Script.Add([&Case](QWidget *Modal) {
                auto *Screen = qobject_cast<TfrmStartScreen *>(Modal);
                QVERIFY(Screen);
                if (Case.Choice)
                    QTest::mouseClick(Screen->*Case.Choice, Qt::LeftButton);
                else
                    Screen->close();
            });
            QString Road;
            int ResizePage = -1;
            if (Case.Road)
                Script.Add([&Road, &ResizePage](QWidget *Modal) {
                    Road = QString::fromUtf8(Modal->metaObject()->className());
                    if (auto *Pages = Modal->findChild<QStackedWidget *>())
                        ResizePage = Pages->currentIndex();
                    Modal->close();
                });
            // Returns only after every modal window it opened has closed; Pending 0 means each
            // step ran, and Unexpected lists any modal window that had no step.
            frmTbMain->ShowStartScreen();
            QCOMPARE(Script.Pending(), 0);
            QVERIFY2(Script.Unexpected.isEmpty(), Case.Name);
            QCOMPARE(Road, QString::fromUtf8(Case.Road));
            QCOMPARE(Batch.count(), Case.Batches);
            QCOMPARE(Capture.count(), Case.Captures);
            if (Road == QStringLiteral("TfrmResize"))
                QCOMPARE(ResizePage, 0); // the page where a picture is chosen
            // the start screen is freed once the road has returned
            QVERIFY(frmTbMain->findChildren<TfrmStartScreen *>().isEmpty());
        }
        // cancelling the one-picture road leaves the window without a picture
        QVERIFY(frmTbMain->pnlBack->isHidden());
    }

    void NoRoadOnceTheProgramIsEnding()
    {
        QSignalSpy Batch(frmTbMain->actBatchResize, &QAction::triggered);
        // Once Terminate has run, no steps are added, so any start screen or road window would
        // appear in Unexpected, and the batch action must not fire.
        Application()->Terminate();
        TModalScript Script;
        frmTbMain->ShowStartScreen();
        QVERIFY(Script.Unexpected.isEmpty());
        QCOMPARE(Batch.count(), 0);
    }

    // Start-up: the start window, then on the main window's first activation the start
    // screen, once; the flag is set before the start screen shows.
    void FirstActivationShowsTheStartScreenOnce()
    {
        // Two steps in order: the start window first, then the start screen.
        TModalScript Script;
        Script.Add([](QWidget *Modal) {
            QCOMPARE(Modal, static_cast<QWidget *>(frmStart));
            frmStart->btnStart->click();
        });
        int TagWhileShown = -1;
        Script.Add([&TagWhileShown](QWidget *Modal) {
            QVERIFY(qobject_cast<TfrmStartScreen *>(Modal));
            // Tag is read while the start screen is up; a value of 1 shows the flag was set before
            // it was shown.
            TagWhileShown = frmTbMain->Tag;
            Modal->close();
        });
        // Tag 0 means the first activation has not happened yet.
        QCOMPARE(frmTbMain->Tag, 0);
        frmTbMain->show();
        // Showing and activating the window are asynchronous, so the test polls until both steps
        // have run.
        QTRY_COMPARE(Script.Pending(), 0);
        QCOMPARE(TagWhileShown, 1);

        // later activations, after another window or program, open nothing
        QWidget Other;
        Other.show();
        Other.activateWindow();
        QTRY_VERIFY(Other.isActiveWindow());
        frmTbMain->activateWindow();
        QTRY_VERIFY(frmTbMain->isActiveWindow());
        frmTbMain->FormActivate();
        QCoreApplication::processEvents();
        QVERIFY(Script.Unexpected.isEmpty());
    }

    void NoStartScreenAfterCloseOnTheStartWindow()
    {
        // Closing the start window still sets Tag to 1 and ends the program, and no start screen
        // follows.
        TModalScript Script;
        Script.Add([](QWidget *Modal) {
            QCOMPARE(Modal, static_cast<QWidget *>(frmStart));
            frmStart->btnClose->click();
        });
        frmTbMain->show();
        QTRY_VERIFY(frmTbMain->isActiveWindow());
        QCoreApplication::processEvents();
        QCOMPARE(Script.Pending(), 0);
        QCOMPARE(frmTbMain->Tag, 1);
        QVERIFY(Script.Unexpected.isEmpty());
        QVERIFY(Application()->Terminated());
    }

    void CloseAsksForChangesAndReturnsToTheStartScreen()
    {
        // Each case gives whether the picture is changed, the answers to "Save changes?", and
        // whether the picture is expected to close and the start screen to appear.
        const struct {
            const char *Name;
            bool Changed;
            QList<int> Answers;
            bool Closed;
        } Cases[] = {
            {"unchanged", false, {}, true},
            {"changed, No", true, {mrNo}, true},
            {"changed, Cancel", true, {mrCancel}, false},
            {"changed, Yes, save dialog cancelled", true, {mrYes}, false},
        };
        for (const auto &Case : Cases) {
            // A changed picture left by the previous case is given up with No when the next
            // picture opens; the questions from that are cleared below.
            Questions->Answers = {mrNo}; // a picture left changed by the case before is given up
            OpenAPicture();
            if (Case.Changed)
                frmTbMain->ShowPicture(1); // unnamed and changed
            // Undo is switched on so that a closed picture must switch it off, and a picture that
            // stays must keep it on.
            frmTbMain->actUndo->setEnabled(true);
            Questions->Asked.clear();
            Questions->Answers = Case.Answers;
            TModalScript Script;
            bool StartScreenShown = false;
            if (Case.Closed)
                Script.Add([&StartScreenShown](QWidget *Modal) {
                    StartScreenShown = qobject_cast<TfrmStartScreen *>(Modal);
                    Modal->close();
                });
            else if (Case.Answers == QList<int>{mrYes})
                Script.Add(FileDialogStep(QString()));
            frmTbMain->btnClose->click();
            QCOMPARE(Script.Pending(), 0);
            QVERIFY2(Script.Unexpected.isEmpty(), Case.Name);
            QCOMPARE(Questions->Asked,
                Case.Changed ? QStringList{QStringLiteral("Save changes?")} : QStringList());
            // The start screen appears only when the picture was actually closed.
            QCOMPARE(StartScreenShown, Case.Closed);
            if (Case.Closed) {
                ExpectClosed();
            } else {
                // When closing is refused, the picture, Save and Undo all remain.
                QVERIFY2(!frmTbMain->pnlBack->isHidden(), Case.Name);
                QVERIFY(frmTbMain->actFileSave->isEnabled());
                QVERIFY(frmTbMain->actUndo->isEnabled());
            }
        }
    }
};

int main(int argc, char **argv)
{
    // The application is made before the test object, so Application() and the forms the tests
    // create have an application to belong to.
    TApplication App(argc, argv);
    TfrmStartScreenTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "fStartScreenTest.moc"
