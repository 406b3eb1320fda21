/*
 * Builds and drives the main picture window. An action table feeds the menu and a hand-placed tool
 * strip, and a scroll area holds pnlBack, which carries the stretched picture, the selection shape
 * and a file list. On its first show the window loads the skin into the branding of the About and
 * start windows and runs the start window, ending the program if either fails or Close is chosen.
 * The view commands size pnlBack from the picture and the viewport; CenterPicture then places it,
 * UpdateScrollRange grows the scroll client to match, and the status bar shows pnlBack's width as
 * a percentage of the picture's.
 */
#include "tool/fTbMain.h"

#include "imaging/uFormats.h"
#include "platform/graphics/Jpeg.h"
#include "platform/system/Files.h"
#include "platform/system/Shell.h"
#include "platform/ui/Dialogs.h"
#include "skin/SkinPassword.h"
#include "skin/dSkin.h"
#include "tool/Application.h"
#include "tool/Glyphs.h"
#include "tool/StartUp.h"
#include "tool/fAbout.h"
#include "tool/fSettings.h"
#include "tool/fStart.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

// Global pointer to the main window; the start screen's help button calls through it.
TfrmTbMain *frmTbMain = nullptr;

// The filters are kept as UTF-8 and turned back into strings in FormShow for the open and save
// dialogs.
const QByteArray OpenPictureFilter = OpenDialogFilter().toUtf8();
const QByteArray SavePictureFilter = SaveDialogFilter().toUtf8();

namespace {

// Dark grey behind the picture, used for both the panel and the scroll viewport.
const QColor ViewColor(0x46, 0x46, 0x46);

// Qt uses the first listed family that is installed, at 11 pixels.
QFont WindowFont()
{
    QFont Font;
    Font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    Font.setPixelSize(11);
    return Font;
}

// The "done" picture that the capture and batch wizards copy: a green tick on white.
void DrawDonePicture(TBitmap &Bitmap)
{
    // A 122x129 white canvas with an antialiased green disc and a white tick, which is then handed
    // to Bitmap.
    QImage Image(122, 129, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0x3c, 0x9a, 0x5a));
    Painter.drawEllipse(QRectF(6, 10, 110, 110));
    Painter.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    Painter.drawPolyline(QPolygonF({QPointF(33, 66), QPointF(53, 87), QPointF(90, 45)}));
    Painter.end();
    Bitmap.AssignImage(Image);
}

// Reads the branding after its title from the skin's current row into Branding, in the order
// of its lines; an error leaves the values read before it in Branding.
void ReadBranding(TADOQuery &Skin, TBranding &Branding)
{
    // Returns a skin column as text; FieldByName and AsString decide what a missing column does.
    const auto Text = [&Skin](const char *Column) {
        return Skin.FieldByName(QString::fromLatin1(Column)).AsString();
    };
    // Title "X" with version "2.1" gives "X (v 2.1)". The fields are read in line order, so an
    // exception here keeps the ones already filled.
    Branding.ProgName = Branding.Title + QStringLiteral(" (v ") + Text("SK_VER") + u')';
    Branding.Phone = QStringLiteral("Phone: ") + Text("SK_PHONE");
    Branding.WWW = Text("SK_WWW");
    Branding.HelpURL = Text("SK_WWWHELP");
    Branding.EMail = Text("SK_EMAIL");
    // The year is read as a number and written back in decimal before the company name.
    const int Year = Skin.FieldByName(QStringLiteral("SK_YEAR")).AsInteger();
    Branding.Copyright =
        QStringLiteral("Copyright (c) ") + QString::number(Year) + u' ' + Text("SK_COMPANY");
    // the logo is kept only when it loads as the branding windows' JPEG picture
    TJPEGImage Logo;
    dmSkin->LoadBlobGraphic(Skin.FieldByName(QStringLiteral("SK_ILOGO")), Logo);
    // A logo that does not load leaves Branding.Logo untouched.
    if (!Logo.Empty())
        Branding.Logo = Logo.SaveToStream();
}

QFrame *NewSeparator(QWidget *Parent, int Width)
{
    auto *Separator = new QFrame(Parent);
    Separator->setFrameShape(QFrame::VLine);
    Separator->setFrameShadow(QFrame::Sunken);
    Separator->setFixedSize(Width, 60);
    return Separator;
}

} // namespace

