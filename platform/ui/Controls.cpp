#include "platform/ui/Controls.h"

#include "platform/graphics/DisplayImage.h"
#include "platform/system/Files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    FDisplayValid = false;
    update();
}

void TImage::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    PictureChanged();
}

TBitmap &TImage::Bitmap()
{
    if (FGraphic) {
        TBitmap Decoded;
        FGraphic->AssignTo(Decoded);
        FBitmap = std::move(Decoded);
        FGraphic.reset();
        PictureChanged();
    }
    return FBitmap;
}

void TImage::SetGraphic(std::unique_ptr<TGraphic> Graphic)
{
    FGraphic = std::move(Graphic);
    if (FGraphic)
        FBitmap = TBitmap();
    PictureChanged();
}

QSize TImage::PictureSize() const
{
    if (FGraphic)
        return QSize(FGraphic->Width(), FGraphic->Height());
    return QSize(FBitmap.Width(), FBitmap.Height());
}

void TImage::PictureChanged()
{
    DropDisplay();
    FDecoded = TBitmap();
    FDecodedValid = false;
    if (FAutoSize)
        resize(PictureSize());
    update();
}

void TImage::DropDisplay()
{
    FReduced = QImage();
    FReduction = 0;
    FDisplay = QImage();
    FDisplayValid = false;
}

const TBitmap *TImage::ShownBitmap()
{
    if (FGraphic) {
        if (!FDecodedValid) {
            FDecodedValid = true;
            // a picture that cannot be decoded is simply not drawn
            try {
                TBitmap Decoded;
                FGraphic->AssignTo(Decoded);
                FDecoded = std::move(Decoded);
            } catch (const std::exception &) {
                FDecoded = TBitmap();
            }
        }
        return FDecoded.Empty() ? nullptr : &FDecoded;
    }
    if (FBitmap.Generation() != FShownGeneration) {
        FShownGeneration = FBitmap.Generation();
        DropDisplay();
    }
    return FBitmap.Empty() ? nullptr : &FBitmap;
}

// In bands of rows, so that a large exposed area (a whole control grabbed) takes little
// memory at a time.
void TImage::PaintUnscaled(QPainter &Painter, const TBitmap &Picture, const QRect &Exposed)
{
    constexpr int BandRows = 64;
    const QRect Part = Exposed.intersected(QRect(0, 0, Picture.Width(), Picture.Height()));
    for (int Top = Part.top(); Top <= Part.bottom(); Top += BandRows) {
        const QRect Band(
            Part.left(), Top, Part.width(), std::min(BandRows, Part.bottom() + 1 - Top));
        Painter.drawImage(Band.topLeft(), BitmapPartImage(Picture, Band));
    }
}

// The reduced copy made for an earlier size serves as long as it is at least as large as
// the control and at most twice the reduction wanted; it is made once otherwise.
QImage TImage::StretchedImage(const TBitmap &Picture)
{
    const int Wanted = DisplayReduction(QSize(Picture.Width(), Picture.Height()), size());
    if (FReduced.isNull() || FReduction > Wanted || FReduction * 2 < Wanted) {
        FReduced = QImage(); // freed before its successor is made
        FReduced = ReducedImage(Picture, Wanted);
        FReduction = Wanted;
    }
    return FReduced.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TImage::paintEvent(QPaintEvent *Event)
{
    const TBitmap *Picture = ShownBitmap();
    if (!Picture)
        return;
    QPainter Painter(this);
    // a picture that cannot be converted for lack of memory is not drawn
    try {
        if (!FStretch || size() == QSize(Picture->Width(), Picture->Height())) {
            PaintUnscaled(Painter, *Picture, Event->rect());
            return;
        }
        if (!FDisplayValid || FDisplayFor != size()) {
            FDisplay = QImage();
            FDisplay = StretchedImage(*Picture);
            FDisplayFor = size();
            FDisplayValid = true;
        }
        Painter.drawImage(0, 0, FDisplay);
    } catch (const std::exception &) {
        DropDisplay();
    }
}

void TImage::mousePressEvent(QMouseEvent *Event)
{
    emit MouseDown(Event);
}

void TImage::mouseMoveEvent(QMouseEvent *Event)
{
    emit MouseMove(Event);
}

void TImage::mouseReleaseEvent(QMouseEvent *Event)
{
    emit MouseUp(Event);
}

TShape::TShape(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    resize(0, 0);
}

void TShape::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
    update();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter Painter(this);
    Painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TShape::mousePressEvent(QMouseEvent *Event)
{
    emit MouseDown(Event);
}

void TShape::mouseMoveEvent(QMouseEvent *Event)
{
    emit MouseMove(Event);
}

void TShape::mouseReleaseEvent(QMouseEvent *Event)
{
    emit MouseUp(Event);
}

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{}

void TLabel::SetFont(const TFont &Value)
{
    FFont = Value;
    setFont(FFont.ToQFont());
    QPalette Colors = palette();
    Colors.setColor(QPalette::WindowText, ColorToQColor(FFont.Color));
    setPalette(Colors);
}

// The label takes its presses itself, so that the moves of a drag come to it.
void TLabel::mousePressEvent(QMouseEvent *Event)
{
    emit MouseDown(Event);
}

void TLabel::mouseMoveEvent(QMouseEvent *Event)
{
    emit MouseMove(Event);
}

void TLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    QLabel::mouseReleaseEvent(Event);
    emit MouseUp(Event);
    // a click is a release of the left button over the label
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit Click();
}

