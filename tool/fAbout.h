#pragma once

#include "tool/Controls.h"

#include <QDialog>

class QFrame;
class QPushButton;

// The about box: the product's branding, filled from the skin at start-up and shown again
// each time the user asks for it.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QFrame *pnlBranding = nullptr;
    TImage *imgLogo = nullptr;
    QLabel *lblProgName = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *lblPhone = nullptr;
    TLabel *lblWWW = nullptr;
    QLabel *lblEMail = nullptr;
    QFrame *shpLine = nullptr;
    QPushButton *btnOK = nullptr;

    void lblWWWClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};

extern TfrmAbout *frmAbout;
