// The main window's crop frame, drawn, moved and sized with the mouse over the picture, and
// the crop and rotate commands.
#include "platform/ui/Dialogs.h"
#include "tool/Application.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// Each edge band of the frame reaches this far in from the edge, so it is 4 pixels wide.
constexpr int ZoneMargin = 3;
constexpr int ZoneInside = 8;

// The cursors of the zones, clockwise from the top edge; the inside shows the four-way arrow.
const Qt::CursorShape ZoneCursors[] = {Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeFDiagCursor};

// A frame value in picture pixels, rounded halves to even. A display side of 0 (a picture
// far longer than wide) makes the ratio infinite: the value is then held far outside any
// picture, where a sum of two cannot overflow, and 0 times the ratio counts as 0.
int ToPicture(int Value, double Ratio)
{
    constexpr double Far = 1 << 29;
    const double Scaled = Value * Ratio;
    if (std::isnan(Scaled))
        return 0;
    return RoundHalfEven(std::clamp(Scaled, -Far, Far));
}

QPoint MousePos(const QMouseEvent *Event)
{
    return Event->position().toPoint();
}

} // namespace

void TfrmTbMain::imgMainMouseDown(QMouseEvent *Event)
{
    const QPoint P = MousePos(Event);
    FSelecting = true;
    shpSelect->SetBounds(P.x(), P.y(), 0, 0);
    // a press shows a new frame, or hides the one that is shown
    shpSelect->setVisible(shpSelect->isHidden());
    UpdateCropStatus();
    FStartX = P.x();
    FStartY = P.y();
}

void TfrmTbMain::imgMainMouseMove(QMouseEvent *Event)
{
    FDraggingText = false;
    if (!FSelecting)
        return;
    const QPoint P = MousePos(Event);
    // the frame spans from the anchor to the mouse and never leaves the display panel
    const int Cx = std::clamp(P.x(), 0, pnlBack->width());
    const int Cy = std::clamp(P.y(), 0, pnlBack->height());
    shpSelect->SetBounds(P.x() > FStartX ? FStartX : Cx, P.y() > FStartY ? FStartY : Cy,
        std::abs(Cx - FStartX), std::abs(Cy - FStartY));
    UpdateCropStatus();
}

void TfrmTbMain::imgMainMouseUp(QMouseEvent *)
{
    FSelecting = false;
}

void TfrmTbMain::shpSelectMouseDown(QMouseEvent *Event)
{
    const QPoint P = MousePos(Event);
    FSelecting = true;
    FStartX = P.x();
    FStartY = P.y();
}

void TfrmTbMain::shpSelectMouseMove(QMouseEvent *Event)
{
    const QPoint P = MousePos(Event);
    if (!FSelecting) {
        shpSelect->Tag = HitZone(P.x(), P.y());
        UpdateZoneCursor();
        return;
    }
    int L = shpSelect->Left();
    int T = shpSelect->Top();
    int W = shpSelect->Width();
    int H = shpSelect->Height();
    const int W0 = W;
    const int H0 = H;
    // Edges on the left or top move the frame with the mouse, so the mouse keeps its frame
    // coordinates and dx, dy are the movement since the last step; edges on the right or
    // bottom follow the mouse's distance from the opposite edge.
    const int Dx = P.x() - FStartX;
    const int Dy = P.y() - FStartY;
    const auto DragLeft = [&] {
        L += Dx;
        W -= Dx;
    };
    const auto DragTop = [&] {
        T += Dy;
        H -= Dy;
    };
    switch (shpSelect->Tag) {
    case 0:
        DragTop();
        break;
    case 1:
        DragTop();
        W = P.x();
        break;
    case 2:
        W = P.x();
        break;
    case 3:
        W = P.x();
        H = P.y();
        break;
    case 4:
        H = P.y();
        break;
    case 5:
        DragLeft();
        H = P.y();
        break;
    case 6:
        DragLeft();
        break;
    case 7:
        DragLeft();
        DragTop();
        break;
    case ZoneInside:
        L += Dx;
        T += Dy;
        break;
    default:
        break;
    }
    // The position is held inside the panel with the size from before this step; the size
    // itself is not held, so a sized edge may reach past the panel.
    const int DW = pnlBack->width();
    const int DH = pnlBack->height();
    if (L < 0)
        L = 0;
    else if (L + W0 > DW)
        L = DW - W0;
    if (T < 0)
        T = 0;
    else if (T + H0 > DH)
        T = DH - H0;
    shpSelect->SetBounds(L, T, W, H);
    UpdateCropStatus();
}

