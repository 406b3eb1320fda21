// A test build of setup that clicks through its own wizard with the wizard's handlers,
// installing below the folder named as its one argument. Message boxes go to standard error
// and get their default answer. The exit code is 0 when the completion page was reached with
// every file installed or the program ended without a readable skin, 1 when the install did
// not complete.
#include "installer/SetupEntry.h"
#include "installer/inst.h"
#include "platform/ui/FileCtrls.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextStream>

namespace {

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

int main(int argc, char **argv)
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: setup <folder to install below>\n";
        return 2;
    }
    const QString Folder = QString::fromLocal8Bit(argv[1]);
    return SetupEntry(argc, argv, false, [Folder] { ClickThrough(Folder); });
}
