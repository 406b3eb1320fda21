#include "tool/fStart.h"

#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "tool/Application.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TfrmStart *frmStart = nullptr;

TfrmStart::TfrmStart(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
}

void TfrmStart::CreateControls()
{
    setObjectName(QStringLiteral("frmStart"));
    setWindowTitle(QStringLiteral("Start"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);

    pnlBranding =
        CreateBrandingPanel(this, imgLogo, lblProgName, lblCopyright, lblPhone, lblWWW, lblEMail);
    shpLine = new QFrame(this);
    shpLine->setFrameShape(QFrame::HLine);
    shpLine->setFrameShadow(QFrame::Sunken);
    // Close comes first in the tab order, so it holds the focus when the window opens
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    for (QPushButton *Button : {btnClose, btnStart}) {
        Button->setDefault(false);
        Button->setMinimumWidth(90);
    }
    setTabOrder(btnClose, btnStart);

    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnClose);
    Buttons->addWidget(btnStart);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(12, 12, 12, 12);
    Layout->addWidget(pnlBranding);
    Layout->addWidget(shpLine);
    Layout->addLayout(Buttons);
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmStart::ConnectHandlers()
{
    connect(lblWWW, &TLabel::Click, this, &TfrmStart::lblWWWClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(btnStart, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TfrmStart::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    CenterOnMainForm(this);
    btnClose->setFocus();
}

void TfrmStart::keyPressEvent(QKeyEvent *Event)
{
    // there is no cancel button: Escape does not close the window
    if (Event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(Event);
}

void TfrmStart::paintEvent(QPaintEvent *Event)
{
    QDialog::paintEvent(Event);
    // without a title bar, a thin edge sets the window off from what lies behind it
    QPainter Painter(this);
    Painter.setPen(Qt::darkGray);
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmStart::lblWWWClick()
{
    ShellExecuteOpen(lblWWW->text());
}
