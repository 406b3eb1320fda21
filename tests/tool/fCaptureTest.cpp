// The capture wizard and the capture command, on the headless platform: its screen holds
// only this program's windows, so a full-screen window of a known colour is the shot.
#include "tool/fCapture.h"

#include "ModalScript.h"
#include "ScreenBackdrop.h"
#include "platform/ui/Dialogs.h"
#include "tool/OPVCapture.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <memory>

// Each test gets a new main window and question script from init, and cleanup frees them, so no
// picture, question or backdrop carries over from one test to the next.
class TfrmCaptureTest : public QObject
{
    Q_OBJECT

private:
    // Built for each test and never shown; the wizard is made as its child, so the window's
    // children show whether the wizard was freed.
    std::unique_ptr<TfrmTbMain> Form;
    std::unique_ptr<QWidget> Backdrop; // covers the screen with one colour
    // Asked collects the text of every question put to the user; Answers holds the replies, given
    // in order. The script is made before the form and freed after it, so it is there for the
    // form's whole life.
    std::unique_ptr<TQuestionScript> Questions;

    void ShowBackdrop(const QColor &Color)
    {
        // Assigning to the unique_ptr destroys any earlier backdrop, so a second call, as in
        // ChangedPictureIsOfferedForSavingFirst, swaps the screen's colour.
        Backdrop = ::ShowBackdrop(Color);
        QVERIFY(Backdrop);
    }

    // Runs the capture command; Answer acts on the wizard, whose shot waits no time.
    void RunCapture(const std::function<void(TfrmCapture *)> &Answer)
    {
        // Each step added here handles one modal window as it opens. Once the command returns, no
        // step may be left unused and no other modal window may have come up.
        TModalScript Script;
        // Taking Answer by reference works because the step runs inside trigger(), before
        // RunCapture returns.
        Script.Add([&Answer](QWidget *Modal) {
            auto *Wizard = qobject_cast<TfrmCapture *>(Modal);
            QVERIFY(Wizard);
            // The wizard is built with a 500 ms delay (see WizardAsBuilt); at 0 the shot is taken
            // at once, inside the click.
            Wizard->capScreen->SetDelay(0);
            Answer(Wizard);
            // A step that leaves the wizard open would keep the command's modal loop waiting, so
            // it is closed here.
            if (Wizard->isVisible())
                Wizard->close();
        });
        Form->actCapture->trigger();
        QCOMPARE(Script.Pending(), 0);
        QVERIFY(Script.Unexpected.isEmpty());
    }

    // The main image as a QImage, so that its size and pixels can be compared.
    QImage Picture() const { return Form->imgMain->Bitmap().ToImage(); }

private slots:
    void init()
    {
        Questions = std::make_unique<TQuestionScript>();
        Form = std::make_unique<TfrmTbMain>();
        // Code that reaches the main window through frmTbMain finds this one.
        frmTbMain = Form.get(); // not shown: showing it would run the start-up
    }

    void cleanup()
    {
        // Freed first, so that no coloured window is left on screen for the next test.
        Backdrop.reset();
        Form.reset();
        frmTbMain = nullptr;
        Questions.reset();
    }

    void WizardAsBuilt()
    {
        // Built directly rather than through the command, so the state it has from its design is
        // checked before anything changes it.
        TfrmCapture Wizard(Form.get());
        QCOMPARE(Wizard.windowTitle(), QStringLiteral("Capture"));
        QCOMPARE(Wizard.size(), QSize(434, 297));
        QCOMPARE(Wizard.pgc->count(), 2);
        QCOMPARE(Wizard.pgc->currentWidget(), Wizard.ts1);
        QVERIFY(!Wizard.capScreen->Auto());
        QCOMPARE(Wizard.capScreen->Delay(), 500);
        QVERIFY(Wizard.capScreen->Minimize());
        QCOMPARE(Wizard.capScreen->parent(), &Wizard);
        QCOMPARE(Wizard.btnShot->text(), QStringLiteral("capture"));
        const struct {
            QLabel *Label;
            const char *Text;
        } Labels[] = {
            {Wizard.lblTitle, "Capture Screen Shot"},
            {Wizard.lblInfo,
                "Capture what is on the screen.\r\nThen edit the Capture Image "
                "including\r\nCropping,  Resizing and adding Text."},
            {Wizard.lbl, "Capture a Screen Shot of what\r\nis on your Computer Screen"},
            {Wizard.lbl2,
                "Please ensure what you want to have captured is behind\r\nthis "
                "Program then click on the Capture button below"},
            {Wizard.lblSucc, "Successfully captured screen"},
            {Wizard.lblInfo3,
                "When you click on Finish\r\nyou will then be able to \r\nedit "
                "the captured screen\r\nshot such as resize or crop"},
        };
        for (const auto &Row : Labels)
            QCOMPARE(Row.Label->text(), QString::fromUtf8(Row.Text));
        QCOMPARE(Wizard.lbl->parentWidget(), Wizard.ts1);
        QCOMPARE(Wizard.btnShot->parentWidget(), Wizard.ts1);
        QCOMPARE(Wizard.btnFinish->parentWidget(), Wizard.ts2);
    }

