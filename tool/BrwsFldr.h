#pragma once

#include "platform/ui/ShellBrowse.h"

#include <QObject>
#include <QString>

#include <functional>

// A non-visual component that lets the user pick a folder in the shell's folder browser and
// hands its path back. Two events let the owner veto OK for a selection and move the dialog
// when it opens; subclasses get the same through the two hooks.
class TBrowseForFolder : public QObject
{
    Q_OBJECT

public:
    // Path: the new selection's file-system path, empty when it has none; EnableOk comes in
    // true when Path names an existing folder.
    using TOnSelChanged = std::function<void(QObject *Sender, const QString &Path, bool &EnableOk)>;
    // The dialog's screen position, which the handler may change, and its size.
    using TOnSetPosition =
        std::function<void(QObject *Sender, int &Left, int &Top, int Width, int Height)>;

    explicit TBrowseForFolder(QObject *Owner = nullptr);

    // Before Execute: the folder selected when the dialog opens (none when empty). After an
    // Execute that returned true: the chosen folder. Kept when the dialog is cancelled.
    QString Path;
    QString StatusText;          // the dialog's status line; not sent when empty
    QString Title;               // above the folder tree
    bool NewDialogStyle = false; // the resizable dialog
    bool EditBox = false;        // an edit box in which a folder name can be typed

    const TOnSelChanged &OnSelChanged() const { return FOnSelChanged; }
    void SetOnSelChanged(TOnSelChanged Value);
    const TOnSetPosition &OnSetPosition() const { return FOnSetPosition; }
    void SetOnSetPosition(TOnSetPosition Value);

    // Shows the dialog modally; true when the user closed it with OK.
    bool Execute();

protected:
    // Called after OnSelChanged with the same arguments; a change to EnableOk counts.
    virtual void DoSelChanged(const QString &Path, bool &EnableOk);
    // Called after OnSetPosition with the values it left.
    virtual void DoSetPosition(int &Left, int &Top, int Width, int Height);
    // The dialog while a selection change is handled, else nullptr.
    TBrowseDialog *DialogWnd() const { return FDialogWnd; }

private:
    static int BrowseCallback(TBrowseDialog *Wnd, unsigned Msg, LPARAM lParam, LPARAM Data);
    void InitializeDialog(TBrowseDialog *Wnd);
    void NotifySetPosition(int &Left, int &Top, int Width, int Height);
    void SelectionChanged(TBrowseDialog *Wnd, const TItemIdList *Item);
    void NotifySelChanged(const QString &Path, bool &EnableOk);

    TBrowseDialog *FDialogWnd = nullptr;
    TOnSelChanged FOnSelChanged;
    TOnSetPosition FOnSetPosition;
};
