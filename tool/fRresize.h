#pragma once

#include "platform/ui/Controls.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

// The two-step resize wizard: step 1 opens a picture into the main window, step 2 asks for
// the new size, a preset width or a custom size in pixels or percent. The main window reads
// the size from the controls and does the resampling.
class TfrmResize : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmResize(QWidget *parent = nullptr);

    QLabel *imgIco2 = nullptr;
    QLabel *lblTitle2 = nullptr;
    QLabel *lblInfo2 = nullptr;
    QStackedWidget *pgc = nullptr;
    QWidget *ts1 = nullptr;
    QLabel *lblStep1 = nullptr;
    QLabel *lblPath1 = nullptr;
    QLineEdit *edtPath1 = nullptr;
    TSpeedButton *btnPath1 = nullptr;
    TSpeedButton *btnOpen = nullptr;
    QWidget *ts2 = nullptr;
    QLabel *lblStep2 = nullptr;
    QLabel *lblSet = nullptr;
    QComboBox *lstSizes = nullptr;
    QLabel *lblWidth = nullptr;
    TSpinEdit *edtWidth = nullptr;
    QLabel *lblHeight = nullptr;
    TSpinEdit *edtHeight = nullptr;
    TSpeedButton *btnLink = nullptr;
    QComboBox *lstUnits = nullptr;
    TSpeedButton *btnResize = nullptr;

    void ReadPictureSize();
    void ResetSizeFields();

    void btnPath1Click();
    void edtPath1Change();
    void btnOpenClick();
    void ts2Show();
    void lstSizesChange();
    void lstUnitsChange();
    void btnLinkClick();
    void edtWidthChange();
    void edtHeightChange();
    void btnResizeClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateControls();
    void CreateHeader();
    void CreateOpenPage();
    void CreateSizePage();
    void ConnectHandlers();
    // The aspect link: Edited's new value sets Other in the picture's proportions. Other's
    // own handler stays silent meanwhile, so the two do not set each other in turn.
    void LinkSizeFields(TSpinEdit *Edited, TSpinEdit *Other, int EditedSide, int OtherSide);

    int FPicWidth = 0;
    int FPicHeight = 0;
};

// Rounds halves to the even neighbour, holding the result within the range of int.
int RoundToInt(long double Value);
