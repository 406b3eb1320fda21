// The start screen, its three roads, the main window's first activation and the close
// command, on forms made as the program makes them and branded by the shipped skin.
#include "tool/fStartScreen.h"

#include "ModalAnswers.h"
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
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString ShippedSkin = QStringLiteral(TAMBRIX_BINARY_DIR "/bin/tambrix.skn");

QByteArray ReadAll(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

} // namespace

class TfrmStartScreenTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir Dir;
    QStringList Messages;
    QList<int> Answers; // the answers to the next questions, in order

    // A picture shown from a file, unchanged.
    void OpenAPicture()
    {
        const QString FileName = Dir.filePath(QStringLiteral("photo.bmp"));
        TBitmap(40, 30, TPixelFormat::pf24bit).SaveToFile(FileName);
        QVERIFY(frmTbMain->OpenPicture(FileName));
        QVERIFY(!frmTbMain->pnlBack->isHidden());
    }

    // The main window shows no picture and the picture commands are off.
    void ExpectClosed()
    {
        QVERIFY(frmTbMain->pnlBack->isHidden());
        for (QAction *Action :
            {frmTbMain->actFileSave, frmTbMain->actResize, frmTbMain->actCrop, frmTbMain->actRotate,
                frmTbMain->actText, frmTbMain->actUndo, frmTbMain->actNext, frmTbMain->actPrev})
            QVERIFY2(!Action->isEnabled(), qPrintable(Action->text()));
        QVERIFY(!frmTbMain->btnClose->isEnabled());
        QCOMPARE(frmTbMain->windowTitle(), QStringLiteral("Image Tambrix"));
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
        SetMessageHandler([this](const QString &Msg, TMsgDlgType, TMsgDlgButtons) {
            Messages << Msg;
            return Answers.isEmpty() ? int(mrCancel) : Answers.takeFirst();
        });
    }

    void init()
    {
        Messages.clear();
        Answers.clear();
        CreateToolForms(*Application());
        frmTbMain->SetSkinFileName(ShippedSkin);
        QVERIFY(frmTbMain->ApplySkin());
    }

    void cleanup() { Application()->FreeForms(); }

    void ScreenAsBuilt()
    {
        TfrmStartScreen Screen(frmTbMain);
        QCOMPARE(Screen.windowTitle(), QStringLiteral("Start Screen"));
        QCOMPARE(Screen.Tag, 0);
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
        int Top = -1;
        for (int Tag = 0; Tag < 3; ++Tag) {
            const auto &Choice = Choices[Tag];
            QCOMPARE(Choice.Title->text(), QString::fromUtf8(Choice.TitleText));
            QCOMPARE(Choice.Info->text(), QString::fromUtf8(Choice.InfoText));
            QVERIFY(Choice.Title->font().bold() && Choice.Info->font().bold());
            QCOMPARE(Choice.Title->font().pixelSize(), 15);
            QCOMPARE(Choice.Info->font().pixelSize(), 12);
            QVERIFY(!Choice.Icon->PictureSize().isEmpty());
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
        for (int Index = 0; Index < 9; ++Index) {
            TfrmStartScreen Screen(frmTbMain);
            QWidget *const Controls[] = {Screen.lblTitle, Screen.lblInfo, Screen.imgIco,
                Screen.lblTitle2, Screen.lblInfo2, Screen.imgIco2, Screen.lblTitle3,
                Screen.lblInfo3, Screen.imgIco3};
            Screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Screen));
            QTest::mouseClick(Controls[Index], Qt::LeftButton);
            QCOMPARE(Screen.result(), int(mrOk));
            QCOMPARE(Screen.Tag, Index / 3);
            QVERIFY(Screen.isHidden());
        }
    }

    void CloseBoxCancelsAndEscapeDoesNothing()
    {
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
    // menu item is hidden, and the start screen stays open. A stand-in opener on PATH records
    // what it receives.
    void HelpButtonOpensTheHelpAndStays()
    {
        const QString Record = Dir.filePath(QStringLiteral("opened.txt"));
        QFile Opener(Dir.filePath(QStringLiteral("xdg-open")));
        QVERIFY(Opener.open(QIODevice::WriteOnly));
        Opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1.tmp'\nmv "
                                    "'%1.tmp' '%1'\n")
                         .arg(Record)
                         .toUtf8());
        Opener.close();
        QVERIFY(Opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray OldPath = qgetenv("PATH");
        qputenv("PATH", Dir.path().toUtf8() + ':' + OldPath);
        const auto RestorePath = qScopeGuard([&OldPath] { qputenv("PATH", OldPath); });

        const auto HelpFromStartScreen = [&](const QString &Expected) {
            QFile::remove(Record);
            TfrmStartScreen Screen(frmTbMain);
            Screen.show();
            Screen.btnHelp->click();
            QTRY_COMPARE(QString::fromUtf8(ReadAll(Record)), Expected);
            QVERIFY(Screen.isVisible());
        };
        QVERIFY(frmTbMain->mniWWWHelp->isVisible());
        HelpFromStartScreen(QStringLiteral("1|https://www.tambrix.example/help/"));

        // a skin with a blank help address hides the menu item; the button still runs it
        const QString Blank = Dir.filePath(QStringLiteral("blank.skn"));
        TBitmap Logo(8, 8, TPixelFormat::pf24bit);
        TJPEGImage Jpeg;
        Jpeg.Assign(Logo);
        TJetTable Table = StandardSkinTable();
        Table.Rows = {StandardSkinRow(QStringLiteral("Pics"), QStringLiteral("1"), 2024,
            QStringLiteral("Acme"), QString(), QString(), QStringLiteral("  "), QString(),
            Jpeg.SaveToStream(), QByteArray(), QString())};
        WriteJetDatabase(Blank, QString::fromUtf8(SkinPassword), {Table});
        frmTbMain->SetSkinFileName(Blank);
        QVERIFY(frmTbMain->ApplySkin());
        QVERIFY(!frmTbMain->mniWWWHelp->isVisible());
        HelpFromStartScreen(QStringLiteral("1|  "));
        QVERIFY(Messages.isEmpty());
    }

    void ShowStartScreenStartsTheChosenRoad()
    {
        QSignalSpy Batch(frmTbMain->actBatchResize, &QAction::triggered);
        QSignalSpy Capture(frmTbMain->actCapture, &QAction::triggered);
        const struct {
            const char *Name;
            TLabel *TfrmStartScreen::*Choice; // nullptr: the close box
            int Batches;
            int Captures;
        } Cases[] = {
            {"batch", &TfrmStartScreen::lblTitle, 1, 0},
            {"one picture", &TfrmStartScreen::lblInfo2, 0, 0},
            {"capture", &TfrmStartScreen::lblTitle3, 0, 1},
            {"close box", nullptr, 0, 0},
        };
        for (const auto &Case : Cases) {
            Batch.clear();
            Capture.clear();
            TModalAnswers Modals([&Case](QWidget *Modal) {
                auto *Screen = qobject_cast<TfrmStartScreen *>(Modal);
                if (Screen && Case.Choice)
                    QTest::mouseClick(Screen->*Case.Choice, Qt::LeftButton);
            });
            frmTbMain->ShowStartScreen();
            QVERIFY2(!Modals.Seen.isEmpty(), Case.Name);
            QCOMPARE(Modals.Seen.first(), QStringLiteral("frmStartScreen"));
            QCOMPARE(Batch.count(), Case.Batches);
            QCOMPARE(Capture.count(), Case.Captures);
            if (Case.Captures)
                QVERIFY(Modals.Seen.contains(QStringLiteral("frmCapture")));
            // the start screen is freed once the road has returned
            QVERIFY(frmTbMain->findChildren<TfrmStartScreen *>().isEmpty());
        }
    }

    void NoRoadOnceTheProgramIsEnding()
    {
        QSignalSpy Batch(frmTbMain->actBatchResize, &QAction::triggered);
        Application()->Terminate();
        TModalAnswers Modals([](QWidget *Modal) {
            if (auto *Screen = qobject_cast<TfrmStartScreen *>(Modal))
                QTest::mouseClick(Screen->lblTitle, Qt::LeftButton);
        });
        frmTbMain->ShowStartScreen();
        QVERIFY(Modals.Seen.isEmpty());
        QCOMPARE(Batch.count(), 0);
    }

    // Start-up: the start window, then on the main window's first activation the start
    // screen, once; the flag is set before the start screen shows.
    void FirstActivationShowsTheStartScreenOnce()
    {
        int TagWhileShown = -1;
        TModalAnswers Modals([&TagWhileShown](QWidget *Modal) {
            if (Modal == frmStart)
                frmStart->btnStart->click();
            else if (qobject_cast<TfrmStartScreen *>(Modal))
                TagWhileShown = frmTbMain->Tag;
        });
        QCOMPARE(frmTbMain->Tag, 0);
        frmTbMain->show();
        QTRY_COMPARE(Modals.Seen,
            QStringList({QStringLiteral("frmStart"), QStringLiteral("frmStartScreen")}));
        QCOMPARE(TagWhileShown, 1);

        // later activations, after a dialog or another program, open nothing
        QWidget Other;
        Other.show();
        Other.activateWindow();
        QTRY_VERIFY(Other.isActiveWindow());
        frmTbMain->activateWindow();
        QTRY_VERIFY(frmTbMain->isActiveWindow());
        frmTbMain->FormActivate();
        QCoreApplication::processEvents();
        QCOMPARE(Modals.Seen.size(), 2);
    }

    void NoStartScreenAfterCloseOnTheStartWindow()
    {
        TModalAnswers Modals([](QWidget *Modal) {
            if (Modal == frmStart)
                frmStart->btnClose->click();
        });
        frmTbMain->show();
        QTRY_VERIFY(frmTbMain->isActiveWindow());
        QCoreApplication::processEvents();
        QCOMPARE(frmTbMain->Tag, 1);
        QCOMPARE(Modals.Seen, QStringList{QStringLiteral("frmStart")});
        QVERIFY(Application()->Terminated());
    }

    void CloseAsksForChangesAndReturnsToTheStartScreen()
    {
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
            Answers = {mrNo}; // a picture left changed by the case before is given up
            OpenAPicture();
            if (Case.Changed)
                frmTbMain->ShowPicture(1); // unnamed and changed
            frmTbMain->actUndo->setEnabled(true);
            Messages.clear();
            Answers = Case.Answers;
            TModalAnswers Modals([](QWidget *) {}); // closes whatever opens
            frmTbMain->btnClose->setEnabled(true);
            frmTbMain->btnClose->click();
            QCOMPARE(Messages,
                Case.Changed ? QStringList{QStringLiteral("Save changes?")} : QStringList());
            QCOMPARE(Modals.Seen.contains(QStringLiteral("frmStartScreen")), Case.Closed);
            if (Case.Closed) {
                ExpectClosed();
            } else {
                QVERIFY2(!frmTbMain->pnlBack->isHidden(), Case.Name);
                QVERIFY(frmTbMain->actFileSave->isEnabled());
                QVERIFY(frmTbMain->actUndo->isEnabled());
            }
        }
    }
};

int main(int argc, char **argv)
{
    TApplication App(argc, argv);
    TfrmStartScreenTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "fStartScreenTest.moc"
