// The resize dialog's controls, its aspect link and size fields, its open page, and the
// resize command run through the real dialog.
#include "tool/fRresize.h"

#include "platform/ui/Dialogs.h"
#include "tool/Application.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The information texts for a target larger than the picture and for a negative size;
// ResizeTargetsAndRefusals compares them.
const QString LessMessage =
    QStringLiteral("The original image is less than specified and cannot be resized.");
const QString NegativeMessage =
    QStringLiteral("The width and height of the new size cannot be negative.");

// One message box as the handler in init caught it: its text and its type.
struct TMessage {
    QString Text;
    TMsgDlgType Type;
};

} // namespace

// init swaps in a message handler that records every box in Messages, answers Cancel to
// confirmations and OK to anything else. cleanup puts the old handler back and frees the window.
class TfrmResizeTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfrmTbMain> Form;
    QList<TMessage> Messages;
    // The handler in place before init, put back by cleanup.
    TMessageHandler OldHandler;

    // Shows the main window with a picture, as the commands find it after an open.
    void ShowPicture(int W, int H)
    {
        Form->FShown = true; // no skin is read
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1000, 700);
        Form->show();
        // Waits until the window is on screen, because the fit command below works from the
        // window's real size.
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // The picture is placed before fit-page runs, so the view is fitted to this picture's
        // size.
        PlacePicture(W, H);
        Form->pnlBack->setVisible(true);
        Form->EnablePictureActions(true);
        Form->actFitPage->trigger();
        Form->UpdateCaptionAndStatus();
    }

    // A text overlay on the display panel, as the text command leaves one.
    TLabel *AddOverlay()
    {
        // The label is a child of the display panel. The resize stamps it into the picture and
        // deletes it, which the callers check through a QPointer.
        auto *Label = new TLabel(Form->pnlBack);
        Label->setText(QStringLiteral("Holiday"));
        TFont Font;
        Font.Size = 24;
        Label->SetFont(Font);
        Label->adjustSize();
        Label->move(10, 10);
        Label->show();
        return Label;
    }

    // Runs the resize command on Page; Answer works the dialog once it is up.
    void RunResize(const std::function<void(TfrmResize &)> &Answer) { RunResizeOn(1, Answer); }
    // Page 1 goes through the resize action; any other page calls ResizePicture directly, for
    // example page 0 to open a file first.
    void RunResizeOn(int Page, const std::function<void(TfrmResize &)> &Answer)
    {
        bool Answered = false;
        // The zero-delay timer fires inside the dialog's modal loop, started by the call below.
        // Capturing by reference works because that loop ends before this function returns.
        QTimer::singleShot(0, Form.get(), [&] {
            auto *Dialog = qobject_cast<TfrmResize *>(QApplication::activeModalWidget());
            // Not the resize dialog: Answered stays false and the check below fails.
            if (!Dialog)
                return;
            // a failed check leaves the lambda early; the dialog closes all the same
            const auto CloseLeftOpen = qScopeGuard([Dialog] {
                if (Dialog->isVisible())
                    Dialog->reject();
            });
            Answered = true;
            Answer(*Dialog);
        });
        if (Page == 1)
            Form->actResize->trigger();
        else
            Form->ResizePicture(Page);
        QVERIFY(Answered);
    }

    // A main window holding a picture of W by H, not shown.
    void PlacePicture(int W, int H)
    {
        // A plain grey picture of the given size; PictureChanged tells the image view that its
        // bitmap was replaced.
        QImage Grey(W, H, QImage::Format_RGB32);
        Grey.fill(qRgb(128, 128, 128));
        Form->imgMain->Bitmap().AssignImage(Grey);
        Form->imgMain->PictureChanged();
    }

    // The dialog as the resize action opens it: on its size page.
    std::unique_ptr<TfrmResize> OpenOnSizePage()
    {
        auto Dialog = std::make_unique<TfrmResize>(Form.get());
        // Index 1 is the size page. Showing it reads the picture's size into the fields (see
        // SizePageReadsThePictureEachTimeItIsShown).
        Dialog->pgc->setCurrentIndex(1);
        Dialog->show();
        return Dialog;
    }

    // Types Text into a field over what it holds, key by key as a user does.
    static void TypeInto(TSpinEdit *Field, const QString &Text)
    {
        // Selecting all, then Backspace, empties the field. An empty Text therefore leaves it
        // empty, which the size rules count as 0.
        Field->selectAll();
        QTest::keyClick(Field, Qt::Key_Backspace);
        QTest::keyClicks(Field, Text);
    }

