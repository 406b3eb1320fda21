#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// The application object: it owns the long-lived windows and modules, created in start-up
// order and freed in the reverse order when it ends; the first window created is the main
// form. It carries the program's title and shows the message of an exception that escaped
// an event handler, as a last resort.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // The program's title; it also names the program to the desktop and heads message boxes
    // (an empty title leaves that to the program file's name).
    QString Title() const { return FTitle; }
    void SetTitle(const QString &Value);

    // Creates an object owned by the application and stores it in Reference, which is
    // cleared again when the object is freed.
    template <class T> void CreateForm(T *&Reference)
    {
        auto Object = std::make_unique<T>();
        Reference = Object.get();
        if constexpr (std::is_base_of_v<QWidget, T>) {
            if (!FMainForm)
                FMainForm = Reference;
        }
        FDestroyers.push_back([Owned = Object.release(), &Reference] {
            if (Reference == Owned)
                Reference = nullptr;
            delete Owned;
        });
    }
    // Frees what CreateForm made, the last created first; a new set of forms may follow,
    // so a request to terminate is forgotten too.
    void FreeForms();
    QWidget *MainForm() const { return FMainForm; }

    // Asks the message loop to end; the caller returns normally.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Shows the main form maximised, then runs the message loop unless the application was
    // terminated meanwhile; gives the program's exit code.
    int Run();

    bool notify(QObject *Receiver, QEvent *Event) override;
    void ShowException(const std::exception &E);

private:
    std::vector<std::function<void()>> FDestroyers;
    QWidget *FMainForm = nullptr;
    bool FTerminated = false;
    QString FTitle;
};

// The running application object; nullptr when it is not a TApplication.
TApplication *Application();

// Centres a window on the main form, or on the screen while the main form is not visible.
void CenterOnMainForm(QWidget *Form);
