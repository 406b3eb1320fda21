#pragma once

#include "tool/BrandingDialog.h"

class QPushButton;

// The about box: the product's branding, filled from the skin at start-up and shown again
// each time the user asks for it.
class TfrmAbout : public TBrandingDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QPushButton *btnOK = nullptr;
};

extern TfrmAbout *frmAbout;
