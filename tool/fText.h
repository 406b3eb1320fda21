#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class TFontEdit;
class TSpeedButton;
class TSpinEdit;

// The text dialog: the text of one overlay, its font and its size in points. The size field
// is mirrored into the settings window on every change, and a chosen font becomes the
// settings' footer font. The caller reads the fields after an OK.
class TfrmText : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmText(QWidget *parent = nullptr);

    QFrame *shpTitle2 = nullptr;
    QLabel *imgIco2 = nullptr;
    QLabel *lblTitle2 = nullptr;
    QLabel *lblInfo2 = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *lblPath1 = nullptr;
    TFontEdit *edtText = nullptr; // the text, drawn in the overlay's font at a display size
    TSpeedButton *btnFont = nullptr;
    QLabel *lblSize = nullptr;
    TSpinEdit *edtSize = nullptr; // the true size, in points
    QFrame *Shape2 = nullptr;
    QLabel *Label1 = nullptr;
    TSpeedButton *btnFinish = nullptr;
    TSpeedButton *btnDel = nullptr;

    void btnFinishClick();
    void btnDelClick();
    void btnFontClick();
    void edtSizeChange();

    void reject() override; // the close box gives the modal result Cancel (2)

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};
