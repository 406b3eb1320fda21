/*
 * Implements the application object. The constructor takes the title from the application name and
 * sets the window icon. CreateForm queues one destroyer per object, and FreeForms runs them
 * last-first, both when called and from the destructor. Terminate only sets a flag and asks the
 * loop to quit, and Run checks that flag before it starts the loop. notify turns a std::exception
 * thrown by any event handler into an error box.
 */
#include "tool/Application.h"

#include "platform/ui/Dialogs.h"
#include "tool/Glyphs.h"

#include <QScreen>
#include <QWidget>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , FTitle(applicationName())
{
    setWindowIcon(ToolGlyph(QStringLiteral("app")));
}

void TApplication::SetTitle(const QString &Value)
{
    FTitle = Value;
    setApplicationName(Value);
}

TApplication::~TApplication()
{
    FreeForms();
}

void TApplication::FreeForms()
{
    while (!FDestroyers.empty()) {
        // The destroyer is moved out and popped before it runs, so a destroyer that queues new
        // destroyers cannot invalidate the one being called.
        const std::function<void()> Destroy = std::move(FDestroyers.back());
        FDestroyers.pop_back();
        Destroy();
    }
    FMainForm = nullptr;
    FTerminated = false;
}

void TApplication::Terminate()
{
    FTerminated = true;
    // before the loop runs, Run sees the flag and does not start it
    quit();
}

int TApplication::Run()
{
    if (FMainForm && !FTerminated)
        FMainForm->showMaximized();
    // A Terminate during start-up makes Run return exit code 0 without entering the loop or
    // showing the main form.
    if (FTerminated)
        return 0;
    return exec();
}

bool TApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception &E) {
        ShowException(E);
    }
    // After an exception the event counts as not handled.
    return false;
}

void TApplication::ShowException(const std::exception &E)
{
    MessageDlg(QString::fromUtf8(E.what()), TMsgDlgType::mtError, mbOK);
}

TApplication *Application()
{
    return qobject_cast<TApplication *>(QCoreApplication::instance());
}

void CenterOnMainForm(QWidget *Form)
{
    const TApplication *App = Application();
    const QWidget *Main = App ? App->MainForm() : nullptr;
    QRect Area;
    // The main form itself is never centred on itself; it falls back to the screen.
    if (Main && Main->isVisible() && Main != Form)
        Area = Main->frameGeometry();
    else if (const QScreen *Screen = QGuiApplication::primaryScreen())
        Area = Screen->availableGeometry();
    if (Area.isValid())
        Form->move(Area.center() - QPoint(Form->width() / 2, Form->height() / 2));
}
