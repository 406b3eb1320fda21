#pragma once

#include <QDialog>
#include <QPersistentModelIndex>
#include <QString>

#include <cstdint>
#include <memory>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

// The shell's folder browser: a modal dialog with a folder tree that speaks the browse-info
// flags, calls back with the browser's messages and takes messages from the callback, with
// the published names and values, so code written for the shell runs unchanged.

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

// Flags of BROWSEINFOA::ulFlags.
constexpr unsigned BIF_RETURNONLYFSDIRS = 0x0001;
constexpr unsigned BIF_STATUSTEXT = 0x0004;
constexpr unsigned BIF_EDITBOX = 0x0010;
constexpr unsigned BIF_NEWDIALOGSTYLE = 0x0040;
constexpr unsigned BIF_NONEWFOLDERBUTTON = 0x0200;

// From the browser to the callback.
constexpr unsigned BFFM_INITIALIZED = 1; // the dialog has been created
constexpr unsigned BFFM_SELCHANGED = 2;  // lParam: the new selection's const TItemIdList *
// From the callback to the browser (SendMessage).
constexpr unsigned WM_USER = 0x0400;
constexpr unsigned BFFM_SETSTATUSTEXTA = WM_USER + 100; // lParam: const char * (UTF-8)
constexpr unsigned BFFM_ENABLEOK = WM_USER + 101;       // lParam: nonzero enables OK
// wParam nonzero: lParam is a const char * path (UTF-8); zero: a const TItemIdList *.
constexpr unsigned BFFM_SETSELECTIONA = WM_USER + 102;

constexpr int CSIDL_DESKTOP = 0;

// An item of the browser's tree: a folder, or an item that has no file-system path.
struct TItemIdList {
    QString Path; // empty for an item outside the file system
};
using PItemIdList = std::unique_ptr<TItemIdList>; // freeing it is the shell allocator's Free

class TBrowseDialog;
using BFFCALLBACK = int (*)(TBrowseDialog *Wnd, unsigned Msg, LPARAM lParam, LPARAM lpData);

struct BROWSEINFOA {
    QWidget *hwndOwner = nullptr;
    const TItemIdList *pidlRoot = nullptr; // nullptr or the desktop: the whole file system
    QString lpszTitle;                     // shown above the tree; none when empty
    unsigned ulFlags = 0;
    BFFCALLBACK lpfn = nullptr;
    LPARAM lParam = 0; // handed to lpfn as lpData
    int iImage = 0;
};

// The namespace root that the shell calls the desktop: here the file system's root.
PItemIdList SHGetSpecialFolderLocation(QWidget *Owner, int Folder);
// Runs the browser modally; the chosen item, or nullptr when it was cancelled.
PItemIdList SHBrowseForFolderA(const BROWSEINFOA &Info);
// The item's file-system path, empty when it has none.
QString SHGetPathFromIDListA(const TItemIdList *Item);

// The browser's window. The tree lists folders only. OK is enabled for an existing folder
// when the selection changes, before the callback hears of it, and BFFM_ENABLEOK overrides
// that. The status line shows only with BIF_STATUSTEXT in the old style; the "Make New
// Folder" button only in the new style without BIF_NONEWFOLDERBUTTON; the edit box, which
// names the folder to return, only with BIF_EDITBOX. The new style can be resized.
class TBrowseDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TBrowseDialog(const BROWSEINFOA &Info);

    QLabel *lblTitle = nullptr;
    QTreeView *tvFolders = nullptr;
    QLabel *lblStatus = nullptr;
    QLineEdit *edtFolder = nullptr;
    QPushButton *btnNewFolder = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    unsigned Flags() const { return FInfo.ulFlags; }
    LPARAM SendMessage(unsigned Msg, WPARAM wParam, LPARAM lParam);
    // Selects the folder of Path in the tree; false when the tree has no such folder.
    bool SelectPath(const QString &Path);
    QString SelectedPath() const;
    // What OK returns: the selection, or the folder named in the edit box.
    PItemIdList Result() const;

    void btnNewFolderClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    void tvFoldersChange(const QModelIndex &Current);
    void Notify(unsigned Msg, LPARAM lParam);
    void ScrollToSelection();

    BROWSEINFOA FInfo;
    QFileSystemModel *FModel = nullptr;
    // The folder selected by SelectPath, kept in view while the tree loads its neighbours,
    // until the user selects or opens another folder.
    QPersistentModelIndex FScrollTarget;
    bool FInitialized = false;
};
