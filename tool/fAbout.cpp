/*
 * Builds the about box: a titled dialog with a close button and one default OK button that ends it
 * with mrOk, laid out by the branding base.
 */
#include "tool/fAbout.h"

#include "platform/ui/Dialogs.h"

#include <QPushButton>

TfrmAbout *frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget *parent)
    : TBrandingDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    LayOutBranding({btnOK}, 10);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
}
