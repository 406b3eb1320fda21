#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QWidget>

// Folder pickers: a folder list and a box of places to start it from.

// A folder list: the path from the root down to the current folder, then that folder's
// sub-folders; activating an entry (double click, Enter) makes it the current folder.
class TDirectoryListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TDirectoryListBox(QWidget *parent = nullptr);

    // The current folder, without a trailing "/" (but "/" itself).
    QString Directory() const { return FDirectory; }
    // Moves to an existing folder and signals Change when that differs from the current one.
    void SetDirectory(const QString &Dir);

signals:
    void Change();

private:
    void Fill();

    QString FDirectory;
};

// The roots and places of the file system to start the folder list from: the root, the
// home folder and the programs folder. Change is signalled only when the user
// picks an entry; setting Path does not signal.
class TShellComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit TShellComboBox(QWidget *parent = nullptr);

    QString Path() const;
    void SetPath(const QString &Path);

signals:
    void Change();

private:
    void AddPlace(const QString &Path, const QString &Text);
};
