// The main window's batch resize command.
#include "tool/fBatchResize.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QLineEdit>

void TfrmTbMain::actBatchResizeExecute()
{
    TfrmBatchResize frmBatchResize(this);
    frmBatchResize.imgOK->Bitmap().Assign(imgOK->Bitmap());
    frmBatchResize.imgOK->PictureChanged();
    frmBatchResize.imgOK->setFixedSize(frmBatchResize.imgOK->PictureSize());
    // a source folder given lists its pictures at once (the text's change does it)
    frmBatchResize.edtPath1->setText(frmSettings->Values().SPath);
    frmBatchResize.exec();
}
