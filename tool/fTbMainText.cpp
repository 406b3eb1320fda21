// The main window's text overlays: labels on the display panel that the text dialog makes
// and edits and the mouse drags, drawn into the picture when it is saved or changed; and the
// footer text of the batch wizard.
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"
#include "tool/fText.h"

#include <QAction>
#include <QMouseEvent>

namespace {

constexpr TColor clGray = 0x808080;
constexpr int ShadowOffset = 2; // pixels, right and down
constexpr int FooterLeft = 10;
constexpr int FooterBottomGap = 5;
constexpr int OverlayLeft = 10;
constexpr int OverlayBottomGap = 5;
constexpr int TextFieldDisplaySize = 10; // points: the dialog shows an overlay's text at this

// Text in grey at (X + 2, Y + 2), then in the font's own colour at (X, Y), without background.
void DrawShadowedText(TCanvas &Canvas, const TFont &Font, int X, int Y, const QString &Text)
{
    Canvas.Brush.Style = TBrushStyle::bsClear;
    Canvas.Font = Font;
    Canvas.Font.Color = clGray;
    Canvas.TextOut(X + ShadowOffset, Y + ShadowOffset, Text);
    Canvas.Font.Color = Font.Color;
    Canvas.TextOut(X, Y, Text);
}

// A stamp position in bitmap pixels; a display side of 0 (a very long, thin picture) or an
// overlay dragged far away gives a place outside any bitmap instead of an overflow.
int StampPosition(double Value)
{
    constexpr double Far = 1 << 30;
    if (!(Value > -Far))
        return -int(Far);
    if (!(Value < Far))
        return int(Far);
    return RoundHalfEven(Value);
}

QPoint MousePos(const QMouseEvent *Event)
{
    return Event->position().toPoint();
}

} // namespace

void TfrmTbMain::actTextExecute()
{
    EditTextLabel(nullptr);
}

void TfrmTbMain::EditTextLabel(TLabel *Label)
{
    FDraggingText = false;
    TfrmText frmText(this);
    if (Label) {
        frmText.edtText->setText(Label->text());
        TFont Shown = Label->Font();
        Shown.Size = TextFieldDisplaySize;
        frmText.edtText->SetFont(Shown);
        frmText.edtSize->setValue(Label->Font().Size);
    } else {
        const TToolSettings Settings = frmSettings->Values();
        frmText.edtText->SetFont(Settings.FooterFont);
        frmText.edtSize->setValue(Settings.FooterSize);
    }
    if (frmText.exec() != mrOk)
        return;

    const bool Blank = TrimBlanks(frmText.edtText->text()).isEmpty();
    if (Label && Blank) {
        // a deleted overlay stays hidden until the next flattening frees it
        Label->setVisible(false);
        return;
    }
    if (Blank)
        return;
    const bool Created = !Label;
    if (Created) {
        Label = new TLabel(pnlBack);
        Label->setTextFormat(Qt::PlainText);
        // not transparent: the box is filled with the panel's colour behind the text
        Label->setAutoFillBackground(true);
        Label->move(OverlayLeft, Label->y());
        connect(Label, &TLabel::DblClick, this, [this, Label] { TextLabelDblClick(Label); });
        connect(Label, &TLabel::MouseDown, this,
            [this, Label](QMouseEvent *Event) { TextLabelMouseDown(Label, Event); });
        connect(Label, &TLabel::MouseMove, this,
            [this, Label](QMouseEvent *Event) { TextLabelMouseMove(Label, Event); });
        connect(Label, &TLabel::MouseUp, this,
            [this, Label](QMouseEvent *Event) { TextLabelMouseUp(Label, Event); });
        Label->show();
    }
    Label->setText(frmText.edtText->text());
    TFont Font = frmText.edtText->Font();
    Font.Size = frmText.edtSize->value();
    Label->SetFont(Font);
    // the label sizes itself to its text and font from its top-left corner
    Label->adjustSize();
    if (Created)
        Label->move(Label->x(), imgMain->height() - Label->height() - OverlayBottomGap);
}

void TfrmTbMain::TextLabelDblClick(TLabel *Sender)
{
    EditTextLabel(Sender);
}

void TfrmTbMain::TextLabelMouseDown(TLabel *, QMouseEvent *Event)
{
    FDraggingText = true;
    FStartX = MousePos(Event).x();
    FStartY = MousePos(Event).y();
}

// The anchor stays: after each move the mouse is again at the anchor's place in the label.
void TfrmTbMain::TextLabelMouseMove(TLabel *Sender, QMouseEvent *Event)
{
    if (!FDraggingText)
        return;
    const QPoint Pos = MousePos(Event);
    Sender->move(Sender->x() + (Pos.x() - FStartX), Sender->y() + (Pos.y() - FStartY));
}

void TfrmTbMain::TextLabelMouseUp(TLabel *, QMouseEvent *)
{
    FDraggingText = false;
}

// Only the position follows the display scale; the point size and the shadow offset are
// the same at any zoom.
void TfrmTbMain::StampTextLabel(TLabel *Label)
{
    TBitmap &Picture = imgMain->Bitmap();
    const double Rx = double(Picture.Width()) / pnlBack->width();
    const double Ry = double(Picture.Height()) / pnlBack->height();
    const double X = Label->x() * Rx;
    const double Y = Label->y() * Ry;
    DrawShadowedText(
        *Picture.Canvas(), Label->Font(), StampPosition(X), StampPosition(Y), Label->text());
}

// From the last created to the first, so the one created first lies on top; hidden
// (deleted) overlays are freed undrawn.
void TfrmTbMain::FlattenTextLabels()
{
    const QObjectList Children = pnlBack->children();
    bool Stamped = false;
    for (qsizetype I = Children.size() - 1; I >= 0; --I) {
        auto *Label = qobject_cast<TLabel *>(Children.at(I));
        if (!Label)
            continue;
        if (!Label->isHidden()) {
            StampTextLabel(Label);
            Stamped = true;
        }
        delete Label;
    }
    if (Stamped)
        imgMain->PictureChanged();
}

void TfrmTbMain::DrawFooterText(TBitmap &Bitmap, const QString &Text, int X, int Y)
{
    const TToolSettings Settings = frmSettings->Values();
    TFont Font = Settings.FooterFont;
    Font.Size = Settings.FooterSize;
    TCanvas &Canvas = *Bitmap.Canvas();
    Canvas.Font = Font;
    if (X == -1)
        X = FooterLeft;
    if (Y == -1)
        Y = Bitmap.Height() - Canvas.TextHeight(Text) - FooterBottomGap;
    DrawShadowedText(Canvas, Font, X, Y, Text);
}
