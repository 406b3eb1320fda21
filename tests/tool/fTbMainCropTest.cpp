// The crop frame driven with real mouse events over the display panel, its zones and
// cursors, the crop status and rectangle, and the crop and rotate commands.
#include "tool/Application.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QPointer>
#include <QTest>

#include <memory>

class TfrmTbMainCropTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfrmTbMain> Form;

    // Shows the window with a picture of PW by PH in a display panel of DW by DH.
    void ShowPicture(int PW, int PH, int DW, int DH)
    {
        Form->FShown = true; // no skin is read
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1100, 800);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QImage White(PW, PH, QImage::Format_RGB32);
        White.fill(Qt::white);
        Form->imgMain->Bitmap().AssignImage(White);
        Form->imgMain->PictureChanged();
        Form->pnlBack->setVisible(true);
        Form->EnablePictureActions(true);
        Form->pnlBack->resize(DW, DH);
        Form->CenterPicture();
        QCoreApplication::processEvents();
    }

    // Mouse actions at positions in display pixels, sent through the window as the window
    // system sends them, so that they reach the control under the mouse, or the one that
    // holds the mouse while a button is down.
    QWidget *Panel() const { return Form->pnlBack; }
    QPoint InWindow(QPoint P) const { return Panel()->mapTo(Form.get(), P); }
    void Press(QPoint P, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mousePress(Form->windowHandle(), Button, {}, InWindow(P));
    }
    void MoveTo(QPoint P) { QTest::mouseMove(Form->windowHandle(), InWindow(P)); }
    void Release(QPoint P, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mouseRelease(Form->windowHandle(), Button, {}, InWindow(P));
    }
    void Click(QPoint P, Qt::MouseButton Button = Qt::LeftButton)
    {
        Press(P, Button);
        Release(P, Button);
    }

    // Places a shown frame directly, for the cases that start from a given frame.
    void PlaceFrame(int L, int T, int W, int H)
    {
        Form->shpSelect->SetBounds(L, T, W, H);
        Form->shpSelect->setVisible(true);
    }
    QRect Frame() const
    {
        const TShape *S = Form->shpSelect;
        return QRect(S->Left(), S->Top(), S->Width(), S->Height());
    }
    QString Status(int Index) const { return Form->barStatus->PanelText(Index); }

    // A picture whose every pixel tells its place: red 30 a column, green 40 a row.
    static QImage PlacePicture(int W, int H)
    {
        QImage Image(W, H, QImage::Format_RGB32);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                Image.setPixel(X, Y, qRgb(30 * X, 40 * Y, 7));
        return Image;
    }
    void ShowPlacePicture(int W, int H, int DW, int DH)
    {
        ShowPicture(W, H, DW, DH);
        Form->imgMain->Bitmap().AssignImage(PlacePicture(W, H));
        Form->imgMain->PictureChanged();
    }
    QImage Shown() const { return Form->imgMain->Bitmap().ToImage(); }

