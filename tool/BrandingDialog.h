#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/ui/Controls.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <initializer_list>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

// The product's branding as the skin file gives it, read once at start-up; the texts are
// formed for the branding windows' lines and otherwise kept as the skin holds them.
struct TBranding {
    QString Title;     // the program's title
    QString ProgName;  // "<title> (v <version>)"
    QString Copyright; // "Copyright (c) <year> <company>"
    QString Phone;     // "Phone: <phone>"
    QString WWW;       // the web address
    QString HelpURL;   // the on-line help address, untrimmed
    QString EMail;
    QByteArray Logo; // JPEG data that loads; empty keeps the built-in logo
};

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

    // Shows the branding in the panel.
    void SetBranding(const TBranding &Branding);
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
