#pragma once

#include "platform/system/Files.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TDirectoryListBox;
class TImage;
class TShellComboBox;
class TdmSkin;
class TMemIniFile;
class TSetupFormTest;

// The setup wizard: welcome, licence agreement, destination folder, software groups (reached
// only by going back from the ready page), ready page with the install run, completion.
// Its branding comes from the skin file beside the installer when it is first shown.
class TSetupForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSetupForm(QWidget *parent = nullptr);
    ~TSetupForm() override;

    QFrame *Shape1 = nullptr;
    TImage *imgSetup = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnCancel = nullptr;
    QStackedWidget *pgcMain = nullptr;

    QWidget *tsWelcome = nullptr;
    QLabel *lblWelcome = nullptr;
    QLabel *lblWelcome2 = nullptr;

    QWidget *tsAgreement = nullptr;
    QLabel *Label8 = nullptr;
    QPlainTextEdit *memAgreement = nullptr;
    QRadioButton *rbt1 = nullptr;
    QRadioButton *rbt2 = nullptr;

    QWidget *tsDir = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *AdDir = nullptr;
    int AdDirTag = 0; // the guard of AdDirChange: -1 while it changes the text itself
    TDirectoryListBox *DirectoryListBox1 = nullptr;
    TShellComboBox *ShellComboBox1 = nullptr;

    QWidget *tsGroups = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *chb0 = nullptr;
    QCheckBox *chb1 = nullptr;
    QCheckBox *chb2 = nullptr;
    QCheckBox *chb3 = nullptr;

    QWidget *tsReady = nullptr;
    QLabel *Label13 = nullptr;
    QLabel *lblReady = nullptr;
    QProgressBar *Animate1 = nullptr; // the copy animation: a busy indicator
    QLabel *FileLbl = nullptr;
    QProgressBar *barProgress = nullptr;

    QWidget *tsComplete = nullptr;
    QLabel *lblComplete = nullptr;

    void FormShow();
    void FormDestroy();
    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    void rbt1Click();
    void rbt2Click();
    void chb0Click(QCheckBox *Sender);
    void ShellComboBox1Change();
    void DirectoryListBox1Change();
    void AdDirChange();

    // Reads the product name, the company name, the agreement and the picture from the skin
    // file; shows "Skin file not found." or "Incorrect Skin format." and gives false when
    // it cannot.
    bool ReadSkin();
    // Leaves Finish as the only button.
    void prLastPage();
    // Fills the file list from the file table (entries of checked groups) and setup.ini.
    void BuildFileList();
    // Copies one file to its installed name, shows that name, sets its attributes and
    // advances the progress bar; a failed copy is noted for the report at the end.
    void CopyPrFile(const QString &Source, const QString &Target);
    // The uninstall entry in the registry, for CompanyName and the destination.
    void RegisterUninstall();

    // Filled by BuildFileList after a good skin read; null before.
    QStringList *FileList() const { return FFileList.get(); }
    QStringList *LinkItems() const { return FLinkItems.get(); }
    // What the last install run could not install, one line per file with the reason;
    // empty after a complete run.
    QStringList InstallProblems() const { return FProblems; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    friend class TSetupFormTest;

    void CreateControls();
    void ConnectHandlers();
    void Install(); // Next on the ready page
    // The desktop's and the Start menu's links to the programs installed into D, and the
    // uninstaller's link in the Start menu.
    void CreateShortcuts(const QString &D);
    void AddDirFiles(const QString &Folder, const QString &Mask);
    void ReadSetupIni();
    void WriteUninstallIni(const QString &FileName);
    // The list that this run leaves in FileName: the one there, if any, with this run's files.
    QByteArray NewUninstallList(const QString &FileName) const;
    // The folder that receives Target and, in Name, its name there: below the destination
    // reached from the opened destination one level at a time, never through a link.
    TFolder TargetFolder(const QString &Target, QString &Name) const;
    void ReportProblems();

    std::unique_ptr<QStringList> FFileList;  // relative paths of the files to install
    std::unique_ptr<QStringList> FLinkItems; // indexes into SetupFiles that get links
    QStringList FProblems;                   // files not installed, with the reason
    TFolder FDest;                           // the destination, open during the run
    bool FShown = false;
};

// The wizard, the application's main form; Cancel and Finish close it through this.
extern TSetupForm *SetupForm;
// The skin data module of the installer.
extern TdmSkin *dmSkin;
// The installer's own folder ending with "/"; set when the wizard is first shown.
extern QString SourceDir;

// The folder of the running installer, ending with "/": the program's folder unless a test
// has set another one with SetInstallerDir.
QString InstallerDir();
void SetInstallerDir(const QString &Dir);

// Replaces List with the names of the files (hidden and read-only ones too; not system
// files, folders, FIFOs or devices) directly inside Folder that match Mask; an empty mask is
// "*.*". Names that are not valid UTF-8 name no file here: they go to Unnamed instead (with
// U+FFFD for the bad bytes), when it is given. Gives 0, or the error of FindFirst when the
// folder cannot be searched (ERROR_FILE_NOT_FOUND when nothing matches).
unsigned ListFiles(
    const QString &Folder, const QString &Mask, QStringList &List, QStringList *Unnamed = nullptr);
// The installed name: a last "_" becomes "e" ("tambrix.ex_" -> "tambrix.exe").
QString FixExt(const QString &Name);
// The folder part of a path: up to the last "/", which is
// dropped unless it is the first character or follows another "/".
QString ExtractFileDir(const QString &FileName);
// The keys of uninstall.ini's "Files" or "Dirs" section: each line up to its last "=",
// since their values are empty and a file or folder name may hold "=" itself.
QStringList UninstallKeys(const TMemIniFile &Ini, const QString &Section);
// The largest uninstall list the programs read: far more than any usual installation writes,
// and little enough to be held in memory.
constexpr qint64 MaxUninstallListSize = 64 * 1024 * 1024;
// Whether the uninstaller reads a list of Size bytes. Setup installs nothing whose list would
// not fit, since the uninstaller would refuse that list and the installation stay for good.
constexpr bool UninstallListFits(qint64 Size)
{
    return Size <= MaxUninstallListSize;
}
// The uninstall list FileName after installing Files (the file list's paths, relative to the
// destination Dest): Old, the list of an earlier installation there or empty, with this one's
// groups, folders and files added, each key once, and the end mark. Always with a "Files"
// section, empty when nothing is installed, since the uninstaller takes a list without one for
// a damaged one. Raises EIniFileException for a name the list cannot hold.
QByteArray UninstallList(
    const QString &FileName, const QByteArray &Old, const QString &Dest, const QStringList &Files);
// A list setup writes ends with a mark of its own, a last section "[End]" whose one key holds
// the length in bytes of what comes before it. The uninstaller reads a list only with that
// mark, so that a list cut short at any byte (by a full disk, say) is known as damaged instead
// of being taken for the whole installation.
//
// Body, ended on a line of its own, with the mark after it.
QByteArray EndUninstallList(QByteArray Body);
// The list without its mark, when it ends with one that fits it; nothing for a list cut short,
// one changed after it was written, or one from before lists had the mark.
std::optional<QByteArray> UninstallListBody(const QByteArray &List);
