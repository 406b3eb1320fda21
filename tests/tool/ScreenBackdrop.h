#pragma once

// On the headless platform the screen holds only this program's windows: a frameless window
// of one colour over the whole primary screen is then what a screen shot must show.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

inline std::unique_ptr<QWidget> ShowBackdrop(const QColor &Color)
{
    auto Backdrop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    Backdrop->setAutoFillBackground(true);
    QPalette Palette = Backdrop->palette();
    Palette.setColor(QPalette::Window, Color);
    Backdrop->setPalette(Palette);
    Backdrop->setGeometry(QGuiApplication::primaryScreen()->geometry());
    Backdrop->show();
    if (!QTest::qWaitForWindowExposed(Backdrop.get()))
        return nullptr;
    return Backdrop;
}

inline bool AllPixelsAre(const QImage &Image, const QColor &Color)
{
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (Image.pixel(X, Y) != Color.rgb())
                return false;
    return true;
}
