/*
 * Builds the resize wizard in code: a header of a glyph and two labels between grey lines, over a
 * stack whose pages are added in order, the open page as index 0 and the size page as index 1.
 * Button faces are painted at run time as icons holding 1x and 2x pixmaps. Opening goes through
 * frmTbMain->OpenPicture and turns to the size page only when it succeeds. Each time that page is
 * shown, the event filter rereads the main image's size and resets the fields. The size list
 * enables the custom controls, and the linked width and height fields follow each other through
 * LinkSizeFields.
 */
#include "tool/fRresize.h"

#include "imaging/uFormats.h"
#include "platform/ui/Dialogs.h"
#include "tool/Glyphs.h"
#include "tool/SizePresets.h"
#include "tool/fTbMain.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>

#include <algorithm>
#include <climits>

namespace {

// Plate fills the enabled caption buttons and the lower chain link; GreyPlate fills the disabled
// caption buttons.
const QColor Plate(0x2f, 0x74, 0xc0);
const QColor GreyPlate(0xa8, 0xac, 0xb0);

// Draws a picture at 1x and 2x for the icon, in the given mode.
template <class TDraw> void AddPicture(QIcon &Icon, QSize Size, QIcon::Mode Mode, TDraw Draw)
{
    // Each pixmap has Size * Scale device pixels but carries a device pixel ratio of Scale, so
    // Draw paints in the same logical coordinates both times and QIcon can pick the sharper one on
    // dense screens.
    for (const int Scale : {1, 2}) {
        QPixmap Pixmap(Size * Scale);
        Pixmap.setDevicePixelRatio(Scale);
        Pixmap.fill(Qt::transparent);
        QPainter Painter(&Pixmap);
        Painter.setRenderHint(QPainter::Antialiasing);
        Draw(Painter);
        Painter.end();
        Icon.addPixmap(Pixmap, Mode);
    }
}

// The face of a picture button: its caption on a rounded plate, grey when disabled.
QIcon CaptionPicture(const QString &Caption, QSize Size)
{
    QIcon Icon;
    for (const QIcon::Mode Mode : {QIcon::Normal, QIcon::Disabled}) {
        const QColor Color = Mode == QIcon::Normal ? Plate : GreyPlate;
        AddPicture(Icon, Size, Mode, [&](QPainter &P) {
            // Inset by half a pixel so the one-pixel pen falls on pixel centres; for a 97 x 30
            // button the box runs from 0.5 to 96.5 across.
            const QRectF Box(0.5, 0.5, Size.width() - 1, Size.height() - 1);
            QLinearGradient Shade(Box.topLeft(), Box.bottomLeft());
            Shade.setColorAt(0, Color.lighter(125));
            Shade.setColorAt(1, Color.darker(110));
            P.setPen(QPen(Color.darker(140), 1));
            P.setBrush(Shade);
            P.drawRoundedRect(Box, 5, 5);
            // The font is two fifths of the height, at least 9: 40 high gives 16, 30 high gives
            // 12, and 20 high would give 8, raised to 9.
            P.setFont(ArialFont(std::max(9, Size.height() * 2 / 5), true));
            P.setPen(Qt::white);
            P.drawText(Box, Qt::AlignCenter, Caption);
        });
    }
    return Icon;
}

// Two links of a chain, one above the other: the aspect link.
QIcon ChainPicture(QSize Size)
{
    QIcon Icon;
    AddPicture(Icon, Size, QIcon::Normal, [Size](QPainter &P) {
        // The chain is drawn on a 22 x 22 grid scaled to Size; the link button passes 20 x 18. The
        // two links overlap from 9.5 to 12.5 so that they interlock.
        P.scale(Size.width() / 22.0, Size.height() / 22.0);
        P.setBrush(Qt::NoBrush);
        P.setPen(QPen(QColor(0x55, 0x5f, 0x6b), 2.4));
        P.drawRoundedRect(QRectF(7, 1.5, 8, 11), 4, 4);
        P.setPen(QPen(Plate, 2.4));
        P.drawRoundedRect(QRectF(7, 9.5, 8, 11), 4, 4);
    });
    return Icon;
}

TSpeedButton *NewPictureButton(QWidget *Parent, const QRect &Box, const QIcon &Picture)
{
    auto *Button = new TSpeedButton(Parent);
    Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Button->setGeometry(Box);
    // The icon is 4 pixels smaller than the button in each direction, leaving a 2-pixel margin on
    // every side.
    Button->setIconSize(Box.size() - QSize(4, 4));
    Button->setIcon(Picture);
    return Button;
}

QLabel *NewLabel(QWidget *Parent, const QString &Text, const QPoint &At, bool Bold)
{
    auto *Label = new QLabel(Text, Parent);
    Label->setTextFormat(Qt::PlainText);
    if (Bold)
        Label->setFont(ArialFont(12, true));
    Label->move(At);
    // Only a position is given, so the label is sized to its text here.
    Label->adjustSize();
    return Label;
}

QFrame *NewLine(QWidget *Parent, const QRect &Box)
{
    auto *Line = new QFrame(Parent);
    // The direction comes from the box: a height of 2 or less gives a horizontal line (383 x 1),
    // anything taller a vertical one (1 x 5).
    Line->setFrameShape(Box.height() <= 2 ? QFrame::HLine : QFrame::VLine);
    Line->setFrameShadow(QFrame::Plain);
    Line->setGeometry(Box);
    QPalette Grey = Line->palette();
    // A plain frame line is drawn in the WindowText colour, so this sets the line's grey.
    Grey.setColor(QPalette::WindowText, QColor(0x9a, 0xa0, 0xa6));
    Line->setPalette(Grey);
    return Line;
}

} // namespace

