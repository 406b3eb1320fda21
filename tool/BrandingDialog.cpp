/*
 * Builds the shared branding dialog. The constructor paints the dialog white, builds the panel
 * with its logo and labels, adds the separator line and wires the web label's click. Subclasses
 * then pass their buttons to LayOutBranding, and SetBranding fills in the texts and logo from the
 * skin. BuiltInLogo supplies the logo shown until a skin logo loads.
 */
#include "tool/BrandingDialog.h"

#include "platform/graphics/Jpeg.h"
#include "platform/system/Shell.h"
#include "tool/Application.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TBrandingDialog::TBrandingDialog(QWidget *parent)
    : QDialog(parent)
{
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);
    CreateBrandingPanel();
    shpLine = new QFrame(this);
    shpLine->setFrameShape(QFrame::HLine);
    shpLine->setFrameShadow(QFrame::Sunken);
    // lblWWW only exists once CreateBrandingPanel has run, so this connection must follow it.
    connect(lblWWW, &TLabel::Click, this, &TBrandingDialog::lblWWWClick);
}

void TBrandingDialog::CreateBrandingPanel()
{
    auto *Panel = new QFrame(this);
    pnlBranding = Panel;
    Panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel->setLineWidth(1);
    Panel->setAutoFillBackground(true);
    QPalette White = Panel->palette();
    White.setColor(QPalette::Window, Qt::white);
    Panel->setPalette(White);

    imgLogo = new TImage(Panel);
    imgLogo->setFixedSize(120, 120);
    imgLogo->SetGraphic(BuiltInLogo());

    // skin texts are shown as they are, never as markup
    const auto NewLabel = [Panel](QLabel *Label) {
        Label->setTextFormat(Qt::PlainText);
        Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Label->setTextInteractionFlags(Qt::NoTextInteraction);
        return Label;
    };
    lblProgName = NewLabel(new QLabel(Panel));
    QFont Bold = lblProgName->font();
    Bold.setBold(true);
    // pixelSize() is -1 when the font is sized in points, so a fixed 13 is used then; an 11-pixel
    // font becomes 13.
    Bold.setPixelSize(Bold.pixelSize() > 0 ? Bold.pixelSize() + 2 : 13);
    lblProgName->setFont(Bold);
    lblCopyright = NewLabel(new QLabel(Panel));
    lblPhone = NewLabel(new QLabel(Panel));
    lblWWW = new TLabel(Panel);
    // NewLabel returns a QLabel pointer, so it is called only for its settings and lblWWW keeps
    // its TLabel type.
    NewLabel(lblWWW);
    lblWWW->setWordWrap(true);
    lblWWW->setCursor(Qt::PointingHandCursor);
    QPalette Link = lblWWW->palette();
    Link.setColor(QPalette::WindowText, Qt::blue);
    lblWWW->setPalette(Link);
    QFont Underlined = lblWWW->font();
    Underlined.setUnderline(true);
    lblWWW->setFont(Underlined);
    lblEMail = NewLabel(new QLabel(Panel));
    lblEMail->setWordWrap(true);

    auto *Layout = new QGridLayout(Panel);
    Layout->setContentsMargins(8, 8, 12, 8);
    Layout->setHorizontalSpacing(14);
    Layout->setVerticalSpacing(4);
    // The logo spans rows 0 to 5, beside the five labels in rows 0 to 4.
    Layout->addWidget(imgLogo, 0, 0, 6, 1, Qt::AlignLeft | Qt::AlignTop);
    int Row = 0;
    for (QLabel *Label :
        {lblProgName, lblCopyright, lblPhone, static_cast<QLabel *>(lblWWW), lblEMail})
        Layout->addWidget(Label, Row++, 1);
    // Row is 5 here; stretching that empty row keeps the labels packed at the top.
    Layout->setRowStretch(Row, 1);
    Layout->setColumnStretch(1, 1);
    Layout->setColumnMinimumWidth(1, 230);
}

void TBrandingDialog::LayOutBranding(std::initializer_list<QPushButton *> Buttons, int Margin)
{
    auto *ButtonRow = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right edge.
    ButtonRow->addStretch();
    for (QPushButton *Button : Buttons)
        ButtonRow->addWidget(Button);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(Margin, Margin, Margin, Margin);
    Layout->addWidget(pnlBranding);
    Layout->addWidget(shpLine);
    Layout->addLayout(ButtonRow);
    // The dialog's size is fixed to what the layout needs and cannot be resized.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TBrandingDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Centring follows the base show handling, so the dialog already has its final size.
    CenterOnMainForm(this);
}

void TBrandingDialog::SetBranding(const TBranding &Branding)
{
    lblProgName->setText(Branding.ProgName);
    lblPhone->setText(Branding.Phone);
    lblWWW->setText(Branding.WWW);
    lblEMail->setText(Branding.EMail);
    lblCopyright->setText(Branding.Copyright);
    // An empty Logo leaves whatever picture is already shown.
    if (Branding.Logo.isEmpty())
        return;
    // the logo stays a JPEG picture object, also after its bitmap was asked for
    if (!imgLogo->Graphic())
        imgLogo->SetGraphic(std::make_unique<TJPEGImage>());
    try {
        imgLogo->Graphic()->LoadFromStream(Branding.Logo);
    } catch (const std::exception &) {
        // the picture loads all or nothing: the former logo stays
    }
    // Called even after a failed load, so the image shows its current picture.
    imgLogo->PictureChanged();
}

void TBrandingDialog::lblWWWClick()
{
    // The label's text, the web address, is handed to the shell to open.
    ShellExecuteOpen(lblWWW->text());
}

std::unique_ptr<TGraphic> BuiltInLogo()
{
    auto Logo = std::make_unique<TJPEGImage>();
    QFile File(QStringLiteral(":/glyphs/logo.jpg"));
    // If the resource cannot be opened, the JPEG object is returned empty.
    if (File.open(QIODevice::ReadOnly)) {
        try {
            Logo->LoadFromStream(File.readAll());
        } catch (const std::exception &) {
            // an empty picture: the panel simply shows no logo
        }
    }
    return Logo;
}
