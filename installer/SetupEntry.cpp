/*
 * Sets up the application object, COM, the wizard and its skin data module, shows the wizard and
 * runs the message loop until it quits.
 */
#include "installer/SetupEntry.h"

#include "installer/inst.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBoxes.h"
#include "skin/dSkin.h"

#include <QApplication>
#include <QTimer>

#include <exception>
#include <memory>

int SetupEntry(int &argc, char **argv, bool ScreenMessages, const std::function<void()> &Started)
{
    QApplication App(argc, argv);
    CoInitialize();
    if (ScreenMessages)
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
    // Set before Form.show(), because the wizard's first showing reads the skin through dmSkin.
    dmSkin = Skin.get();

    Form.show();
    if (Started)
        QTimer::singleShot(0, &Form, Started);
    const int Result = App.exec();
    // Cleared before Form and Skin are destroyed on return, so the globals do not point at them
    // afterwards.
    SetupForm = nullptr;
    dmSkin = nullptr;
    CoUninitialize();
    return Result;
}