    void CommandOpensTheWizardWithTheDonePicture()
    {
        QImage Done;
        bool OnFirstPage = false;
        RunCapture([&](TfrmCapture *Wizard) {
            Done = Wizard->imgOK->Bitmap().ToImage();
            OnFirstPage = Wizard->pgc->currentIndex() == 0;
            Wizard->close(); // the close box: nothing is captured
        });
        QVERIFY(OnFirstPage);
        // The wizard's done picture is the same image as the main window's imgOK.
        QCOMPARE(Done, Form->imgOK->Bitmap().ToImage());
        // The wizard is a child of Form, so an empty list means it was deleted after it closed.
        QVERIFY(Form->findChildren<TfrmCapture *>().isEmpty()); // freed
        // The back panel stays hidden because no picture was placed.
        QVERIFY(Form->pnlBack->isHidden());
        QVERIFY(Questions->Asked.isEmpty());
    }

    void ShotBecomesAnUnnamedChangedPicture()
    {
        // On the headless screen only this program's windows are visible, so the shot holds this
        // colour and nothing else.
        ShowBackdrop(QColor(0x12, 0x9a, 0x8c));
        int PageAfterShot = -1;
        int Result = -1;
        RunCapture([&](TfrmCapture *Wizard) {
            Wizard->btnShot->click();
            PageAfterShot = Wizard->pgc->currentIndex();
            // Connected before Finish is clicked, so the wizard's result code is caught when it
            // closes.
            connect(Wizard, &QDialog::finished, [&Result](int Code) { Result = Code; });
            Wizard->btnFinish->click();
        });
        QCOMPARE(PageAfterShot, 1);
        QCOMPARE(Result, int(mrOk));
        QVERIFY(Questions->Asked.isEmpty()); // an unchanged window asks nothing
        // The shot covers the whole primary screen.
        QCOMPARE(Picture().size(), QGuiApplication::primaryScreen()->geometry().size());
        QVERIFY(AllPixelsAre(Picture(), QColor(0x12, 0x9a, 0x8c)));
        QVERIFY(!Form->pnlBack->isHidden());
        QVERIFY(Form->windowTitle().endsWith(QStringLiteral(" [<Noname>]")));
        QVERIFY(Form->actFileSave->isEnabled());
        QVERIFY(!Form->actUndo->isEnabled());
        QVERIFY(QGuiApplication::clipboard()->image().isNull()); // Auto is off
    }

    // A captured picture counts as changed: the next shot asks first. Cancel keeps the
    // picture and the first page; the button asks again, and No lets the new shot in.
    void ChangedPictureIsOfferedForSavingFirst()
    {
        // The first capture leaves a changed picture, which makes the second capture ask first.
        ShowBackdrop(Qt::red);
        RunCapture([](TfrmCapture *Wizard) { Wizard->btnShot->click(); });
        QVERIFY(AllPixelsAre(Picture(), Qt::red));

        ShowBackdrop(Qt::blue);
        QList<int> Pages;
        // Used in order: the first shot's question is cancelled and the second is answered No.
        Questions->Answers = {mrCancel, mrNo};
        RunCapture([&Pages](TfrmCapture *Wizard) {
            Wizard->btnShot->click();
            Pages << Wizard->pgc->currentIndex();
            Wizard->btnShot->click();
            Pages << Wizard->pgc->currentIndex();
        });
        QCOMPARE(Questions->Asked, QStringList(2, QStringLiteral("Save changes?")));
        // After Cancel the wizard stays on page 0; after No the shot is taken and page 1 shows.
        QCOMPARE(Pages, QList<int>({0, 1}));
        QVERIFY(AllPixelsAre(Picture(), Qt::blue));
        QVERIFY(Form->windowTitle().endsWith(QStringLiteral(" [<Noname>]")));
    }
};

QTEST_MAIN(TfrmCaptureTest)
#include "fCaptureTest.moc"