void TfrmTbMain::shpSelectMouseUp(QMouseEvent *)
{
    FSelecting = false;
}

int TfrmTbMain::HitZone(int X, int Y) const
{
    const bool Left = X <= ZoneMargin;
    const bool Right = X >= shpSelect->Width() - ZoneMargin - 1;
    const bool Top = Y <= ZoneMargin;
    const bool Bottom = Y >= shpSelect->Height() - ZoneMargin - 1;
    // corners before edges, and in this order: in a frame narrower or lower than 8 pixels
    // the bands overlap and the first test that holds decides
    const struct {
        int Zone;
        bool Holds;
    } Tests[] = {{7, Left && Top}, {3, Right && Bottom}, {5, Left && Bottom}, {1, Right && Top},
        {0, Top}, {4, Bottom}, {6, Left}, {2, Right}};
    for (const auto &Test : Tests)
        if (Test.Holds)
            return Test.Zone;
    return ZoneInside;
}

void TfrmTbMain::UpdateZoneCursor()
{
    const int Zone = shpSelect->Tag;
    const Qt::CursorShape Shape =
        Zone >= 0 && Zone < int(std::size(ZoneCursors)) ? ZoneCursors[Zone] : Qt::SizeAllCursor;
    if (shpSelect->cursor().shape() != Shape)
        shpSelect->setCursor(Shape);
}

void TfrmTbMain::UpdateCropStatus()
{
    const QSize Picture = imgMain->PictureSize();
    const double Kx = double(Picture.width()) / pnlBack->width();
    const double Ky = double(Picture.height()) / pnlBack->height();
    if (shpSelect->isHidden()) {
        barStatus->SetPanelText(5, QString());
        barStatus->SetPanelText(6, QString());
        return;
    }
    barStatus->SetPanelText(5,
        QStringLiteral("Crop Pos: %1,%2")
            .arg(ToPicture(shpSelect->Left(), Kx))
            .arg(ToPicture(shpSelect->Top(), Ky)));
    barStatus->SetPanelText(6,
        QStringLiteral("Crop Size: %1x%2")
            .arg(ToPicture(shpSelect->Width(), Kx))
            .arg(ToPicture(shpSelect->Height(), Ky)));
}

void TfrmTbMain::GetCropRect(TRect &Rect) const
{
    // The horizontal ratio serves both axes: the display panel has the picture's
    // proportions up to the rounding of one side.
    const double K = double(imgMain->PictureSize().width()) / pnlBack->width();
    Rect.Left = ToPicture(shpSelect->Left(), K);
    Rect.Right = Rect.Left + ToPicture(shpSelect->Width(), K);
    Rect.Top = ToPicture(shpSelect->Top(), K);
    Rect.Bottom = Rect.Top + ToPicture(shpSelect->Height(), K);
}

void TfrmTbMain::actCropExecute()
{
    if (shpSelect->isHidden())
        return;
    ChangePicture([this](TBitmap &Picture) {
        TRect Rect;
        GetCropRect(Rect);
        // CropBitmap keeps a picture of which the rectangle leaves nothing with an area;
        // the frame and the view stay then too
        if (std::max(Rect.Left, 0) >= std::min(Rect.Right, Picture.Width())
            || std::max(Rect.Top, 0) >= std::min(Rect.Bottom, Picture.Height()))
            return false;
        CropBitmap(Picture, Rect);
        shpSelect->setVisible(false);
        return true;
    });
}

void TfrmTbMain::actRotateExecute()
{
    // the turn replaces the picture only once it is complete, so it needs no copy aside
    ChangePicture([](TBitmap &Picture) {
        RotateBitmap90CW(Picture);
        return true;
    });
}

void TfrmTbMain::ChangePicture(const std::function<bool(TBitmap &)> &Change)
{
    try {
        // the undo copy is taken before the text overlays are stamped in
        SaveUndo();
        FlattenTextLabels();
        const bool Changed = Change(imgMain->Bitmap());
        imgMain->PictureChanged();
        if (!Changed)
            return;
        actFitPage->trigger();
        const QSize Picture = imgMain->PictureSize();
        barStatus->SetPanelText(
            3, QStringLiteral("%1x%2").arg(Picture.width()).arg(Picture.height()));
    } catch (const std::exception &E) {
        // Qt lets no exception leave a handler, so the command shows here what the
        // application shows for any exception that escapes
        imgMain->PictureChanged();
        if (TApplication *App = Application())
            App->ShowException(E);
        else
            MessageDlg(QString::fromUtf8(E.what()), TMsgDlgType::mtError, mbOK);
    }
}
