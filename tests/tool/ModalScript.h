#pragma once

// Scripted answers for the questions and modal windows of window tests: the questions go
// through the message handler, the modal windows are answered from a timer in the order the
// steps were added. A modal window that no step expects is closed and recorded, so a test
// never hangs on it.
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

class TQuestionScript
{
public:
    QStringList Asked;
    QList<int> Answers; // modal results, taken in order; when none is left: Cancel, else OK

    TQuestionScript()
    {
        FOld = SetMessageHandler([this](const QString &Msg, TMsgDlgType, TMsgDlgButtons Buttons) {
            Asked << Msg;
            if (!Answers.isEmpty())
                return Answers.takeFirst();
            return int((Buttons & mbCancel) ? mrCancel : mrOk);
        });
    }
    ~TQuestionScript() { SetMessageHandler(FOld); }
    TQuestionScript(const TQuestionScript &) = delete;
    TQuestionScript &operator=(const TQuestionScript &) = delete;

private:
    TMessageHandler FOld;
};

class TModalScript : public QObject
{
public:
    using TStep = std::function<void(QWidget *)>;

    QStringList Unexpected; // class names of modal windows that no step answered

    TModalScript()
    {
        connect(&FTimer, &QTimer::timeout, this, &TModalScript::Poll);
        FTimer.start(0);
    }

    void Add(TStep Step) { FSteps.push_back(std::move(Step)); }
    int Pending() const { return int(FSteps.size()); }

private:
    void Poll()
    {
        QWidget *Window = QApplication::activeModalWidget();
        if (!Window)
            return;
        if (FSteps.empty()) {
            Unexpected << QString::fromUtf8(Window->metaObject()->className());
            Window->close();
            return;
        }
        const TStep Step = std::move(FSteps.front());
        FSteps.pop_front();
        Step(Window);
    }

    QTimer FTimer;
    std::deque<TStep> FSteps;
};

// A file dialog step: notes the 1-based file-type entry it opened on, picks Entry (0 keeps
// it), takes FileName and confirms; an empty FileName cancels.
inline TModalScript::TStep FileDialogStep(
    const QString &FileName, int Entry = 0, int *OpenedOn = nullptr)
{
    return [FileName, Entry, OpenedOn](QWidget *Window) {
        auto *Box = qobject_cast<QFileDialog *>(Window);
        if (!Box) {
            Window->close();
            return;
        }
        if (OpenedOn) {
            // a dialog that hides the filters' details reports the description alone
            const QStringList Filters = Box->nameFilters();
            const QString Selected = Box->selectedNameFilter();
            *OpenedOn = 0;
            for (qsizetype I = 0; I < Filters.size() && *OpenedOn == 0; ++I)
                if (Filters.at(I).startsWith(Selected))
                    *OpenedOn = int(I) + 1;
        }
        if (FileName.isEmpty()) {
            Box->reject();
            return;
        }
        if (Entry > 0)
            Box->selectNameFilter(Box->nameFilters().at(Entry - 1));
        Box->selectFile(FileName);
        QMetaObject::invokeMethod(Box, "accept");
    };
}
