#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QStackedWidget;
class TBrowseForFolder;
class TFileListBox;
class TImage;
class TSpeedButton;

// The batch wizard: resizes every BMP, JPEG and GIF picture of one folder into another
// folder in one run, with an optional footer text. Page 0 holds the choices, page 1 the
// progress of the run, page 2 the result. Its state lives in its controls.
class TfrmBatchResize : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmBatchResize(QWidget *parent = nullptr);

    QLabel *lblTitle = nullptr;
    QLabel *lblInfo = nullptr;
    TImage *imgBulk = nullptr;
    QStackedWidget *pgc = nullptr; // a page control with hidden tabs
    QWidget *ts1 = nullptr;
    QWidget *ts2 = nullptr;
    QWidget *ts3 = nullptr;

    QFrame *pnlStep1 = nullptr;
    QLabel *lblStep1 = nullptr;
    QLabel *lblSet = nullptr;
    QComboBox *lstSizes = nullptr;
    QComboBox *lstWH = nullptr;
    QSpinBox *edtWH = nullptr; // any whole number may be typed; the run brings it into range
    TImage *imgPic = nullptr;
    QFrame *pnlStep2 = nullptr;
    QLabel *lblStep2 = nullptr;
    QLabel *lblPath1 = nullptr;
    QLineEdit *edtPath1 = nullptr;
    TSpeedButton *btnPath1 = nullptr; // Tag 1
    QLabel *lblPath2 = nullptr;
    QLineEdit *edtPath2 = nullptr;
    TSpeedButton *btnPath2 = nullptr; // Tag 2
    QLabel *lblAddText = nullptr;
    QLineEdit *edtFooter = nullptr;
    TSpeedButton *btnResize = nullptr;
    TFileListBox *lstFiles = nullptr;

    QLabel *lblResizing = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *lblGauge = nullptr;
    QLabel *lblPlease = nullptr;
    TSpeedButton *btnCancel = nullptr; // its Tag is the cancel mark

    QLabel *lblPhResized = nullptr; // its first text is the format of the result
    TImage *imgOK = nullptr;
    TSpeedButton *btnFolder = nullptr;
    QLabel *Label1 = nullptr;
    TSpeedButton *btnFinish = nullptr;

    TBrowseForFolder *dlgPath = nullptr;

    void FormCreate();
    void btnPath1Click(TSpeedButton *Sender); // both folder buttons
    void edtPath1Change();
    void edtPath2Change(); // also a change of the footer
    void UpdateResizeButton();
    void lstSizesChange();
    void btnResizeClick();
    void btnCancelClick();
    void btnFolderClick();
    void btnFinishClick();

    // The run: every name of Files from SourceDir, resized to Size pixels wide (ByWidth) or
    // high, into TargetDir. Both folders are opened once at the start, each reached as every
    // folder is (a link on the way followed only when it is the user's own or root's), and
    // every picture is read and written in the folders opened. Throws what the resampler, the
    // footer or a conversion raises, and std::runtime_error for an output that cannot be
    // written.
    void ResizeFiles(const QString &SourceDir, const QString &TargetDir, bool ByWidth, int Size,
        const QStringList &Files);

    // The custom size as the run takes it: the whole number typed, brought into 10 to
    // 10000; a text that is no number gives 10.
    int CustomSize() const;

protected:
    // The close box closes the wizard with Cancel; during a run, once the run is over.
    void reject() override;
    // Escape does not close the wizard.
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void CreateControls();
    void CreatePage1();
    void CreatePage2();
    void CreatePage3();
    void ConnectHandlers();

    bool FRunning = false;
    bool FCloseRequested = false;
};

// The other side of a picture of PicW x PicH when one side becomes Size: the product is
// formed in 32 bits, then divided in floating point and rounded, halves to even. Gives the
// new width and height.
QSize BatchTargetSize(int PicW, int PicH, bool ByWidth, int Size);
