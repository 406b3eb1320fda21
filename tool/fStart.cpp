#include "tool/fStart.h"

#include "platform/ui/Dialogs.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

TfrmStart *frmStart = nullptr;

TfrmStart::TfrmStart(QWidget *parent)
    : TBrandingDialog(parent)
{
    CreateControls();
    ConnectHandlers();
}

void TfrmStart::CreateControls()
{
    setObjectName(QStringLiteral("frmStart"));
    setWindowTitle(QStringLiteral("Start"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Close comes first in the tab order, so it holds the focus when the window opens
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    for (QPushButton *Button : {btnClose, btnStart}) {
        Button->setDefault(false);
        Button->setMinimumWidth(90);
    }
    setTabOrder(btnClose, btnStart);

    LayOutBranding({btnClose, btnStart}, 12);
}

void TfrmStart::ConnectHandlers()
{
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(btnStart, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TfrmStart::showEvent(QShowEvent *Event)
{
    TBrandingDialog::showEvent(Event);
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
