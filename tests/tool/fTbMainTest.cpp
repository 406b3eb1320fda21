// The main window's layout, action table, view routines and zoom arithmetic, driven
// headless without the start-up (no skin, no start window).
#include "tool/fTbMain.h"

#include "tool/Application.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <memory>

// Each private slot below runs as one test function, with init and cleanup around it, so every
// test starts from a freshly built window. The window is never started up normally: the tests set
// its state fields directly and call its view routines one at a time.
class TfrmTbMainTest : public QObject
{
    Q_OBJECT

private:
    // The window under test. It is recreated before each test and destroyed after it, so no
    // picture, panel text or enabled state carries over from one test to the next.
    std::unique_ptr<TfrmTbMain> Form;

    // Shows the window with a scroll box whose client area is ClientW by ClientH, the
    // start-up's first-show step marked done so that no skin is read.
    void ShowWithClient(int ClientW, int ClientH)
    {
        Form->FShown = true;
        // Clears any maximised or other window state, so that the explicit 1200 by 900 size below
        // takes effect.
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1200, 900);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // The frame is counted on both sides. With a frame of 1 and a client area of 600 by 400,
        // the fixed outer size is 602 by 402.
        const int Frame = Form->scbMain->frameWidth();
        Form->scbMain->setFixedSize(ClientW + 2 * Frame, ClientH + 2 * Frame);
        // Lets the new fixed size reach the scroll box's layout before the viewport is measured.
        QCoreApplication::processEvents();
        // Confirms that no scroll bar is taking room from the client area the tests compute their
        // fits against.
        QCOMPARE(Form->scbMain->viewport()->size(), QSize(ClientW, ClientH));
    }

    // Places a picture of W by H in imgMain directly, as paste and open will.
    void PlacePicture(int W, int H)
    {
        // The bitmap size is what the fit and zoom arithmetic reads; PictureChanged must follow so
        // the image control picks up the new size.
        Form->imgMain->Bitmap().SetSize(W, H);
        Form->imgMain->PictureChanged();
        Form->pnlBack->setVisible(true);
        // The zoom commands run only while enabled (see ZoomCommandsRunOnlyWhileEnabled), so the
        // picture actions must be switched on before any fit is triggered.
        Form->EnablePictureActions(true);
        // a small panel first, so that no scroll bar of an earlier picture is left
        Form->pnlBack->resize(1, 1);
        // Recomputes the display panel's position and the zoom text in panel 4 for the new
        // picture.
        Form->CenterPicture();
    }

    // Text of status panel Index; panels 1 to 4 carry the position in the list, the name, the
    // picture size and the zoom.
    QString Panel(int Index) const { return Form->barStatus->PanelText(Index); }
    // The display panel's size, which the fit tests treat as the size the picture is shown at.
    QSize Display() const { return Form->pnlBack->size(); }

