/*
 * A three-page batch resizing wizard held in a stacked widget. Page one gathers the size, the
 * source and target folders and an optional footer; page two shows progress; page three reports
 * how many pictures were saved and can open the target folder. RESIZE NOW switches to the progress
 * page and runs ResizeFiles on the GUI thread, pumping events after each file so that CANCEL and
 * close requests are seen. CANCEL only sets its button's Tag, which the loop reads, and a close
 * asked for during the run is deferred through FRunning and FCloseRequested. BatchTargetSize turns
 * a picture's size and the chosen side into the output size.
 */
#include "tool/fBatchResize.h"

#include "imaging/uFormats.h"
#include "imaging/uTNResize.h"
#include "platform/graphics/Graphics.h"
#include "platform/system/Files.h"
#include "platform/system/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "tool/Application.h"
#include "tool/BrwsFldr.h"
#include "tool/Glyphs.h"
#include "tool/SizePresets.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace {

// Bounds used both by the spin edit and by CustomSize: a typed 25000 becomes 10000 and a typed 3
// becomes 10.
constexpr int MinCustomSize = 10;
constexpr int MaxCustomSize = 10000;
constexpr int GaugeWidth = 417; // the progress bar's, under which the progress text stands
// How long the finished bar stays on screen before the result page replaces it.
constexpr int FinalPauseMs = 300;

// A spin edit whose text may hold any whole number; the arrows stay within the range, and
// the run brings a typed value into it.
class TSizeSpinEdit : public QSpinBox
{
public:
    explicit TSizeSpinEdit(QWidget *parent)
        : QSpinBox(parent)
    {
        setRange(MinCustomSize, MaxCustomSize);
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }

protected:
    // Any text that parses as a 64-bit whole number is acceptable, even outside the range, so it
    // can be typed in full. Empty text or a lone sign is intermediate, so typing can begin with
    // it. Anything else, such as a letter, is refused as it is typed.
    QValidator::State validate(QString &Input, int &) const override
    {
        const QString Text = Input.trimmed();
        if (Text.isEmpty() || Text == u"-" || Text == u"+")
            return QValidator::Intermediate;
        bool Ok = false;
        Text.toLongLong(&Ok);
        return Ok ? QValidator::Acceptable : QValidator::Invalid;
    }
    // Clamps the parsed number into the range, so 25000 reads as 10000; text that does not parse
    // gives the minimum.
    int valueFromText(const QString &Text) const override
    {
        bool Ok = false;
        const long long Value = Text.trimmed().toLongLong(&Ok);
        return Ok ? int(std::clamp<long long>(Value, minimum(), maximum())) : minimum();
    }
};

QFont LabelFont(int Points)
{
    return TFont{QStringLiteral("Arial"), Points, 0, fsBold}.ToQFont();
}

QLabel *NewLabel(QWidget *Parent, const QString &Text, int Points = 9)
{
    auto *Label = new QLabel(Text, Parent);
    Label->setFont(LabelFont(Points));
    Label->setTextFormat(Qt::PlainText);
    return Label;
}

