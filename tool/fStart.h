#pragma once

#include "tool/Controls.h"

#include <QDialog>

class QFrame;
class QPushButton;

// The start window, shown once before the main window: the product's branding with a
// Close button that ends the program and a Start button that goes on.
class TfrmStart : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmStart(QWidget *parent = nullptr);

    QFrame *pnlBranding = nullptr;
    TImage *imgLogo = nullptr;
    QLabel *lblProgName = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *lblPhone = nullptr;
    TLabel *lblWWW = nullptr;
    QLabel *lblEMail = nullptr;
    QFrame *shpLine = nullptr;
    QPushButton *btnClose = nullptr; // modal result Abort
    QPushButton *btnStart = nullptr; // modal result OK

    void lblWWWClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};

extern TfrmStart *frmStart;
