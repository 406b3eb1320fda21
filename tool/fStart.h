#pragma once

#include "tool/BrandingDialog.h"

class QPushButton;

// The start window, shown once before the main window: the product's branding with a
// Close button that ends the program and a Start button that goes on.
class TfrmStart : public TBrandingDialog
{
    Q_OBJECT

public:
    explicit TfrmStart(QWidget *parent = nullptr);

    QPushButton *btnClose = nullptr; // modal result Abort
    QPushButton *btnStart = nullptr; // modal result OK

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};

extern TfrmStart *frmStart;
