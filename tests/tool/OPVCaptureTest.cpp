// The screen capture component on the headless platform, whose screen holds only this
// program's windows: a full-screen window of a known colour is what the shot must show.
#include "tool/OPVCapture.h"

#include "ScreenBackdrop.h"

#include <QApplication>
#include <QClipboard>
#include <QMetaProperty>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

const QColor Teal(0x12, 0x9a, 0x8c);

} // namespace

class TOPVCaptureTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> Backdrop; // fills the primary screen with Teal

    const TBitmap &Kept(const TOPVScreenCapture &Capture) const { return *Capture.FBitmap; }

    void ShowBackdrop()
    {
        Backdrop = ::ShowBackdrop(Teal);
        QVERIFY(Backdrop);
    }

private slots:
    void cleanup()
    {
        Backdrop.reset();
        QGuiApplication::clipboard()->clear();
    }

    void StartsWithItsDefaults()
    {
        TOPVScreenCapture Capture;
        QVERIFY(Capture.Auto());
        QCOMPARE(Capture.Delay(), 500);
        QVERIFY(Capture.Minimize());
        QVERIFY(!Capture.OnCapture());
        QVERIFY(Kept(Capture).Empty());
        QCOMPARE(Capture.GetVersion(), QStringLiteral("TOPVScreenCapture v1.0"));

        // the version cannot be changed and is never stored with a form
        QVERIFY(Capture.setProperty("Version", QStringLiteral("v9")));
        QCOMPARE(Capture.property("Version").toString(), QStringLiteral("TOPVScreenCapture v1.0"));
        const QMetaObject *Meta = Capture.metaObject();
        QVERIFY(!Meta->property(Meta->indexOfProperty("Version")).isStored());
        const char *Stored[] = {"Auto", "Delay", "Minimize"};
        for (const char *Name : Stored) {
            const QMetaProperty Property = Meta->property(Meta->indexOfProperty(Name));
            QVERIFY2(Property.isWritable() && Property.isStored(), Name);
        }
    }

    void ShotIsANewBitmapOfThePrimaryScreen()
    {
        ShowBackdrop();
        TOPVScreenCapture Capture;
        Capture.SetMinimize(false);
        Capture.SetDelay(0);
        Capture.SetAuto(false);
        const std::unique_ptr<TBitmap> Shot = Capture.CaptureDesktop();
        QVERIFY(Shot);
        QCOMPARE(QSize(Shot->Width(), Shot->Height()),
            QGuiApplication::primaryScreen()->geometry().size());
        QVERIFY(AllPixelsAre(Shot->ToImage(), Teal));
        // the component keeps its own copy in the screen's format
        QVERIFY(Shot.get() != &Kept(Capture));
        QCOMPARE(Kept(Capture).PixelFormat(), TPixelFormat::pfDevice);
        QCOMPARE(Kept(Capture).ToImage(), Shot->ToImage());
        Shot->Canvas()->Brush.Color = 0x0000FF;
        Shot->Canvas()->FillRect(QRect(0, 0, 4, 4));
        QVERIFY(AllPixelsAre(Kept(Capture).ToImage(), Teal));
        // without Auto the clipboard is left alone
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
    }

    // Minimise, shot, clipboard, event, restore: the event sees the windows still away and
    // the shot already on the clipboard.
    void EffectsComeInTheirOrder()
    {
        ShowBackdrop();
        QWidget Other;
        Other.resize(120, 80);
        Other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Other));

        TOPVScreenCapture Capture;
        Capture.SetDelay(0);
        int Events = 0;
        bool WindowsAway = false;
        QImage OnClipboard;
        Capture.SetOnCapture([&](QObject *Sender) {
            ++Events;
            QCOMPARE(Sender, static_cast<QObject *>(&Capture));
            WindowsAway = Backdrop->isMinimized() && Other.isMinimized();
            OnClipboard = QGuiApplication::clipboard()->image();
        });
        const std::unique_ptr<TBitmap> Shot = Capture.CaptureDesktop();
        QCOMPARE(Events, 1);
        QVERIFY(WindowsAway);
        QCOMPARE(OnClipboard.convertToFormat(QImage::Format_RGB32), Shot->ToImage());
        QVERIFY(!Backdrop->isMinimized());
        QVERIFY(!Other.isMinimized());
        QVERIFY(Other.isVisible());

        // CopyToClipboard puts the kept shot there again
        QGuiApplication::clipboard()->setText(QStringLiteral("text"));
        Capture.CopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
            Shot->ToImage());
    }
};

QTEST_MAIN(TOPVCaptureTest)
#include "OPVCaptureTest.moc"
