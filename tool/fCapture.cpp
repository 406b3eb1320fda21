/*
 * Builds the capture wizard's fixed white window in code: a framed title block above a two-page
 * stack, with the request to capture on the first page and the success message on the second. The
 * constructor creates the controls, wires the two buttons and only then lets FormCreate turn to
 * the first page. The capture button works through the main window (frmTbMain): it settles an
 * unsaved picture, puts a desktop shot taken by capScreen into the main image and then turns to
 * the second page, whose Finish button closes the dialog with mrOk.
 */
#include "tool/fCapture.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
#include "tool/Application.h"
#include "tool/Glyphs.h"
#include "tool/OPVCapture.h"
#include "tool/fTbMain.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>

namespace {

QLabel *NewLabel(QWidget *Parent, const char *Text, const QRect &Geometry, const QFont &Font,
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignTop)
{
    auto *Label = new QLabel(QString::fromUtf8(Text), Parent);
    Label->setTextFormat(Qt::PlainText);
    Label->setGeometry(Geometry);
    Label->setFont(Font);
    Label->setAlignment(Alignment);
    return Label;
}

QFrame *NewFrame(QWidget *Parent, const QRect &Geometry)
{
    auto *Frame = new QFrame(Parent);
    Frame->setFrameShape(QFrame::Box);
    Frame->setFrameShadow(QFrame::Plain);
    Frame->setStyleSheet(QStringLiteral("color: #b4b4b4"));
    Frame->setGeometry(Geometry);
    // lower() puts the frame beneath its siblings, so images and labels placed over it stay
    // visible whether they were made before or after it.
    Frame->lower();
    return Frame;
}

// The Finish button's picture: the word on a green plate.
QIcon FinishPicture()
{
    // 84 x 32 matches btnFinish's icon size; the plate is inset by one pixel (82 x 30 at 1,1) so
    // its antialiased edge is not clipped, and the transparent fill lets the button show around
    // the rounded corners.
    QPixmap Picture(84, 32);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0x3c, 0x9a, 0x5a));
    Painter.drawRoundedRect(QRectF(1, 1, 82, 30), 6, 6);
    Painter.setPen(Qt::white);
    Painter.setFont(ArialFont(15, true));
    Painter.drawText(Picture.rect(), Qt::AlignCenter, QStringLiteral("Finish"));
    Painter.end();
    return QIcon(Picture);
}

} // namespace

