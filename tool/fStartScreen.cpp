/*
 * Builds the start screen, a fixed white window with three clickable choices and a help button,
 * and reports the chosen one through Tag. Each choice's title, description and icon carry a "Tag"
 * property equal to its index in Choices, and a click on any of them copies that index into Tag
 * and closes with mrOk. The close box closes with mrCancel, and Escape is swallowed.
 */
#include "tool/fStartScreen.h"

#include "platform/ui/Dialogs.h"
#include "tool/Glyphs.h"
#include "tool/fTbMain.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

// The three choices, in the order of their Tags.
const struct {
    const char *Title;
    const char *Info;
    const char *Glyph;
} Choices[] = {
    {"Multiple Photos (Bulk Resize) for websites or email",
        "Select the size you want.\r\nSelect the source and target folders\r\nand start resizing "
        "100's or even 1000's of photos.",
        "batch"},
    {"Single Photos for websites or email",
        "Open 1 (one) Photo or Image.\r\nThen edit the Photo including\r\nCropping, Resizing and "
        "adding Text.",
        "open"},
    {"Capture Screen Shot",
        "Capture what is on the screen.\r\nThen edit the Capture Image including\r\nCropping,  "
        "Resizing and adding Text.",
        "capture"},
};

// The top of the first choice and the vertical step between choices; the window height and every
// row's position are derived from them.
constexpr int ChoiceTop = 18;
constexpr int ChoiceHeight = 112;

} // namespace

TfrmStartScreen::TfrmStartScreen(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
}

void TfrmStartScreen::CreateControls()
{
    setObjectName(QStringLiteral("frmStartScreen"));
    setWindowTitle(QStringLiteral("Start Screen"));
    // a dialog border: a title bar with the close box only
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // 18 + 3 * 112 + 62 = 416 pixels, which leaves room under the last choice for the help button.
    const int Height = ChoiceTop + 3 * ChoiceHeight + 62;
    setFixedSize(540, Height);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);

    shp = new QFrame(this);
    shp->setFrameShape(QFrame::Box);
    shp->setFrameShadow(QFrame::Plain);
    shp->setStyleSheet(QStringLiteral("color: #b4b4b4"));
    // A grey box inset 6 pixels on every side frames the window's contents.
    shp->setGeometry(6, 6, width() - 12, Height - 12);

    // Pointers to the nine member pointers, so that the loop can fill lblTitle, lblTitle2 and the
    // rest by index.
    TLabel **Titles[] = {&lblTitle, &lblTitle2, &lblTitle3};
    TLabel **Infos[] = {&lblInfo, &lblInfo2, &lblInfo3};
    TImage **Icons[] = {&imgIco, &imgIco2, &imgIco3};
    for (int Tag = 0; Tag < 3; ++Tag) {
        // Row 0 starts at 18, row 1 at 130 and row 2 at 242.
        const int Top = ChoiceTop + Tag * ChoiceHeight;
        auto *Title = new TLabel(this);
        Title->setText(QString::fromUtf8(Choices[Tag].Title));
        Title->setFont(ArialFont(15, true));
        Title->setGeometry(92, Top, 420, 22);
        auto *Line = new QFrame(this);
        Line->setFrameShape(QFrame::HLine);
        Line->setFrameShadow(QFrame::Plain);
        Line->setStyleSheet(QStringLiteral("color: #b4b4b4"));
        Line->setGeometry(92, Top + 24, 420, 1);
        auto *Info = new TLabel(this);
        Info->setText(QString::fromUtf8(Choices[Tag].Info));
        Info->setFont(ArialFont(12, true));
        Info->setGeometry(92, Top + 30, 420, 54);
        auto *Icon = new TImage(this);
        Icon->move(24, Top + 8);
        ShowGlyph(Icon, QString::fromUtf8(Choices[Tag].Glyph), 48);
        for (QWidget *Control : std::initializer_list<QWidget *>{Title, Info, Icon}) {
            // lblTitleClick reads this property, so the title, text and icon of a row all lead to
            // the same choice.
            Control->setProperty("Tag", Tag);
            Control->setCursor(Qt::PointingHandCursor);
        }
        for (QLabel *Label : {Title, Info}) {
            Label->setTextFormat(Qt::PlainText);
            Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        *Titles[Tag] = Title;
        *Infos[Tag] = Info;
        *Icons[Tag] = Icon;
    }

    btnHelp = new TSpeedButton(this);
    btnHelp->setIcon(ToolGlyph(QStringLiteral("help")));
    btnHelp->setIconSize(QSize(32, 32));
    btnHelp->setText(QStringLiteral("help"));
    btnHelp->setFont(ArialFont(11, true));
    // Bottom-right inside the frame: x = 540 - 12 - 65 = 463 and y = 416 - 12 - 62 = 342.
    btnHelp->setGeometry(width() - 12 - 65, Height - 12 - 62, 65, 60);
}

void TfrmStartScreen::ConnectHandlers()
{
    for (TLabel *Label : {lblTitle, lblInfo, lblTitle2, lblInfo2, lblTitle3, lblInfo3})
        connect(Label, &TLabel::Click, this, [this, Label] { lblTitleClick(Label); });
    for (TImage *Icon : {imgIco, imgIco2, imgIco3})
        connect(Icon, &TImage::MouseUp, this, [this, Icon](QMouseEvent *Event) {
            if (Event->button() == Qt::LeftButton
                && Icon->rect().contains(Event->position().toPoint()))
                lblTitleClick(Icon);
        });
    connect(btnHelp, &QToolButton::clicked, this, &TfrmStartScreen::btnHelpClick);
}

void TfrmStartScreen::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Re-centred on the primary screen's available area at each show; with no primary screen the
    // window stays where it is.
    if (const QScreen *Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmStartScreen::lblTitleClick(QWidget *Sender)
{
    // Reads the index that CreateControls stored on every choice control.
    Tag = Sender->property("Tag").toInt();
    done(mrOk);
}

// The help command runs whether the help menu item is shown or not: a blank help address
// goes to the desktop all the same.
void TfrmStartScreen::btnHelpClick()
{
    // Calls the main window's help handler directly, so frmTbMain must exist by the time the
    // button is pressed.
    frmTbMain->mniWWWHelpClick();
}

void TfrmStartScreen::reject()
{
    // Reached from the close box; Escape never gets here because keyPressEvent drops it first.
    done(mrCancel);
}

void TfrmStartScreen::keyPressEvent(QKeyEvent *Event)
{
    // there is no cancel button: Escape does not close the window
    if (Event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(Event);
}