// An empty Glyph gives a text-only button; otherwise the 32-pixel icon sits beside the text.
TSpeedButton *NewPictureButton(QWidget *Parent, const QString &Glyph, const QString &Text)
{
    auto *Button = new TSpeedButton(Parent);
    Button->setFont(LabelFont(8));
    if (!Glyph.isEmpty()) {
        Button->setIcon(ToolGlyph(Glyph));
        Button->setIconSize(QSize(32, 32));
    }
    Button->setText(Text);
    Button->setToolButtonStyle(
        Glyph.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    return Button;
}

TImage *NewGlyphImage(QWidget *Parent, const QString &Glyph, int Side)
{
    auto *Image = new TImage(Parent);
    ShowGlyph(Image, Glyph, Side);
    Image->setFixedSize(Image->PictureSize()); // a layout would give it no room otherwise
    return Image;
}

QFrame *NewPanel(QWidget *Parent)
{
    auto *Panel = new QFrame(Parent);
    Panel->setFrameShape(QFrame::Box);
    Panel->setFrameShadow(QFrame::Sunken);
    return Panel;
}

// The read-only folder fields are silver, the footer field white.
QLineEdit *NewEdit(QWidget *Parent, const QString &Name, bool ReadOnly)
{
    auto *Edit = new QLineEdit(Parent);
    Edit->setObjectName(Name);
    Edit->setReadOnly(ReadOnly);
    QPalette Colours = Edit->palette();
    Colours.setColor(QPalette::Base, ReadOnly ? QColor(0xC0, 0xC0, 0xC0) : Qt::white);
    Edit->setPalette(Colours);
    return Edit;
}

// Reads the dynamic property Tag; an object without one gives 0. The browse buttons carry 1 and 2
// to name their edit, and the cancel button carries the cancel flag.
int Tag(const QObject *Object)
{
    return Object->property("Tag").toInt();
}

// The product of a side and the size as a 32-bit integer; it is formed unsigned so that a
// product past 2^31 wraps around instead of overflowing.
std::int32_t Product32(int Side, int Size)
{
    return std::int32_t(std::uint32_t(Side) * std::uint32_t(Size));
}

} // namespace

// The chosen side gets Size and the other follows the picture's proportion, rounded half to even.
// A 1600 by 1200 picture by width 800 gives 1200*800 / 1600 = 600, so 800 by 600; by height 300 it
// gives 1600*300 / 1200 = 400, so 400 by 300. A 4 by 5 picture by width 2 gives 10 / 4 = 2.5,
// which rounds to 2.
QSize BatchTargetSize(int PicW, int PicH, bool ByWidth, int Size)
{
    if (ByWidth)
        return QSize(Size, RoundHalfEven(static_cast<long double>(Product32(PicH, Size)) / PicW));
    return QSize(RoundHalfEven(static_cast<long double>(Product32(PicW, Size)) / PicH), Size);
}

