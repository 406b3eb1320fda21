// The main window's screen capture command.
#include "tool/fCapture.h"
#include "tool/fTbMain.h"

void TfrmTbMain::actCaptureExecute()
{
    TfrmCapture frmCapture(this);
    frmCapture.imgOK->SetGraphic(nullptr);
    frmCapture.imgOK->Bitmap().Assign(imgOK->Bitmap());
    frmCapture.imgOK->PictureChanged();
    frmCapture.exec();
}
