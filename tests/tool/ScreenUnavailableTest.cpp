// A session whose screen cannot be read, as a Wayland session without X11: Qt's "minimal"
// platform gives no screen grab either. The component reports it; the wizard tells the user.
#include "ModalScript.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
#include "tool/OPVCapture.h"
#include "tool/fCapture.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QClipboard>
#include <QStackedWidget>
#include <QTest>

// Both slots run on the minimal platform chosen in main, where no screen can be read, so every
// capture in this class fails.
class TScreenUnavailableTest : public QObject
{
    Q_OBJECT

private slots:
    // Minimize is left at its default of true, so the capture may send the window away before it
    // fails; the checks afterwards require it to be shown and not minimised, with no OnCapture
    // call and the clipboard untouched.
    void ComponentFailsAfterBringingTheWindowsBack()
    {
        QWidget Window;
        Window.resize(100, 60);
        Window.show();
        TOPVScreenCapture Capture;
        Capture.SetDelay(0);
        bool Called = false;
        Capture.SetOnCapture([&Called](QObject *) { Called = true; });
        // Text put on the clipboard beforehand lets the last check tell whether the failed capture
        // replaced it with an image.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        QVERIFY_THROWS_EXCEPTION(EScreenUnavailable, Capture.CaptureDesktop());
        QVERIFY(!Called);
        QVERIFY(Window.isVisible());
        QVERIFY(!Window.isMinimized());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void WizardSaysSoAndStaysOnItsFirstPage()
    {
        // Records every message the wizard raises and answers it, until this object's destructor
        // puts the previous handler back.
        TQuestionScript Questions;
        TfrmTbMain Form;
        // The global points at the stack form only while the action runs, and is cleared before
        // Form is destroyed.
        frmTbMain = &Form;
        int Page = -1;
        TModalScript Script;
        // The single step takes the shot with no delay and notes the wizard's page after the
        // failure; 0 means it never moved past its first page.
        Script.Add([&Page](QWidget *Modal) {
            auto *Wizard = qobject_cast<TfrmCapture *>(Modal);
            QVERIFY(Wizard);
            Wizard->capScreen->SetDelay(0);
            Wizard->btnShot->click();
            Page = Wizard->pgc->currentIndex();
            Wizard->close();
        });
        // The wizard is answered from the script's timer while it is open, so this call returns
        // only after the step has closed it.
        Form.actCapture->trigger();
        frmTbMain = nullptr;
        // No step is left over, so the wizard really opened as the active modal window and the
        // step ran on it.
        QCOMPARE(Script.Pending(), 0);
        QCOMPARE(Page, 0);
        QCOMPARE(Questions.Asked.size(), 1);
        QVERIFY(
            Questions.Asked.first().startsWith(QStringLiteral("The screen cannot be captured")));
        QVERIFY(Questions.Asked.first().contains(QStringLiteral("Wayland")));
        QVERIFY(Form.pnlBack->isHidden());
        QVERIFY(Form.imgMain->Bitmap().Empty());
    }
};

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is built, so this must be set before App exists.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication App(argc, argv);
    TScreenUnavailableTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "ScreenUnavailableTest.moc"