// Rounds to the nearest integer and sends ties to the even one: 2.5 gives 2 and 3.5 gives 4. For
// -0.5 the floor is -1, which is odd, so it gives 0.
int RoundHalfEven(long double Value)
{
    const long double Floor = std::floor(Value);
    const long double Fraction = Value - Floor;
    long double Result = Floor;
    if (Fraction > 0.5L || (Fraction == 0.5L && std::fmod(Floor, 2.0L) != 0))
        Result = Floor + 1;
    return int(Result);
}

// Returns the full hint that CreateActions stored as a property; it is empty for an action that
// has none.
QString ActionHint(const QAction *Action)
{
    return Action->property("Hint").toString();
}

// Turns a filter of description|masks pairs into Qt name filters: "JPEG|*.jpg;*.jpeg" becomes
// "JPEG (*.jpg *.jpeg)". A final description with no masks after it is dropped.
QStringList TPictureDialog::NameFilters() const
{
    const QStringList Parts = Filter.split(u'|');
    QStringList Filters;
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        QString Masks = Parts.at(I + 1);
        Filters << Parts.at(I) + QStringLiteral(" (") + Masks.replace(u';', u' ') + u')';
    }
    return Filters;
}

// Runs Qt's own file dialog in open or save mode. On accept it stores the chosen file and the
// 1-based index of the chosen filter and returns true; on cancel it returns false and leaves both
// unchanged.
bool TPictureDialog::Execute(QWidget *Owner)
{
    QFileDialog Dialog(Owner);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    // the filter descriptions carry their own mask texts
    Dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (FKind == TKind::Open) {
        Dialog.setAcceptMode(QFileDialog::AcceptOpen);
        Dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        Dialog.setFileMode(QFileDialog::AnyFile);
        // the save command asks its own question before it overwrites
        Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    const QStringList Filters = NameFilters();
    Dialog.setNameFilters(Filters);
    // FilterIndex is 1-based; a value out of range leaves Qt's default choice, the first filter.
    if (FilterIndex >= 1 && FilterIndex <= Filters.size())
        Dialog.selectNameFilter(Filters.at(FilterIndex - 1));
    if (!FileName.isEmpty()) {
        // Opens in the folder of the previous file and preselects that file.
        Dialog.setDirectory(QFileInfo(FileName).absolutePath());
        Dialog.selectFile(FileName);
    }
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return false;
    FileName = Dialog.selectedFiles().constFirst();
    // with the details hidden the dialog reports a filter by its description alone
    const QString Chosen = Dialog.selectedNameFilter().trimmed();
    const QStringList Parts = Filter.split(u'|');
    // Accepts the reported filter in full or by its bare description: "JPEG (*.jpg)" or "JPEG"
    // selects index 1. If several descriptions match, the last one wins.
    for (qsizetype I = 0; I < Filters.size(); ++I)
        if (Chosen == Filters.at(I) || Chosen == Parts.at(2 * I).trimmed())
            FilterIndex = int(I) + 1;
    return true;
}

TfrmTbMain::TfrmTbMain(QWidget *parent)
    : QMainWindow(parent)
{
    // FormCreate runs after the controls and connections exist, so the undo bitmap is the last
    // thing set up.
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TfrmTbMain::~TfrmTbMain() = default;

void TfrmTbMain::CreateControls()
{
    setObjectName(QStringLiteral("frmTbMain"));
    setWindowTitle(QStringLiteral("Image Tambrix"));
    setWindowIcon(ToolGlyph(QStringLiteral("app")));
    setFont(WindowFont());
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);
    // the whole screen also where no window manager maximises the window
    if (const QScreen *Screen = QGuiApplication::primaryScreen())
        setGeometry(Screen->availableGeometry());
    // Maximised on top of the explicit geometry, so the window fills the screen either way.
    setWindowState(Qt::WindowMaximized);

    CreateActions();
    CreateToolBar();
    CreateMenu();

    // Nine panels with fixed widths and alignments. UpdateCaptionAndStatus writes panels 1 to 4
    // (list position, file name, size, zoom), and ClearView empties panels 1 to 6.
    barStatus =
        new TStatusBar({{20, Qt::AlignHCenter}, {60, Qt::AlignHCenter}, {300, Qt::AlignLeft},
                           {80, Qt::AlignHCenter}, {70, Qt::AlignHCenter}, {150, Qt::AlignLeft},
                           {150, Qt::AlignLeft}, {120, Qt::AlignLeft}, {120, Qt::AlignLeft}},
            this);
    setStatusBar(barStatus);

    CreateView();
}

void TfrmTbMain::CreateActions()
{
    const struct {
        // Each row binds a member pointer by reference, so the loop assigns actFileOpen and the
        // rest in table order.
        QAction *&Action;
        const char *Caption;
        const char *Hint;
        QKeySequence Shortcut;
        bool Enabled;
        const char *Glyph;
    } Table[] = {
        {actFileOpen, "&open", "Open|Open a file", QKeySequence(Qt::CTRL | Qt::Key_O), true,
            "open"},
        {actFileSave, "&save...", " Save Image ", QKeySequence(Qt::CTRL | Qt::Key_S), false,
            "save"},
        {actExit, "e&xit", "Exit|Exit application", {}, true, nullptr},
        {actNext, "next", " Next Image ", {}, false, "next"},
        {actPrev, "prev.", " Previous Image ", {}, false, "prev"},
        {actActSize, "Actual Size", "", {}, false, nullptr},
        {actFitWidth, "Fit Width", "", {}, false, nullptr},
        {actFitHeight, "Fit Height", "", {}, false, nullptr},
        {actFitPage, "Fit to Page", "", {}, false, nullptr},
        {actResize, "resize", " Resize Image ", {}, false, "resize"},
        {actCrop, "crop", " Crop Image ", {}, false, "crop"},
        {actRotate, "Rotate", " Rotate Image ", {}, false, "rotate"},
        {actBatchResize, "bulk resize", " Batch Resize ", {}, true, "batch"},
        {actPaste, "paste", " Paste Image ", {}, true, "paste"},
        {actCapture, "capture", " Screen Capture ", {}, true, "capture"},
        {actUndo, "undo", " Undo Changes ", {}, false, "undo"},
        {actText, "add text", "", {}, false, "text"},
    };
    for (const auto &Row : Table) {
        auto *Action = new QAction(QString::fromUtf8(Row.Caption), this);
        const QString Hint = QString::fromUtf8(Row.Hint);
        // The full hint is kept for ActionHint, while the tooltip shows only the part ShortHint
        // takes from it.
        Action->setProperty("Hint", Hint);
        // tool buttons show the whole caption, "..." included (Qt would drop it)
        Action->setIconText(Action->text());
        Action->setToolTip(ShortHint(Hint));
        Action->setShortcut(Row.Shortcut);
        Action->setEnabled(Row.Enabled);
        if (Row.Glyph)
            Action->setIcon(ToolGlyph(QString::fromUtf8(Row.Glyph)));
        // Added to the window itself so that a shortcut such as Ctrl+O works wherever focus is
        // inside the window.
        addAction(Action);
        Row.Action = Action;
        // lstActions gathers every action in table order.
        lstActions << Action;
    }
}

void TfrmTbMain::CreateToolBar()
{
    barTool = new QToolBar(this);
    barTool->setObjectName(QStringLiteral("barTool"));
    barTool->setMovable(false);
    barTool->setFloatable(false);
    barTool->setAutoFillBackground(true);
    QPalette White = barTool->palette();
    White.setColor(QPalette::Window, Qt::white);
    White.setColor(QPalette::Button, Qt::white);
    barTool->setPalette(White);
    // the tool bar's own margins and spacing come from the style; none here, so the strip
    // below alone decides the height, the indent and the buttons' places
    barTool->setStyleSheet(QStringLiteral(
        "QToolBar { background: white; border: none; padding: 0px; spacing: 0px; }"));
    addToolBar(Qt::TopToolBarArea, barTool);
    // The buttons sit side by side from the indent on, as wide as they are; a window too
    // narrow for them cuts off the last ones rather than moving them to a menu.
    auto *Strip = new QWidget(barTool);
    Strip->setFixedHeight(81);
    Strip->setMinimumWidth(0);
    Strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    barTool->addWidget(Strip);
    // Place lays controls out left to right from this x and centres them in the 81-pixel strip: a
    // 70-high button sits at y 5 and a 60-high gap at y 10.
    int Left = 5; // the indent
    const auto Place = [Strip, &Left](QWidget *Control) {
        Control->move(Left, (Strip->height() - Control->height()) / 2);
        Left += Control->width();
    };

    const auto NewButton = [Strip, &Place](QAction *Action, int Width = 65) {
        auto *Button = new TSpeedButton(Strip);
        Button->setFont(ArialFont(11, true));
        Button->setFixedSize(Width, 70);
        Button->setIconSize(QSize(32, 32));
        if (Action)
            Button->Bind(Action);
        Place(Button);
        return Button;
    };
    const auto NewGap = [Strip, &Place](int Width) {
        QFrame *Separator = NewSeparator(Strip, Width);
        Place(Separator);
        return Separator;
    };

    // The first gap covers x 5 to 15, so the open button starts at 15 and the save button at 80.
    btnSep1 = NewGap(10);
    // the open button keeps a caption and tooltip of its own
    btnSelFile = NewButton(nullptr);
    btnSelFile->setIcon(ToolGlyph(QStringLiteral("open")));
    btnSelFile->setText(QStringLiteral("open"));
    btnSelFile->Hint = QStringLiteral("Open Image ");
    btnSave = NewButton(actFileSave);
    // Like the open button, Close has no action; ConnectHandlers ties its click to btnCloseClick,
    // and EnablePictureActions turns it on with a picture.
    btnClose = NewButton(nullptr);
    btnClose->setIcon(ToolGlyph(QStringLiteral("close")));
    btnClose->setText(QStringLiteral("close"));
    btnClose->Hint = QStringLiteral(" Close Image ");
    btnClose->setEnabled(false);
    btnPaste = NewButton(actPaste);
    btnShot = NewButton(actCapture);
    btnUndo = NewButton(actUndo);
    btnSep2 = NewGap(8);
    // The batch button is 75 pixels wide instead of the default 65, for its longer caption.
    btnBatch = NewButton(actBatchResize, 75);
    btnSep3 = NewGap(8);
    btnPrev = NewButton(actPrev);
    btnRight = NewButton(actNext);
    btnResize = NewButton(actResize);
    btnCrop = NewButton(actCrop);
    btnRotate = NewButton(actRotate);
    btnText = NewButton(actText);
    // Help and settings also have no action; ConnectHandlers ties their clicks to mniWWWHelpClick
    // and btnSettingsClick.
    btnHelp = NewButton(nullptr);
    btnHelp->setIcon(ToolGlyph(QStringLiteral("help")));
    btnHelp->setText(QStringLiteral("help"));
    btnHelp->Hint = QStringLiteral(" Help ");
    btnSettings = NewButton(nullptr);
    btnSettings->setIcon(ToolGlyph(QStringLiteral("settings")));
    btnSettings->setText(QStringLiteral("settings"));
    btnSettings->Hint = QStringLiteral(" Settings  ");
}

void TfrmTbMain::CreateMenu()
{
    mnuMain = new QMenuBar(this);
    setMenuBar(mnuMain);

    mniFile = mnuMain->addMenu(QStringLiteral("File"));
    // The menu items are the actions themselves, so enabling or disabling an action also changes
    // its menu entry.
    mniOpen = actFileOpen;
    mniSave = actFileSave;
    mniExit = actExit;
    mniFile->addAction(mniOpen);
    mniFile->addAction(mniSave);
    mniSep = mniFile->addSeparator();
    mniFile->addAction(mniExit);

    mniView = mnuMain->addMenu(QStringLiteral("View"));
    FittoPage1 = actFitPage;
    FitWidth1 = actFitWidth;
    FitHeight1 = actFitHeight;
    ActualSize1 = actActSize;
    mniView->addActions({FittoPage1, FitWidth1, FitHeight1, ActualSize1});

    mniHelp = mnuMain->addMenu(QStringLiteral("Help"));
    // the separator stays when the help item above it is hidden
    mniHelp->setSeparatorsCollapsible(false);
    mniWWWHelp = mniHelp->addAction(QStringLiteral("On-Line Help"));
    // mniSWWWHelp holds the separator action between the help and About items.
    mniSWWWHelp = mniHelp->addSeparator();
    mniAbout = mniHelp->addAction(QStringLiteral("About"));
}

void TfrmTbMain::CreateView()
{
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setAutoFillBackground(true);
    QPalette Dark = pnlMain->palette();
    Dark.setColor(QPalette::Window, ViewColor);
    Dark.setColor(QPalette::Base, ViewColor);
    pnlMain->setPalette(Dark);
    setCentralWidget(pnlMain);

    scbMain = new QScrollArea(pnlMain);
    scbMain->setFrameShape(QFrame::StyledPanel);
    // Not resizable, so the scroll client keeps the size that UpdateScrollRange gives it and the
    // scroll bars follow pnlBack.
    scbMain->setWidgetResizable(false);
    scbMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *MainLayout = new QVBoxLayout(pnlMain);
    MainLayout->setContentsMargins(0, 0, 0, 0);
    MainLayout->addWidget(scbMain);

    FScrollClient = new QWidget;
    // It starts at 0x0, so nothing scrolls until a picture is placed.
    FScrollClient->resize(0, 0);
    scbMain->setWidget(FScrollClient);
    scbMain->viewport()->setAutoFillBackground(true);
    scbMain->viewport()->setPalette(Dark);

    imgOK = new TImage(FScrollClient);
    imgOK->setVisible(false);
    imgOK->SetAutoSize(true);
    DrawDonePicture(imgOK->Bitmap());
    // Drawing goes straight into the bitmap, so PictureChanged is called afterwards to make the
    // image take up the new picture.
    imgOK->PictureChanged();

    pnlBack = new QWidget(FScrollClient);
    pnlBack->setObjectName(QStringLiteral("pnlBack"));
    pnlBack->setVisible(false);
    pnlBack->installEventFilter(this); // showing and hiding it changes the scroll range
    auto *BackLayout = new QGridLayout(pnlBack);
    BackLayout->setContentsMargins(0, 0, 0, 0);

    imgMain = new TImage(pnlBack);
    // Stretched over pnlBack, so the view commands zoom by resizing pnlBack rather than the image.
    imgMain->SetStretch(true);
    imgMain->setCursor(Qt::CrossCursor);
    BackLayout->addWidget(imgMain, 0, 0);

    shpSelect = new TShape(pnlBack);
    shpSelect->setCursor(Qt::SizeAllCursor);
    shpSelect->setVisible(false);

    lstFiles = new TFileListBox(pnlBack);
    // The file list sits inside pnlBack and lists only files matching the known picture masks; its
    // count and index drive Next, Prev and the status position.
    lstFiles->SetMask(KnownPicturesMask());
}

void TfrmTbMain::ConnectHandlers()
{
    // The open button has no action of its own; its click triggers actFileOpen, the same as the
    // menu item and Ctrl+O.
    connect(btnSelFile, &QToolButton::clicked, actFileOpen, &QAction::trigger);
    connect(actActSize, &QAction::triggered, this, &TfrmTbMain::actActSizeExecute);
    connect(actFitWidth, &QAction::triggered, this, &TfrmTbMain::actFitWidthExecute);
    connect(actFitHeight, &QAction::triggered, this, &TfrmTbMain::actFitHeightExecute);
    connect(actFitPage, &QAction::triggered, this, &TfrmTbMain::actFitPageExecute);
    connect(mniWWWHelp, &QAction::triggered, this, &TfrmTbMain::mniWWWHelpClick);
    connect(mniAbout, &QAction::triggered, this, &TfrmTbMain::mniAboutClick);
    // The help button and the menu item share one handler.
    connect(btnHelp, &QToolButton::clicked, this, &TfrmTbMain::mniWWWHelpClick);
    connect(btnSettings, &QToolButton::clicked, this, &TfrmTbMain::btnSettingsClick);
    // picture commands
    connect(actFileOpen, &QAction::triggered, this, &TfrmTbMain::actFileOpenExecute);
    connect(actFileSave, &QAction::triggered, this, &TfrmTbMain::actFileSaveExecute);
    connect(actNext, &QAction::triggered, this, &TfrmTbMain::actNextExecute);
    connect(actPrev, &QAction::triggered, this, &TfrmTbMain::actPrevExecute);
    connect(actUndo, &QAction::triggered, this, &TfrmTbMain::actUndoExecute);
    connect(actPaste, &QAction::triggered, this, &TfrmTbMain::actPasteExecute);
    connect(actExit, &QAction::triggered, this, &TfrmTbMain::actExitExecute);

    // text overlays
    connect(actText, &QAction::triggered, this, &TfrmTbMain::actTextExecute);

    // resize
    connect(actResize, &QAction::triggered, this, &TfrmTbMain::actResizeExecute);

    // crop frame, crop and rotate
    imgMain->setMouseTracking(true); // every move over the picture ends a text drag
    connect(imgMain, &TImage::MouseDown, this, &TfrmTbMain::imgMainMouseDown);
    connect(imgMain, &TImage::MouseMove, this, &TfrmTbMain::imgMainMouseMove);
    connect(imgMain, &TImage::MouseUp, this, &TfrmTbMain::imgMainMouseUp);
    connect(shpSelect, &TShape::MouseDown, this, &TfrmTbMain::shpSelectMouseDown);
    connect(shpSelect, &TShape::MouseMove, this, &TfrmTbMain::shpSelectMouseMove);
    connect(shpSelect, &TShape::MouseUp, this, &TfrmTbMain::shpSelectMouseUp);
    connect(actCrop, &QAction::triggered, this, &TfrmTbMain::actCropExecute);
    connect(actRotate, &QAction::triggered, this, &TfrmTbMain::actRotateExecute);

    // screen capture
    connect(actCapture, &QAction::triggered, this, &TfrmTbMain::actCaptureExecute);

    // batch resize
    connect(actBatchResize, &QAction::triggered, this, &TfrmTbMain::actBatchResizeExecute);

    // start screen and closing the picture
    connect(btnClose, &QToolButton::clicked, this, &TfrmTbMain::btnCloseClick);
}

void TfrmTbMain::FormCreate()
{
    // The undo bitmap is created here and owned by the window through the unique_ptr.
    FUndoBitmap = std::make_unique<TBitmap>();
}

void TfrmTbMain::showEvent(QShowEvent *Event)
{
    QMainWindow::showEvent(Event);
    // FormShow runs once, on the first show the program itself causes; a spontaneous show from the
    // window system, such as a restore, does not count.
    if (!FShown && !Event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

bool TfrmTbMain::event(QEvent *Event)
{
    // the status bar keeps its panels: long hints are not shown in it
    if (Event->type() == QEvent::StatusTip)
        return true;
    // the program's main window runs its activation handler once the activation is
    // delivered, so that the modal windows it opens start outside Qt's activation code
    if (Event->type() == QEvent::WindowActivate && Application()
        && Application()->MainForm() == this)
        QMetaObject::invokeMethod(this, &TfrmTbMain::FormActivate, Qt::QueuedConnection);
    return QMainWindow::event(Event);
}

bool TfrmTbMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == pnlBack && (Event->type() == QEvent::Show || Event->type() == QEvent::Hide))
        UpdateScrollRange();
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmTbMain::FormShow()
{
    // A failed skin or a Close on the start window calls Terminate and returns before the dialogs
    // get their filters.
    if (!ApplySkin()) {
        Application()->Terminate();
        return;
    }
    if (frmStart->exec() == mrAbort) {
        Application()->Terminate();
        return;
    }
    dlgOpen.Filter = QString::fromUtf8(OpenPictureFilter);
    dlgSave.Filter = QString::fromUtf8(SavePictureFilter);
}

QString TfrmTbMain::SkinFileName() const
{
    // A name set through SetSkinFileName wins over the default.
    if (!FSkinFileName.isEmpty())
        return FSkinFileName;
    // "tambrix" as built, "tambrix.exe" as installed: both read "tambrix.skn"
    return ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".skn"));
}

