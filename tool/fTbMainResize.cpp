// The main window's resize command: the resize dialog asks for the size, the picture is
// resampled to it. It never enlarges.
#include "imaging/uTNResize.h"
#include "platform/ui/Dialogs.h"
#include "tool/SizePresets.h"
#include "tool/fRresize.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QComboBox>
#include <QStackedWidget>

#include <optional>

namespace {

// The size the dialog's entries ask for, for a picture of PW by PH; none when they ask for
// no change. A preset gives only the width, the height follows the picture.
std::optional<QSize> TargetSize(const TfrmResize &Dialog, int PW, int PH)
{
    if (!Dialog.edtWidth->isEnabled()) {
        const int W = PresetWidth(Dialog.lstSizes->currentIndex());
        // a picture without pixels has no proportions; its width refuses every preset
        const int H = PW != 0 ? RoundToInt(static_cast<long double>(W) * PH / PW) : 0;
        return QSize(W, H);
    }
    const int W = Dialog.edtWidth->value();
    const int H = Dialog.edtHeight->value();
    if (Dialog.lstUnits->currentIndex() != 1) {
        if (W == PW && H == PH)
            return std::nullopt;
        return QSize(W, H);
    }
    if (W == 100 && H == 100)
        return std::nullopt;
    return QSize(RoundToInt(static_cast<long double>(W) * PW / 100),
        RoundToInt(static_cast<long double>(H) * PH / 100));
}

} // namespace

void TfrmTbMain::ResizePicture(int Page)
{
    TfrmResize frmResize(this);
    frmResize.pgc->setCurrentIndex(Page);
    if (frmResize.exec() != mrOk)
        return;
    const int PW = imgMain->Bitmap().Width();
    const int PH = imgMain->Bitmap().Height();
    const std::optional<QSize> Target = TargetSize(frmResize, PW, PH);
    if (!Target)
        return;
    // the resampler takes no negative side; refused before the picture is touched
    if (Target->width() < 0 || Target->height() < 0) {
        MessageDlg(QStringLiteral("The width and height of the new size cannot be negative."),
            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    if (Target->width() > PW || Target->height() > PH) {
        MessageDlg(
            QStringLiteral("The original image is less than specified and cannot be resized."),
            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    ChangePicture([&Target](TBitmap &Picture) {
        ResampleBitmap(Picture, Target->width(), Target->height());
        return true;
    });
}

void TfrmTbMain::actResizeExecute()
{
    ResizePicture(1);
}
