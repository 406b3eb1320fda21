/*
 * Builds the fixed-layout dialog in which an overlay's text, font and point size are entered, and
 * reports the choice through the dialog result. Finish and Delete text both end with mrOk, and
 * Delete empties the text first, so the caller reads blank text as removal. The close box ends
 * with mrCancel, and Escape is swallowed. Font and size choices are written to the settings as
 * footer font and footer size as soon as they are made, whatever the dialog's result. The text
 * field always shows the font at a fixed display size, while the real size lives in the spin box.
 */
#include "tool/fText.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "tool/Glyphs.h"
#include "tool/fSettings.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {

constexpr int FontDisplaySize = 10; // points: the text field's size once a font was chosen

QFrame *NewFrame(QWidget *Parent, QFrame::Shape Shape, const QRect &Geometry)
{
    auto *Frame = new QFrame(Parent);
    Frame->setFrameShape(Shape);
    Frame->setFrameShadow(QFrame::Plain);
    Frame->setForegroundRole(QPalette::Mid);
    Frame->setGeometry(Geometry);
    return Frame;
}

QLabel *NewLabel(QWidget *Parent, const QString &Text, const QRect &Geometry)
{
    auto *Label = new QLabel(Text, Parent);
    Label->setTextFormat(Qt::PlainText);
    Label->setGeometry(Geometry);
    return Label;
}

} // namespace

TfrmText::TfrmText(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    // Handlers are connected only after the controls exist, so the starting value set on the spin
    // box writes no setting.
    ConnectHandlers();
}

void TfrmText::CreateControls()
{
    setObjectName(QStringLiteral("frmText"));
    setWindowTitle(QStringLiteral("Add Text on Photo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // All child geometries below are absolute pixel positions inside this fixed size.
    setFixedSize(393, 270);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);

    shpTitle2 = NewFrame(this, QFrame::Box, QRect(8, 8, 377, 56));
    imgIco2 = new QLabel(this);
    imgIco2->setPixmap(ToolGlyph(QStringLiteral("text")).pixmap(32, 32));
    imgIco2->setGeometry(20, 20, 32, 32);
    lblTitle2 = NewLabel(this, QStringLiteral("Photo Text"), QRect(64, 14, 300, 22));
    lblTitle2->setFont(ArialFont(15, true));
    lblInfo2 = NewLabel(
        this, QStringLiteral("Type Text and Click on Finish button."), QRect(64, 38, 300, 18));
    lblInfo2->setFont(ArialFont(12, true));

    Shape1 = NewFrame(this, QFrame::Box, QRect(8, 72, 377, 104));
    lblPath1 = NewLabel(this, QStringLiteral("Type Text:"), QRect(20, 80, 200, 18));
    edtText = new TFontEdit(this);
    edtText->setReadOnly(false);
    edtText->setFrame(false);
    edtText->setGeometry(20, 100, 306, 28);
    btnFont = new TSpeedButton(this);
    btnFont->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnFont->setIcon(ToolGlyph(QStringLiteral("text")));
    btnFont->setIconSize(QSize(24, 24));
    btnFont->Hint = QStringLiteral(" Footage Font ");
    btnFont->setGeometry(334, 96, 40, 36);
    lblSize = NewLabel(this, QStringLiteral("Size:"), QRect(20, 142, 40, 22));
    edtSize = new TSpinEdit(this);
    // A start value only; it is set before any handler is connected, so it reaches no setting.
    edtSize->setValue(12);
    edtSize->setGeometry(62, 140, 70, 26);

    Shape2 = NewFrame(this, QFrame::HLine, QRect(8, 182, 377, 2));
    Label1 = NewLabel(this,
        QStringLiteral(
            "For the Text delete simply clear the above Text \r\nand then click on Finish."),
        QRect(20, 190, 360, 32));
    btnDel = new TSpeedButton(this);
    btnFinish = new TSpeedButton(this);
    const struct {
        TSpeedButton *Button;
        const char *Caption;
        int Left;
    } Buttons[] = {{btnDel, "Delete text", 190}, {btnFinish, "Finish", 292}};
    for (const auto &Row : Buttons) {
        Row.Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        Row.Button->setText(QString::fromUtf8(Row.Caption));
        Row.Button->setFont(ArialFont(13, true));
        Row.Button->setGeometry(Row.Left, 228, 94, 34);
    }
}

void TfrmText::ConnectHandlers()
{
    connect(btnFinish, &QToolButton::clicked, this, &TfrmText::btnFinishClick);
    connect(btnDel, &QToolButton::clicked, this, &TfrmText::btnDelClick);
    connect(btnFont, &QToolButton::clicked, this, &TfrmText::btnFontClick);
    // Every real change of the spin box goes straight to the settings. That includes a value the
    // caller sets after construction, and it happens even if the dialog is then cancelled.
    connect(edtSize, &QSpinBox::valueChanged, this, &TfrmText::edtSizeChange);
}

void TfrmText::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // With no primary screen the dialog keeps the position it was shown at.
    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        QRect Frame = frameGeometry();
        Frame.moveCenter(Screen->availableGeometry().center());
        move(Frame.topLeft());
    }
    edtText->setFocus();
}

void TfrmText::keyPressEvent(QKeyEvent *Event)
{
    // there is no cancel button: Escape does not close the window
    if (Event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(Event);
}

void TfrmText::reject()
{
    // The close box ends here with mrCancel, which the caller takes as no edit; Escape never gets
    // this far.
    done(mrCancel);
}

void TfrmText::btnFinishClick()
{
    done(mrOk);
}

void TfrmText::btnDelClick()
{
    // Blank text with mrOk is how the caller learns of a deletion: an existing overlay is hidden,
    // and none is created.
    edtText->clear();
    done(mrOk);
}

void TfrmText::edtSizeChange()
{
    frmSettings->SetFooterSize(edtSize->value());
}

void TfrmText::btnFontClick()
{
    TFontChooser dlgFont(this);
    TFont Start = edtText->Font();
    // The field holds the font at display size, so the chooser starts from the spin box's size
    // instead.
    Start.Size = edtSize->value();
    dlgFont.SetFont(Start);
    if (dlgFont.exec() != QDialog::Accepted)
        return;
    TFont Chosen = dlgFont.Font();
    const int ChosenSize = Chosen.Size;
    // For example, choosing a 24-point font shows it at 10 points in the field and puts 24 in the
    // spin box.
    Chosen.Size = FontDisplaySize;
    edtText->SetFont(Chosen);
    edtSize->setValue(ChosenSize);
    // The stored font keeps the display size; drawing uses the footer size saved next to it.
    frmSettings->SetFooterFont(edtText->Font());
    // This write also covers the case where the chosen size equals the old value, when no change
    // signal fires.
    frmSettings->SetFooterSize(edtSize->value());
}