// Clamping to int's range before rounding keeps a huge quotient such as 1e12 at INT_MAX rather
// than letting the conversion overflow.
int RoundToInt(long double Value)
{
    return RoundHalfEven(
        std::clamp(Value, static_cast<long double>(INT_MIN), static_cast<long double>(INT_MAX)));
}

TfrmResize::TfrmResize(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
}

void TfrmResize::CreateControls()
{
    setObjectName(QStringLiteral("frmResize"));
    setWindowTitle(QStringLiteral("Resize Image"));
    QFont Font;
    Font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    Font.setPixelSize(11);
    setFont(Font);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);
    // The size is fixed before centring, because rect() is used to compute the offset; without a
    // primary screen the window keeps its default position.
    setFixedSize(399, 318);
    if (const QScreen *Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());

    CreateHeader();
    pgc = new QStackedWidget(this);
    pgc->setGeometry(0, 92, 399, 226);
    CreateOpenPage();
    CreateSizePage();
}

void TfrmResize::CreateHeader()
{
    NewLine(this, QRect(8, 6, 383, 1));
    NewLine(this, QRect(8, 84, 383, 1));
    imgIco2 = new QLabel(this);
    imgIco2->setPixmap(ToolGlyph(QStringLiteral("resize")).pixmap(32, 32));
    imgIco2->setGeometry(16, 16, 32, 32);
    lblTitle2 =
        NewLabel(this, QStringLiteral("Single Photos for websites or email"), QPoint(60, 14), true);
    lblInfo2 = NewLabel(this,
        QStringLiteral("Open 1 (one) Photo or Image.\r\nThen edit the Photo including\r\n"
                       "Cropping, Resizing and adding Text."),
        QPoint(60, 34), false);
    for (QWidget *Shown : {static_cast<QWidget *>(imgIco2), static_cast<QWidget *>(lblTitle2),
             static_cast<QWidget *>(lblInfo2)})
        Shown->setCursor(Qt::PointingHandCursor);
}

void TfrmResize::CreateOpenPage()
{
    // The order of addWidget gives the page indexes: this page is 0, which a stack shows first,
    // and the size page is 1, which btnOpenClick turns to.
    ts1 = new QWidget(pgc);
    pgc->addWidget(ts1);
    lblStep1 = NewLabel(ts1, QStringLiteral("Step 1"), QPoint(16, 6), true);
    lblPath1 = NewLabel(ts1, QStringLiteral("Select photo to resize"), QPoint(16, 40), true);
    edtPath1 = new QLineEdit(ts1);
    // Read-only: the path is filled only by btnPath1Click through the picture dialog, and that
    // text change drives edtPath1Change.
    edtPath1->setReadOnly(true);
    edtPath1->setFrame(false);
    edtPath1->setGeometry(16, 64, 262, 22);
    QPalette Silver = edtPath1->palette();
    Silver.setColor(QPalette::Base, QColor(0xc0, 0xc0, 0xc0));
    edtPath1->setPalette(Silver);
    const QRect BrowseBox(286, 60, 97, 30);
    btnPath1 = NewPictureButton(
        ts1, BrowseBox, CaptionPicture(QStringLiteral("Browse..."), BrowseBox.size()));
    const QRect OpenBox(129, 130, 140, 40);
    btnOpen =
        NewPictureButton(ts1, OpenBox, CaptionPicture(QStringLiteral("OPEN NOW"), OpenBox.size()));
    // Open stays disabled until edtPath1Change sees a path.
    btnOpen->setEnabled(false);
}

