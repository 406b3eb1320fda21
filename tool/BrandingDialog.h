#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/ui/Controls.h"

#include <QDialog>

#include <initializer_list>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

// What the about box and the start window share: a white dialog with the bevelled branding
// panel (the logo at the top left, the name, copyright, phone, web and e-mail lines beside
// it) over a line and a row of buttons, centred on the main window when shown.
class TBrandingDialog : public QDialog
{
    Q_OBJECT

public:
    QFrame *pnlBranding = nullptr;
    TImage *imgLogo = nullptr;
    QLabel *lblProgName = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *lblPhone = nullptr;
    TLabel *lblWWW = nullptr;
    QLabel *lblEMail = nullptr;
    QFrame *shpLine = nullptr;

    void lblWWWClick();

protected:
    explicit TBrandingDialog(QWidget *parent);

    // The branding panel, the line and Buttons, right-aligned, with the given margin.
    void LayOutBranding(std::initializer_list<QPushButton *> Buttons, int Margin);
    void showEvent(QShowEvent *Event) override;

private:
    void CreateBrandingPanel();
};
// The built-in logo of the branding windows: a JPEG picture, empty when it cannot load.
std::unique_ptr<TGraphic> BuiltInLogo();
