#pragma once

#include "imaging/uProcess.h"
#include "platform/graphics/Graphics.h"
#include "platform/ui/Controls.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMouseEvent;
class QFrame;
class QMenu;
class QMenuBar;
class QScrollArea;
class QToolBar;

// The picture open and save dialogs: a filter of "description|masks" pairs joined by bars,
// the 1-based index of the file type, and the file chosen in the last run, where the next
// run starts.
class TPictureDialog
{
public:
    enum class TKind { Open, Save };

    explicit TPictureDialog(TKind Kind)
        : FKind(Kind)
    {}

    QString Filter;
    int FilterIndex = 1;
    QString FileName;

    // Runs the dialog modally; true when the user confirmed a file.
    bool Execute(QWidget *Owner);
    // The filter as Qt name filters, in the same order.
    QStringList NameFilters() const;

private:
    TKind FKind;
};

// The tool's main window: the tool bar, menu and status bar around the picture view, the
// actions, and the routines that keep the view, the caption and the status current.
class TfrmTbMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmTbMain(QWidget *parent = nullptr);
    ~TfrmTbMain() override;

    QToolBar *barTool = nullptr;
    QFrame *btnSep1 = nullptr;
    TSpeedButton *btnSelFile = nullptr;
    TSpeedButton *btnSave = nullptr;
    TSpeedButton *btnClose = nullptr;
    TSpeedButton *btnPaste = nullptr;
    TSpeedButton *btnShot = nullptr;
    TSpeedButton *btnUndo = nullptr;
    QFrame *btnSep2 = nullptr;
    TSpeedButton *btnBatch = nullptr;
    QFrame *btnSep3 = nullptr;
    TSpeedButton *btnPrev = nullptr;
    TSpeedButton *btnRight = nullptr;
    TSpeedButton *btnResize = nullptr;
    TSpeedButton *btnCrop = nullptr;
    TSpeedButton *btnRotate = nullptr;
    TSpeedButton *btnText = nullptr;
    TSpeedButton *btnHelp = nullptr;
    TSpeedButton *btnSettings = nullptr;

    TStatusBar *barStatus = nullptr;

    QWidget *pnlMain = nullptr;
    QScrollArea *scbMain = nullptr;
    TImage *imgOK = nullptr;
    QWidget *pnlBack = nullptr;
    TImage *imgMain = nullptr;
    TShape *shpSelect = nullptr;
    TFileListBox *lstFiles = nullptr;

    TPictureDialog dlgOpen{TPictureDialog::TKind::Open};
    TPictureDialog dlgSave{TPictureDialog::TKind::Save};

    // lstActions, in the order of the action table
    QList<QAction *> lstActions;
    QAction *actFileOpen = nullptr;
    QAction *actFileSave = nullptr;
    QAction *actExit = nullptr;
    QAction *actNext = nullptr;
    QAction *actPrev = nullptr;
    QAction *actActSize = nullptr;
    QAction *actFitWidth = nullptr;
    QAction *actFitHeight = nullptr;
    QAction *actFitPage = nullptr;
    QAction *actResize = nullptr;
    QAction *actCrop = nullptr;
    QAction *actRotate = nullptr;
    QAction *actBatchResize = nullptr;
    QAction *actPaste = nullptr;
    QAction *actCapture = nullptr;
    QAction *actUndo = nullptr;
    QAction *actText = nullptr;

    QMenuBar *mnuMain = nullptr;
    QMenu *mniFile = nullptr;
    QMenu *mniView = nullptr;
    QMenu *mniHelp = nullptr;
    // A Qt menu shows a bound action itself, so these items are their actions.
    QAction *mniOpen = nullptr;
    QAction *mniSave = nullptr;
    QAction *mniSep = nullptr;
    QAction *mniExit = nullptr;
    QAction *FittoPage1 = nullptr;
    QAction *FitWidth1 = nullptr;
    QAction *FitHeight1 = nullptr;
    QAction *ActualSize1 = nullptr;
    // Hidden when the help address is blank. Qt then reports it disabled, yet trigger()
    // still runs mniWWWHelpClick: whatever stands for the help item triggers it, and binds
    // no button to it (a bound button would follow the disabled state).
    QAction *mniWWWHelp = nullptr;
    QAction *mniSWWWHelp = nullptr;
    QAction *mniAbout = nullptr;

    void FormCreate();
    void FormShow();
    bool ApplySkin();
    void mniAboutClick();
    void mniWWWHelpClick();
    void btnSettingsClick();

    void EnablePictureActions(bool HasPicture);
    void ClearView();
    void UpdateCaptionAndStatus();
    void CenterPicture();
    void actActSizeExecute();
    void actFitWidthExecute();
    void actFitHeightExecute();
    void actFitPageExecute();

    // Picture commands (fTbMainPicture.cpp): open, browse the folder, save, undo, paste, and
    // leaving by exit or the close box.
    void ShowPicture(int Source);
    bool OpenPicture(const QString &FileName);
    void GoToFile(int Index);
    bool SavePicture(bool AskFirst, bool ShowDialog);
    void SaveUndo();
    void actFileOpenExecute();
    void actFileSaveExecute();
    void actNextExecute();
    void actPrevExecute();
    void actUndoExecute();
    void actPasteExecute();
    void actExitExecute();

    // Text overlays (fTbMainText.cpp).
    void FlattenTextLabels();
    void DrawFooterText(TBitmap &Bitmap, const QString &Text, int X, int Y);
    void actTextExecute();
    void EditTextLabel(TLabel *Label);
    void TextLabelDblClick(TLabel *Sender);
    void TextLabelMouseDown(TLabel *Sender, QMouseEvent *Event);
    void TextLabelMouseMove(TLabel *Sender, QMouseEvent *Event);
    void TextLabelMouseUp(TLabel *Sender, QMouseEvent *Event);
    void StampTextLabel(TLabel *Label);

    // Resize (fTbMainResize.cpp).
    void ResizePicture(int Page);
    void actResizeExecute();

    // Crop frame, crop and rotate (fTbMainCrop.cpp).
    void imgMainMouseDown(QMouseEvent *Event);
    void imgMainMouseMove(QMouseEvent *Event);
    void imgMainMouseUp(QMouseEvent *Event);
    void shpSelectMouseDown(QMouseEvent *Event);
    void shpSelectMouseMove(QMouseEvent *Event);
    void shpSelectMouseUp(QMouseEvent *Event);
    // The zone of the crop frame (0 to 8) under a point in frame coordinates.
    int HitZone(int X, int Y) const;
    void UpdateZoneCursor();
    void UpdateCropStatus();
    // The crop frame as a rectangle of the picture, unclipped.
    void GetCropRect(TRect &Rect) const;
    void actCropExecute();
    void actRotateExecute();

    // Screen capture (fTbMainCapture.cpp).
    void actCaptureExecute();

    // Batch resize (fTbMainBatch.cpp).
    void actBatchResizeExecute();

    // Start screen and closing the picture (fTbMainStart.cpp).
    void ShowStartScreen();
    void FormActivate();
    void btnCloseClick();
    int Tag = 0; // set to 1 on the first activation

    // The skin file: the program's path with ".skn" appended unless set otherwise.
    QString SkinFileName() const;
    void SetSkinFileName(const QString &FileName);

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TfrmTbMainTest;

    void CreateControls();
    void CreateActions();
    void CreateToolBar();
    void CreateMenu();
    void CreateView();
    void ConnectHandlers();
    QString ZoomText() const;
    // The scroll range follows the display panel's extent, as a scroll box's does: a hidden
    // panel takes no room, and the scroll bars come and go at once.
    void UpdateScrollRange();

    QString FTitle;
    QString FHelpURL;
    int FStartX = 0;
    int FStartY = 0;
    bool FSelecting = false;
    bool FDraggingText = false;
    std::unique_ptr<TBitmap> FUndoBitmap;
    QString FFileName;
    bool FModified = false;

    QWidget *FScrollClient = nullptr; // the scroll box's content, holding the view
    QString FSkinFileName;
    bool FShown = false;

    // Picture commands
    friend class TfrmTbMainPictureTest;
    friend class TfrmTbMainTextTest;
    // Reads the selected file of the folder list into the picture; false, with a message
    // naming the file, when it cannot be read.
    bool ReadSelectedFile();
    // False, with a message, for a chosen file that the folder list cannot hold.
    bool FolderListHolds(const QString &FileName);

    // Resize, crop frame, crop and rotate
    friend class TfrmResizeTest;
    friend class TfrmTbMainCropTest;
    // Resize, crop and rotate: the undo copy, the overlays stamped in, then Change; when it
    // changed the picture, the view is refitted and panel 3 shows the new size.
    void ChangePicture(const std::function<bool(TBitmap &)> &Change);

    // Screen capture: the wizard replaces the picture and reads FModified.
    friend class TfrmCapture;
};

extern TfrmTbMain *frmTbMain;

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(long double Value);
// The texts of an action's hint ("short|long" or one text), as the action table gives it.
QString ActionHint(const QAction *Action);

// The dialog filters that FormShow sets, from the table of picture kinds.
extern const QByteArray OpenPictureFilter;
extern const QByteArray SavePictureFilter;