void TfrmTbMain::SetSkinFileName(const QString &FileName)
{
    FSkinFileName = FileName;
}

bool TfrmTbMain::ApplySkin()
{
    const QString FileName = SkinFileName();
    if (!FileExists(FileName)) { // a folder, FIFO or device is no skin file
        MessageDlg(QStringLiteral("Skin file not found."), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    TBranding Branding;
    // Applied becomes false on any std::exception while opening or reading the skin, and the skin
    // is closed in both cases.
    bool Applied = true;
    try {
        dmSkin->OpenSkin(FileName, QString::fromUtf8(SkinPassword));
        Branding.Title = dmSkin->qryGetSkin.FieldByName(QStringLiteral("SK_PROG")).AsString();
        // the title heads every message box from here on, that of a later error too
        Application()->SetTitle(Branding.Title);
        ReadBranding(dmSkin->qryGetSkin, Branding);
    } catch (const std::exception &) {
        Applied = false;
    }
    dmSkin->CloseSkin();
    // what was read stays shown, also when an error cut the reading short
    frmAbout->SetBranding(Branding);
    frmStart->SetBranding(Branding);
    if (!Applied) {
        MessageDlg(QStringLiteral("Incorrect Skin format."), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    FHelpURL = Branding.HelpURL;
    // The help item is hidden when the address is blank after trimming, but mniWWWHelpClick still
    // opens FHelpURL for the help buttons.
    mniWWWHelp->setVisible(!TrimBlanks(FHelpURL).isEmpty());
    FTitle = Branding.Title;
    // FTitle is also the base that ClearView and UpdateCaptionAndStatus build the caption from.
    setWindowTitle(FTitle);
    return true;
}

void TfrmTbMain::mniAboutClick()
{
    frmAbout->exec();
}

void TfrmTbMain::mniWWWHelpClick()
{
    ShellExecuteOpen(FHelpURL);
}

void TfrmTbMain::btnSettingsClick()
{
    // Runs the settings window modally; other windows read the result through its Values().
    frmSettings->exec();
}

void TfrmTbMain::EnablePictureActions(bool HasPicture)
{
    // All picture commands follow HasPicture together. Next needs a later file in lstFiles and
    // Prev an earlier one: with 5 files at index 4, Next is off and Prev is on; at index -1 with 2
    // or more files, Next is on and Prev is off.
    for (QAction *Action : {actFileSave, actResize, actCrop, actRotate, actFitWidth, actFitHeight,
             actFitPage, actActSize, actText})
        Action->setEnabled(HasPicture);
    btnClose->setEnabled(HasPicture);
    const int Count = lstFiles->Count();
    const int Index = lstFiles->ItemIndex();
    actNext->setEnabled(Count > 1 && Index < Count - 1);
    actPrev->setEnabled(Index > 0);
}

void TfrmTbMain::ClearView()
{
    // Clears the selection, the file name, the title suffix and status panels 1 to 6; the picture
    // itself is not touched here.
    shpSelect->setVisible(false);
    FFileName.clear();
    setWindowTitle(FTitle);
    for (int Panel = 1; Panel <= 6; ++Panel)
        barStatus->SetPanelText(Panel, QString());
    // Repainted at once rather than at the next event-loop pass.
    barStatus->repaint();
}

// Empty while there is no picture to measure against.
QString TfrmTbMain::ZoomText() const
{
    if (imgMain->PictureSize().width() <= 0)
        return QString();
    // pnlBack 400 wide over an 800-pixel picture gives 50%; 333 over 1000 gives 33.3, which shows
    // as 33%.
    const long double Percent =
        static_cast<long double>(pnlBack->width() * 100) / imgMain->PictureSize().width();
    return QString::number(RoundHalfEven(Percent)) + u'%';
}

void TfrmTbMain::UpdateCaptionAndStatus()
{
    const QString Name = QFileInfo(FFileName).fileName();
    if (!FFileName.isEmpty()) {
        setWindowTitle(FTitle + QStringLiteral(" [") + Name + u']');
        barStatus->SetPanelText(
            1, QStringLiteral("%1/%2").arg(lstFiles->ItemIndex() + 1).arg(lstFiles->Count()));
    } else {
        // A picture without a file name, such as a pasted one, shows "<Noname>" and keeps the
        // previous list position in panel 1.
        setWindowTitle(FTitle + QStringLiteral(" [<Noname>]"));
    }
    barStatus->SetPanelText(2, Name);
    const QSize Picture = imgMain->PictureSize();
    barStatus->SetPanelText(3, QStringLiteral("%1x%2").arg(Picture.width()).arg(Picture.height()));
    barStatus->SetPanelText(4, ZoomText());
}

void TfrmTbMain::CenterPicture()
{
    // pnlBack is centred only on an axis where it is smaller than the viewport, otherwise pinned
    // at 0. The offset is half the gap to the scroll area's outer size: a 300-wide panel in a
    // 1000-wide area goes to x 350, and with 701 the 200.5 rounds to 200.
    int Left = 0;
    int Top = 0;
    if (pnlBack->width() < scbMain->viewport()->width())
        Left = RoundHalfEven((scbMain->width() - pnlBack->width()) / 2.0L);
    if (pnlBack->height() < scbMain->viewport()->height())
        Top = RoundHalfEven((scbMain->height() - pnlBack->height()) / 2.0L);
    pnlBack->move(Left, pnlBack->y());
    pnlBack->move(pnlBack->x(), Top);
    // The scroll range is updated before the zoom text, and both follow every placement.
    UpdateScrollRange();
    barStatus->SetPanelText(4, ZoomText());
}

void TfrmTbMain::UpdateScrollRange()
{
    // A hidden pnlBack counts as an empty rectangle, so the client shrinks to 0x0.
    const QRect Extent = pnlBack->isHidden() ? QRect() : pnlBack->geometry();
    // The client reaches the panel's right and bottom edges: a panel at x 350 that is 300 wide
    // gives a client 650 wide.
    FScrollClient->resize(Extent.x() + Extent.width(), Extent.y() + Extent.height());
    // Qt shows or hides the scroll bars from a queued call; the fits measure the client
    // area right after this
    QCoreApplication::sendPostedEvents(scbMain, QEvent::MetaCall);
}

void TfrmTbMain::actActSizeExecute()
{
    pnlBack->resize(imgMain->PictureSize());
    CenterPicture();
}

void TfrmTbMain::actFitWidthExecute()
{
    // Shrinks to the viewport width when the picture is wider, never enlarges, and keeps the
    // aspect ratio: a 2000x1000 picture in an 800-wide viewport gives 800x400.
    const QSize Picture = imgMain->PictureSize();
    if (Picture.isEmpty())
        return;
    const double Ratio = double(Picture.height()) / Picture.width();
    const int ClientWidth = scbMain->viewport()->width();
    const int Width = Picture.width() > ClientWidth ? ClientWidth : Picture.width();
    pnlBack->resize(Width, RoundHalfEven(static_cast<long double>(Width) * Ratio));
    CenterPicture();
}

void TfrmTbMain::actFitHeightExecute()
{
    // The same for height: a 1000x2000 picture in a 600-high viewport gives 300x600, and a smaller
    // picture keeps its size.
    const QSize Picture = imgMain->PictureSize();
    if (Picture.isEmpty())
        return;
    const double Ratio = double(Picture.width()) / Picture.height();
    const int ClientHeight = scbMain->viewport()->height();
    const int Height = Picture.height() > ClientHeight ? ClientHeight : Picture.height();
    pnlBack->resize(RoundHalfEven(static_cast<long double>(Height) * Ratio), Height);
    CenterPicture();
}

void TfrmTbMain::actFitPageExecute()
{
    const QSize Picture = imgMain->PictureSize();
    if (Picture.isEmpty())
        return;
    // Compares the scroll area's height-to-width quotient with the picture's. A 1000x600 area
    // (0.6) with a 2000x1000 picture (0.5) fits by width; a wider area relative to the picture
    // fits by height.
    const long double BoxQuotient = static_cast<long double>(scbMain->height()) / scbMain->width();
    const long double PictureQuotient =
        static_cast<long double>(Picture.height()) / Picture.width();
    // Triggering runs the chosen fit at once, CenterPicture included, so the call after it repeats
    // the placement on the final size.
    if (BoxQuotient >= PictureQuotient)
        actFitWidth->trigger();
    else
        actFitHeight->trigger();
    CenterPicture();
}
