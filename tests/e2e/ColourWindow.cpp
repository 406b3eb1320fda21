// A window of one colour covering the primary screen, shown by a process of its own: what
// the end-to-end test's screen capture must find. Its title is "e2e colour"; it prints
// "shown" once it is on the screen and stays until it is ended.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    const QColor Colour(argc > 1 ? argv[1] : "#e040a0");
    if (!Colour.isValid())
        return 2;
    QWidget Window(nullptr, Qt::FramelessWindowHint);
    Window.setWindowTitle(QStringLiteral("e2e colour"));
    Window.setAutoFillBackground(true);
    QPalette Palette = Window.palette();
    Palette.setColor(QPalette::Window, Colour);
    Window.setPalette(Palette);
    Window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    Window.show();
    // painted by the time the timer runs: the first paint comes before later timers
    QTimer::singleShot(200, [] {
        std::puts("shown");
        std::fflush(stdout);
    });
    return App.exec();
}
