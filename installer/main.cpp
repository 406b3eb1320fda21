#include "installer/inst.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileCtrls.h"
#include "platform/ui/MessageBoxes.h"
#include "skin/dSkin.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// For the end-to-end tests: "--test-click-through=<folder>" clicks through the wizard with
// its own handlers, installing below <folder>; message boxes go to standard error and get
// their default answer. The exit code is 0 only when the completion page was reached with
// every file installed.
constexpr char ClickThroughOption[] = "--test-click-through=";

void ClickThrough(const QString &Folder)
{
    TSetupForm &Form = *SetupForm;
    if (!Form.FileList()) // no readable skin: the program is ending
        return;
    Form.btnNext->click();
    Form.rbt1->click();
    Form.btnNext->click();
    Form.DirectoryListBox1->SetDirectory(Folder);
    Form.btnNext->click();
    Form.btnNext->click(); // the install run
    if (Form.pgcMain->currentIndex() != 5 || !Form.InstallProblems().isEmpty()) {
        QTextStream(stderr) << "setup: the install did not complete\n";
        QCoreApplication::exit(1);
        return;
    }
    QTextStream(stdout) << "setup: installed into " << Form.AdDir->text() << '\n';
    Form.btnNext->click(); // Finish
}

} // namespace

// The installer's entry: the application object (and COM), the wizard, the skin data
// module, then the message loop; showing the wizard reads the skin.
int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    CoInitialize();
    QString ClickThroughFolder;
    for (const QString &Argument : App.arguments())
        if (Argument.startsWith(QLatin1String(ClickThroughOption)))
            ClickThroughFolder = Argument.mid(int(sizeof ClickThroughOption) - 1);
    if (ClickThroughFolder.isEmpty())
        InstallMessageBoxes();

    TSetupForm Form;
    SetupForm = &Form;
    std::unique_ptr<TdmSkin> Skin;
    try {
        Skin = std::make_unique<TdmSkin>();
    } catch (const std::exception &E) {
        ShowMessage(QString::fromLocal8Bit(E.what()));
        return 1;
    }
    dmSkin = Skin.get();

    Form.show();
    if (!ClickThroughFolder.isEmpty())
        QTimer::singleShot(0, &Form, [ClickThroughFolder] { ClickThrough(ClickThroughFolder); });
    const int Result = App.exec();
    SetupForm = nullptr;
    dmSkin = nullptr;
    CoUninitialize();
    return Result;
}
