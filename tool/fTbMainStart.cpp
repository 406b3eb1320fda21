// The main window's start screen, its first activation and the close command.
#include "platform/ui/Dialogs.h"
#include "tool/Application.h"
#include "tool/fStartScreen.h"
#include "tool/fTbMain.h"

#include <QAction>

void TfrmTbMain::FormActivate()
{
    if (Tag == 1)
        return;
    // set first, so the activations the start screen itself causes open no second one
    Tag = 1;
    ShowStartScreen();
}

void TfrmTbMain::ShowStartScreen()
{
    TfrmStartScreen frmStartScreen(this);
    // once the program was asked to end, the window closes at once as cancelled
    const TApplication *App = Application();
    const int Result = App && App->Terminated() ? int(mrCancel) : frmStartScreen.exec();
    if (Result != mrOk)
        return;
    // each road is a modal window of its own; the start screen goes when it has returned
    switch (frmStartScreen.Tag) {
    case 0:
        actBatchResize->trigger();
        break;
    case 1:
        ResizePicture(0);
        break;
    case 2:
        actCapture->trigger();
        break;
    }
}

void TfrmTbMain::btnCloseClick()
{
    if (FModified && !SavePicture(true, true))
        return;
    pnlBack->setVisible(false);
    ClearView();
    EnablePictureActions(false);
    actPrev->setEnabled(false);
    actNext->setEnabled(false);
    actUndo->setEnabled(false);
    ShowStartScreen();
}