private slots:
    void init()
    {
        Form = std::make_unique<TfrmTbMain>();
        frmTbMain = Form.get();
        Messages.clear();
        OldHandler = SetMessageHandler([this](const QString &Msg, TMsgDlgType Type, int) {
            Messages.append({Msg, Type});
            // A confirmation such as "Save changes?" gets Cancel, so an open that asks first does
            // not go ahead.
            return Type == TMsgDlgType::mtConfirmation ? int(mrCancel) : int(mrOk);
        });
    }
    void cleanup()
    {
        // Restored before the form is freed, so no later box reaches this object's Messages.
        SetMessageHandler(OldHandler);
        frmTbMain = nullptr;
        Form.reset();
    }

    void DialogStartsAsDesigned()
    {
        TfrmResize Dialog(Form.get());
        QCOMPARE(Dialog.windowTitle(), QStringLiteral("Resize Image"));
        QCOMPARE(Dialog.size(), QSize(399, 318));
        // Equal minimum and maximum sizes make the dialog's size fixed.
        QCOMPARE(Dialog.minimumSize(), Dialog.maximumSize());
        QCOMPARE(Dialog.lblTitle2->text(), QStringLiteral("Single Photos for websites or email"));
        QCOMPARE(Dialog.lblInfo2->text(),
            QStringLiteral("Open 1 (one) Photo or Image.\r\nThen edit the Photo including\r\n"
                           "Cropping, Resizing and adding Text."));
        const QStringList Sizes = {"800 x 600 - Email or Website use",
            "600 x 450 - Email or Website use", "500 x 375 - Email or Website use",
            "400 x 300 - Email or Website use", "300 x 225 - Website use",
            "200 x 150 - Website use", "100 x 75   - Website use", "Custom Size"};
        QCOMPARE(Dialog.lstSizes->count(), Sizes.size());
        for (int I = 0; I < Sizes.size(); ++I)
            QCOMPARE(Dialog.lstSizes->itemText(I), Sizes.at(I));
        QVERIFY(!Dialog.lstSizes->isEditable());
        QCOMPARE(Dialog.lstSizes->currentIndex(), 0);
        QCOMPARE(Dialog.lstUnits->count(), 2);
        QCOMPARE(Dialog.lstUnits->itemText(0), QStringLiteral("pixels"));
        QCOMPARE(Dialog.lstUnits->itemText(1), QStringLiteral("percent"));
        QCOMPARE(Dialog.lstUnits->currentIndex(), 0);
        QVERIFY(Dialog.btnLink->isCheckable());
        QVERIFY(Dialog.btnLink->isChecked());
        // The six controls of "Custom Size" (item 7). They start disabled because item 0, a
        // preset, is selected.
        const std::initializer_list<QWidget *> CustomControls{Dialog.lblWidth, Dialog.edtWidth,
            Dialog.lblHeight, Dialog.edtHeight, Dialog.btnLink, Dialog.lstUnits};
        for (QWidget *Custom : CustomControls)
            QVERIFY(!Custom->isEnabled());
        QCOMPARE(Dialog.lblStep1->text(), QStringLiteral("Step 1"));
        QCOMPARE(Dialog.lblPath1->text(), QStringLiteral("Select photo to resize"));
        QCOMPARE(Dialog.lblStep2->text(), QStringLiteral("Step 2"));
        QCOMPARE(Dialog.lblSet->text(), QStringLiteral("Set size in pixels:"));
        QVERIFY(Dialog.edtPath1->isReadOnly());
        QVERIFY(Dialog.edtPath1->text().isEmpty());
        QVERIFY(!Dialog.btnOpen->isEnabled());
        QVERIFY(Dialog.btnResize->isEnabled());
        // the buttons are pictures
        for (TSpeedButton *Button :
            {Dialog.btnPath1, Dialog.btnOpen, Dialog.btnResize, Dialog.btnLink})
            QVERIFY(!Button->icon().isNull());

        // the custom controls belong to "Custom Size" alone, and go again with every preset
        for (int Item = Sizes.size() - 1; Item >= 0; --Item) {
            // The loop runs from item 7 down, so the first step enables the controls and each
            // preset after it must disable them again.
            Dialog.lstSizes->setCurrentIndex(Item);
            for (QWidget *Custom : CustomControls)
                QVERIFY2(Custom->isEnabled() == (Item == 7), qPrintable(Sizes.at(Item)));
        }
    }

    void SizePageShowsThePictureSizeAndTheCustomControls()
    {
        PlacePicture(1000, 750);
        auto Dialog = OpenOnSizePage();
        QCOMPARE(Dialog->edtWidth->value(), 1000);
        QCOMPARE(Dialog->edtHeight->value(), 750);
        Dialog->lstSizes->setCurrentIndex(7);
        for (QWidget *Custom : std::initializer_list<QWidget *>{Dialog->lblWidth, Dialog->edtWidth,
                 Dialog->lblHeight, Dialog->edtHeight, Dialog->btnLink, Dialog->lstUnits})
            QVERIFY(Custom->isEnabled());
        QCOMPARE(Dialog->edtWidth->value(), 1000);
        QCOMPARE(Dialog->edtHeight->value(), 750);
        // a preset again disables them and leaves their values
        TypeInto(Dialog->edtWidth, QStringLiteral("500"));
        Dialog->lstSizes->setCurrentIndex(2);
        QVERIFY(!Dialog->edtWidth->isEnabled());
        QVERIFY(!Dialog->lstUnits->isEnabled());
        QCOMPARE(Dialog->edtWidth->value(), 500);
        // With the link down, the width 500 sets the height from the picture's 1000 × 750: 500 ×
        // 750 / 1000 = 375. The preset leaves both values as they were.
        QCOMPARE(Dialog->edtHeight->value(), 375);
    }

    void AspectLinkSetsTheOtherField()
    {
        PlacePicture(1000, 750);
        const struct {
            const char *Name;
            int Unit;
            bool TypeWidth;
            const char *Typed;
            int Width, Height;
        } Cases[] = {
            {"pixels, width 800", 0, true, "800", 800, 600},
            {"pixels, width 6 (4.5 to even)", 0, true, "6", 6, 4},
            {"pixels, width 7 (5.25)", 0, true, "7", 7, 5},
            {"pixels, height 600", 0, false, "600", 800, 600},
            {"pixels, height 3 (4 exactly)", 0, false, "3", 4, 3},
            {"pixels, empty width counts as 0", 0, true, "", 0, 0},
            {"pixels, negative width", 0, true, "-8", -8, -6},
            {"percent, width 50", 1, true, "50", 50, 50},
            {"percent, height 35", 1, false, "35", 35, 35},
        };
        // Cases traced on 1000 × 750: width 6 gives 4.5, which rounds to the even 4; width 7 gives
        // 5.25, which becomes 5; height 3 gives exactly 4. In percent, both fields take the same
        // number.
        for (const auto &Case : Cases) {
            // A new dialog for each case, so the link and the unit start from their defaults.
            auto Dialog = OpenOnSizePage();
            Dialog->lstSizes->setCurrentIndex(7);
            Dialog->lstUnits->setCurrentIndex(Case.Unit);
            TypeInto(Case.TypeWidth ? Dialog->edtWidth : Dialog->edtHeight,
                QString::fromUtf8(Case.Typed));
            QVERIFY2(Dialog->edtWidth->value() == Case.Width, Case.Name);
            QVERIFY2(Dialog->edtHeight->value() == Case.Height, Case.Name);
        }
    }

    // The fields write numbers in their locale's digits and minus sign; an edit of such a
    // text is read as the number it shows.
    void SizeFieldsReadTheDigitsTheyShow()
    {
        PlacePicture(1000, 750);
        const struct {
            const char *Name;
            QLocale Locale;
            const char *TypedWidth; // typed first; nullptr keeps the picture's size
            bool EditWidth;         // then the last character of this field is deleted
            int Width, Height;
        } Cases[] = {
            {"Persian digits", QLocale(QLocale::Persian, QLocale::Iran), nullptr, true, 100, 75},
            {"Arabic digits", QLocale(QLocale::Arabic, QLocale::Egypt), nullptr, true, 100, 75},
            {"Devanagari digits", QLocale(QLocale::Marathi, QLocale::India), nullptr, false, 100,
                75},
            {"Swedish minus sign", QLocale(QLocale::Swedish, QLocale::Sweden), "-95", false, -9,
                -7},
            {"a lone Persian minus sign", QLocale(QLocale::Persian, QLocale::Iran), "-12", false, 0,
                0},
        };
        for (const auto &Case : Cases) {
            auto Dialog = std::make_unique<TfrmResize>(Form.get());
            Dialog->setLocale(Case.Locale);
            Dialog->pgc->setCurrentIndex(1);
            Dialog->show();
            Dialog->lstSizes->setCurrentIndex(7);
            if (Case.TypedWidth)
                TypeInto(Dialog->edtWidth, QString::fromUtf8(Case.TypedWidth));
            // Starting from 1000 × 750, deleting the last digit of the width leaves 100, so the
            // linked height is 75. In the Swedish case, -95 sets a height of -71; deleting its
            // last digit leaves -7, which gives a width of -9. In the last case the height -9
            // becomes a lone minus sign, which is read as 0.
            TSpinEdit *Edited = Case.EditWidth ? Dialog->edtWidth : Dialog->edtHeight;
            Edited->setFocus();
            QTest::keyClick(Edited, Qt::Key_End);
            QTest::keyClick(Edited, Qt::Key_Backspace);
            QVERIFY2(Dialog->edtWidth->value() == Case.Width, Case.Name);
            QVERIFY2(Dialog->edtHeight->value() == Case.Height, Case.Name);
        }
    }

    void LinkUpKeepsFieldsApartAndLinkDownOrUnitResetsThem()
    {
        PlacePicture(1000, 750);
        auto Dialog = OpenOnSizePage();
        Dialog->lstSizes->setCurrentIndex(7);
        // Clicking puts the link up. The fields then change one at a time, as the typed 800 and
        // 100 show.
        QTest::mouseClick(Dialog->btnLink, Qt::LeftButton);
        QVERIFY(!Dialog->btnLink->isChecked());
        // switching the link off changes nothing
        QCOMPARE(Dialog->edtWidth->value(), 1000);
        TypeInto(Dialog->edtWidth, QStringLiteral("800"));
        TypeInto(Dialog->edtHeight, QStringLiteral("100"));
        QCOMPARE(Dialog->edtWidth->value(), 800);
        QCOMPARE(Dialog->edtHeight->value(), 100);
        // down again: back to the picture's size, what was typed is gone
        QTest::mouseClick(Dialog->btnLink, Qt::LeftButton);
        QVERIFY(Dialog->btnLink->isChecked());
        QCOMPARE(Dialog->edtWidth->value(), 1000);
        QCOMPARE(Dialog->edtHeight->value(), 750);
        // a new unit starts from 100 percent, or from the picture's size in pixels
        TypeInto(Dialog->edtWidth, QStringLiteral("800"));
        // Changing the unit resets both fields: 100 in percent, the picture's size in pixels.
        Dialog->lstUnits->setCurrentIndex(1);
        QCOMPARE(Dialog->edtWidth->value(), 100);
        QCOMPARE(Dialog->edtHeight->value(), 100);
        QTest::mouseClick(Dialog->btnLink, Qt::LeftButton);
        TypeInto(Dialog->edtHeight, QStringLiteral("99"));
        QTest::mouseClick(Dialog->btnLink, Qt::LeftButton);
        QCOMPARE(Dialog->edtWidth->value(), 100);
        QCOMPARE(Dialog->edtHeight->value(), 100);
        Dialog->lstUnits->setCurrentIndex(0);
        QCOMPARE(Dialog->edtWidth->value(), 1000);
        QCOMPARE(Dialog->edtHeight->value(), 750);
    }

    void SizePageReadsThePictureEachTimeItIsShown()
    {
        PlacePicture(1000, 750);
        TfrmResize Dialog(Form.get());
        Dialog.show();
        // opened on step 1, the size page has not been shown yet
        QCOMPARE(Dialog.pgc->currentIndex(), 0);
        // The size page has not been shown yet, so its fields still hold 0. Only showing the page
        // reads the picture, which by then is 640 × 480.
        QCOMPARE(Dialog.edtWidth->value(), 0);
        PlacePicture(640, 480);
        Dialog.pgc->setCurrentIndex(1);
        QCOMPARE(Dialog.edtWidth->value(), 640);
        QCOMPARE(Dialog.edtHeight->value(), 480);
    }

    void BrowseOffersEveryReadablePictureKindAndFillsTheName()
    {
        QTemporaryDir Dir;
        const QString Photo = Dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(QImage(4, 3, QImage::Format_RGB32).save(Photo));
        TfrmResize Dialog(Form.get());
        Dialog.show();
        // Two rounds with the same dialog: first the open window is cancelled, then the photo is
        // picked.
        for (const bool Pick : {false, true}) {
            QStringList Filters;
            QTimer::singleShot(0, &Dialog, [&] {
                auto *Open = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (!Open)
                    return;
                Filters = Open->nameFilters();
                if (!Pick) {
                    Open->reject();
                    return;
                }
                Open->selectFile(Photo);
                static_cast<QDialog *>(Open)->accept();
            });
            QTest::mouseClick(Dialog.btnPath1, Qt::LeftButton);
            // Filters is set only if the file window came up as the active modal widget.
            QVERIFY(!Filters.isEmpty());
            // the first entry takes every kind the picture reader takes
            for (const char *Mask : {"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.png"})
                QVERIFY(Filters.constFirst().contains(QLatin1String(Mask)));
            QVERIFY(Filters.constFirst().startsWith(QStringLiteral("All pictures")));
            QCOMPARE(Dialog.edtPath1->text(), Pick ? Photo : QString());
            QCOMPARE(Dialog.btnOpen->isEnabled(), Pick);
        }
    }

    void StepOneOpensThePictureThenAsksForItsSize()
    {
        QTemporaryDir Dir;
        const QString Photo = Dir.filePath(QStringLiteral("photo.png"));
        QImage Image(1000, 750, QImage::Format_RGB32);
        Image.fill(qRgb(20, 120, 200));
        QVERIFY(Image.save(Photo));
        ShowPicture(640, 480);
        RunResizeOn(0, [&](TfrmResize &Dialog) {
            QCOMPARE(Dialog.pgc->currentIndex(), 0);
            QVERIFY(!Dialog.btnOpen->isEnabled());
            Dialog.edtPath1->setText(Photo);
            QVERIFY(Dialog.btnOpen->isEnabled());
            // Open loads the file into the main window and moves the dialog to the size page,
            // which reads the new picture's size.
            QTest::mouseClick(Dialog.btnOpen, Qt::LeftButton);
            // the picture is open in the main window and the size page shows its size
            QCOMPARE(Dialog.pgc->currentIndex(), 1);
            QCOMPARE(Dialog.edtWidth->value(), 1000);
            QCOMPARE(Dialog.edtHeight->value(), 750);
            // Item 3 is the 400 × 300 preset, which takes 1000 × 750 to 400 × 300.
            Dialog.lstSizes->setCurrentIndex(3);
            QTest::mouseClick(Dialog.btnResize, Qt::LeftButton);
        });
        QCOMPARE(Form->FFileName, Photo);
        QCOMPARE(Form->imgMain->PictureSize(), QSize(400, 300));
        QVERIFY(Form->FModified);
    }

    void StepOneStaysWhenTheOpenIsNotCompleted()
    {
        QTemporaryDir Dir;
        const QString Photo = Dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(QImage(30, 20, QImage::Format_RGB32).save(Photo));
        ShowPicture(640, 480);
        // With a changed picture, the open asks "Save changes?"; the handler answers Cancel, so
        // the open stops and step 1 stays.
        Form->FModified = true; // a changed picture: the open asks first
        RunResizeOn(0, [&](TfrmResize &Dialog) {
            Dialog.edtPath1->setText(Photo);
            QTest::mouseClick(Dialog.btnOpen, Qt::LeftButton);
            QCOMPARE(Dialog.pgc->currentIndex(), 0);
            QCOMPARE(Dialog.edtPath1->text(), Photo);
            Dialog.close();
        });
        // "Save changes?" was cancelled: the old picture stays, nothing was resized
        QCOMPARE(Messages.size(), 1);
        QCOMPARE(Messages.at(0).Text, QStringLiteral("Save changes?"));
        QCOMPARE(Form->imgMain->PictureSize(), QSize(640, 480));
        QVERIFY(!Form->actUndo->isEnabled());
    }

    void ResizeTargetsAndRefusals()
    {
        // Resized: the size changed. Unchanged: the target equals the picture and nothing happens.
        // Refused or Negative: an information box and no change. Failed: the resampler was reached
        // but the picture kept its size.
        enum TOutcome { Resized, Unchanged, Refused, Negative, Failed };
        const struct {
            const char *Name;
            int PW, PH;
            int Item;                   // of the size list; 7 is the custom size
            int Unit;                   // 0 pixels, 1 percent
            bool Link;                  // down while the fields are typed
            const char *Width, *Height; // typed into the fields; nullptr leaves them
            int W, H;                   // the picture afterwards
            TOutcome Outcome;
        } Cases[] = {
            {"800 preset", 1000, 750, 0, 0, true, nullptr, nullptr, 800, 600, Resized},
            {"100 preset", 1000, 750, 6, 0, true, nullptr, nullptr, 100, 75, Resized},
            {"a preset gives only the width", 1000, 1000, 0, 0, true, nullptr, nullptr, 800, 800,
                Resized},
            {"74.5 to even", 1000, 745, 6, 0, true, nullptr, nullptr, 100, 74, Resized},
            {"portrait narrower than the preset", 600, 800, 0, 0, true, nullptr, nullptr, 600, 800,
                Refused},
            {"preset equal to the picture", 800, 600, 0, 0, true, nullptr, nullptr, 800, 600,
                Resized},
            {"custom pixels equal to the picture", 1000, 750, 7, 0, true, nullptr, nullptr, 1000,
                750, Unchanged},
            {"custom percent 100 and 100", 1000, 750, 7, 1, true, nullptr, nullptr, 1000, 750,
                Unchanged},
            {"percent 100 and 99, link up", 1000, 750, 7, 1, false, "100", "99", 1000, 742,
                Resized},
            {"percent 50 of 801 x 601", 801, 601, 7, 1, true, "50", nullptr, 400, 300, Resized},
            {"percent 50 of 803 x 603", 803, 603, 7, 1, true, "50", nullptr, 402, 302, Resized},
            {"percent 200", 1000, 750, 7, 1, true, "200", nullptr, 1000, 750, Refused},
            {"pixels 1200 x 500, link up", 1000, 750, 7, 0, false, "1200", "500", 1000, 750,
                Refused},
            {"pixels 1000 x 500, link up", 1000, 750, 7, 0, false, "1000", "500", 1000, 500,
                Resized},
            {"pixels, width 800 linked", 1000, 750, 7, 0, true, "800", nullptr, 800, 600, Resized},
            {"negative pixels", 1000, 750, 7, 0, false, "-5", "100", 1000, 750, Negative},
            {"negative percent", 1000, 750, 7, 1, true, "-50", nullptr, 1000, 750, Negative},
            {"a side of 0", 1000, 750, 7, 0, false, "0", "100", 1000, 750, Failed},
            {"an empty field", 1000, 750, 7, 0, false, "", "100", 1000, 750, Failed},
            {"percent rounding to 0", 1000, 750, 7, 1, false, "50", "0", 1000, 750, Failed},
        };
        for (const auto &Case : Cases) {
            // Each case shows its own picture on a form that was rebuilt at the end of the
            // previous case.
            ShowPicture(Case.PW, Case.PH);
            const QPointer<TLabel> Overlay = AddOverlay();
            RunResize([&Case](TfrmResize &Dialog) {
                Dialog.lstSizes->setCurrentIndex(Case.Item);
                if (Case.Item == 7) {
                    Dialog.lstUnits->setCurrentIndex(Case.Unit);
                    if (!Case.Link)
                        QTest::mouseClick(Dialog.btnLink, Qt::LeftButton);
                    if (Case.Width)
                        TypeInto(Dialog.edtWidth, QString::fromUtf8(Case.Width));
                    if (Case.Height)
                        TypeInto(Dialog.edtHeight, QString::fromUtf8(Case.Height));
                }
                QTest::mouseClick(Dialog.btnResize, Qt::LeftButton);
            });
            const QSize Picture(Form->imgMain->Bitmap().Width(), Form->imgMain->Bitmap().Height());
            QVERIFY2(Picture == QSize(Case.W, Case.H), Case.Name);
            // the undo copy is taken exactly when the resampler was reached
            const bool Reached = Case.Outcome == Resized || Case.Outcome == Failed;
            QVERIFY2(Form->actUndo->isEnabled() == Reached, Case.Name);
            QVERIFY2(Form->FModified == Reached, Case.Name);
            // the overlays are stamped in on the way to the resampler, and kept otherwise
            QVERIFY2(Overlay.isNull() == Reached, Case.Name);
            switch (Case.Outcome) {
            case Resized:
                QVERIFY2(Messages.isEmpty(), Case.Name);
                // A resized picture is 24-bit, and status panel 3 shows its new size as "WxH".
                QVERIFY2(Form->imgMain->Bitmap().PixelFormat() == TPixelFormat::pf24bit, Case.Name);
                QVERIFY2(Form->barStatus->PanelText(3)
                        == QStringLiteral("%1x%2").arg(Case.W).arg(Case.H),
                    Case.Name);
                break;
            case Unchanged:
                QVERIFY2(Messages.isEmpty(), Case.Name);
                break;
            case Refused:
            case Negative:
                QVERIFY2(Messages.size() == 1, Case.Name);
                QVERIFY2(Messages.at(0).Text
                        == (Case.Outcome == Refused ? LessMessage : NegativeMessage),
                    Case.Name);
                QVERIFY2(Messages.at(0).Type == TMsgDlgType::mtInformation, Case.Name);
                break;
            case Failed:
                // the resampler's error reaches the error box; the picture keeps its size
                QVERIFY2(Messages.size() == 1, Case.Name);
                QVERIFY2(Messages.at(0).Type == TMsgDlgType::mtError, Case.Name);
                break;
            }
            // cleanup and init are called by hand, so every case starts with a new form, empty
            // Messages and no undo copy.
            cleanup();
            init();
        }
    }

    void ResizeFitsTheViewToTheNewPicture()
    {
        ShowPicture(1000, 750);
        Form->barStatus->SetPanelText(5, QStringLiteral("Crop Pos: 1,2"));
        RunResize([](TfrmResize &Dialog) {
            // Item 5 is the 200 × 150 preset.
            Dialog.lstSizes->setCurrentIndex(5);
            QTest::mouseClick(Dialog.btnResize, Qt::LeftButton);
        });
        QCOMPARE(Form->imgMain->PictureSize(), QSize(200, 150));
        // a picture smaller than the view is shown at its own size
        QCOMPARE(Form->pnlBack->size(), QSize(200, 150));
        QCOMPARE(Form->barStatus->PanelText(3), QStringLiteral("200x150"));
        QCOMPARE(Form->barStatus->PanelText(4), QStringLiteral("100%"));
        // The resize leaves panel 5, which shows the crop position, as it was.
        QCOMPARE(Form->barStatus->PanelText(5), QStringLiteral("Crop Pos: 1,2"));
    }

    void UndoAfterResizeGivesThePictureWithoutTheOverlays()
    {
        ShowPicture(1000, 750);
        const QImage Before = Form->imgMain->Bitmap().ToImage();
        const QPointer<TLabel> Overlay = AddOverlay();
        RunResize([](TfrmResize &Dialog) {
            Dialog.lstSizes->setCurrentIndex(0);
            QTest::mouseClick(Dialog.btnResize, Qt::LeftButton);
        });
        QVERIFY(Overlay.isNull());
        QCOMPARE(Form->imgMain->PictureSize(), QSize(800, 600));
        // Undo brings back the picture from before the overlay was stamped in. The form stays
        // modified.
        Form->actUndo->trigger();
        QCOMPARE(Form->imgMain->Bitmap().ToImage(), Before);
        QVERIFY(!Form->actUndo->isEnabled());
        QVERIFY(Form->FModified);
    }

    void ClosingTheDialogResizesNothing()
    {
        ShowPicture(1000, 750);
        RunResize([](TfrmResize &Dialog) {
            // A preset is chosen, but closing the dialog does not resize.
            Dialog.lstSizes->setCurrentIndex(3);
            Dialog.close();
        });
        QCOMPARE(Form->imgMain->PictureSize(), QSize(1000, 750));
        QVERIFY(!Form->actUndo->isEnabled());
        QVERIFY(Messages.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The test runs under the tool's own TApplication rather than the application object that
    // QTEST_MAIN would create.
    TApplication App(argc, argv);
    TfrmResizeTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "fRresizeTest.moc"