// The second press of a double click is reported as the double click alone.
void TLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    emit DblClick();
}

TFileListBox::TFileListBox(QWidget *parent)
    : QWidget(parent)
    , FDirectory(QDir::currentPath())
{
    setVisible(false);
}

void TFileListBox::SetMask(const QString &Value)
{
    FMask = Value;
    FRead = false;
}

void TFileListBox::ApplyFilePath(const QString &Path)
{
    const QFileInfo Info(Path);
    FDirectory = Info.isDir() ? Info.absoluteFilePath() : Info.absolutePath();
    FItemIndex = -1;
    ReadFolder();
}

void TFileListBox::SetDirectory(const QString &Dir)
{
    FDirectory = Dir;
    FItemIndex = -1;
    ReadFolder();
}

void TFileListBox::Update()
{
    ReadFolder();
    if (FItemIndex >= FItems.size())
        FItemIndex = -1;
}

const QStringList &TFileListBox::Items()
{
    EnsureRead();
    return FItems;
}

int TFileListBox::Count()
{
    EnsureRead();
    return int(FItems.size());
}

void TFileListBox::SetItemIndex(int Value)
{
    EnsureRead();
    FItemIndex = Value >= 0 && Value < FItems.size() ? Value : -1;
}

int TFileListBox::IndexOf(const QString &Name)
{
    EnsureRead();
    for (int I = 0; I < FItems.size(); ++I)
        if (FItems.at(I).compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

void TFileListBox::ReadFolder()
{
    FItems.clear();
    FRead = true;
    if (FDirectory.isEmpty() || !QFileInfo(FDirectory).isDir())
        return;
    const QDir Folder(FDirectory);
    // without QDir::Hidden, names starting with "." are left out
    const QStringList Names = Folder.entryList(
        FMask.split(u';', Qt::SkipEmptyParts), QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &Name : Names) {
        const int Attr = FileGetAttr(Folder.filePath(Name));
        if (Attr < 0 || !(Attr & (faHidden | faSysFile)))
            FItems << Name;
    }
}

void TFileListBox::EnsureRead()
{
    if (!FRead)
        ReadFolder();
}

TSpinEdit::TSpinEdit(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(INT_MIN, INT_MAX);
}

QValidator::State TSpinEdit::validate(QString &Input, int &Pos) const
{
    const QString Text = Input.trimmed();
    if (Text.isEmpty() || Text == u"-" || Text == u"+" || Text == locale().negativeSign()
        || Text == locale().positiveSign())
        return QValidator::Acceptable;
    return QSpinBox::validate(Input, Pos);
}

// The field writes its numbers in its locale's digits and signs, which may be other than
// ASCII ones (Persian digits, a Unicode minus sign); typed ASCII numbers are read as well.
int TSpinEdit::valueFromText(const QString &Text) const
{
    const QString Trimmed = Text.trimmed();
    bool Ok = false;
    int Value = locale().toInt(Trimmed, &Ok);
    if (!Ok)
        Value = Trimmed.toInt(&Ok);
    return Ok ? Value : 0;
}

namespace {

// A status panel has its width while the window has room for it and gives way on a narrow
// screen: the nine panels together are wider than a 1024-pixel screen, and fixed widths
// would push the main window past the screen's edge.
class TStatusPanel : public QLabel
{
public:
    TStatusPanel(int Width, QWidget *parent)
        : QLabel(parent)
        , FWidth(Width)
    {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        resize(Width, height());
    }

    QSize sizeHint() const override { return QSize(FWidth, QLabel::sizeHint().height()); }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
    int FWidth;
};

} // namespace

TStatusBar::TStatusBar(const std::vector<TPanelDef> &Panels, QWidget *parent)
    : QStatusBar(parent)
{
    for (const TPanelDef &Def : Panels) {
        auto *Panel = new TStatusPanel(Def.Width, this);
        Panel->setTextFormat(Qt::PlainText);
        Panel->setAlignment(Def.Alignment | Qt::AlignVCenter);
        Panel->setFrameShape(QFrame::Panel);
        Panel->setFrameShadow(QFrame::Sunken);
        addWidget(Panel);
        FPanels.push_back(Panel);
    }
}

QString TStatusBar::PanelText(int Index) const
{
    return FPanels.at(Index)->text();
}

void TStatusBar::SetPanelText(int Index, const QString &Text)
{
    FPanels.at(Index)->setText(Text);
}

TSpeedButton::TSpeedButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TSpeedButton::Bind(QAction *Action)
{
    setDefaultAction(Action);
    Hint = ShortHint(Action->property("Hint").toString());
}

bool TSpeedButton::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        const auto *Help = static_cast<QHelpEvent *>(Event);
        if (Hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Help->globalPos(), Hint, this);
        return true;
    }
    return QToolButton::event(Event);
}

QString ShortHint(const QString &Hint)
{
    return Hint.section(u'|', 0, 0);
}

QString LongHint(const QString &Hint)
{
    return Hint.contains(u'|') ? Hint.section(u'|', 1) : Hint;
}

QString TrimBlanks(const QString &Text)
{
    qsizetype First = 0;
    qsizetype Last = Text.size();
    while (First < Last && Text.at(First).unicode() <= u' ')
        ++First;
    while (Last > First && Text.at(Last - 1).unicode() <= u' ')
        --Last;
    return Text.mid(First, Last - First);
}
