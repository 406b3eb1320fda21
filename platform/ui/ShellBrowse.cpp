/*
 * Imitates the shell's folder browser with a Qt dialog over a QFileSystemModel; an item id list
 * carries only a path. The caller's callback gets BFFM_INITIALIZED on the first show and
 * BFFM_SELCHANGED on each change of the current row. It steers the dialog back through
 * SendMessage. SelectPath expands a path's parents and records a scroll target, which is scrolled
 * to again after each background load or re-sort until the user moves or expands a node.
 */
#include "platform/ui/ShellBrowse.h"

#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

QString RootPath(const TItemIdList *Root)
{
    // A null root or an empty path both mean the file-system root; any other path is cleaned,
    // "/home/" giving "/home".
    return Root && !Root->Path.isEmpty() ? QDir::cleanPath(Root->Path) : QStringLiteral("/");
}

} // namespace

PItemIdList SHGetSpecialFolderLocation(QWidget *Owner, int Folder)
{
    Q_UNUSED(Owner);
    // Only the desktop is known; any other folder id yields nullptr.
    if (Folder != CSIDL_DESKTOP)
        return nullptr;
    return std::make_unique<TItemIdList>(TItemIdList{QStringLiteral("/")});
}

PItemIdList SHBrowseForFolderA(const BROWSEINFOA &Info)
{
    TBrowseDialog Dialog(Info);
    // Cancelling gives nullptr; otherwise the result is read while the dialog and its controls
    // still exist.
    if (Dialog.exec() != QDialog::Accepted)
        return nullptr;
    return Dialog.Result();
}

QString SHGetPathFromIDListA(const TItemIdList *Item)
{
    return Item ? Item->Path : QString();
}

TBrowseDialog::TBrowseDialog(const BROWSEINFOA &Info)
    : QDialog(Info.hwndOwner)
    , FInfo(Info)
{
    CreateControls();
    ConnectHandlers();
}

void TBrowseDialog::CreateControls()
{
    // The flags are read once here. The new style adds a resizable frame and the new-folder
    // button, and hides the status line.
    const bool NewStyle = FInfo.ulFlags & BIF_NEWDIALOGSTYLE;
    setWindowTitle(QStringLiteral("Browse For Folder"));

    lblTitle = new QLabel(FInfo.lpszTitle, this);
    lblTitle->setWordWrap(true);
    lblTitle->setVisible(!FInfo.lpszTitle.isEmpty());
    lblStatus = new QLabel(this);
    lblStatus->setVisible((FInfo.ulFlags & BIF_STATUSTEXT) && !NewStyle);

    FModel = new QFileSystemModel(this);
    // Directories only, so every row of the tree is a folder.
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    const QString Root = RootPath(FInfo.pidlRoot);
    FModel->setRootPath(Root);
    tvFolders = new QTreeView(this);
    tvFolders->setModel(FModel);
    tvFolders->setHeaderHidden(true);
    for (int Column = 1; Column < FModel->columnCount(); ++Column)
        tvFolders->hideColumn(Column);
    tvFolders->sortByColumn(0, Qt::AscendingOrder);
    // the file system's root is an item of the model's invisible top, so it shows as the
    // tree's one top item; another root shows its folders
    if (Root != QLatin1String("/"))
        tvFolders->setRootIndex(FModel->index(Root));

    edtFolder = new QLineEdit(this);
    edtFolder->setVisible(FInfo.ulFlags & BIF_EDITBOX);
    btnNewFolder = new QPushButton(QStringLiteral("&Make New Folder"), this);
    btnNewFolder->setVisible(NewStyle && !(FInfo.ulFlags & BIF_NONEWFOLDERBUTTON));
    // Both buttons start disabled; tvFoldersChange enables them once a folder is selected.
    btnNewFolder->setEnabled(false);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(btnNewFolder);
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    auto *Layout = new QVBoxLayout(this);
    Layout->addWidget(lblTitle);
    Layout->addWidget(lblStatus);
    Layout->addWidget(tvFolders, 1);
    Layout->addWidget(edtFolder);
    Layout->addLayout(Buttons);

    if (NewStyle) {
        setSizeGripEnabled(true);
        resize(420, 440);
    } else {
        setFixedSize(340, 400);
    }
}

void TBrowseDialog::ConnectHandlers()
{
    connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &Current) { tvFoldersChange(Current); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnNewFolder, &QPushButton::clicked, this, &TBrowseDialog::btnNewFolderClick);
    // the model reads folders in the background and sorts them afterwards, which moves the
    // rows below the newly read ones
    connect(FModel, &QFileSystemModel::directoryLoaded, this, &TBrowseDialog::ScrollToSelection);
    // Deferred to the next turn of the event loop, so the view has applied the new row order
    // before scrolling.
    connect(FModel, &QAbstractItemModel::layoutChanged, this,
        [this] { QTimer::singleShot(0, this, &TBrowseDialog::ScrollToSelection); });
    // Expanding a node means the user is browsing, so the target is dropped and later loads no
    // longer pull the view back.
    connect(tvFolders, &QTreeView::expanded, this, [this] { FScrollTarget = QModelIndex(); });
}