void TfrmResize::CreateSizePage()
{
    ts2 = new QWidget(pgc);
    pgc->addWidget(ts2);
    // The filter lets ts2Show run whenever this page becomes visible.
    ts2->installEventFilter(this);
    lblStep2 = NewLabel(ts2, QStringLiteral("Step 2"), QPoint(16, 6), true);
    lblSet = NewLabel(ts2, QStringLiteral("Set size in pixels:"), QPoint(16, 32), true);
    lstSizes = new QComboBox(ts2);
    lstSizes->addItems(SizeListItems());
    lstSizes->setGeometry(16, 52, 300, 22);

    lblWidth = NewLabel(ts2, QStringLiteral("Width:"), QPoint(16, 90), false);
    edtWidth = new TSpinEdit(ts2);
    edtWidth->setGeometry(70, 86, 90, 22);
    lblHeight = NewLabel(ts2, QStringLiteral("Height:"), QPoint(16, 122), false);
    edtHeight = new TSpinEdit(ts2);
    edtHeight->setGeometry(70, 118, 90, 22);
    // the link sits between the two fields, joined to each by a thin line
    NewLine(ts2, QRect(162, 97, 42, 1));
    NewLine(ts2, QRect(203, 97, 1, 5));
    NewLine(ts2, QRect(162, 129, 42, 1));
    NewLine(ts2, QRect(203, 124, 1, 5));
    const QRect LinkBox(192, 102, 24, 22);
    btnLink = NewPictureButton(ts2, LinkBox, ChainPicture(LinkBox.size() - QSize(4, 4)));
    btnLink->setCheckable(true);
    btnLink->setChecked(true);
    lstUnits = new QComboBox(ts2);
    lstUnits->addItems({QStringLiteral("pixels"), QStringLiteral("percent")});
    lstUnits->setGeometry(236, 102, 90, 22);
    // They start disabled; lstSizesChange is connected only after the items are added, so the
    // list's initial selection does not reevaluate them.
    for (QWidget *Custom : {static_cast<QWidget *>(lblWidth), static_cast<QWidget *>(edtWidth),
             static_cast<QWidget *>(lblHeight), static_cast<QWidget *>(edtHeight),
             static_cast<QWidget *>(btnLink), static_cast<QWidget *>(lstUnits)})
        Custom->setEnabled(false);

    const QRect ResizeBox(129, 164, 140, 40);
    btnResize = NewPictureButton(
        ts2, ResizeBox, CaptionPicture(QStringLiteral("RESIZE NOW"), ResizeBox.size()));
}

void TfrmResize::ConnectHandlers()
{
    connect(btnPath1, &QToolButton::clicked, this, &TfrmResize::btnPath1Click);
    connect(edtPath1, &QLineEdit::textChanged, this, &TfrmResize::edtPath1Change);
    connect(btnOpen, &QToolButton::clicked, this, &TfrmResize::btnOpenClick);
    connect(lstSizes, &QComboBox::currentIndexChanged, this, &TfrmResize::lstSizesChange);
    connect(lstUnits, &QComboBox::currentIndexChanged, this, &TfrmResize::lstUnitsChange);
    connect(btnLink, &QToolButton::clicked, this, &TfrmResize::btnLinkClick);
    connect(edtWidth, &QSpinBox::textChanged, this, &TfrmResize::edtWidthChange);
    connect(edtHeight, &QSpinBox::textChanged, this, &TfrmResize::edtHeightChange);
    connect(btnResize, &QToolButton::clicked, this, &TfrmResize::btnResizeClick);
}

