// Text overlays, the text dialog and the footer text: where the stamped text and its shadow
// land (their ink boxes against an independent rendering at the hand-computed place), the
// order of flattening, the dialog's fields and its effect on the settings window, dragging.
#include "tests/tool/ModalScript.h"
#include "tool/Application.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"
#include "tool/fText.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr TColor Red = 0x0000FF; // 0x00BBGGRR
constexpr TColor Blue = 0xFF0000;
constexpr TColor Green = 0x00FF00;

TFont FontOf(const char *Name, int Size, TColor Color)
{
    TFont Font;
    Font.Name = QString::fromUtf8(Name);
    Font.Size = Size;
    Font.Color = Color;
    return Font;
}

// Smallest rectangle holding every point added.
struct TBox {
    int Left = INT_MAX, Top = INT_MAX, Right = INT_MIN, Bottom = INT_MIN;
    void Add(int X, int Y)
    {
        Left = std::min(Left, X);
        Top = std::min(Top, Y);
        Right = std::max(Right, X);
        Bottom = std::max(Bottom, Y);
    }
    QRect Rect() const
    {
        return Left > Right ? QRect() : QRect(QPoint(Left, Top), QPoint(Right, Bottom));
    }
};

// The ink on a white picture: all of it, the reddish text, the pure grey shadow.
struct TInk {
    QRect All, Text, Grey;
    int Greenish = 0;
};

TInk Measure(const QImage &Image)
{
    TBox All, Text, Grey;
    int Greenish = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            const int R = qRed(P), G = qGreen(P), B = qBlue(P);
            if (R == 255 && G == 255 && B == 255)
                continue;
            All.Add(X, Y);
            if (R == G && G == B)
                Grey.Add(X, Y);
            else if (R > G && R > B)
                Text.Add(X, Y);
            if (G > R && G > B)
                ++Greenish;
        }
    return {All.Rect(), Text.Rect(), Grey.Rect(), Greenish};
}

// The ink box of Text drawn with its top-left corner at (0, 0), by Qt on a plain image:
// the second route that the stamps are checked against.
QRect ReferenceInk(const TFont &Font, const QString &Text)
{
    const QFont QtFont = Font.ToQFont();
    QImage Image(400, 200, QImage::Format_RGB32);
    Image.fill(Qt::white);
    const QFontMetrics Metrics(QtFont, &Image);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    Painter.setFont(QtFont);
    Painter.setPen(Qt::black);
    Painter.drawText(QPoint(50, 50 + Metrics.ascent()), Text);
    Painter.end();
    return Measure(Image).All.translated(-50, -50);
}

QImage White(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Qt::white);
    return Image;
}

void Send(QWidget *Target, QEvent::Type Type, QPoint Pos, Qt::MouseButtons Buttons)
{
    QMouseEvent Event(Type, Pos, Target->mapToGlobal(Pos),
        Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(Target, &Event);
}

} // namespace

class TfrmTbMainTextTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir SettingsDir;
    std::unique_ptr<TfrmSettings> Settings;
    std::unique_ptr<TfrmTbMain> Form;
    std::unique_ptr<TQuestionScript> Questions;
    std::unique_ptr<TModalScript> Dialogs;

    // A fresh settings window: footer font Tahoma, size 12, nothing changed.
    void NewSettings()
    {
        frmSettings = nullptr;
        Settings = std::make_unique<TfrmSettings>();
        frmSettings = Settings.get();
    }

    // Shows a white picture of W by H in a display panel of DispW by DispH.
    void ShowWhite(int W, int H, int DispW, int DispH)
    {
        Form->imgMain->Bitmap().AssignImage(White(W, H));
        Form->ShowPicture(1);
        Form->FModified = false; // as for an opened file: overlays must not change it
        Form->pnlBack->resize(DispW, DispH);
        QCoreApplication::processEvents();
        QCOMPARE(Form->imgMain->size(), QSize(DispW, DispH));
    }

    // A text dialog step: notes what the dialog shows, then Act works it.
    struct TShown {
        QString Text;
        TFont Font;
        int Size = 0;
    };
    void ExpectTextDialog(const std::function<void(TfrmText *)> &Act, TShown *Shown = nullptr)
    {
        Dialogs->Add([Act, Shown](QWidget *Window) {
            auto *Dialog = qobject_cast<TfrmText *>(Window);
            if (!Dialog) {
                Window->close();
                return;
            }
            if (Shown)
                *Shown = {
                    Dialog->edtText->text(), Dialog->edtText->Font(), Dialog->edtSize->value()};
            Act(Dialog);
        });
    }
    static std::function<void(TfrmText *)> Type(const QString &Text, int Size = 0)
    {
        return [Text, Size](TfrmText *Dialog) {
            Dialog->edtText->setText(Text);
            if (Size)
                Dialog->edtSize->setValue(Size);
            Dialog->btnFinish->click();
        };
    }

    // Adds an overlay through the text command; nullptr when none was made.
    TLabel *AddText(const QString &Text, int Size = 0)
    {
        const QList<TLabel *> Before = Overlays();
        ExpectTextDialog(Type(Text, Size));
        Form->actText->trigger();
        const QList<TLabel *> After = Overlays();
        return After.size() > Before.size() ? After.last() : nullptr;
    }

    QList<TLabel *> Overlays() const
    {
        return Form->pnlBack->findChildren<TLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }

private slots:
    void initTestCase() { SetSettingsFileName(SettingsDir.filePath(QStringLiteral("t.ini"))); }
    void cleanupTestCase() { SetSettingsFileName(QString()); }

    void init()
    {
        NewSettings();
        Questions = std::make_unique<TQuestionScript>();
        Dialogs = std::make_unique<TModalScript>();
        Form = std::make_unique<TfrmTbMain>();
        Form->FShown = true;
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1000, 800);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    void cleanup()
    {
        QVERIFY(Dialogs->Unexpected.isEmpty());
        QCOMPARE(Dialogs->Pending(), 0);
        Form.reset();
        Dialogs.reset();
        Questions.reset();
        frmSettings = nullptr;
        Settings.reset();
    }

    // Points become pixels at 96 dots per inch, on screen and on the bitmap alike.
    void PointSizesArePixelsAt96Dpi()
    {
        const struct {
            int Points, Pixels;
        } Cases[] = {{12, 16}, {9, 12}, {10, 13}, {8, 11}, {36, 48}, {20, 27}};
        for (const auto &Case : Cases)
            QCOMPARE(FontOf("DejaVu Sans", Case.Points, 0).PixelSize(), Case.Pixels);
        ShowWhite(200, 100, 200, 100);
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 8, Red));
        TLabel *Label = AddText(QStringLiteral("Hg"), 12);
        QVERIFY(Label);
        QCOMPARE(Label->font().pixelSize(), 16);
    }

    // On a picture shown reduced only the position is scaled, rounded halves to even.
    void StampsLandWhereTheScaleRounds()
    {
        const struct {
            int W, H, DispW, DispH, Left, Top, X, Y;
        } Cases[] = {
            {1200, 900, 400, 300, 10, 250, 30, 750},
            {1000, 750, 400, 300, 5, 7, 12, 18}, // 12.5 and 17.5 round to even
            {1000, 750, 400, 300, 7, 5, 18, 12},
        };
        const TFont Font = FontOf("DejaVu Sans", 12, Red);
        const QString Text = QStringLiteral("Hg");
        const QRect Ink = ReferenceInk(Font, Text);
        QVERIFY(!Ink.isEmpty());
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 8, Red));
        for (const auto &Case : Cases) {
            ShowWhite(Case.W, Case.H, Case.DispW, Case.DispH);
            TLabel *Label = AddText(Text, 12);
            QVERIFY(Label);
            Label->move(Case.Left, Case.Top);
            Form->FlattenTextLabels();
            QVERIFY(Overlays().isEmpty());
            const TInk Stamped = Measure(Form->imgMain->Bitmap().ToImage());
            const QRect TextBox = Ink.translated(Case.X, Case.Y);
            const QRect ShadowBox = Ink.translated(Case.X + 2, Case.Y + 2);
            QCOMPARE(Stamped.Text, TextBox);
            QCOMPARE(Stamped.All, TextBox.united(ShadowBox));
            QCOMPARE(Stamped.Grey.bottomRight(), ShadowBox.bottomRight());
        }
    }

    // The overlay created first lies on top; a deleted one is freed without being drawn.
    void FlattenDrawsTheFirstCreatedLastAndSkipsDeletedOnes()
    {
        ShowWhite(300, 200, 300, 200);
        const QString Block = QString(QChar(0x2588));
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 8, Red));
        TLabel *First = AddText(Block, 30);
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 8, Blue));
        TLabel *Second = AddText(Block, 30);
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 8, Green));
        TLabel *Deleted = AddText(QStringLiteral("gone"), 30);
        QVERIFY(First && Second && Deleted);
        First->move(40, 40);
        Second->move(40, 40);
        Deleted->move(100, 100);
        // the delete button hides it
        ExpectTextDialog([](TfrmText *Dialog) { Dialog->btnDel->click(); });
        Form->TextLabelDblClick(Deleted);
        QVERIFY(Deleted->isHidden());
        QCOMPARE(Overlays().size(), 3);

        Form->FlattenTextLabels();
        QVERIFY(Overlays().isEmpty());
        const QImage Picture = Form->imgMain->Bitmap().ToImage();
        const QRect Ink = ReferenceInk(FontOf("DejaVu Sans", 30, 0), Block).translated(40, 40);
        QCOMPARE(Picture.pixel(Ink.center()) & 0xFFFFFF, QRgb(0xFF0000));
        QCOMPARE(Measure(Picture).Greenish, 0);
    }

    void TextDialogAddsEditsAndDeletes()
    {
        ShowWhite(400, 300, 400, 300);
        frmSettings->SetFooterFont(FontOf("DejaVu Serif", 9, Blue));
        frmSettings->SetFooterSize(14);
        TShown Shown;
        ExpectTextDialog(Type(QStringLiteral("  two  words  ")), &Shown);
        Form->actText->trigger();
        // a new overlay starts from the settings' font, its size and an empty text
        QVERIFY(Shown.Text.isEmpty());
        QCOMPARE(Shown.Font.Name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(Shown.Font.Size, 9);
        QCOMPARE(Shown.Size, 14);
        QCOMPARE(Overlays().size(), 1);
        TLabel *Label = Overlays().first();
        QCOMPARE(Label->text(), QStringLiteral("  two  words  "));
        QCOMPARE(Label->Font().Name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(Label->Font().Color, Blue);
        QCOMPARE(Label->Font().Size, 14);
        QCOMPARE(Label->x(), 10);
        QCOMPARE(Label->y(), 300 - Label->height() - 5);
        QCOMPARE(Label->size(), Label->sizeHint());
        QVERIFY(Label->isVisible());
        QVERIFY(!Form->FModified);

        // blanks only, or the close box: no overlay; Escape does not close the dialog
        ExpectTextDialog(Type(QStringLiteral(" \t ")));
        Form->actText->trigger();
        bool OpenAfterEscape = false;
        ExpectTextDialog([&OpenAfterEscape](TfrmText *Dialog) {
            Dialog->edtText->setText(QStringLiteral("kept out"));
            QTest::keyClick(Dialog->edtText, Qt::Key_Escape);
            OpenAfterEscape = Dialog->isVisible();
            Dialog->close();
        });
        Form->actText->trigger();
        QVERIFY(OpenAfterEscape);
        QCOMPARE(Overlays().size(), 1);

        // editing shows the overlay at display size 10 and keeps its place
        Label->move(33, 44);
        ExpectTextDialog(Type(QStringLiteral("longer text now")), &Shown);
        Send(Label, QEvent::MouseButtonDblClick, QPoint(2, 2), Qt::LeftButton);
        QCOMPARE(Shown.Text, QStringLiteral("  two  words  "));
        QCOMPARE(Shown.Font.Size, 10);
        QCOMPARE(Shown.Font.Name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(Shown.Size, 14);
        QCOMPARE(Label->text(), QStringLiteral("longer text now"));
        QCOMPARE(Label->pos(), QPoint(33, 44));
        QCOMPARE(Label->size(), Label->sizeHint());

        // emptying the text with Finish hides it; the next flattening draws nothing
        ExpectTextDialog(Type(QString()));
        Form->TextLabelDblClick(Label);
        QVERIFY(Label->isHidden());
        Form->FlattenTextLabels();
        QVERIFY(Overlays().isEmpty());
        QVERIFY(Measure(Form->imgMain->Bitmap().ToImage()).All.isEmpty());
        QVERIFY(!Form->FModified);
    }

    // A new overlay on a picture shown lower than the label goes above the panel's top.
    void NewOverlayOnALowPictureStartsAboveIt()
    {
        ShowWhite(400, 12, 400, 12);
        TLabel *Label = AddText(QStringLiteral("tall"), 20);
        QVERIFY(Label);
        QVERIFY(Label->height() > 12);
        QCOMPARE(Label->y(), 12 - Label->height() - 5);
    }

    // The size field is mirrored into the settings window on every change.
    void SizeFieldIsMirroredIntoTheSettings()
    {
        ShowWhite(400, 300, 400, 300);
        TLabel *Big = AddText(QStringLiteral("big"), 20);
        TLabel *Plain = AddText(QStringLiteral("plain"), 12);
        QVERIFY(Big && Plain);

        NewSettings();
        ExpectTextDialog([](TfrmText *Dialog) { Dialog->close(); });
        Form->TextLabelDblClick(Big);
        QCOMPARE(frmSettings->Values().FooterSize, 20);
        QVERIFY(frmSettings->Changed());
        QCOMPARE(Big->Font().Size, 20);

        NewSettings();
        ExpectTextDialog([](TfrmText *Dialog) { Dialog->close(); });
        Form->TextLabelDblClick(Plain);
        QCOMPARE(frmSettings->Values().FooterSize, 12);
        QVERIFY(!frmSettings->Changed());
    }

    // A chosen font goes to the text field at size 10 and to the settings window, whose
    // font name text stays.
    void ChosenFontReachesTheSettings()
    {
        ShowWhite(400, 300, 400, 300);
        const QString NameBefore = frmSettings->edtFont->text();
        TShown Shown;
        ExpectTextDialog([this, &Shown](TfrmText *Dialog) {
            QTimer::singleShot(0, this, [] {
                auto *Chooser = qobject_cast<TFontChooser *>(QApplication::activeModalWidget());
                QVERIFY(Chooser);
                Chooser->SetFont(FontOf("DejaVu Serif", 30, Green));
                Chooser->btnOK->click();
            });
            Dialog->btnFont->click();
            Shown = {Dialog->edtText->text(), Dialog->edtText->Font(), Dialog->edtSize->value()};
            Dialog->edtText->setText(QStringLiteral("abc"));
            Dialog->btnFinish->click();
        });
        Form->actText->trigger();
        QCOMPARE(Shown.Font.Name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(Shown.Font.Size, 10);
        QCOMPARE(Shown.Font.Color, Green);
        QCOMPARE(Shown.Size, 30);
        const TToolSettings Values = frmSettings->Values();
        QCOMPARE(Values.FooterFont.Name, QStringLiteral("DejaVu Serif"));
        QCOMPARE(Values.FooterFont.Size, 10);
        QCOMPARE(Values.FooterFont.Color, Green);
        QCOMPARE(Values.FooterSize, 30);
        QCOMPARE(frmSettings->edtFont->text(), NameBefore);
        QCOMPARE(Overlays().size(), 1);
        QCOMPARE(Overlays().first()->Font().Size, 30);
        QCOMPARE(Overlays().first()->Font().Name, QStringLiteral("DejaVu Serif"));
    }

    // The mouse drags an overlay by the anchor it was pressed at, without limits.
    void OverlaysAreDragged()
    {
        ShowWhite(400, 300, 400, 300);
        TLabel *Label = AddText(QStringLiteral("drag me"));
        QVERIFY(Label);
        Label->move(50, 60);
        Send(Label, QEvent::MouseButtonPress, QPoint(3, 4), Qt::LeftButton);
        QVERIFY(Form->FDraggingText);
        Send(Label, QEvent::MouseMove, QPoint(13, 9), Qt::LeftButton);
        QCOMPARE(Label->pos(), QPoint(60, 65));
        Send(Label, QEvent::MouseMove, QPoint(13, 9), Qt::LeftButton);
        QCOMPARE(Label->pos(), QPoint(70, 70));
        Send(Label, QEvent::MouseMove, QPoint(-200, 4), Qt::LeftButton);
        QCOMPARE(Label->pos(), QPoint(-133, 70));
        Send(Label, QEvent::MouseButtonRelease, QPoint(-200, 4), Qt::NoButton);
        QVERIFY(!Form->FDraggingText);
        Send(Label, QEvent::MouseMove, QPoint(20, 20), Qt::NoButton);
        QCOMPARE(Label->pos(), QPoint(-133, 70));
        QVERIFY(!Form->FModified);
    }

    // Overlays belong to the display panel: they stay over the next picture shown.
    void OverlaysStayOverTheNextPicture()
    {
        ShowWhite(400, 300, 400, 300);
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 8, Red));
        TLabel *Label = AddText(QStringLiteral("stays"), 12);
        QVERIFY(Label);
        Label->move(20, 30);
        ShowWhite(800, 600, 400, 300);
        QCOMPARE(Overlays().size(), 1);
        QVERIFY(Label->isVisible());
        QVERIFY(!Questions->Asked.size());
        Form->FlattenTextLabels();
        const QRect Ink = ReferenceInk(FontOf("DejaVu Sans", 12, Red), QStringLiteral("stays"));
        QCOMPARE(Measure(Form->imgMain->Bitmap().ToImage()).Text, Ink.translated(40, 60));
    }

    void FooterTextDefaultsToTheBottomLeft()
    {
        frmSettings->SetFooterFont(FontOf("DejaVu Sans", 10, Red));
        frmSettings->SetFooterSize(12);
        const TFont Font = FontOf("DejaVu Sans", 12, Red);
        const QString Text = QStringLiteral("Footer Ag");
        const QRect Ink = ReferenceInk(Font, Text);
        // the font's line height at 16 pixels: the text's default top lies that far plus 5
        // above the bottom edge
        const int LineHeight = QFontMetrics(Font.ToQFont()).height();
        const struct {
            int X, Y, AtX, AtY;
        } Cases[] = {
            {-1, -1, 10, 120 - LineHeight - 5},
            {-1, 40, 10, 40},
            {50, -1, 50, 120 - LineHeight - 5},
            {0, 0, 0, 0},
        };
        for (const auto &Case : Cases) {
            TBitmap Bitmap;
            Bitmap.AssignImage(White(300, 120));
            Form->DrawFooterText(Bitmap, Text, Case.X, Case.Y);
            const TInk Stamped = Measure(Bitmap.ToImage());
            const QRect TextBox = Ink.translated(Case.AtX, Case.AtY);
            QCOMPARE(Stamped.Text, TextBox);
            QCOMPARE(Stamped.All, TextBox.united(Ink.translated(Case.AtX + 2, Case.AtY + 2)));
        }
    }
};

int main(int argc, char **argv)
{
    TApplication App(argc, argv);
    TfrmTbMainTextTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "fTbMainTextTest.moc"