void TBrowseDialog::ScrollToSelection()
{
    if (FScrollTarget.isValid())
        tvFolders->scrollTo(FScrollTarget, QAbstractItemView::PositionAtCenter);
}

void TBrowseDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Runs once, so showing the dialog again sends no second BFFM_INITIALIZED.
    if (FInitialized)
        return;
    FInitialized = true;
    Notify(BFFM_INITIALIZED, 0);
    // The callback may already have chosen a row with BFFM_SETSELECTIONA; only without one is the
    // root selected.
    if (!tvFolders->currentIndex().isValid())
        SelectPath(RootPath(FInfo.pidlRoot));
}

void TBrowseDialog::tvFoldersChange(const QModelIndex &Current)
{
    // Moving to any row other than the target ends the automatic scrolling.
    if (Current != FScrollTarget)
        FScrollTarget = QModelIndex();
    // Item lives on this stack frame, so the pointer handed to the callback is valid only during
    // the call.
    const TItemIdList Item{Current.isValid() ? FModel->filePath(Current) : QString()};
    const bool IsFolder = !Item.Path.isEmpty() && QFileInfo(Item.Path).isDir();
    btnOK->setEnabled(IsFolder);
    btnNewFolder->setEnabled(IsFolder);
    edtFolder->setText(Current.isValid() ? FModel->fileName(Current) : QString());
    Notify(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&Item));
}

// An exception of the callback must not cross the event loop: it is shown, as the class
// library shows an exception of an event handler.
void TBrowseDialog::Notify(unsigned Msg, LPARAM lParam)
{
    if (!FInfo.lpfn)
        return;
    try {
        FInfo.lpfn(this, Msg, lParam, FInfo.lParam);
    } catch (const std::exception &E) {
        MessageDlg(QString::fromUtf8(E.what()), TMsgDlgType::mtError, mbOK);
    }
}

LPARAM TBrowseDialog::SendMessage(unsigned Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case BFFM_SETSTATUSTEXTA:
        lblStatus->setText(QString::fromUtf8(reinterpret_cast<const char *>(lParam)));
        break;
    case BFFM_ENABLEOK:
        btnOK->setEnabled(lParam != 0);
        break;
    case BFFM_SETSELECTIONA:
        if (lParam)
            SelectPath(wParam ? QString::fromUtf8(reinterpret_cast<const char *>(lParam))
                              : reinterpret_cast<const TItemIdList *>(lParam)->Path);
        break;
    default:
        break;
    }
    return 0;
}

bool TBrowseDialog::SelectPath(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    // A relative path is resolved against the process's current folder. A path the model cannot
    // index gives an invalid index and false.
    const QModelIndex Index = FModel->index(QDir::cleanPath(QDir(Path).absolutePath()));
    if (!Index.isValid())
        return false;
    for (QModelIndex Parent = Index.parent(); Parent.isValid(); Parent = Parent.parent())
        tvFolders->expand(Parent);
    FScrollTarget = Index;
    tvFolders->setCurrentIndex(Index);
    // Scrolled now, again after pending events, and on each later load or re-sort for as long as
    // FScrollTarget stays set.
    ScrollToSelection();
    // once the dialog is laid out
    QTimer::singleShot(0, this, &TBrowseDialog::ScrollToSelection);
    return true;
}

QString TBrowseDialog::SelectedPath() const
{
    const QModelIndex Current = tvFolders->currentIndex();
    return Current.isValid() ? FModel->filePath(Current) : QString();
}

PItemIdList TBrowseDialog::Result() const
{
    const QString Selected = SelectedPath();
    const QString Typed = edtFolder->text().trimmed();
    // A typed name counts only with the edit box shown and when it differs from the row name
    // tvFoldersChange put there. For example, selection /home with "work" typed gives /home/work
    // if that folder exists; otherwise the selection is returned.
    if ((FInfo.ulFlags & BIF_EDITBOX) && !Typed.isEmpty()
        && Typed != FModel->fileName(tvFolders->currentIndex())) {
        const QString Named =
            QDir::cleanPath(QDir::isAbsolutePath(Typed) ? Typed : Selected + u'/' + Typed);
        if (QFileInfo(Named).isDir())
            return std::make_unique<TItemIdList>(TItemIdList{Named});
    }
    return std::make_unique<TItemIdList>(TItemIdList{Selected});
}

void TBrowseDialog::btnNewFolderClick()
{
    const QString Parent = SelectedPath();
    if (!QFileInfo(Parent).isDir())
        return;
    QString Name = QStringLiteral("New Folder");
    // Takes the first free name: "New Folder", then "New Folder (2)", "New Folder (3)" and so on.
    for (int N = 2; QFileInfo::exists(Parent + u'/' + Name); ++N)
        Name = QStringLiteral("New Folder (%1)").arg(N);
    const QString Folder = QDir::cleanPath(Parent + u'/' + Name);
    // QDir::mkdir creates only the last level and returns false when the folder cannot be made;
    // the user is told and nothing is selected.
    if (!QDir().mkdir(Folder)) {
        MessageDlg(QStringLiteral("Unable to create the folder %1.").arg(Folder),
            TMsgDlgType::mtError, mbOK);
        return;
    }
    SelectPath(Folder);
}
