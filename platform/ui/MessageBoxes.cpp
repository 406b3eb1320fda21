/*
 * Installs a MessageDlg handler that builds one QMessageBox per call. The button set is walked in
 * the table's order, and each present bit becomes a push button. That button's pointer is kept
 * with its modal result, so the clicked button can be mapped back to a result after exec returns.
 */
#include "platform/ui/MessageBoxes.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// One table row: the button's bit, its caption (an & marks the mnemonic letter) and the modal
// result it returns.
struct TButtonKind {
    TMsgDlgBtn Button;
    const char *Caption;
    TModalResult Result;
};

// Windows' order, which is also the order of the bits.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, "&Yes", mrYes},
    {mbNo, "&No", mrNo},
    {mbOK, "OK", mrOk},
    {mbCancel, "Cancel", mrCancel},
    {mbAbort, "&Abort", mrAbort},
    {mbRetry, "&Retry", mrRetry},
    {mbIgnore, "&Ignore", mrIgnore},
    {mbAll, "&All", mrAll},
    {mbNoToAll, "N&o to All", mrNoToAll},
    {mbYesToAll, "Yes to &All", mrYesToAll},
};

QMessageBox::Icon IconOf(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

int ShowMessageBox(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    QMessageBox Box(QApplication::activeWindow());
    Box.setWindowTitle(QApplication::applicationName());
    Box.setIcon(IconOf(DlgType));
    Box.setText(Msg);
    // Plain text, so a message containing < or & is shown as written rather than read as markup.
    Box.setTextFormat(Qt::PlainText);

    // Without OK or Yes the choice falls to Retry, which matters only when Retry is in the set,
    // e.g. Abort|Retry|Ignore makes Retry the default.
    const TMsgDlgBtn DefaultButton = (Buttons & mbOK) ? mbOK : (Buttons & mbYes) ? mbYes : mbRetry;
    const TMsgDlgBtn CancelButton = (Buttons & mbCancel) ? mbCancel
        : (Buttons & mbNo)                               ? mbNo
                                                         : mbOK;
    std::vector<std::pair<QAbstractButton *, TModalResult>> Results;
    for (const TButtonKind &Kind : ButtonKinds) {
        if (!(Buttons & Kind.Button))
            continue;
        // one role for all keeps the buttons in the order they are added
        QPushButton *Button =
            Box.addButton(QString::fromLatin1(Kind.Caption), QMessageBox::ActionRole);
        Results.emplace_back(Button, Kind.Result);
        // A bit not in the set never reaches these checks, so a chosen default or escape button
        // that is absent sets nothing.
        if (Kind.Button == DefaultButton)
            Box.setDefaultButton(Button);
        if (Kind.Button == CancelButton)
            Box.setEscapeButton(Button);
    }
    Box.exec();
    for (const auto &[Button, Result] : Results)
        if (Box.clickedButton() == Button)
            return Result;
    // Any outcome where the clicked button is none of those added counts as Cancel.
    return mrCancel;
}

} // namespace

void InstallMessageBoxes()
{
    SetMessageHandler(ShowMessageBox);
}