private slots:
    void init() { Form = std::make_unique<TfrmTbMain>(); }
    void cleanup() { Form.reset(); }

    void ZonesAndTheirCursors()
    {
        ShowPicture(400, 300, 400, 300);
        const struct {
            int W, H, X, Y, Zone;
            Qt::CursorShape Cursor;
        } Cases[] = {
            {100, 50, 2, 2, 7, Qt::SizeFDiagCursor},
            {100, 50, 97, 48, 3, Qt::SizeFDiagCursor},
            {100, 50, 3, 46, 5, Qt::SizeBDiagCursor},
            {100, 50, 96, 0, 1, Qt::SizeBDiagCursor},
            {100, 50, 50, 3, 0, Qt::SizeVerCursor},
            {100, 50, 50, 46, 4, Qt::SizeVerCursor},
            {100, 50, 0, 25, 6, Qt::SizeHorCursor},
            {100, 50, 96, 25, 2, Qt::SizeHorCursor},
            {100, 50, 4, 4, 8, Qt::SizeAllCursor},
            {100, 50, 95, 45, 8, Qt::SizeAllCursor},
            // no inside: the bands overlap and the order of the tests decides
            {6, 6, 3, 3, 7, Qt::SizeFDiagCursor},
            {6, 6, 4, 4, 3, Qt::SizeFDiagCursor},
            {6, 6, 4, 1, 1, Qt::SizeBDiagCursor},
        };
        for (const auto &Case : Cases) {
            const QByteArray Name = QStringLiteral("%1x%2 at %3,%4")
                                        .arg(Case.W)
                                        .arg(Case.H)
                                        .arg(Case.X)
                                        .arg(Case.Y)
                                        .toUtf8();
            PlaceFrame(150, 100, Case.W, Case.H);
            QCOMPARE(Form->HitZone(Case.X, Case.Y), Case.Zone);
            // hovering there (no button down) records the zone and shows its cursor
            MoveTo(QPoint(150 + Case.X, 100 + Case.Y));
            QVERIFY2(Form->shpSelect->Tag == Case.Zone, Name.constData());
            QVERIFY2(Form->shpSelect->cursor().shape() == Case.Cursor, Name.constData());
        }
        // a zone outside the table shows the four-way arrow
        Form->shpSelect->Tag = 1;
        Form->UpdateZoneCursor();
        Form->shpSelect->Tag = 42;
        Form->UpdateZoneCursor();
        QCOMPARE(Form->shpSelect->cursor().shape(), Qt::SizeAllCursor);
    }

    void PressAndDragDrawAFrameInsideThePanel()
    {
        ShowPicture(400, 300, 400, 300);
        Press(QPoint(100, 80));
        QVERIFY(Form->shpSelect->isVisible());
        QCOMPARE(Frame(), QRect(100, 80, 0, 0));
        MoveTo(QPoint(40, 200));
        QCOMPARE(Frame(), QRect(40, 80, 60, 120));
        QCOMPARE(Status(5), QStringLiteral("Crop Pos: 40,80"));
        QCOMPARE(Status(6), QStringLiteral("Crop Size: 60x120"));
        // past the panel's edges the frame stops at them
        MoveTo(QPoint(500, -20));
        QCOMPARE(Frame(), QRect(100, 0, 300, 80));
        Release(QPoint(500, -20));
        // moves without a button no longer stretch it, and end a text drag
        Form->FDraggingText = true;
        MoveTo(QPoint(10, 10));
        QVERIFY(!Form->FDraggingText);
        QCOMPARE(Frame(), QRect(100, 0, 300, 80));
        QCOMPARE(Status(6), QStringLiteral("Crop Size: 300x80"));
    }

    void PressWithoutMoveGivesAFrameThatCannotBeGrabbed()
    {
        ShowPicture(400, 300, 400, 300);
        Click(QPoint(100, 80), Qt::RightButton);
        QVERIFY(Form->shpSelect->isVisible());
        QCOMPARE(Frame(), QRect(100, 80, 0, 0));
        QCOMPARE(Status(5), QStringLiteral("Crop Pos: 100,80"));
        QCOMPARE(Status(6), QStringLiteral("Crop Size: 0x0"));
        // the next press at the same place reaches the picture, which hides the frame
        Click(QPoint(100, 80));
        QVERIFY(Form->shpSelect->isHidden());
        QVERIFY(Status(5).isEmpty());
        QVERIFY(Status(6).isEmpty());
    }

    void PressOnTheFrameMovesOrSizesIt()
    {
        ShowPicture(400, 300, 400, 300);
        const struct {
            const char *Name;
            QRect Start;
            QPoint Grab;         // hover and press here
            QList<QPoint> Moves; // then move through these
            QRect End;
        } Cases[] = {
            {"inside, right past the panel", {250, 100, 100, 50}, {300, 125}, {{400, 125}},
                {300, 100, 100, 50}},
            {"inside, right then left past the panel", {250, 100, 100, 50}, {300, 125},
                {{400, 125}, {-100, 125}}, {0, 100, 100, 50}},
            {"left edge of a flush-right frame", {300, 100, 100, 50}, {301, 125}, {{311, 125}},
                {300, 100, 90, 50}},
            {"right edge past the panel", {250, 100, 100, 50}, {348, 125}, {{420, 125}},
                {250, 100, 170, 50}},
            {"right edge, one more step", {250, 100, 100, 50}, {348, 125}, {{420, 125}, {421, 125}},
                {230, 100, 171, 50}},
            {"top-left corner", {250, 100, 100, 50}, {251, 101}, {{241, 91}}, {240, 90, 110, 60}},
            {"bottom edge", {250, 100, 100, 50}, {300, 148}, {{300, 170}}, {250, 100, 100, 70}},
            {"top edge held at the panel's top", {250, 10, 100, 50}, {300, 11}, {{300, -15}},
                {250, 0, 100, 76}},
            {"right edge across the left one", {250, 100, 100, 50}, {348, 125}, {{240, 125}},
                {250, 100, -10, 50}},
        };
        for (const auto &Case : Cases) {
            PlaceFrame(Case.Start.x(), Case.Start.y(), Case.Start.width(), Case.Start.height());
            MoveTo(Case.Grab);
            Press(Case.Grab);
            QVERIFY2(Form->shpSelect->isVisible(), Case.Name);
            for (const QPoint &P : Case.Moves)
                MoveTo(P);
            Release(Case.Moves.constLast());
            QVERIFY2(Frame() == Case.End, Case.Name);
        }
        // the last frame has a negative width: the status says so, and a press there goes
        // to the picture
        QCOMPARE(Status(6), QStringLiteral("Crop Size: -10x50"));
        Click(QPoint(252, 110));
        QVERIFY(Form->shpSelect->isHidden());
    }

    void FrameIsDrawnDashedAndGreyOverThePicture()
    {
        ShowPicture(400, 300, 400, 300);
        PlaceFrame(100, 50, 200, 100);
        const QImage Shown = Panel()->grab().toImage();
        const QColor Grey(Qt::gray);
        QCOMPARE(QColor(Shown.pixel(100, 50)), Grey);
        // the inside is clear, and the pen leaves gaps along the edge
        QCOMPARE(QColor(Shown.pixel(200, 100)), QColor(Qt::white));
        int Gaps = 0;
        for (int X = 100; X < 300; ++X)
            Gaps += QColor(Shown.pixel(X, 50)) == QColor(Qt::white);
        QVERIFY(Gaps > 20 && Gaps < 180);
    }

    void StatusAndCropRectangleScaleToThePicture()
    {
        // a 1000-pixel-wide picture shown 400 wide
        ShowPicture(1000, 750, 400, 300);
        Press(QPoint(1, 10));
        MoveTo(QPoint(4, 30));
        Release(QPoint(4, 30));
        QCOMPARE(Status(5), QStringLiteral("Crop Pos: 2,25"));  // 2.5 and 25
        QCOMPARE(Status(6), QStringLiteral("Crop Size: 8x50")); // 7.5 and 50
        TRect Rect;
        Form->GetCropRect(Rect);
        QCOMPARE(Rect.Left, 2);
        QCOMPARE(Rect.Right, 10);
        QCOMPARE(Rect.Top, 25);
        QCOMPARE(Rect.Bottom, 75);

        // 1000 by 15 in a panel of 500 by 7: the status uses the vertical ratio, the
        // rectangle the horizontal one for both axes
        Form = std::make_unique<TfrmTbMain>();
        ShowPicture(1000, 15, 500, 7);
        Press(QPoint(0, 0));
        MoveTo(QPoint(600, 20));
        Release(QPoint(600, 20));
        QCOMPARE(Frame(), QRect(0, 0, 500, 7));
        QCOMPARE(Status(5), QStringLiteral("Crop Pos: 0,0"));
        QCOMPARE(Status(6), QStringLiteral("Crop Size: 1000x15"));
        Form->GetCropRect(Rect);
        QCOMPARE(Rect.Left, 0);
        QCOMPARE(Rect.Top, 0);
        QCOMPARE(Rect.Right, 1000);
        QCOMPARE(Rect.Bottom, 14);
    }

    void CropCutsThePictureToTheFrame()
    {
        const struct {
            const char *Name;
            QPoint From, To; // the frame, drawn with the mouse in a 400 x 300 panel
            QRect Kept;      // the part of the 8 x 6 picture that remains
            const char *Pos, *Size;
        } Cases[] = {
            {"inside", {100, 100}, {250, 200}, {2, 2, 3, 2}, "Crop Pos: 2,2", "Crop Size: 3x2"},
            {"to the panel's corner", {300, 150}, {450, 350}, {6, 3, 2, 3}, "Crop Pos: 6,3",
                "Crop Size: 2x3"},
        };
        for (const auto &Case : Cases) {
            ShowPlacePicture(8, 6, 400, 300);
            Press(Case.From);
            MoveTo(Case.To);
            Release(Case.To);
            Form->actCrop->trigger();
            QVERIFY2(Shown() == PlacePicture(8, 6).copy(Case.Kept), Case.Name);
            QVERIFY2(Form->shpSelect->isHidden(), Case.Name);
            QVERIFY2(
                Status(3) == QStringLiteral("%1x%2").arg(Case.Kept.width()).arg(Case.Kept.height()),
                Case.Name);
            // the status keeps the frame that was applied
            QVERIFY2(Status(5) == QString::fromUtf8(Case.Pos), Case.Name);
            QVERIFY2(Status(6) == QString::fromUtf8(Case.Size), Case.Name);
            QVERIFY2(Form->actUndo->isEnabled(), Case.Name);
            QVERIFY2(Form->FModified, Case.Name);
            Form = std::make_unique<TfrmTbMain>();
        }
        // a frame sized past the panel's edge is clipped to the picture
        ShowPlacePicture(8, 6, 400, 300);
        PlaceFrame(300, 150, 170, 200);
        Form->actCrop->trigger();
        QCOMPARE(Shown(), PlacePicture(8, 6).copy(6, 3, 2, 3));
    }

    void CropThenUndoGivesThePictureBackWithoutTheOverlay()
    {
        ShowPlacePicture(8, 6, 400, 300);
        auto *Label = new TLabel(Panel());
        Label->setText(QStringLiteral("Holiday"));
        TFont Font;
        Font.Size = 40;
        Label->SetFont(Font);
        Label->adjustSize();
        Label->show();
        const QPointer<TLabel> Overlay = Label;
        Press(QPoint(100, 100));
        MoveTo(QPoint(250, 200));
        Release(QPoint(250, 200));
        Form->actCrop->trigger();
        QVERIFY(Overlay.isNull());
        QCOMPARE(Form->imgMain->PictureSize(), QSize(3, 2));
        Form->actUndo->trigger();
        QCOMPARE(Shown(), PlacePicture(8, 6));
        QVERIFY(!Form->actUndo->isEnabled());
        QVERIFY(Form->FModified);
        QCOMPARE(Status(3), QStringLiteral("8x6"));
    }

    void TextOverlaysLieAboveTheFrame()
    {
        ShowPicture(400, 300, 400, 300);
        PlaceFrame(0, 0, 200, 150);
        auto *Label = new TLabel(Panel());
        Label->setText(QStringLiteral("Holiday"));
        Label->adjustSize();
        Label->move(20, 20);
        Label->show();
        QCOMPARE(Panel()->childAt(QPoint(22, 22)), Label);
        QCOMPARE(Panel()->childAt(QPoint(100, 100)), Form->shpSelect);
    }

    void CropWithoutFrameOrAreaKeepsThePicture()
    {
        ShowPlacePicture(8, 6, 400, 300);
        // no frame: nothing at all
        Form->actCrop->trigger();
        QVERIFY(!Form->actUndo->isEnabled());
        QVERIFY(!Form->FModified);
        // a frame without area, past the panel's edge: the undo copy is taken, the picture,
        // the frame and the status stay
        Form->barStatus->SetPanelText(3, QStringLiteral("8x6"));
        PlaceFrame(450, 20, 30, 30);
        Form->actCrop->trigger();
        QCOMPARE(Shown(), PlacePicture(8, 6));
        QVERIFY(Form->shpSelect->isVisible());
        QVERIFY(Form->actUndo->isEnabled());
        QCOMPARE(Status(3), QStringLiteral("8x6"));
        Click(QPoint(40, 40));
        Click(QPoint(40, 40));
        QCOMPARE(Frame(), QRect(40, 40, 0, 0));
        Form->actCrop->trigger();
        QCOMPARE(Shown(), PlacePicture(8, 6));
        QVERIFY(Form->shpSelect->isVisible());
    }

    void CropOverADisplayWithoutWidth()
    {
        // a picture far taller than wide is shown 0 pixels wide; a frame left from before
        // then maps to a rectangle far outside the picture, or over all of it from 0
        ShowPlacePicture(2, 600, 0, 300);
        PlaceFrame(5, 5, 10, 10);
        TRect Rect;
        Form->GetCropRect(Rect);
        QVERIFY(Rect.Left >= 2 && Rect.Right >= Rect.Left);
        Form->actCrop->trigger();
        QCOMPARE(Shown(), PlacePicture(2, 600));
        QVERIFY(Form->shpSelect->isVisible());
        PlaceFrame(0, 0, 10, 10);
        Form->GetCropRect(Rect);
        QCOMPARE(Rect.Left, 0);
        QCOMPARE(Rect.Top, 0);
        QVERIFY(Rect.Right >= 2 && Rect.Bottom >= 600);
        Form->actCrop->trigger();
        QCOMPARE(Shown(), PlacePicture(2, 600));
        QVERIFY(Form->shpSelect->isHidden());
    }

    void RotateTurnsClockwiseAndFourTurnsGiveThePictureBack()
    {
        ShowPlacePicture(3, 2, 300, 200);
        PlaceFrame(10, 20, 30, 40);
        Form->actRotate->trigger();
        // the old bottom-left pixel is the new top-left one
        QImage Expected(2, 3, QImage::Format_RGB32);
        const QImage Old = PlacePicture(3, 2);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 2; ++X)
                Expected.setPixel(X, Y, Old.pixel(Y, 1 - X));
        QCOMPARE(Shown(), Expected);
        QCOMPARE(Status(3), QStringLiteral("2x3"));
        QVERIFY(Form->actUndo->isEnabled());
        // the frame stays where it was on the screen
        QCOMPARE(Frame(), QRect(10, 20, 30, 40));
        QVERIFY(Form->shpSelect->isVisible());
        for (int Turn = 0; Turn < 3; ++Turn)
            Form->actRotate->trigger();
        QCOMPARE(Shown(), Old);
        QCOMPARE(Form->imgMain->Bitmap().PixelFormat(), TPixelFormat::pf24bit);
        QCOMPARE(Status(3), QStringLiteral("3x2"));
    }

    void RotateSwapsTheSidesOfALargePicture()
    {
        ShowPicture(1000, 750, 400, 300);
        Form->imgMain->Bitmap().SetPixelFormat(TPixelFormat::pf8bit);
        Form->actRotate->trigger();
        QCOMPARE(Form->imgMain->PictureSize(), QSize(750, 1000));
        QCOMPARE(Form->imgMain->Bitmap().PixelFormat(), TPixelFormat::pf24bit);
        QCOMPARE(Status(3), QStringLiteral("750x1000"));
    }
};

int main(int argc, char **argv)
{
    TApplication App(argc, argv);
    TfrmTbMainCropTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "fTbMainCropTest.moc"
