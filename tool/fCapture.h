#pragma once

#include "platform/ui/Controls.h"

#include <QDialog>

class QFrame;
class QLabel;
class QStackedWidget;
class TOPVScreenCapture;

// The capture wizard: asks the user to bring the wanted content behind the program, takes a
// shot of the screen and hands it to the main window as a new, unnamed, changed picture.
class TfrmCapture : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCapture(QWidget *parent = nullptr);

    QFrame *shpTitle = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblInfo = nullptr;
    TImage *imgCapture = nullptr;
    QStackedWidget *pgc = nullptr; // pages without tabs, switched by the program
    QWidget *ts1 = nullptr;
    QFrame *shp1 = nullptr;
    QLabel *lbl = nullptr;
    TSpeedButton *btnShot = nullptr;
    QLabel *lbl2 = nullptr;
    QWidget *ts2 = nullptr;
    QFrame *shp2 = nullptr;
    TImage *imgOK = nullptr;
    QLabel *lblSucc = nullptr;
    TImage *imgCapture2 = nullptr;
    QLabel *lblInfo3 = nullptr;
    TSpeedButton *btnFinish = nullptr;
    TOPVScreenCapture *capScreen = nullptr;

    void FormCreate();
    void btnShotClick();
    void btnFinishClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
};
