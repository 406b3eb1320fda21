#include "tool/fAbout.h"

#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "tool/Application.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout *frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
}

void TfrmAbout::CreateControls()
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);

    pnlBranding =
        CreateBrandingPanel(this, imgLogo, lblProgName, lblCopyright, lblPhone, lblWWW, lblEMail);
    shpLine = new QFrame(this);
    shpLine->setFrameShape(QFrame::HLine);
    shpLine->setFrameShadow(QFrame::Sunken);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(10, 10, 10, 10);
    Layout->addWidget(pnlBranding);
    Layout->addWidget(shpLine);
    Layout->addLayout(Buttons);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmAbout::ConnectHandlers()
{
    connect(lblWWW, &TLabel::Click, this, &TfrmAbout::lblWWWClick);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TfrmAbout::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    CenterOnMainForm(this);
}

void TfrmAbout::lblWWWClick()
{
    ShellExecuteOpen(lblWWW->text());
}
