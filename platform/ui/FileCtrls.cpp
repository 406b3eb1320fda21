/*
 * Folder pickers built on Qt's list and combo widgets. TDirectoryListBox keeps one cleaned
 * absolute folder and rebuilds its whole list from it on each move. Every entry stores its full
 * path as item data, so activating an entry only has to read that path back. TShellComboBox keeps
 * places keyed by cleaned path and adds one when SetPath names a folder not yet listed. Both
 * compare folders only after CleanFolder.
 */
#include "platform/ui/FileCtrls.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>

namespace {

QString CleanFolder(const QString &Dir)
{
    // Resolves a relative path against the current folder and removes ".", ".." and trailing
    // slashes, e.g. "a/../b/" in /home becomes "/home/b".
    return QDir::cleanPath(QDir(Dir).absolutePath());
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget *parent)
    : QListWidget(parent)
{
    setIconSize(QSize(16, 16));
    FDirectory = CleanFolder(QDir::currentPath());
    Fill();
    connect(this, &QListWidget::itemActivated, this,
        [this](QListWidgetItem *Item) { SetDirectory(Item->data(Qt::UserRole).toString()); });
}

void TDirectoryListBox::SetDirectory(const QString &Dir)
{
    const QString Folder = CleanFolder(Dir);
    // A folder that does not exist, or the current one again, changes nothing, so Change fires
    // only for a real move.
    if (!QFileInfo(Folder).isDir() || Folder == FDirectory)
        return;
    FDirectory = Folder;
    Fill();
    emit Change();
}

void TDirectoryListBox::Fill()
{
    clear();
    const QFileIconProvider Icons;
    QStringList Parts = FDirectory.split(u'/', Qt::SkipEmptyParts);
    QString Path = QStringLiteral("/");
    int Level = 0;
    auto Add = [&](const QString &Text, const QString &Target) {
        // Indentation grows by two spaces per level: the root at 0, each path part one deeper, and
        // the children one deeper than the current folder.
        auto *Item = new QListWidgetItem(QString(2 * Level, u' ') + Text, this);
        Item->setData(Qt::UserRole, Target);
        Item->setIcon(Icons.icon(QFileIconProvider::Folder));
        return Item;
    };
    QListWidgetItem *Current = Add(QStringLiteral("/"), Path);
    for (const QString &Part : std::as_const(Parts)) {
        ++Level;
        // Avoids a double slash after the root: "/" then "usr" gives "/usr", then "/usr/lib".
        Path = Path == u"/" ? Path + Part : Path + u'/' + Part;
        Current = Add(Part, Path);
    }
    ++Level;
    const QStringList Children =
        QDir(FDirectory)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &Child : Children)
        Add(Child, Path == u"/" ? Path + Child : Path + u'/' + Child);
    // Current is the last path entry added, which is the current folder itself, or the root entry
    // when Parts is empty.
    setCurrentItem(Current);
}

TShellComboBox::TShellComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setIconSize(QSize(16, 16));
    AddPlace(QStringLiteral("/"), tr("File System"));
    AddPlace(QDir::homePath(), tr("Home"));
    if (QFileInfo(QStringLiteral("/opt")).isDir())
        AddPlace(QStringLiteral("/opt"), QStringLiteral("/opt"));
    connect(this, &QComboBox::activated, this, &TShellComboBox::Change);
}

QString TShellComboBox::Path() const
{
    return currentData().toString();
}

void TShellComboBox::SetPath(const QString &Path)
{
    const QString Folder = CleanFolder(Path);
    // findData compares item data exactly, which is why the path is cleaned first.
    int Index = findData(Folder);
    if (Index < 0) {
        AddPlace(Folder, Folder);
        Index = count() - 1;
    }
    setCurrentIndex(Index);
}

void TShellComboBox::AddPlace(const QString &Path, const QString &Text)
{
    const QString Folder = CleanFolder(Path);
    // Keeps one entry per folder, so repeated SetPath calls for the same place reuse it.
    if (findData(Folder) >= 0)
        return;
    addItem(QFileIconProvider().icon(QFileInfo(Folder)), Text, Folder);
}