TfrmBatchResize::TfrmBatchResize(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    // The controls must exist and be connected before FormCreate selects the first page.
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

void TfrmBatchResize::CreateControls()
{
    setWindowTitle(QStringLiteral("Batch Resizing"));
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);

    lblTitle =
        NewLabel(this, QStringLiteral("Multiple Photos (Bulk Resize) for websites or email"), 12);
    lblInfo = NewLabel(this,
        QStringLiteral("Select the size you want.\r\nSelect the source and target folders\r\n"
                       "and start resizing 100's or even 1000's of photos."));
    imgBulk = NewGlyphImage(this, QStringLiteral("batch"), 64);
    auto *Header = new QGridLayout;
    Header->addWidget(lblTitle, 0, 0);
    Header->addWidget(lblInfo, 1, 0);
    Header->addWidget(imgBulk, 0, 1, 2, 1, Qt::AlignRight);

    pgc = new QStackedWidget(this);
    CreatePage1();
    CreatePage2();
    CreatePage3();

    auto *Main = new QVBoxLayout(this);
    Main->addLayout(Header);
    Main->addWidget(pgc);
    // The fixed size constraint keeps the dialog at its layout's size hint, so it cannot be
    // resized.
    Main->setSizeConstraint(QLayout::SetFixedSize);

    // One folder dialog serves both browse buttons, and its Path carries over, so a second browse
    // opens at the folder chosen last.
    dlgPath = new TBrowseForFolder(this);
    dlgPath->NewDialogStyle = true;
    dlgPath->EditBox = false;

    // centred on the screen, not on the main window
    adjustSize();
    if (const QScreen *Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
}

void TfrmBatchResize::CreatePage1()
{
    ts1 = new QWidget(pgc);
    pgc->addWidget(ts1);

    pnlStep1 = NewPanel(ts1);
    lblStep1 = NewLabel(pnlStep1, QStringLiteral("Step 1"), 11);
    lblSet = NewLabel(pnlStep1, QStringLiteral("Set size in pixels:"));
    lstSizes = new QComboBox(pnlStep1);
    lstSizes->addItems(SizeListItems());
    lstSizes->setCurrentIndex(0);
    lstWH = new QComboBox(pnlStep1);
    lstWH->addItems({QStringLiteral("Width"), QStringLiteral("Height")});
    lstWH->setCurrentIndex(0);
    // The width-or-height choice and the custom number stay disabled until Custom Size is picked;
    // see lstSizesChange.
    lstWH->setEnabled(false);
    edtWH = new TSizeSpinEdit(pnlStep1);
    edtWH->setValue(500);
    edtWH->setEnabled(false);
    imgPic = NewGlyphImage(pnlStep1, QStringLiteral("resize"), 96);
    auto *Step1 = new QGridLayout(pnlStep1);
    Step1->addWidget(lblStep1, 0, 0, 1, 2);
    Step1->addWidget(lblSet, 1, 0, 1, 2);
    Step1->addWidget(lstSizes, 2, 0, 1, 2);
    Step1->addWidget(lstWH, 3, 0);
    Step1->addWidget(edtWH, 3, 1);
    Step1->addWidget(imgPic, 4, 0, 1, 2, Qt::AlignCenter);
    Step1->setRowStretch(5, 1);

    pnlStep2 = NewPanel(ts1);
    lblStep2 = NewLabel(pnlStep2, QStringLiteral("Step 2"), 11);
    lblPath1 = NewLabel(pnlStep2, QStringLiteral("Select folder of photos to resize"));
    edtPath1 = NewEdit(pnlStep2, QStringLiteral("edtPath1"), true);
    btnPath1 = NewPictureButton(pnlStep2, QString(), QStringLiteral("Browse..."));
    // Tags 1 and 2 match the names edtPath1 and edtPath2, which btnPath1Click builds from the tag.
    btnPath1->setProperty("Tag", 1);
    lblPath2 = NewLabel(pnlStep2, QStringLiteral("Select folder to save resized photos"));
    edtPath2 = NewEdit(pnlStep2, QStringLiteral("edtPath2"), true);
    btnPath2 = NewPictureButton(pnlStep2, QString(), QStringLiteral("Browse..."));
    btnPath2->setProperty("Tag", 2);
    lblAddText = NewLabel(pnlStep2, QStringLiteral("Add footer text eg. copyright (optional)"));
    edtFooter = NewEdit(pnlStep2, QStringLiteral("edtFooter"), false);
    btnResize = NewPictureButton(pnlStep2, QStringLiteral("resize"), QStringLiteral("RESIZE NOW"));
    // Stays disabled until both folder fields hold text; see UpdateResizeButton.
    btnResize->setEnabled(false);
    // A hidden listing whose items become the run's file names; edtPath1Change points it at the
    // source folder.
    lstFiles = new TFileListBox(ts1);
    lstFiles->SetMask(SaveDialogMask()); // the kinds that the save dialog offers
    lstFiles->setVisible(false);
    auto *Step2 = new QGridLayout(pnlStep2);
    Step2->addWidget(lblStep2, 0, 0, 1, 2);
    Step2->addWidget(lblPath1, 1, 0, 1, 2);
    Step2->addWidget(edtPath1, 2, 0);
    Step2->addWidget(btnPath1, 2, 1);
    Step2->addWidget(lblPath2, 3, 0, 1, 2);
    Step2->addWidget(edtPath2, 4, 0);
    Step2->addWidget(btnPath2, 4, 1);
    Step2->addWidget(lblAddText, 5, 0, 1, 2);
    Step2->addWidget(edtFooter, 6, 0, 1, 2);
    Step2->addWidget(btnResize, 7, 0, 1, 2, Qt::AlignRight);
    Step2->setColumnMinimumWidth(0, 260);

    auto *Page = new QHBoxLayout(ts1);
    Page->addWidget(pnlStep1);
    Page->addWidget(pnlStep2, 1);
}

void TfrmBatchResize::CreatePage2()
{
    ts2 = new QWidget(pgc);
    pgc->addWidget(ts2);
    lblResizing = NewLabel(ts2, QStringLiteral("Resizing Photos"), 11);
    bar = new QProgressBar(ts2);
    bar->setTextVisible(false); // a smooth bar
    bar->setFixedWidth(GaugeWidth);
    lblGauge = NewLabel(ts2, QString());
    lblGauge->setAlignment(Qt::AlignCenter);
    lblPlease = NewLabel(ts2, QStringLiteral("Please be patient..."));
    btnCancel = NewPictureButton(ts2, QString(), QStringLiteral("CANCEL"));
    // Stays 0 until CANCEL is clicked; ResizeFiles reads it before each file after the first.
    btnCancel->setProperty("Tag", 0);
    auto *Page = new QVBoxLayout(ts2);
    Page->addStretch(1);
    Page->addWidget(lblResizing, 0, Qt::AlignHCenter);
    Page->addWidget(bar, 0, Qt::AlignHCenter);
    Page->addWidget(lblGauge, 0, Qt::AlignHCenter);
    Page->addWidget(lblPlease, 0, Qt::AlignHCenter);
    Page->addWidget(btnCancel, 0, Qt::AlignHCenter);
    Page->addStretch(1);
}

void TfrmBatchResize::CreatePage3()
{
    ts3 = new QWidget(pgc);
    pgc->addWidget(ts3);
    // The %d in this text is replaced by the saved count when a run ends.
    lblPhResized = NewLabel(ts3, QStringLiteral("Succussfully Resized %d photos"), 11);
    imgOK = new TImage(ts3);
    imgOK->SetAutoSize(true);
    btnFolder = NewPictureButton(ts3, QStringLiteral("folder"), QString());
    btnFolder->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Label1 = NewLabel(ts3,
        QStringLiteral(
            "Click on the Folder icon\r\nto be able to view \r\nthe Photos just resized"));
    btnFinish = NewPictureButton(ts3, QString(), QStringLiteral("Finish"));
    auto *Folder = new QHBoxLayout;
    Folder->addWidget(btnFolder);
    Folder->addWidget(Label1);
    auto *Page = new QVBoxLayout(ts3);
    Page->addWidget(lblPhResized, 0, Qt::AlignHCenter);
    Page->addWidget(imgOK, 0, Qt::AlignHCenter);
    Page->addLayout(Folder);
    Page->addStretch(1);
    Page->addWidget(btnFinish, 0, Qt::AlignRight);
}

void TfrmBatchResize::ConnectHandlers()
{
    for (TSpeedButton *Button : {btnPath1, btnPath2})
        connect(Button, &QToolButton::clicked, this, [this, Button] { btnPath1Click(Button); });
    connect(edtPath1, &QLineEdit::textChanged, this, &TfrmBatchResize::edtPath1Change);
    connect(edtPath2, &QLineEdit::textChanged, this, &TfrmBatchResize::edtPath2Change);
    // A footer change only rechecks the RESIZE NOW state, which depends on the two folder fields
    // alone.
    connect(edtFooter, &QLineEdit::textChanged, this, &TfrmBatchResize::edtPath2Change);
    connect(lstSizes, &QComboBox::currentIndexChanged, this, &TfrmBatchResize::lstSizesChange);
    connect(btnResize, &QToolButton::clicked, this, &TfrmBatchResize::btnResizeClick);
    connect(btnCancel, &QToolButton::clicked, this, &TfrmBatchResize::btnCancelClick);
    connect(btnFolder, &QToolButton::clicked, this, &TfrmBatchResize::btnFolderClick);
    connect(btnFinish, &QToolButton::clicked, this, &TfrmBatchResize::btnFinishClick);
}

void TfrmBatchResize::FormCreate()
{
    pgc->setCurrentIndex(0);
}

void TfrmBatchResize::btnPath1Click(TSpeedButton *Sender)
{
    if (!dlgPath->Execute())
        return;
    // A cancelled folder dialog changes nothing. The edit is found by a name built from the
    // button's tag, and with no matching child nothing is set. Setting the text fires that edit's
    // change handler.
    const QString Name = QStringLiteral("edtPath") + QString::number(Tag(Sender));
    if (auto *Edit = findChild<QLineEdit *>(Name))
        Edit->setText(dlgPath->Path);
}

void TfrmBatchResize::edtPath1Change()
{
    // a folder that is gone (the settings may name one) lists nothing
    const QString Folder = edtPath1->text();
    if (DirectoryExists(Folder))
        lstFiles->ApplyFilePath(Folder);
    else
        lstFiles->SetDirectory(Folder);
    UpdateResizeButton();
}

void TfrmBatchResize::edtPath2Change()
{
    UpdateResizeButton();
}

void TfrmBatchResize::UpdateResizeButton()
{
    // Only emptiness is checked; the folders themselves are opened when the run starts.
    btnResize->setEnabled(!edtPath1->text().isEmpty() && !edtPath2->text().isEmpty());
}

void TfrmBatchResize::lstSizesChange()
{
    // Custom Size is the item that follows the presets.
    const bool Custom = IsCustomSizeItem(lstSizes->currentIndex());
    lstWH->setEnabled(Custom);
    edtWH->setEnabled(Custom);
}

int TfrmBatchResize::CustomSize() const
{
    bool Ok = false;
    const long long Value = edtWH->cleanText().trimmed().toLongLong(&Ok);
    // Parses the text shown rather than the spin box's value, with the same clamp as the spin
    // edit: 25000 gives 10000, and text that does not parse gives 10.
    return Ok ? int(std::clamp<long long>(Value, MinCustomSize, MaxCustomSize)) : MinCustomSize;
}

void TfrmBatchResize::reject()
{
    // During a run, closing only records the request. The guard in btnResizeClick ends the dialog
    // once ResizeFiles has returned, so the dialog is not ended from inside the loop's event
    // processing.
    if (FRunning)
        FCloseRequested = true;
    else
        done(mrCancel);
}

void TfrmBatchResize::keyPressEvent(QKeyEvent *Event)
{
    // Escape is dropped so QDialog's own Escape handling cannot close the wizard; the title bar's
    // close still reaches reject.
    if (Event->key() == Qt::Key_Escape)
        Event->ignore();
    else
        QDialog::keyPressEvent(Event);
}

void TfrmBatchResize::btnResizeClick()
{
    pgc->setCurrentIndex(1);
    FRunning = true;
    // Runs on every exit, including after the catch: it clears the run flag and carries out any
    // close asked for during the run.
    const auto Finished = qScopeGuard([this] {
        FRunning = false;
        if (FCloseRequested)
            done(mrCancel);
    });
    // The file names are taken once before the run; the listing is not read again during it.
    const QStringList Files = lstFiles->Items();
    try {
        // Custom Size uses the Width/Height choice (index 0 is Width) and the clamped custom
        // number. A preset always resizes by width; for example, the third item gives 500.
        if (IsCustomSizeItem(lstSizes->currentIndex()))
            ResizeFiles(edtPath1->text(), edtPath2->text(), lstWH->currentIndex() == 0,
                CustomSize(), Files);
        else
            ResizeFiles(edtPath1->text(), edtPath2->text(), true,
                PresetWidth(lstSizes->currentIndex()), Files);
    } catch (const std::exception &E) {
        // the error box of the application's default handler; the wizard stays on page 1
        if (TApplication *App = Application())
            App->ShowException(E);
        else
            MessageDlg(QString::fromUtf8(E.what()), TMsgDlgType::mtError, mbOK);
    }
}

void TfrmBatchResize::btnCancelClick()
{
    btnCancel->setProperty("Tag", 1);
}

void TfrmBatchResize::btnFolderClick()
{
    // Opens the folder named in the target field through the shell.
    ShellExecuteOpen(edtPath2->text());
}

void TfrmBatchResize::btnFinishClick()
{
    done(mrOk);
}

void TfrmBatchResize::ResizeFiles(const QString &SourceDir, const QString &TargetDir, bool ByWidth,
    int Size, const QStringList &Files)
{
    {
        // Both folders are opened once, before the first picture, and every picture is read
        // and written in them: a folder renamed or swapped for a link during the run changes
        // nothing. A source that cannot be opened reads as files that cannot be read; an
        // output folder that cannot be opened fails the first save with its reason.
        const TFolder InFolder = TFolder::Open(SourceDir);
        const TFolder OutFolder = TFolder::Open(TargetDir);
        // one scratch bitmap for the whole run: its storage grows to the largest picture
        // once and is reused for every file
        TBitmap Bitmap;
        // Set once the user answers Yes to All; from then on, existing output files are replaced
        // without asking.
        bool YesToAll = false;
        const int Count = int(Files.size());
        // The bar counts saved files; an empty list skips the loop and reports 0.
        bar->setRange(0, Count);
        bar->setValue(0);
        for (int i = 0; i < Count; ++i) {
            // The first file is always attempted; the flag is checked from the second file on.
            if (i > 0 && Tag(btnCancel) == 1)
                break;
            // the paints that are due, such as the progress page before the first file
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);

            const QString &Name = Files.at(i);
            bool Loaded = false;
            try {
                Loaded = LoadPictureFile(TFileLocation(InFolder, Name), Bitmap);
            } catch (const EInvalidGraphic &) {
                // damaged picture data: skipped like a file that cannot be read
            }
            // Unreadable or damaged files are skipped without moving the bar or the progress text,
            // so the final count covers saved files only.
            if (!Loaded)
                continue;

            const QSize Target = BatchTargetSize(Bitmap.Width(), Bitmap.Height(), ByWidth, Size);
            const QString OutName = MakeSizedFileName(Name, Target.width(), Target.height());
            // Used only in the error message; the save itself goes through the opened output
            // folder.
            const QString OutPath = TargetDir + u'/' + OutName;
            // No skips this file; Yes replaces it and asks again next time; Yes to All replaces it
            // and every later clash without asking.
            if (!YesToAll && UserFileExists(OutFolder, OutName)) {
                const int Answer = MessageDlg(
                    QStringLiteral("File ") + OutName + QStringLiteral(" already exists. Replace?"),
                    TMsgDlgType::mtConfirmation, mbYes | mbNo | mbYesToAll);
                if (Answer == mrNo)
                    continue;
                if (Answer == mrYesToAll)
                    YesToAll = true;
            }

            // The footer is drawn after resampling, so it lands on the picture at its output size;
            // a footer of only blanks is left out.
            ResampleBitmap(Bitmap, Target.width(), Target.height());
            const QString Footer = edtFooter->text();
            if (!TrimBlanks(Footer).isEmpty())
                frmTbMain->DrawFooterText(Bitmap, Footer, -1, -1);
            // a file that could not be written is not counted as resized: the run ends
            // with the error box, as for any other error
            if (!SavePictureFile(
                    TFileLocation(OutFolder, OutName), frmSettings->Values().Quality, Bitmap))
                throw std::runtime_error(CannotWriteMessage(OutPath).toStdString());

            // Reached only after a successful save: the third file moves the bar to 3 and shows "3
            // of 10 processed..." for a list of 10.
            bar->setValue(bar->value() + 1);
            lblGauge->setText(QStringLiteral("%1 of %2 processed...").arg(i + 1).arg(Count));
            // The label is held at the bar's width so its centred text stands under the bar.
            lblGauge->setFixedWidth(GaugeWidth);
            // Pumping events here lets a CANCEL click or a close request reach its handler between
            // files.
            QCoreApplication::processEvents();
        }
    }
    // The inner block has ended, so the folders and the scratch bitmap are released before the
    // pause.
    QThread::msleep(FinalPauseMs);
    // the label's own text is the format of the result
    QString Result = lblPhResized->text();
    // Only the first %d is replaced, with the bar's value. For 10 files of which 2 are unreadable
    // and 1 declined, the number shown is 7.
    if (const qsizetype At = Result.indexOf(QStringLiteral("%d")); At >= 0)
        Result.replace(At, 2, QString::number(bar->value()));
    lblPhResized->setText(Result);
    // Reached only when nothing was thrown; an error leaves the progress page showing.
    pgc->setCurrentIndex(2);
}
