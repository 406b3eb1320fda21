#pragma once

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal windows that open while it lives: each time the event loop turns, the
// top modal window goes to Answer, and one that Answer leaves open is closed, so no test waits
// on a window. The object names of the windows met are recorded in order.
class TModalAnswers : public QObject
{
public:
    explicit TModalAnswers(std::function<void(QWidget *Modal)> Answer)
        : FAnswer(std::move(Answer))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget *Modal = QApplication::activeModalWidget();
            if (!Modal)
                return;
            Seen << Modal->objectName();
            FAnswer(Modal);
            if (Modal->isVisible())
                Modal->close();
        });
        FTimer.start(0);
    }

    QStringList Seen;

private:
    std::function<void(QWidget *)> FAnswer;
    QTimer FTimer;
};