private slots:
    void init() { Form = std::make_unique<TfrmTbMain>(); }
    void cleanup() { Form.reset(); }

    void RoundHalfEvenTakesHalvesToEven()
    {
        const struct {
            long double Value;
            int Expected;
        } Cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {12.5L, 12}, {37.5L, 38}, {-0.5L, 0},
            {-1.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {66.6667L, 67}};
        for (const auto &Case : Cases)
            QCOMPARE(RoundHalfEven(Case.Value), Case.Expected);
    }

    void ActionTableAtStart()
    {
        const struct {
            QAction *TfrmTbMain::*Action;
            const char *Caption;
            const char *Hint;
            QKeySequence Shortcut;
            bool Enabled;
        } Table[] = {
            {&TfrmTbMain::actFileOpen, "&open", "Open|Open a file", QKeySequence("Ctrl+O"), true},
            {&TfrmTbMain::actFileSave, "&save...", " Save Image ", QKeySequence("Ctrl+S"), false},
            {&TfrmTbMain::actExit, "e&xit", "Exit|Exit application", {}, true},
            {&TfrmTbMain::actNext, "next", " Next Image ", {}, false},
            {&TfrmTbMain::actPrev, "prev.", " Previous Image ", {}, false},
            {&TfrmTbMain::actActSize, "Actual Size", "", {}, false},
            {&TfrmTbMain::actFitWidth, "Fit Width", "", {}, false},
            {&TfrmTbMain::actFitHeight, "Fit Height", "", {}, false},
            {&TfrmTbMain::actFitPage, "Fit to Page", "", {}, false},
            {&TfrmTbMain::actResize, "resize", " Resize Image ", {}, false},
            {&TfrmTbMain::actCrop, "crop", " Crop Image ", {}, false},
            {&TfrmTbMain::actRotate, "Rotate", " Rotate Image ", {}, false},
            {&TfrmTbMain::actBatchResize, "bulk resize", " Batch Resize ", {}, true},
            {&TfrmTbMain::actPaste, "paste", " Paste Image ", {}, true},
            {&TfrmTbMain::actCapture, "capture", " Screen Capture ", {}, true},
            {&TfrmTbMain::actUndo, "undo", " Undo Changes ", {}, false},
            {&TfrmTbMain::actText, "add text", "", {}, false},
        };
        QCOMPARE(Form->lstActions.size(), qsizetype(std::size(Table)));
        for (qsizetype I = 0; I < Form->lstActions.size(); ++I) {
            const auto &Row = Table[I];
            QAction *Action = Form.get()->*Row.Action;
            QVERIFY(Action);
            QCOMPARE(Form->lstActions.at(I), Action);
            QCOMPARE(Action->text(), QString::fromUtf8(Row.Caption));
            // Only the picture-dependent actions start disabled; open, exit, batch resize, paste
            // and capture are enabled before any picture exists.
            QCOMPARE(ActionHint(Action), QString::fromUtf8(Row.Hint));
            QCOMPARE(Action->shortcut(), Row.Shortcut);
            QCOMPARE(Action->isEnabled(), Row.Enabled);
        }
        // the status panels and the crop frame start empty and hidden
        for (int I = 0; I < 9; ++I)
            QVERIFY(Panel(I).isEmpty());
        // No picture has been placed yet, so both the display panel and the crop frame must still
        // be hidden.
        QVERIFY(Form->pnlBack->isHidden());
        QVERIFY(Form->shpSelect->isHidden());
        QCOMPARE(Form->windowTitle(), QStringLiteral("Image Tambrix"));
    }

    // The window fits a 1024-pixel screen: the status panels give way there and have their
    // full widths where there is room.
    void FitsANarrowScreen()
    {
        Form->FShown = true;
        Form->setWindowState(Qt::WindowNoState);
        // The minimum size hint bounds how narrow the layout can go, so it must fit within 1024
        // pixels for the resize below to hold.
        QVERIFY(Form->minimumSizeHint().width() <= 1024);
        Form->resize(1024, 700);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QCOMPARE(Form->width(), 1024);
        Form->resize(1300, 700);
        // QTRY_COMPARE waits for the layout to follow the resize. 300 and 120 are the full widths
        // of panels 2 and 8 from the Widths table further down.
        QTRY_COMPARE(Form->barStatus->Panel(2)->width(), 300);
        QCOMPARE(Form->barStatus->Panel(8)->width(), 120);
    }

    void ToolBarAndMenuFollowTheActions()
    {
        // measured on the shown window, where the main window's layout has placed the bar
        Form->FShown = true;
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1200, 700);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // The bar height must leave room for the 70-pixel buttons checked below.
        QCOMPARE(Form->barTool->height(), 81);
        const auto LeftInBar = [this](QWidget *Control) {
            return Control->mapTo(Form->barTool, QPoint()).x();
        };
        // The separator starts at the indent of 5 and is 10 wide, so the first button begins at
        // 15.
        QCOMPARE(LeftInBar(Form->btnSep1), 5); // the indent
        QCOMPARE(Form->btnSep1->width(), 10);
        QCOMPARE(LeftInBar(Form->btnSelFile), 15);
        // Six 65-wide buttons (open, save, close, paste, capture, undo) plus a gap of 8: 15 + 390
        // + 8 gives 413.
        QCOMPARE(LeftInBar(Form->btnBatch), 15 + 6 * 65 + 8);
        // The 75-wide batch button and another gap of 8 follow: 413 + 75 + 8 gives 496.
        QCOMPARE(LeftInBar(Form->btnPrev), 15 + 6 * 65 + 8 + 75 + 8);
        for (TSpeedButton *Button : {Form->btnSelFile, Form->btnBatch, Form->btnSettings}) {
            const QRect InBar(Button->mapTo(Form->barTool, QPoint()), Button->size());
            QVERIFY(Form->barTool->rect().contains(InBar));
            // A visible region smaller than the button's own rect would mean a neighbour or the
            // bar's edge is clipping it.
            QCOMPARE(Button->visibleRegion().boundingRect(), Button->rect()); // not cut off
        }
        const struct {
            TSpeedButton *TfrmTbMain::*Button;
            const char *Caption;
            const char *Tooltip;
            int Width;
        } Buttons[] = {
            {&TfrmTbMain::btnSelFile, "open", "Open Image ", 65},
            {&TfrmTbMain::btnSave, "&save...", " Save Image ", 65},
            {&TfrmTbMain::btnClose, "close", " Close Image ", 65},
            {&TfrmTbMain::btnPaste, "paste", " Paste Image ", 65},
            {&TfrmTbMain::btnShot, "capture", " Screen Capture ", 65},
            {&TfrmTbMain::btnUndo, "undo", " Undo Changes ", 65},
            {&TfrmTbMain::btnBatch, "bulk resize", " Batch Resize ", 75},
            {&TfrmTbMain::btnPrev, "prev.", " Previous Image ", 65},
            {&TfrmTbMain::btnRight, "next", " Next Image ", 65},
            {&TfrmTbMain::btnResize, "resize", " Resize Image ", 65},
            {&TfrmTbMain::btnCrop, "crop", " Crop Image ", 65},
            {&TfrmTbMain::btnRotate, "Rotate", " Rotate Image ", 65},
            {&TfrmTbMain::btnText, "add text", "", 65},
            {&TfrmTbMain::btnHelp, "help", " Help ", 65},
            {&TfrmTbMain::btnSettings, "settings", " Settings  ", 65},
        };
        for (const auto &Row : Buttons) {
            TSpeedButton *Button = Form.get()->*Row.Button;
            QCOMPARE(Button->text(), QString::fromUtf8(Row.Caption));
            QCOMPARE(Button->Hint, QString::fromUtf8(Row.Tooltip));
            QCOMPARE(Button->size(), QSize(Row.Width, 70));
        }
        // These two buttons depend on a picture and none is shown yet.
        QVERIFY(!Form->btnClose->isEnabled());
        QVERIFY(!Form->btnSave->isEnabled());

        // a bound button follows its action's enabled state and runs it
        QSignalSpy Triggered(Form->actPaste, &QAction::triggered);
        Form->btnPaste->click();
        QCOMPARE(Triggered.count(), 1);
        // The button is bound to the action, so enabling actFileSave must enable btnSave without
        // any call on the button.
        Form->actFileSave->setEnabled(true);
        QVERIFY(Form->btnSave->isEnabled());
        QSignalSpy Opened(Form->actFileOpen, &QAction::triggered);
        // the open command runs its dialog, cancelled here
        QTimer::singleShot(0, this, [] {
            if (QWidget *Box = QApplication::activeModalWidget())
                Box->close();
        });
        Form->btnSelFile->click();
        QCOMPARE(Opened.count(), 1);

        // Separators are listed as "-" so that each menu's shape can be compared as a single list.
        const auto Texts = [](QMenu *Menu) {
            QStringList Result;
            for (const QAction *Item : Menu->actions())
                Result << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
            return Result;
        };
        QCOMPARE(Texts(Form->mniFile), QStringList({"&open", "&save...", "-", "e&xit"}));
        QCOMPARE(Texts(Form->mniView),
            QStringList({"Fit to Page", "Fit Width", "Fit Height", "Actual Size"}));
        QCOMPARE(Texts(Form->mniHelp), QStringList({"On-Line Help", "-", "About"}));

        // Full panel widths, compared one by one against the nine panels of the status bar.
        const int Widths[] = {20, 60, 300, 80, 70, 150, 150, 120, 120};
        QCOMPARE(Form->barStatus->PanelCount(), 9);
        for (int I = 0; I < 9; ++I)
            QCOMPARE(Form->barStatus->Panel(I)->width(), Widths[I]);
        QCOMPARE(
            Form->lstFiles->Mask(), QStringLiteral("*.bmp;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.png"));
        // imgOK is checked for its size and its 24-bit pixel format.
        QCOMPARE(Form->imgOK->PictureSize(), QSize(122, 129));
        QCOMPARE(Form->imgOK->Bitmap().PixelFormat(), TPixelFormat::pf24bit);
    }

    void FitWidthAndFitHeight()
    {
        ShowWithClient(600, 400);
        PlacePicture(1000, 750);
        Form->actFitWidth->trigger();
        // 1000 by 750 fitted to 600 wide: the height is 750 × 600 / 1000 = 450, and the zoom is
        // 600 / 1000 = 60%.
        QCOMPARE(Display(), QSize(600, 450));
        QCOMPARE(Panel(4), QStringLiteral("60%"));

        PlacePicture(801, 600);
        Form->actFitHeight->trigger();
        // 801 by 600 fitted to 400 high: the width is 801 × 400 / 600 = 534, and the zoom is 400 /
        // 600, about 66.67%, shown as 67%.
        QCOMPARE(Display(), QSize(534, 400));
        QCOMPARE(Panel(4), QStringLiteral("67%"));
    }

    void FitsNeverEnlarge()
    {
        ShowWithClient(600, 400);
        PlacePicture(200, 100);
        // Centring is measured against the scroll box's outer size, frame included, not against
        // the client area.
        const int Outer = Form->scbMain->width();
        const int OuterH = Form->scbMain->height();
        for (QAction *Fit :
            {Form->actFitWidth, Form->actFitHeight, Form->actFitPage, Form->actActSize}) {
            // Shrinking the panel first means each fit must set the size again, rather than merely
            // leaving the previous one in place.
            Form->pnlBack->resize(10, 10);
            Fit->trigger();
            QCOMPARE(Display(), QSize(200, 100));
            QCOMPARE(Panel(4), QStringLiteral("100%"));
            // centred by half the outer size's excess, rounded halves to even
            QCOMPARE(Form->pnlBack->x(), RoundHalfEven((Outer - 200) / 2.0L));
            QCOMPARE(Form->pnlBack->y(), RoundHalfEven((OuterH - 100) / 2.0L));
        }
        // Actual Size keeps a large picture at its own size, at the top left
        PlacePicture(1500, 900);
        Form->actActSize->trigger();
        QCOMPARE(Display(), QSize(1500, 900));
        QCOMPARE(Form->pnlBack->pos(), QPoint(0, 0));
        QCOMPARE(Panel(4), QStringLiteral("100%"));
    }

    void CenteringRoundsHalvesToEven()
    {
        ShowWithClient(600, 400);
        const int Outer = Form->scbMain->width();
        // With a frame adding 5 or more, the picture (Outer − 5 wide) would be wider than the 600
        // client area and would be placed at 0 instead of centred.
        if (Outer - 600 >= 5)
            QSKIP("the scroll box frame is too wide for these offsets");
        // outer width exceeding the panel by 5 gives 2, by 7 gives 4
        for (const auto &[Excess, Left] : {std::pair{5, 2}, std::pair{7, 4}}) {
            PlacePicture(Outer - Excess, 100);
            Form->actActSize->trigger();
            QCOMPARE(Form->pnlBack->x(), Left);
        }
    }

    void FitPageChoosesBySideOfTheOuterBox()
    {
        ShowWithClient(600, 400);
        const QSize Outer = Form->scbMain->size();
        // equal quotients fit the width
        PlacePicture(Outer.width() * 2, Outer.height() * 2);
        Form->actFitPage->trigger();
        QCOMPARE(Display().width(), 600);
        QCOMPARE(Display().height(),
            RoundHalfEven(600.0L * (Outer.height() * 2.0) / (Outer.width() * 2.0)));
        // a taller picture fits the height
        PlacePicture(1000, 2000);
        Form->actFitPage->trigger();
        // 1000 by 2000 fitted to 400 high gives a width of 200 and a zoom of 400 / 2000 = 20%.
        QCOMPARE(Display(), QSize(200, 400));
        QCOMPARE(Panel(4), QStringLiteral("20%"));
    }

    // The scroll bars follow the display panel: a hidden panel needs none, so the next
    // picture is fitted to the whole client area, not to what a scroll bar of the last one
    // left of it.
    void HiddenPanelLeavesNoScrollBars()
    {
        ShowWithClient(600, 400);
        PlacePicture(1500, 900);
        Form->actActSize->trigger();
        // The 1500-wide picture at actual size needs scroll bars, so the viewport narrows.
        QVERIFY(Form->scbMain->viewport()->width() < 600);
        Form->pnlBack->setVisible(false);
        // Hiding the display panel must remove the scroll bars at once, with no further call.
        QCOMPARE(Form->scbMain->viewport()->size(), QSize(600, 400));

        Form->imgMain->Bitmap().SetSize(1000, 750);
        Form->imgMain->PictureChanged();
        Form->ShowPicture(1);
        // 1000 by 750 fitted to the full 400 height: 1000 × 400 / 750 = 533.33, which gives 533.
        // With a scroll bar still in place, the fit would have been made against a smaller area.
        QCOMPARE(Display(), QSize(533, 400));
        QCOMPARE(Form->pnlBack->x(), RoundHalfEven((Form->scbMain->width() - 533) / 2.0L));
        QCOMPARE(Form->scbMain->viewport()->size(), QSize(600, 400));
    }

    void ZoomTextRoundsHalvesToEven()
    {
        ShowWithClient(600, 400);
        PlacePicture(800, 100);
        // The zoom is the panel width over the picture width. 300 / 800 is 37.5%, shown as 38; 100
        // / 800 is 12.5%, shown as 12.
        for (const auto &[Width, Text] : {std::pair{300, "38%"}, std::pair{100, "12%"}}) {
            Form->pnlBack->resize(Width, 50);
            // CenterPicture recomputes the zoom text from the panel's current size, not from a fit
            // command.
            Form->CenterPicture();
            QCOMPARE(Panel(4), QString::fromUtf8(Text));
        }
    }

    void ZoomCommandsRunOnlyWhileEnabled()
    {
        ShowWithClient(600, 400);
        PlacePicture(1000, 750);
        // The size 33 by 44 and the empty panel 4 act as markers: any zoom command that ran would
        // change one of them.
        Form->pnlBack->resize(33, 44);
        Form->barStatus->SetPanelText(4, QString());
        // QAction::trigger does nothing on a disabled action, so none of the four commands below
        // may run.
        Form->EnablePictureActions(false);
        for (QAction *Fit :
            {Form->actFitWidth, Form->actFitHeight, Form->actFitPage, Form->actActSize})
            Fit->trigger();
        QCOMPARE(Display(), QSize(33, 44));
        QVERIFY(Panel(4).isEmpty());
    }

    void EnablePictureActionsFollowsPictureAndFolderList()
    {
        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        for (const char *Name : {"b.JPG", "a.bmp", "c.png", "notes.txt"}) {
            QFile File(Dir.filePath(QString::fromUtf8(Name)));
            QVERIFY(File.open(QIODevice::WriteOnly));
        }
        Form->lstFiles->ApplyFilePath(Dir.path());
        // The mask keeps only the picture files and matches extensions without regard to case
        // (b.JPG passes); the list comes back sorted by name.
        QCOMPARE(Form->lstFiles->Items(), QStringList({"a.bmp", "b.JPG", "c.png"}));

        const struct {
            bool HasPicture;
            int Index;
            // Next and Prev follow the list index, not the picture. With no selection (-1) next is
            // still offered and previous is not.
            bool Next, Prev;
        } Cases[] = {
            {true, 1, true, true},    // second of three
            {true, 2, false, true},   // last
            {true, 0, true, false},   // first
            {false, -1, true, false}, // nothing selected, no picture
        };
        QAction *const PictureActions[] = {Form->actFileSave, Form->actResize, Form->actCrop,
            Form->actRotate, Form->actFitWidth, Form->actFitHeight, Form->actFitPage,
            Form->actActSize, Form->actText};
        for (const auto &Case : Cases) {
            Form->lstFiles->SetItemIndex(Case.Index);
            Form->EnablePictureActions(Case.HasPicture);
            for (QAction *Action : PictureActions)
                QCOMPARE(Action->isEnabled(), Case.HasPicture);
            QCOMPARE(Form->btnClose->isEnabled(), Case.HasPicture);
            QCOMPARE(Form->actNext->isEnabled(), Case.Next);
            QCOMPARE(Form->actPrev->isEnabled(), Case.Prev);
            // actions outside the routine keep their state
            QVERIFY(!Form->actUndo->isEnabled());
            QVERIFY(Form->actPaste->isEnabled());
        }

        // a folder of one file: neither next nor previous
        QTemporaryDir One;
        QFile File(One.filePath(QStringLiteral("only.gif")));
        QVERIFY(File.open(QIODevice::WriteOnly));
        // Given a file rather than a folder, ApplyFilePath lists that file's folder. With one
        // file, index 0 is both first and last.
        Form->lstFiles->ApplyFilePath(File.fileName());
        Form->lstFiles->SetItemIndex(0);
        Form->EnablePictureActions(true);
        QVERIFY(!Form->actNext->isEnabled());
        QVERIFY(!Form->actPrev->isEnabled());
    }

    void CaptionAndStatusForNamedAndUnnamedPictures()
    {
        ShowWithClient(600, 400);
        QTemporaryDir Dir;
        for (const char *Name : {"a.jpg", "b.jpg", "c.jpg"}) {
            QFile File(Dir.filePath(QString::fromUtf8(Name)));
            QVERIFY(File.open(QIODevice::WriteOnly));
        }
        Form->lstFiles->ApplyFilePath(Dir.path());
        // Index 1 is shown one-based in panel 1 as "2/3".
        Form->lstFiles->SetItemIndex(1);
        Form->FTitle = QStringLiteral("Pics");
        Form->FFileName = Dir.filePath(QStringLiteral("b.jpg"));
        PlacePicture(800, 600);
        // A 400-wide panel for an 800-wide picture gives a zoom of 50%.
        Form->pnlBack->resize(400, 300);
        Form->UpdateCaptionAndStatus();
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics [b.jpg]"));
        QCOMPARE(Panel(1), QStringLiteral("2/3"));
        QCOMPARE(Panel(2), QStringLiteral("b.jpg"));
        QCOMPARE(Panel(3), QStringLiteral("800x600"));
        QCOMPARE(Panel(4), QStringLiteral("50%"));

        // an unnamed picture: panel 1 is not written, panel 2 is emptied
        Form->ClearView();
        QVERIFY(Panel(1).isEmpty());
        // Setting panel 1 by hand shows that UpdateCaptionAndStatus leaves it untouched when there
        // is no file name.
        Form->barStatus->SetPanelText(1, QStringLiteral("kept"));
        Form->UpdateCaptionAndStatus();
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics [<Noname>]"));
        QCOMPARE(Panel(1), QStringLiteral("kept"));
        QVERIFY(Panel(2).isEmpty());
        QCOMPARE(Panel(3), QStringLiteral("800x600"));
        QCOMPARE(Panel(4), QStringLiteral("50%"));
    }

    void ClearViewEmptiesCaptionFileAndStatus()
    {
        ShowWithClient(600, 400);
        PlacePicture(640, 480);
        Form->FTitle = QStringLiteral("Pics");
        Form->FFileName = QStringLiteral("/x/y.bmp");
        Form->FModified = true;
        Form->shpSelect->setVisible(true);
        // Each panel gets its own marker text, so it is visible exactly which panels ClearView
        // empties: 1 to 6 are cleared, while 0 and 7 keep their text.
        for (int I = 0; I < 9; ++I)
            Form->barStatus->SetPanelText(I, QStringLiteral("p%1").arg(I));
        Form->ClearView();
        QVERIFY(Form->shpSelect->isHidden());
        QVERIFY(Form->FFileName.isEmpty());
        // With no file name left, the caption falls back to the bare title, without the bracketed
        // name.
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics"));
        for (int I = 1; I <= 6; ++I)
            QVERIFY(Panel(I).isEmpty());
        QCOMPARE(Panel(0), QStringLiteral("p0"));
        QCOMPARE(Panel(7), QStringLiteral("p7"));
        // the picture, its panel and the modified flag stay
        QVERIFY(Form->pnlBack->isVisible());
        QCOMPARE(Form->imgMain->PictureSize(), QSize(640, 480));
        QVERIFY(Form->FModified);
        QVERIFY(Form->actFitPage->isEnabled());
    }

    void PictureIsShownStretchedToTheDisplayPanel()
    {
        ShowWithClient(600, 400);
        // a 2 by 1 picture: red on the left, blue on the right
        QImage Source(2, 1, QImage::Format_RGB32);
        Source.setPixel(0, 0, qRgb(255, 0, 0));
        Source.setPixel(1, 0, qRgb(0, 0, 255));
        Form->imgMain->Bitmap().AssignImage(Source);
        Form->imgMain->PictureChanged();
        Form->pnlBack->setVisible(true);
        Form->pnlBack->resize(200, 100);
        // The image control follows the display panel's size, so resizing the panel is enough to
        // set the shown size.
        QCOMPARE(Form->imgMain->size(), QSize(200, 100));
        QImage Shown = Form->imgMain->grab().toImage();
        QCOMPARE(Shown.size(), QSize(200, 100));
        // At x = 10 the pixel lies in the left half, which comes from source pixel 0; at 190 it
        // lies in the right half.
        QCOMPARE(QColor(Shown.pixel(10, 50)), QColor(Qt::red));
        QCOMPARE(QColor(Shown.pixel(190, 50)), QColor(Qt::blue));

        // a change of the pixels shows after PictureChanged
        Source.fill(qRgb(0, 255, 0));
        Form->imgMain->Bitmap().AssignImage(Source);
        // The shown image updates only once PictureChanged has been called after the pixels
        // change.
        Form->imgMain->PictureChanged();
        Shown = Form->imgMain->grab().toImage();
        QCOMPARE(QColor(Shown.pixel(10, 50)), QColor(Qt::green));
        // and a new display size rescales it
        Form->pnlBack->resize(40, 30);
        QCOMPARE(Form->imgMain->grab().toImage().size(), QSize(40, 30));
    }

    void FolderListReadsTheStartingFolderWhenFirstUsed()
    {
        QTemporaryDir Dir;
        const QString Before = QDir::currentPath();
        // The guard puts the working folder back even if a check below fails, so later tests are
        // unaffected.
        const auto Restore = qScopeGuard([&Before] { QDir::setCurrent(Before); });
        QVERIFY(QDir::setCurrent(Dir.path()));
        TFileListBox List;
        List.SetMask(QStringLiteral("*.bmp;*.jpg"));
        // The files are created after the list and its mask are set up, so the list can only see
        // them if it reads the folder when first asked for its items.
        for (const char *Name : {"z.BMP", "m.jpg", "a.txt"}) {
            QFile File(Dir.filePath(QString::fromUtf8(Name)));
            QVERIFY(File.open(QIODevice::WriteOnly));
        }
        QCOMPARE(List.Items(), QStringList({"m.jpg", "z.BMP"}));
        QCOMPARE(List.ItemIndex(), -1);
        // IndexOf ignores case, so "Z.bmp" finds z.BMP at position 1; a name the mask excludes is
        // not found (-1).
        QCOMPARE(List.IndexOf(QStringLiteral("Z.bmp")), 1);
        QCOMPARE(List.IndexOf(QStringLiteral("a.txt")), -1);
    }

    // The save dialog starts on its last file and file type and reports the type chosen.
    void PictureDialogKeepsItsFileAndFileType()
    {
        QTemporaryDir Dir;
        TPictureDialog Dialog(TPictureDialog::TKind::Save);
        Dialog.Filter = QString::fromUtf8(SavePictureFilter);
        // The value 2 here, together with the value 3 after the zero-based nameFilters().at(2) is
        // chosen, shows that FilterIndex counts from one.
        Dialog.FilterIndex = 2;
        Dialog.FileName = Dir.filePath(QStringLiteral("old.jpg"));
        QStringList Seen;
        QTimer::singleShot(0, this, [&Seen, &Dir] {
            auto *Box = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!Box)
                return;
            // Records the filter and folder the dialog opened with, before they are changed below.
            Seen << Box->selectedNameFilter() << Box->directory().absolutePath();
            Box->selectNameFilter(Box->nameFilters().at(2));
            Box->selectFile(Dir.filePath(QStringLiteral("new.gif")));
            // accept is a slot, so it is invoked through the meta-object, just as a press of the
            // dialog's button would run it.
            QMetaObject::invokeMethod(Box, "accept");
        });
        QVERIFY(Dialog.Execute(nullptr));
        QCOMPARE(Seen.size(), 2);
        QVERIFY2(Seen.at(0).startsWith(QStringLiteral("JPEG Image File")), qPrintable(Seen.at(0)));
        // The dialog starts in the folder of its last FileName.
        QCOMPARE(Seen.at(1), QDir(Dir.path()).absolutePath());
        QCOMPARE(Dialog.FilterIndex, 3);
        QCOMPARE(Dialog.FileName, Dir.filePath(QStringLiteral("new.gif")));

        // a cancelled run changes nothing
        QTimer::singleShot(0, this, [] {
            if (QWidget *Box = QApplication::activeModalWidget())
                Box->close();
        });
        // Execute returns false when the dialog is closed, and leaves both the file type and the
        // file name as they were.
        QVERIFY(!Dialog.Execute(nullptr));
        QCOMPARE(Dialog.FilterIndex, 3);
        QCOMPARE(Dialog.FileName, Dir.filePath(QStringLiteral("new.gif")));
    }

    void DialogFiltersBecomeQtNameFilters()
    {
        TPictureDialog Dialog(TPictureDialog::TKind::Open);
        Dialog.Filter = QString::fromUtf8(OpenPictureFilter);
        // In each Qt name filter, the entry's semicolon-separated patterns become a
        // space-separated list, as the JPEG entry shows: "*.jpg;*jpeg" turns into "*.jpg *jpeg".
        QCOMPARE(Dialog.NameFilters(),
            QStringList({"All Images  (*.bmp *.gif *.jpg *.jpeg)", "Bitmaps (*.bmp) (*.bmp)",
                "JPEG Image File (*.jpg;*jpeg) (*.jpg *jpeg)",
                "CompuServe GIF Image (*.gif) (*.gif)"}));
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any widget is made; qExec then runs every private
    // slot, with init and cleanup around each one.
    TApplication App(argc, argv);
    TfrmTbMainTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "fTbMainTest.moc"
