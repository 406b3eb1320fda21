/*
 * Wraps the shell folder browser. Execute builds a BROWSEINFOA from the public settings, runs the
 * dialog and, when a folder is chosen, stores its path in Path, which also supplies the initial
 * selection. The static BrowseCallback gets this object back from the lParam and routes the two
 * dialog messages. At start-up the dialog gets its status text, selection and position. On each
 * selection change, the event handler and then the DoSelChanged hook decide whether OK is enabled.
 */
#include "tool/BrwsFldr.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>

TBrowseForFolder::TBrowseForFolder(QObject *Owner)
    : QObject(Owner)
{}

void TBrowseForFolder::SetOnSelChanged(TOnSelChanged Value)
{
    FOnSelChanged = std::move(Value);
}

void TBrowseForFolder::SetOnSetPosition(TOnSetPosition Value)
{
    FOnSetPosition = std::move(Value);
}

// The shell's browser initialises OLE itself for the new style; this browser needs no OLE,
// so nothing is initialised around the run.
bool TBrowseForFolder::Execute()
{
    QWidget *Owner = QApplication::activeWindow();
    const PItemIdList Root = SHGetSpecialFolderLocation(Owner, CSIDL_DESKTOP);
    BROWSEINFOA Info;
    Info.hwndOwner = Owner;
    Info.pidlRoot = Root.get();
    Info.lpszTitle = Title;
    // The status text flag is set only for the old dialog style; with the new style it is left
    // off.
    if (!StatusText.isEmpty() && !NewDialogStyle)
        Info.ulFlags |= BIF_STATUSTEXT;
    if (EditBox)
        Info.ulFlags |= BIF_EDITBOX;
    if (NewDialogStyle)
        Info.ulFlags |= BIF_NEWDIALOGSTYLE;
    Info.lpfn = &TBrowseForFolder::BrowseCallback;
    // The object's address travels as the callback data; it stays valid because SHBrowseForFolderA
    // runs the dialog before returning.
    Info.lParam = reinterpret_cast<LPARAM>(this);
    FDialogWnd = nullptr;
    const PItemIdList Chosen = SHBrowseForFolderA(Info);
    // A null result means the dialog was cancelled; Path keeps its former value.
    if (!Chosen)
        return false;
    Path = SHGetPathFromIDListA(Chosen.get());
    return true;
}

int TBrowseForFolder::BrowseCallback(TBrowseDialog *Wnd, unsigned Msg, LPARAM lParam, LPARAM Data)
{
    auto *Self = reinterpret_cast<TBrowseForFolder *>(Data);
    if (Msg == BFFM_INITIALIZED)
        Self->InitializeDialog(Wnd);
    else if (Msg == BFFM_SELCHANGED)
        Self->SelectionChanged(Wnd, reinterpret_cast<const TItemIdList *>(lParam));
    // Every message gets 0 back.
    return 0;
}

void TBrowseForFolder::InitializeDialog(TBrowseDialog *Wnd)
{
    if (!StatusText.isEmpty()) {
        const QByteArray Text = StatusText.toUtf8();
        // Text stays alive until SendMessage returns, which keeps the pointer valid during the
        // call.
        Wnd->SendMessage(BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(Text.constData()));
    }
    if (!Path.isEmpty()) {
        const QByteArray Text = Path.toUtf8();
        // A wParam of 1 marks lParam as a path string rather than an item id list.
        Wnd->SendMessage(BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(Text.constData()));
    }
    const QRect Rect = Wnd->frameGeometry();
    int Left = Rect.left();
    int Top = Rect.top();
    // The event handler runs first, then DoSetPosition; either may change Left and Top.
    NotifySetPosition(Left, Top, Rect.width(), Rect.height());
    // only the position may change, and the window is not repainted for it
    if (Left != Rect.left() || Top != Rect.top())
        Wnd->move(Left, Top);
}

void TBrowseForFolder::NotifySetPosition(int &Left, int &Top, int Width, int Height)
{
    if (FOnSetPosition)
        FOnSetPosition(this, Left, Top, Width, Height);
    DoSetPosition(Left, Top, Width, Height);
}

void TBrowseForFolder::SelectionChanged(TBrowseDialog *Wnd, const TItemIdList *Item)
{
    FDialogWnd = Wnd;
    // The scope guard clears FDialogWnd even if a handler throws, so the window is exposed only
    // during the selection handlers.
    const auto Reset = qScopeGuard([this] { FDialogWnd = nullptr; });
    const QString ItemPath = SHGetPathFromIDListA(Item);
    const QFileInfo Info(ItemPath);
    // Items with no file-system path, or paths that are not existing directories, start with OK
    // disabled.
    bool EnableOk = !ItemPath.isEmpty() && Info.exists() && Info.isDir();
    NotifySelChanged(ItemPath, EnableOk);
    // The value sent is the one left after both handlers had their say.
    Wnd->SendMessage(BFFM_ENABLEOK, 0, EnableOk ? 1 : 0);
}

void TBrowseForFolder::NotifySelChanged(const QString &Path, bool &EnableOk)
{
    if (FOnSelChanged)
        FOnSelChanged(this, Path, EnableOk);
    DoSelChanged(Path, EnableOk);
}

// Does nothing by default; it is the last hook after the event handler.
void TBrowseForFolder::DoSelChanged(const QString &Path, bool &EnableOk)
{
    Q_UNUSED(Path);
    Q_UNUSED(EnableOk);
}

// Does nothing by default, so the position stays as the event handler left it.
void TBrowseForFolder::DoSetPosition(int &Left, int &Top, int Width, int Height)
{
    Q_UNUSED(Left);
    Q_UNUSED(Top);
    Q_UNUSED(Width);
    Q_UNUSED(Height);
}
