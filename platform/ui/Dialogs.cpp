/*
 * MessageDlg and ShowMessage send every message through one handler held in a function-local
 * static. SetMessageHandler swaps that handler. While it is empty, the message is written to
 * standard error and answered from the button set alone.
 */
#include "platform/ui/Dialogs.h"

#include <QTextStream>

#include <utility>

namespace {

TMessageHandler &CurrentHandler()
{
    static TMessageHandler Handler;
    return Handler;
}

int DefaultAnswer(TMsgDlgButtons Buttons)
{
    if (Buttons & mbOK)
        return mrOk;
    if (Buttons & mbYes)
        return mrYes;
    if (Buttons & mbCancel)
        return mrCancel;
    if (Buttons & mbNo)
        return mrNo;
    return mrNone;
}

} // namespace

int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    if (const TMessageHandler &Handler = CurrentHandler())
        return Handler(Msg, DlgType, Buttons);
    QTextStream(stderr) << Msg << '\n';
    return DefaultAnswer(Buttons);
}

void ShowMessage(const QString &Msg)
{
    MessageDlg(Msg, TMsgDlgType::mtInformation, mbOK);
}

TMessageHandler SetMessageHandler(TMessageHandler Handler)
{
    // std::exchange hands back the handler it replaces, so a caller such as a test can put the old
    // one back afterwards.
    return std::exchange(CurrentHandler(), std::move(Handler));
}