bool TfrmResize::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only non-spontaneous Show events, such as a turn to this page, reload the size; the event is
    // still passed on to the base filter.
    if (Watched == ts2 && Event->type() == QEvent::Show && !Event->spontaneous())
        ts2Show();
    return QDialog::eventFilter(Watched, Event);
}

void TfrmResize::ReadPictureSize()
{
    // The size is read from the main image each time, so after OpenPicture it belongs to the newly
    // opened picture.
    const TBitmap &Picture = frmTbMain->imgMain->Bitmap();
    FPicWidth = Picture.Width();
    FPicHeight = Picture.Height();
}

// While linked, setting the width also sets the height through edtWidthChange; the height is then
// set in turn, whose handler sets the width from it. In pixels both land on the picture's own
// size; in percent both land on 100.
void TfrmResize::ResetSizeFields()
{
    // Index 0 is pixels; any other unit shows 100 in both fields.
    if (lstUnits->currentIndex() != 0) {
        edtWidth->setValue(100);
        edtHeight->setValue(100);
    } else {
        edtWidth->setValue(FPicWidth);
        edtHeight->setValue(FPicHeight);
    }
}

void TfrmResize::btnPath1Click()
{
    TPictureDialog Dialog(TPictureDialog::TKind::Open);
    Dialog.Filter = ReadablePicturesFilter();
    // A cancelled dialog leaves the path as it was.
    if (Dialog.Execute(this))
        edtPath1->setText(Dialog.FileName);
}

void TfrmResize::edtPath1Change()
{
    // Nothing in this file disables Open again once a path has appeared.
    if (!edtPath1->text().isEmpty())
        btnOpen->setEnabled(true);
}

void TfrmResize::btnOpenClick()
{
    // When OpenPicture fails, the wizard stays on the open page.
    if (frmTbMain->OpenPicture(edtPath1->text()))
        pgc->setCurrentIndex(1);
}

void TfrmResize::ts2Show()
{
    ReadPictureSize();
    ResetSizeFields();
}

void TfrmResize::lstSizesChange()
{
    // The custom item enables all six custom controls; any other item disables them.
    const bool Custom = IsCustomSizeItem(lstSizes->currentIndex());
    for (QWidget *Control : {static_cast<QWidget *>(lblWidth), static_cast<QWidget *>(edtWidth),
             static_cast<QWidget *>(lblHeight), static_cast<QWidget *>(edtHeight),
             static_cast<QWidget *>(btnLink), static_cast<QWidget *>(lstUnits)})
        Control->setEnabled(Custom);
}

void TfrmResize::lstUnitsChange()
{
    ResetSizeFields();
}

void TfrmResize::btnLinkClick()
{
    // putting the link down again starts over from the picture's size
    if (btnLink->isChecked())
        ResetSizeFields();
}

void TfrmResize::edtWidthChange()
{
    // The arguments are swapped in edtHeightChange, so whichever field was edited sets the other.
    LinkSizeFields(edtWidth, edtHeight, FPicWidth, FPicHeight);
}

void TfrmResize::edtHeightChange()
{
    LinkSizeFields(edtHeight, edtWidth, FPicHeight, FPicWidth);
}

void TfrmResize::LinkSizeFields(TSpinEdit *Edited, TSpinEdit *Other, int EditedSide, int OtherSide)
{
    if (!btnLink->isChecked())
        return;
    const QSignalBlocker Guard(Other);
    // Example in pixels: for an 800 x 600 picture, a width of 333 gives 333 * 600 / 800 = 249.75,
    // so the height becomes 250. The product is formed in long double, so large values do not
    // overflow int before the division.
    switch (lstUnits->currentIndex()) {
    case 0:
        // a picture without pixels has no proportions to keep
        if (EditedSide != 0)
            Other->setValue(
                RoundToInt(static_cast<long double>(Edited->value()) * OtherSide / EditedSide));
        break;
    case 1:
        // In percent, both sides take the same percentage.
        Other->setValue(Edited->value());
        break;
    default:
        break;
    }
}

void TfrmResize::btnResizeClick()
{
    // The dialog ends with mrOk, and the size is left in the controls.
    done(mrOk);
}
