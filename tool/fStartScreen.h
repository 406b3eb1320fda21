#pragma once

#include "platform/ui/Controls.h"

#include <QDialog>

class QFrame;

// The tool's front door: three choices (resize a whole folder, edit one picture, capture
// the screen) and a help button. The window's Tag receives the chosen road.
class TfrmStartScreen : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmStartScreen(QWidget *parent = nullptr);

    QFrame *shp = nullptr;
    TLabel *lblTitle = nullptr; // Tag 0: batch resize
    TLabel *lblInfo = nullptr;
    TImage *imgIco = nullptr;
    TLabel *lblTitle2 = nullptr; // Tag 1: one picture
    TLabel *lblInfo2 = nullptr;
    TImage *imgIco2 = nullptr;
    TLabel *lblTitle3 = nullptr; // Tag 2: screen capture
    TLabel *lblInfo3 = nullptr;
    TImage *imgIco3 = nullptr;
    TSpeedButton *btnHelp = nullptr;

    int Tag = 0; // the chosen road, once one was chosen

    // Sender: one of the nine choice controls; its "Tag" property is its road.
    void lblTitleClick(QWidget *Sender);
    void btnHelpClick();

    // The close box cancels; nothing else does.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};