TfrmCapture::TfrmCapture(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

void TfrmCapture::CreateControls()
{
    setObjectName(QStringLiteral("frmCapture"));
    setWindowTitle(QStringLiteral("Capture"));
    // a dialog border: a title bar with the close box only
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(434, 297);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);
    const QFont Small = ArialFont(11, false);
    setFont(Small);

    shpTitle = NewFrame(this, QRect(8, 8, 418, 68));
    imgCapture = new TImage(this);
    imgCapture->setGeometry(18, 18, 48, 48);
    ShowGlyph(imgCapture, QStringLiteral("capture"), 48);
    lblTitle = NewLabel(this, "Capture Screen Shot", QRect(78, 14, 340, 20), ArialFont(15, true));
    lblInfo = NewLabel(this,
        "Capture what is on the screen.\r\nThen edit the Capture Image including\r\nCropping,  "
        "Resizing and adding Text.",
        QRect(78, 34, 340, 40), ArialFont(11, true));

    // The stack starts at y 84, below the title frame that ends at y 76.
    pgc = new QStackedWidget(this);
    pgc->setGeometry(8, 84, 418, 205);

    // Made without a parent; addWidget reparents the page into the stack, which then owns it.
    ts1 = new QWidget;
    shp1 = NewFrame(ts1, QRect(0, 0, 418, 205));
    lbl = NewLabel(ts1, "Capture a Screen Shot of what\r\nis on your Computer Screen",
        QRect(10, 8, 398, 44), ArialFont(17, true), Qt::AlignHCenter | Qt::AlignTop);
    btnShot = new TSpeedButton(ts1);
    btnShot->setGeometry(174, 60, 70, 70);
    btnShot->setIconSize(QSize(32, 32));
    btnShot->setIcon(ToolGlyph(QStringLiteral("capture")));
    btnShot->setText(QStringLiteral("capture"));
    btnShot->setFont(ArialFont(11, true));
    lbl2 = NewLabel(ts1,
        "Please ensure what you want to have captured is behind\r\nthis Program then click on "
        "the Capture button below",
        QRect(10, 146, 398, 36), Small, Qt::AlignHCenter | Qt::AlignTop);
    pgc->addWidget(ts1);

    ts2 = new QWidget;
    shp2 = NewFrame(ts2, QRect(0, 0, 418, 205));
    imgOK = new TImage(ts2);
    imgOK->setGeometry(10, 38, 122, 129);
    lblSucc =
        NewLabel(ts2, "Successfully captured screen", QRect(146, 12, 262, 22), ArialFont(15, true));
    imgCapture2 = new TImage(ts2);
    imgCapture2->setGeometry(146, 46, 40, 40);
    ShowGlyph(imgCapture2, QStringLiteral("capture"), 40);
    lblInfo3 = NewLabel(ts2,
        "When you click on Finish\r\nyou will then be able to \r\nedit the captured screen\r\nshot "
        "such as resize or crop",
        QRect(196, 44, 212, 64), Small);
    btnFinish = new TSpeedButton(ts2);
    btnFinish->setGeometry(308, 150, 96, 42);
    btnFinish->setIconSize(QSize(84, 32));
    btnFinish->setIcon(FinishPicture());
    btnFinish->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnFinish->setAccessibleName(QStringLiteral("Finish"));
    pgc->addWidget(ts2);
    // the wizard's pages are made with the second one showing; FormCreate turns to the first
    pgc->setCurrentIndex(1);

    capScreen = new TOPVScreenCapture(this);
    capScreen->SetAuto(false);
}

void TfrmCapture::ConnectHandlers()
{
    connect(btnShot, &QToolButton::clicked, this, &TfrmCapture::btnShotClick);
    connect(btnFinish, &QToolButton::clicked, this, &TfrmCapture::btnFinishClick);
}

void TfrmCapture::FormCreate()
{
    // Runs last in the constructor, so the second-page index set while building is replaced by
    // page 0.
    pgc->setCurrentIndex(0);
}

void TfrmCapture::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Runs after the base handler on every showing, so the dialog is placed again each time it
    // opens.
    CenterOnMainForm(this);
}

// The shot replaces the main window's picture once a changed picture was saved or given
// up. Failures are dropped and leave the wizard on its first page, except a screen that
// cannot be read at all, which the user is told about.
void TfrmCapture::btnShotClick()
{
    try {
        // Returning here leaves both the main picture and the current page untouched.
        if (frmTbMain->FModified && !frmTbMain->SavePicture(true, true))
            return;
        // The shot is owned by this pointer and released when the try block ends.
        const std::unique_ptr<TBitmap> Bmp = capScreen->CaptureDesktop();
        TImage *Picture = frmTbMain->imgMain;
        // The graphic is cleared before the bitmap is filled, and PictureChanged comes after
        // Assign so that it sees the new content.
        Picture->SetGraphic(nullptr);
        Picture->Bitmap().Assign(*Bmp);
        Picture->PictureChanged();
        frmTbMain->ShowPicture(1);
        // The page turns only after every step above has succeeded; any throw leaves the wizard on
        // its first page.
        pgc->setCurrentIndex(1);
    } catch (const EScreenUnavailable &E) {
        // Catch clauses are tried in order, so this one has to stay above the general handler to
        // be reached if it is a std::exception.
        MessageDlg(QString::fromUtf8(E.what()), TMsgDlgType::mtError, mbOK);
    } catch (const std::exception &) {
        // dropped without a message: the wizard stays where it was
    }
}

void TfrmCapture::btnFinishClick()
{
    done(mrOk);
}
