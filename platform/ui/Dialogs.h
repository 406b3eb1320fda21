#pragma once

#include <QString>

#include <functional>

class QWidget;

// Message boxes with Windows' kinds, button sets and modal results. MessageDlg goes
// through one handler: the programs install the real boxes (InstallMessageBoxes from
// platform/MessageBoxes.h); tests may install a script that answers without a window.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : int {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
};
using TMsgDlgButtons = int; // a set of TMsgDlgBtn bits

// Modal results, with the numbers Windows gives them.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

using TMessageHandler =
    std::function<int(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)>;

// Shows Msg and returns the modal result of the button chosen. Without an installed
// handler the message goes to standard error and the first of OK, Yes, Cancel, No in the
// set is taken as the answer.
int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
// An information box with an OK button.
void ShowMessage(const QString &Msg);

// Replaces the handler and returns the previous one.
TMessageHandler SetMessageHandler(TMessageHandler Handler);
