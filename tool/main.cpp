#include "platform/ui/MessageBoxes.h"
#include "tool/Application.h"
#include "tool/StartUp.h"

// The program's entry: the application object, the long-lived windows and the skin module
// in start-up order, then the message loop; showing the main window brings the branding and
// the start window.
static int ProgramEntry(int &argc, char **argv)
{
    TApplication App(argc, argv);
    InstallMessageBoxes();
    CreateToolForms(App);
    return App.Run();
}

int main(int argc, char **argv)
{
    return ProgramEntry(argc, argv);
}
