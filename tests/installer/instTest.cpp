/*
 * Tests the setup wizard TSetupForm through Qt Test, by clicking its buttons and calling its
 * methods inside a temporary tree that holds an installer folder, a home folder and a registry
 * folder. initTestCase points HOME, the registry layer and the installer folder at that tree. It
 * also routes every message box to a handler that records the text and answers from a scripted
 * queue. init rebuilds the installer folder before each test, with a skin and two small
 * executables. NewForm and ReadyForm make a fresh form and walk it to the ready page, where a
 * click on Next runs the install. Tests that install, mount or change owners skip unless run as
 * root, and rightsRefused runs this binary again as an unprivileged user.
 */
#include "installer/inst.h"

#include "installer/setup_unt.h"
#include "platform/system/Files.h"
#include "platform/system/IniFiles.h"
#include "platform/system/Registry.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileCtrls.h"
#include "skin/SkinPassword.h"
#include "skin/dSkin.h"
#include "tests/fixtures/NameSwapper.h"
#include "tests/fixtures/SmallDisk.h"
#include "tools/SkinWriter.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Written into every skin as the company. Installs go to a folder of this name below the chosen
// parent, and the uninstall registry key and the Start-menu folder are named after it too.
const QString Company = QStringLiteral("Acme Software");
// CR LF line ends on purpose: formShowTakesTheSkin expects the agreement box to show a single line
// break in their place.
const QString Agreement = QStringLiteral("LICENCE\r\nUse it well.");

// Encodes a solid one-colour image of the given size as JPEG, so a test can check the picture size
// the form reads back (50 by 40 in formShowTakesTheSkin).
QByteArray JpegBytes(int Width, int Height)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(QColor(200, 30, 40));
    QByteArray Data;
    QBuffer Buffer(&Data);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "JPEG");
    return Data;
}

// Writes Data to FileName, making missing parent folders first. It then sets the permission bits
// with chmod, so the mode is Mode exactly whatever the umask. A failed check records the failure,
// but only this helper returns: the calling test carries on.
void Put(const QString &FileName, const QByteArray &Data, int Mode = 0644)
{
    QDir().mkpath(QFileInfo(FileName).path());
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Data);
    File.close();
    // The default 0644 makes plain files; 0755 makes the executables that init ships, and 0444 the
    // read-only files that the copy and link tests use.
    QCOMPARE(::chmod(QFile::encodeName(FileName).constData(), mode_t(Mode)), 0);
}

// Permission bits of FileName, including setuid, setgid and sticky (mask 07777). They are read
// with lstat, so a symbolic link reports its own mode and not its target's; the result is -1 when
// the name does not exist.
int Mode(const QString &FileName)
{
    struct stat St;
    return ::lstat(QFile::encodeName(FileName).constData(), &St) == 0 ? int(St.st_mode & 07777)
                                                                      : -1;
}

// The whole content, or the text <missing> when the file cannot be opened, so a comparison against
// expected bytes fails with a readable value.
QByteArray Get(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// Everything below a folder, as paths relative to it; links are listed, not followed.
QStringList Tree(const QString &Folder)
{
    QStringList Result;
    QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (It.hasNext())
        Result << QDir(Folder).relativeFilePath(It.next());
    // Sorted so that two snapshots of one folder compare equal whatever order the directory
    // returns its entries in.
    Result.sort();
    return Result;
}

// Stores Value in the user.DOSATTRIB extended attribute, where the tests expect the installer's
// file functions to find DOS-style attributes. The temporary folder's file system must accept user
// extended attributes, or the calling test fails.
void SetDosAttrib(const QString &FileName, const char *Value)
{
    QCOMPARE(::setxattr(QFile::encodeName(FileName).constData(), "user.DOSATTRIB", Value,
                 strlen(Value), 0),
        0);
}

// A skin opened with SkinPassword and holding one standard row: program name, company, picture and
// the shared Agreement, with the remaining text fields empty.
void WriteSkin(const QString &FileName, const QString &Prog, const QString &CompanyText,
    const QByteArray &Picture)
{
    WriteSkinFile(FileName, QString::fromLatin1(SkinPassword),
        {StandardSkinRow(
            Prog, "1.0", 2026, CompanyText, "", "", "", "", QByteArray(), Picture, Agreement)});
}

// Makes the file Name in Folder (an absolute path), each level made and opened from the one
// above, so that a folder whose path is longer than the system allows can be made too.
bool MakeFile(const QString &Folder, const QString &Name)
{
    // Starts from the root. Each pass turns the descriptor of the current level into that of the
    // next, so no call is ever given the whole long path.
    int Fd = ::open("/", O_RDONLY | O_DIRECTORY);
    for (const QString &Level : Folder.split('/', Qt::SkipEmptyParts)) {
        const QByteArray Native = QFile::encodeName(Level);
        ::mkdirat(Fd, Native.constData(), 0755);
        // The mkdirat result is ignored: a level that already exists fails to be made but still
        // opens, and only a failed open ends the walk.
        const int Next = ::openat(Fd, Native.constData(), O_RDONLY | O_DIRECTORY);
        ::close(Fd);
        // The descriptor of the level above is already closed, so this early return leaves none
        // open.
        if (Next < 0)
            return false;
        Fd = Next;
    }
    // O_CREAT without O_TRUNC, so an existing file keeps its content; success needs both the open
    // and the close to succeed.
    const int File = ::openat(Fd, QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT, 0644);
    ::close(Fd);
    return File >= 0 && ::close(File) == 0;
}

// Free bytes on the file system that holds Folder, as available blocks times fragment size, or -1
// when statvfs fails. aFullDiskLeavesNoPartOfTheList compares readings taken before and after a
// run to count the pages the run used.
qint64 FreeBytes(const QString &Folder)
{
    struct statvfs St;
    return ::statvfs(QFile::encodeName(Folder).constData(), &St) == 0
        ? qint64(St.f_bavail) * qint64(St.f_frsize)
        : -1;
}

} // namespace

// Drives the wizard through its controls and handlers, with message boxes answered by a
// script, an installer folder, a home folder and a registry folder of its own.
class TSetupFormTest : public QObject
{
    Q_OBJECT

private:
    // One temporary tree for the whole run. The installer folder, the home, the registry folder
    // and every per-test folder live below it.
    QTemporaryDir FRoot;
    // Ends in '/', set in initTestCase, so names such as tambrix.skn are appended to it directly.
    QString FSource; // the installer's folder
    // Given to the process as HOME; the tests expect the desktop and Start-menu links below it.
    QString FHome;
    // Text of every message box in the order shown; NewForm clears it before the form is shown.
    QStringList FMessages;
    // Read by the message handler set in initTestCase; init empties it before each test.
    QList<int> FAnswers; // given to the questions in turn; then the default
    // Owned here. NewForm points the global dmSkin at it, and readSkinFailures checks its
    // connection through this pointer.
    std::unique_ptr<TdmSkin> FSkin;
    std::unique_ptr<TSetupForm> FForm;

    // Destroys the previous form, then makes a fresh skin module and form and points the globals
    // dmSkin and SetupForm at them. The reference stays valid until the next NewForm or until
    // cleanup.
    TSetupForm &NewForm()
    {
        // Reset before the skin is replaced, so the old form is gone before the skin module it was
        // made with is destroyed.
        FForm.reset();
        FSkin = std::make_unique<TdmSkin>();
        dmSkin = FSkin.get();
        FForm = std::make_unique<TSetupForm>();
        SetupForm = FForm.get();
        // Cleared so that the names checked after show can only have come from reading the skin.
        ProgName.clear();
        CompanyName.clear();
        FMessages.clear();
        // Showing the form is what the tests rely on to read the skin; because FMessages was
        // cleared first, it holds only what this form reported.
        FForm->show();
        return *FForm;
    }

    // The wizard on the ready page, destination Dest (below which the company folder goes).
    TSetupForm &ReadyForm(const QString &Parent)
    {
        // Welcome page, then the agreement accepted with rbt1. Parent is picked in the folder
        // list, which proposes Parent/Company, and the last Next lands on page 4, the groups page
        // being skipped as pageFlow shows.
        TSetupForm &Form = NewForm();
        Form.btnNext->click();
        Form.rbt1->click();
        Form.btnNext->click();
        // Made before it is picked, so the folder list has an existing folder to move to.
        QDir().mkpath(Parent);
        Form.DirectoryListBox1->SetDirectory(Parent);
        Form.btnNext->click();
        return Form;
    }

    QString NewFolder(const QString &Name)
    {
        // Empties and remakes a folder below FRoot, so each case of a looping test starts from
        // nothing. The path comes back without a trailing slash.
        const QString Path = FRoot.filePath(Name);
        QDir(Path).removeRecursively();
        QDir().mkpath(Path);
        return Path;
    }

    // Puts the real uninstaller in the installer's folder in place of the stand-in; false when
    // it is not built. A failed copy fails the test.
    bool ShipTheRealUninstaller()
    {
        // TAMBRIX_BINARY_DIR is fixed when the tests are built. The uninstaller is shipped under
        // the name uninstall.ex_, which setup copies as uninstall.exe.
        const QString Uninstaller = QStringLiteral(TAMBRIX_BINARY_DIR "/bin/uninstall");
        if (!QFileInfo(Uninstaller).isExecutable())
            return false;
        // QFile::copy does not overwrite an existing file, so the file that init wrote is removed
        // first.
        QFile::remove(FSource + "uninstall.ex_");
        if (!QFile::copy(Uninstaller, FSource + "uninstall.ex_"))
            QTest::qFail("the uninstaller could not be copied", __FILE__, __LINE__);
        return true;
    }

    // Runs the uninstaller installed in D, without questions, on this test's home and
    // registry: its exit code, with what it printed in Output.
    int Uninstall(const QString &D, QByteArray &Output)
    {
        QProcess Process;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        // The child gets this test's home and registry folder, so it removes the links and
        // registry key that the install made there.
        Env.insert("HOME", FHome);
        Env.insert("TAMBRIX_REGISTRY", FRoot.filePath("registry"));
        Process.setProcessEnvironment(Env);
        // Merged channels put both output streams into Output, which callers print when the exit
        // code is not 0.
        Process.setProcessChannelMode(QProcess::MergedChannels);
        Process.start(D + "/uninstall.exe", {"--quiet"});
        // Waits up to a minute; a run that does not finish in time gives -1, which fails the
        // callers' checks against 0.
        const bool Finished = Process.waitForFinished(60000);
        Output = Process.readAll();
        return Finished ? Process.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        // the destinations that tests make beforehand are 0755, as setup takes them, whatever
        // umask the tests were started with
        ::umask(022);
        // Every folder below depends on the temporary tree; an invalid one stops the whole run
        // here.
        QVERIFY(FRoot.isValid());
        // The trailing '/' makes FSource a prefix for file names and the form's expected
        // SourceDir.
        FSource = FRoot.filePath("dist") + '/';
        FHome = FRoot.filePath("home");
        QDir().mkpath(FHome);
        // qputenv changes the process environment, so code that reads HOME finds the test home.
        qputenv("HOME", QFile::encodeName(FHome));
        // With the XDG variables unset, the config and data folders follow HOME: user-dirs.dirs
        // under .config and the applications folder under .local/share, as the tests expect.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        // Registry calls keep their hive files below this folder (HKEY_LOCAL_MACHINE.hive is
        // checked by name later), so each test can wipe the registry by removing it.
        SetRegistryFolder(FRoot.filePath("registry"));
        // The form takes its SourceDir from here; formShowTakesTheSkin compares the two.
        SetInstallerDir(FSource);
        // Every message box comes through this lambda. Its text is recorded and the next scripted
        // answer returned; with none left, a box with OK gets mrOk and any other gets mrYes, so a
        // question such as Exit setup? is confirmed by default.
        SetMessageHandler([this](const QString &Msg, TMsgDlgType, TMsgDlgButtons Buttons) {
            FMessages << Msg;
            if (!FAnswers.isEmpty())
                return FAnswers.takeFirst();
            return (Buttons & mbOK) ? int(mrOk) : int(mrYes);
        });
    }

    // Runs before each test function and each data row. It leaves a fresh installer folder with a
    // skin, a program and an uninstaller, both executable, an empty home and no registry, so no
    // test sees another's installation.
    void init()
    {
        QDir(FSource).removeRecursively();
        QDir().mkpath(FSource);
        // The program name holds an ampersand, which lets formShowTakesTheSkin check that labels
        // show it as text.
        WriteSkin(FSource + "tambrix.skn", "Image & Co", Company, JpegBytes(50, 40));
        Put(FSource + "tambrix.ex_", "the program", 0755);
        Put(FSource + "uninstall.ex_", "the uninstaller", 0755);
        QDir(FHome).removeRecursively();
        QDir().mkpath(FHome);
        // Removed and not made again. rightsRefusedAsUser checks that no hive file appears after a
        // refused run.
        QDir(FRoot.filePath("registry")).removeRecursively();
        FAnswers.clear();
    }

    void cleanup()
    {
        // Drops the form and clears the global pointer after each test; the skin module stays
        // until the next NewForm replaces it.
        FForm.reset();
        SetupForm = nullptr;
    }

    void tables()
    {
        // At most four groups, one for each of the boxes chb0 to chb3. Every file's Group and Dir
        // must index into their tables, and the first two files must be the program with a
        // shortcut and the skin without one.
        QVERIFY(SetupGroups.size() <= 4);
        for (const grFile &E : SetupFiles) {
            QVERIFY(E.Group < SetupGroups.size());
            QVERIFY(E.Dir < SetupDirs.size());
        }
        QCOMPARE(SetupFiles[0].FileName, QString("tambrix.ex_"));
        QVERIFY(SetupFiles[0].Shortcut);
        QCOMPARE(SetupFiles[1].FileName, QString("tambrix.skn"));
        QVERIFY(!SetupFiles[1].Shortcut);
    }

    void formShowTakesTheSkin()
    {
        TSetupForm &Form = NewForm();
        QVERIFY(FMessages.isEmpty());
        // NewForm cleared these names, so the values here come from the skin read when the form
        // was shown.
        QCOMPARE(ProgName, QString("Image & Co"));
        QCOMPARE(CompanyName, Company);
        QCOMPARE(Form.windowTitle(), QString("Image & Co Setup"));
        // The CR LF pairs belong to the expected text. The label must be as wide as the page
        // control, which is checked next.
        QCOMPARE(Form.lblWelcome->text(), QString("Welcome to \r\nthe Image & Co\r\n Setup!"));
        QCOMPARE(Form.lblWelcome->width(), Form.pgcMain->width());
        QCOMPARE(Form.lblWelcome2->text(),
            QString("This will install Image & Co on your computer\r\n"
                    "Click next to Continue, or Cancel to exit Setup."));
        QCOMPARE(Form.lblReady->text(),
            QString("Now Image & Co is ready to install\r\non your computer\r\n"
                    "press Next to continue or Back\r\n"
                    "if you want to change installation settings"));
        QCOMPARE(Form.lblComplete->text(), QString("The Image & Co\r\nSetup Complete!"));
        QCOMPARE(Form.lblComplete->width(), Form.pgcMain->width());
        QCOMPARE(Form.lblComplete->textFormat(), Qt::PlainText); // "&" shows as itself
        QCOMPARE(Form.memAgreement->toPlainText(), QString("LICENCE\nUse it well."));
        QCOMPARE(Form.imgSetup->PictureSize(), QSize(50, 40));

        // The group box shows the group name after 13 spaces. Only the first box is checked and
        // visible; the other three are unchecked and hidden.
        QCOMPARE(Form.chb0->text(), QString(13, ' ') + "Tambrix");
        QVERIFY(Form.chb0->isChecked() && Form.chb0->isVisibleTo(Form.tsGroups));
        for (QCheckBox *Box : {Form.chb1, Form.chb2, Form.chb3})
            QVERIFY(!Box->isChecked() && !Box->isVisibleTo(Form.tsGroups));

        QCOMPARE(Form.pgcMain->currentIndex(), 0);
        QVERIFY(!Form.btnBack->isVisible());
        QVERIFY(Form.btnNext->isEnabled() && Form.btnCancel->isEnabled());
        QCOMPARE(SourceDir, FSource);
        // Both lists exist and are empty until BuildFileList runs; after a skin failure both are
        // null, as readSkinFailures shows.
        QVERIFY(Form.FileList() && Form.FileList()->isEmpty());
        QVERIFY(Form.LinkItems() && Form.LinkItems()->isEmpty());
        if (!QFileInfo("/opt").isDir())
            QSKIP("no /opt folder: the proposed destination is the root's");
        // The proposal is /opt with the company folder appended, and the folder list stands on
        // /opt.
        QCOMPARE(Form.AdDir->text(), "/opt/" + Company);
        QCOMPARE(Form.DirectoryListBox1->Directory(), QString("/opt"));
    }

    void readSkinFailures_data()
    {
        // Each row names a way to spoil the skin and the one message the form must show. A missing
        // name, a folder or a FIFO gives not found; anything that exists as a file but cannot be
        // read as a skin gives Incorrect Skin format.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "Skin file not found.";
        QTest::newRow("not a database") << "garbage"
                                        << "Incorrect Skin format.";
        QTest::newRow("wrong password") << "password"
                                        << "Incorrect Skin format.";
        QTest::newRow("no SK_ISETUP column") << "column"
                                             << "Incorrect Skin format.";
        QTest::newRow("last page cut off") << "cut"
                                           << "Incorrect Skin format.";
        QTest::newRow("a folder") << "folder"
                                  << "Skin file not found.";
        QTest::newRow("a FIFO") << "fifo"
                                << "Skin file not found.";
    }

    void readSkinFailures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString Skin = FSource + "tambrix.skn";
        QFile::remove(Skin);
        if (kind == "garbage") {
            // 4096 bytes of the same letter: a file that exists but is no database.
            Put(Skin, QByteArray(4096, 'x'));
        } else if (kind == "password") {
            WriteSkinFile(Skin, "WRONG000000000",
                {StandardSkinRow("P", "1", 1, "C", "", "", "", "", {}, {}, "A")});
        } else if (kind == "column") {
            // SK_ISETUP is removed from the columns and from the row at the same index, which
            // keeps the two aligned, so the missing column is the only fault.
            TJetTable Table = StandardSkinTable();
            std::vector<TJetValue> Row =
                StandardSkinRow("P", "1", 1, "C", "", "", "", "", {}, {}, "A");
            for (std::size_t i = 0; i < Table.Columns.size(); ++i)
                if (Table.Columns[i].Name == "SK_ISETUP") {
                    Table.Columns.erase(Table.Columns.begin() + qsizetype(i));
                    Row.erase(Row.begin() + qsizetype(i));
                    break;
                }
            Table.Rows.push_back(Row);
            WriteJetDatabase(Skin, QString::fromLatin1(SkinPassword), {Table});
        } else if (kind == "cut") {
            WriteSkin(Skin, "P", "C", JpegBytes(50, 40));
            // Cuts the final 4096 bytes off a valid skin.
            QVERIFY(QFile::resize(Skin, QFileInfo(Skin).size() - 4096));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(Skin));
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(Skin).constData(), 0644), 0);
        }
        // Removes the skin whatever kind was made: rmdir takes the folder case, and remove takes
        // files and the FIFO; each call just fails on the other kinds.
        const auto Remove = qScopeGuard([&Skin] {
            QDir().rmdir(Skin);
            QFile::remove(Skin);
        });
        TSetupForm &Form = NewForm();
        QCOMPARE(FMessages, QStringList{message});
        // After a failed read both lists are null and the title lacks a program name.
        QVERIFY(!Form.FileList() && !Form.LinkItems());
        QCOMPARE(Form.windowTitle(), QString("Setup"));
        QVERIFY(!FSkin->conSkin.Connected()); // closed also after the failure
        // Next on the ready page installs nothing without a skin
        Form.pgcMain->setCurrentIndex(4);
        // Jumps straight to the ready page; Next stays there, as nothing is installed without a
        // skin.
        Form.btnNext->click();
        QCOMPARE(Form.pgcMain->currentIndex(), 4);
    }

    void skinWithoutRows()
    {
        // A valid skin with no rows, which gives no message.
        WriteSkinFile(FSource + "tambrix.skn", QString::fromLatin1(SkinPassword), {});
        TSetupForm &Form = NewForm();
        QVERIFY(FMessages.isEmpty());
        // Empty program and company names: the title keeps its leading blank, and the welcome text
        // has nothing between its line breaks.
        QCOMPARE(Form.windowTitle(), QString(" Setup"));
        QCOMPARE(Form.lblWelcome->text(), QString("Welcome to \r\nthe \r\n Setup!"));
        QCOMPARE(Form.memAgreement->toPlainText(), QString());
        QCOMPARE(Form.imgSetup->PictureSize(), QSize(193, 281)); // the built-in picture
        Form.DirectoryListBox1->SetDirectory(FRoot.path());
        // An empty company adds no folder, as in destinationRule's empty-company row.
        QCOMPARE(Form.AdDir->text(), FRoot.path()); // no company folder
    }

    void pageFlow()
    {
        TSetupForm &Form = NewForm();
        // Page index of pgcMain: 0 welcome, 1 agreement, 2 destination, 3 groups, 4 ready, 5
        // complete.
        auto Page = [&Form] { return Form.pgcMain->currentIndex(); };
        Form.btnNext->click();
        QCOMPARE(Page(), 1);
        QVERIFY(Form.btnBack->isVisible());
        QVERIFY(!Form.btnNext->isEnabled()); // "I don't accept" is chosen
        Form.rbt1->click();
        QVERIFY(Form.btnNext->isEnabled());
        Form.rbt2->click();
        QVERIFY(!Form.btnNext->isEnabled());
        Form.btnBack->click();
        QCOMPARE(Page(), 0);
        QVERIFY(!Form.btnBack->isVisible());
        QVERIFY(Form.btnNext->isEnabled());
        Form.btnNext->click();
        // Coming back to the agreement page, Next is disabled until rbt1 is clicked again.
        QVERIFY(!Form.btnNext->isEnabled());
        Form.rbt1->click();
        Form.btnNext->click();
        QCOMPARE(Page(), 2);
        Form.btnNext->click();
        QCOMPARE(Page(), 4); // the groups page is skipped
        Form.btnBack->click();
        QCOMPARE(Page(), 3);
        // Clicks near the left edge, where the check indicator is, so the click toggles the box as
        // a user's would. Unchecking the only group disables Next on the groups page.
        QTest::mouseClick(Form.chb0, Qt::LeftButton, {}, QPoint(6, Form.chb0->height() / 2));
        QVERIFY(!Form.chb0->isChecked());
        QVERIFY(!Form.btnNext->isEnabled());
        Form.btnBack->click();
        QCOMPARE(Page(), 2);
        // On the destination page Next is enabled again, and with no group chosen it still goes
        // straight to the ready page.
        QVERIFY(Form.btnNext->isEnabled());
        Form.btnNext->click();
        QCOMPARE(Page(), 4);
        Form.btnBack->click();
        // Checking the group again re-enables Next on the groups page.
        Form.chb0->click();
        QVERIFY(Form.btnNext->isEnabled());
        Form.btnNext->click();
        QCOMPARE(Page(), 4);
        Form.btnBack->click();
        // Three Backs from the ready page pass groups and destination and reach the agreement,
        // where the earlier acceptance is still chosen.
        Form.btnBack->click();
        Form.btnBack->click();
        QCOMPARE(Page(), 1);
        QVERIFY(Form.rbt1->isChecked() && Form.btnNext->isEnabled());

        // Cancel: No changes nothing, Yes closes the wizard
        const QString Dest = Form.AdDir->text();
        // mrNo answers Exit setup?; the wizard must keep its page, buttons and destination.
        FAnswers = {mrNo};
        Form.btnCancel->click();
        QCOMPARE(FMessages.last(), QString("Exit setup?"));
        QCOMPARE(Page(), 1);
        QVERIFY(Form.isVisible() && Form.btnBack->isVisible() && Form.btnNext->isEnabled());
        QCOMPARE(Form.AdDir->text(), Dest);
        // mrYes closes the wizard; the form is hidden, not destroyed, so it can still be checked.
        FAnswers = {mrYes};
        Form.btnCancel->click();
        QVERIFY(!Form.isVisible());
    }

    void destinationRule_data()
    {
        // The company folder is appended unless the chosen path already ends with the company
        // name, letter case counting, so NotAcme stays and acme gets acme/Acme. The root gives
        // /Acme with no doubled slash, a path shorter than the company is compared without error,
        // and an empty company adds nothing.
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("chosen"); // below the test folder; "/" is the root
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "Acme"
                                << "apps"
                                << "apps/Acme";
        QTest::newRow("root") << "Acme"
                              << "/"
                              << "/Acme";
        QTest::newRow("company folder") << "Acme"
                                        << "Acme"
                                        << "Acme";
        QTest::newRow("name ends with it") << "Acme"
                                           << "NotAcme"
                                           << "NotAcme";
        QTest::newRow("other letter case") << "Acme"
                                           << "acme"
                                           << "acme/Acme";
        QTest::newRow("shorter than company") << "Acme Software Group"
                                              << "a"
                                              << "a/Acme Software Group";
        QTest::newRow("empty company") << ""
                                       << "apps"
                                       << "apps";
    }

    void destinationRule()
    {
        QFETCH(QString, company);
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        TSetupForm &Form = NewForm();
        // Set after the form is shown, so the rule uses this name and not the skin's.
        CompanyName = company;
        const QString Base = NewFolder("choice") + '/';
        // "/" is used as it stands; other rows are made below a fresh choice folder.
        const QString Folder = chosen == "/" ? chosen : Base + chosen;
        QDir().mkpath(Folder);
        Form.DirectoryListBox1->SetDirectory(Folder);
        // Relative expectations are joined to the same base; the root row's expectation is
        // absolute.
        QCOMPARE(Form.AdDir->text(), expected.startsWith('/') ? expected : Base + expected);
        QCOMPARE(Form.AdDirTag, 0);
    }

    void destinationFromPlaces()
    {
        TSetupForm &Form = NewForm();
        const QString Folder = NewFolder("places");
        // ShellComboBox1 is the places box; only its activated signal moves the folder list.
        Form.ShellComboBox1->SetPath(Folder); // setting the path does not move the list
        QVERIFY(Form.DirectoryListBox1->Directory() != Folder);
        emit Form.ShellComboBox1->activated(Form.ShellComboBox1->currentIndex()); // a user's pick
        QCOMPARE(Form.DirectoryListBox1->Directory(), Folder);
        QCOMPARE(Form.AdDir->text(), Folder + '/' + Company);
        // double-clicking the parent in the list moves there
        QListWidgetItem *Parent = nullptr;
        // Finds the list entry whose stored path under Qt::UserRole is FRoot, the parent of the
        // places folder.
        for (int i = 0; i < Form.DirectoryListBox1->count(); ++i)
            if (Form.DirectoryListBox1->item(i)->data(Qt::UserRole).toString() == FRoot.path())
                Parent = Form.DirectoryListBox1->item(i);
        QVERIFY(Parent);
        emit Form.DirectoryListBox1->itemActivated(Parent);
        QCOMPARE(Form.AdDir->text(), FRoot.path() + '/' + Company);
    }

    void buildFileList_data()
    {
        // Rows give the state of the first group box, an optional setup.ini, and the expected file
        // and link lists. Table files start with '/', since their folder part is empty. Files
        // within a folder come in name order ignoring letter case, so a.txt comes before B.dat.
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QByteArray>("setupIni"); // empty: none
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links");
        const QStringList BuiltIn{"/tambrix.ex_", "/tambrix.skn"};
        // LinkItems holds the single entry "0" whenever the group is checked, and nothing
        // otherwise.
        QTest::newRow("built-in table") << true << QByteArray() << BuiltIn << QStringList{"0"};
        // With the group unchecked, no table file and no link is listed, yet the folders from
        // setup.ini still are.
        QTest::newRow("group unchecked")
            << false << QByteArray("[DIRS]\nd=Data\n") << QStringList{"Data/a.txt", "Data/B.dat"}
            << QStringList();
        // Data's files are listed once and no Images file appears: sub-folders are not walked
        // into, and the later x line adds nothing.
        QTest::newRow("same folder twice, same key twice")
            << true << QByteArray("[DIRS]\nx=Data\ny=Data\nx=Data/Images\n")
            << BuiltIn + QStringList{"Data/a.txt", "Data/B.dat"} << QStringList{"0"};
        // The section name matches in lower case, Data/Images comes first because its line does,
        // and the [OTHER] section is not read.
        QTest::newRow("sub-folders by their own lines")
            << true << QByteArray("[dirs]\nimages=Data/Images\ndata=Data\n[OTHER]\no=Other\n")
            << BuiltIn + QStringList{"Data/Images/c.jpg", "Data/a.txt", "Data/B.dat"}
            << QStringList{"0"};
        // An empty value names the installer folder itself: its files other than the two already
        // listed, including setup.ini and uninstall.ex_.
        QTest::newRow("empty value: the installer's folder")
            << true << QByteArray("[DIRS]\nself=\n")
            << BuiltIn + QStringList{"/setup.ini", "/uninstall.ex_"} << QStringList{"0"};
        // Absolute values and values that climb out with .. are skipped, including Data/.. which
        // only leads back to the installer folder.
        QTest::newRow("unsafe values skipped")
            << true
            << QByteArray("[DIRS]\na=/etc\nb=../outside\nc=Data/../../outside\nd=..\ne=Data/..\n")
            << BuiltIn << QStringList{"0"};
        // Dot files, read-only files and the file marked hidden are listed; the file marked
        // hidden-system, the sub-folder and the FIFO are not.
        QTest::newRow("attribute filter") << true << QByteArray("[DIRS]\nm=Mixed\n")
                                          << BuiltIn
                + QStringList{"Mixed/.dot", "Mixed/hidden.txt", "Mixed/plain.txt",
                    "Mixed/readonly.txt"} << QStringList{"0"};
        // A folder that does not exist adds nothing and shows no message.
        QTest::newRow("missing folder")
            << true << QByteArray("[DIRS]\nm=Missing\n") << BuiltIn << QStringList{"0"};
    }

    void buildFileList()
    {
        QFETCH(bool, checked);
        QFETCH(QByteArray, setupIni);
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        Put(FSource + "Data/a.txt", "a");
        Put(FSource + "Data/B.dat", "b");
        Put(FSource + "Data/Images/c.jpg", "c");
        Put(FSource + "Other/o.txt", "o");
        // A file beside the installer folder, which the unsafe rows would reach.
        Put(FRoot.filePath("outside/secret"), "s");
        Put(FSource + "Mixed/plain.txt", "p");
        Put(FSource + "Mixed/readonly.txt", "r", 0444);
        Put(FSource + "Mixed/hidden.txt", "h");
        SetDosAttrib(FSource + "Mixed/hidden.txt", "0x2");
        Put(FSource + "Mixed/hidden-system.txt", "hs");
        SetDosAttrib(FSource + "Mixed/hidden-system.txt", "0x6");
        Put(FSource + "Mixed/.dot", "d");
        QDir().mkpath(FSource + "Mixed/sub");
        // a FIFO would stop the installer at its copy: it is no file to list
        QFile::remove(FSource + "Mixed/pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(FSource + "Mixed/pipe").constData(), 0644), 0);
        if (!setupIni.isEmpty())
            Put(FSource + "setup.ini", setupIni);

        TSetupForm &Form = NewForm();
        // The group is changed on the box directly and the list built without page navigation.
        Form.chb0->setChecked(checked);
        Form.BuildFileList();
        QCOMPARE(*Form.FileList(), files);
        QCOMPARE(*Form.LinkItems(), links);
    }

    void addDirFilesMasks()
    {
        Put(FSource + "Data/a.txt", "a");
        Put(FSource + "Data/b.TXT", "b");
        Put(FSource + "Data/c.dat", "c");
        TSetupForm &Form = NewForm();
        // The mask matches b.TXT too: the mask ignores letter case.
        Form.AddDirFiles("Data", "*.txt");
        QCOMPARE(*Form.FileList(), (QStringList{"Data/a.txt", "Data/b.TXT"}));
        // An empty mask takes every file, and the files already listed are not added a second
        // time, so only c.dat is appended.
        Form.AddDirFiles("Data", "");
        QCOMPARE(*Form.FileList(), (QStringList{"Data/a.txt", "Data/b.TXT", "Data/c.dat"}));
        Form.FileList()->clear();
        // *.* also takes all three files, including those with other letter case.
        Form.AddDirFiles("Data", "*.*");
        QCOMPARE(Form.FileList()->size(), 3);
        // an entry already listed in other letter case is not listed again, but named
        Form.FileList()->replace(0, "DATA/A.TXT");
        Form.AddDirFiles("Data", "*.txt");
        QCOMPARE(Form.FileList()->size(), 3);
        const QString Apart = ", whose installed name differs at most in letter case; the file "
                              "was left out.";
        QCOMPARE(Form.InstallProblems(),
            QStringList{
                "Data/a.txt: the list of installed files cannot tell it from DATA/A.TXT" + Apart});
        // so are names of one folder that differ only in letter case, and files that would be
        // installed under one name: the first is listed, the others are named
        for (const char *Name : {"Photo.jpg", "photo.jpg", "PHOTO.JPG", "run.ex_", "run.exe"})
            Put(FSource + "Case/" + Name, Name);
        Form.FileList()->clear();
        Form.AddDirFiles("Case", "");
        // PHOTO.JPG, first in listing order, is kept; run.ex_ is kept over run.exe in the same
        // way.
        QCOMPARE(*Form.FileList(), (QStringList{"Case/PHOTO.JPG", "Case/run.ex_"}));
        // The first problem is the one from the DATA/A.TXT step above, so only the newer ones are
        // compared.
        QCOMPARE(Form.InstallProblems().mid(1),
            (QStringList{
                "Case/Photo.jpg: the list of installed files cannot tell it from Case/PHOTO.JPG"
                    + Apart,
                "Case/photo.jpg: the list of installed files cannot tell it from Case/PHOTO.JPG"
                    + Apart,
                "Case/run.exe: the list of installed files cannot tell it from Case/run.ex_"
                    + Apart}));

        QStringList List{"stale"};
        // A missing folder leaves the given list empty instead of keeping what it held.
        ListFiles(FSource + "Missing", "", List);
        QVERIFY(List.isEmpty());
    }

    void fixExt_data()
    {
        // A final underscore becomes 'e', whatever comes before it (x.dl_ gives x.dle).
        // Underscores elsewhere stay, and a lone "_" becomes "e".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program") << "tambrix.ex_"
                                 << "tambrix.exe";
        QTest::newRow("library") << "x.dl_"
                                 << "x.dle";
        QTest::newRow("path") << "/a//uninstall.ex_"
                              << "/a//uninstall.exe";
        QTest::newRow("unchanged") << "tambrix.skn"
                                   << "tambrix.skn";
        QTest::newRow("inner underscore") << "a_b.txt"
                                          << "a_b.txt";
        QTest::newRow("only underscore") << "_"
                                         << "e";
    }

    void fixExt()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(FixExt(name), expected);
    }

    void extractFileDir_data()
    {
        // Everything before the last '/', with that '/' dropped unless it is the first character
        // or follows another '/'. So "/tambrix.ex_" gives "/", "/d/Acme//tambrix.exe" gives
        // "/d/Acme//", and a bare name gives "".
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty folder entry") << "/tambrix.ex_"
                                            << "/";
        QTest::newRow("doubled separator") << "/d/Acme//tambrix.exe"
                                           << "/d/Acme//";
        QTest::newRow("folder") << "Data/Images/c.jpg"
                                << "Data/Images";
        QTest::newRow("no folder") << "c.jpg"
                                   << "";
    }

    void extractFileDir()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(ExtractFileDir(path), expected);
    }

    void copyPrFile()
    {
        TSetupForm &Form = NewForm();
        // A range starting at value 1, so each copy's step of one shows in value().
        Form.barProgress->setRange(1, 10);
        Form.barProgress->setValue(1);
        const QString Out = NewFolder("copy") + '/';
        const QString In = FSource;

        // the target's final "_" becomes "e", and the label shows the new name
        Put(In + "prog.ex_", "program", 0755);
        Form.CopyPrFile(In + "prog.ex_", Out + "prog.ex_");
        QCOMPARE(Get(Out + "prog.exe"), QByteArray("program"));
        QVERIFY(!QFileInfo::exists(Out + "prog.ex_"));
        QCOMPARE(Form.FileLbl->text(), QString("prog.exe"));
        // The executable bit of the source survives the copy.
        QVERIFY(QFileInfo(Out + "prog.exe").isExecutable());
        QCOMPARE(Form.barProgress->value(), 2);

        // read-only, hidden and system go; archive stays
        Put(In + "flags.txt", "flags", 0444);
        SetDosAttrib(In + "flags.txt", "0x26");
        Form.CopyPrFile(In + "flags.txt", Out + "flags.txt");
        // The attribute value on the source is set to the one the next check expects to be reduced
        // to faArchive alone.
        QCOMPARE(FileGetAttr(Out + "flags.txt"), faArchive);
        QCOMPARE(Form.barProgress->value(), 3);

        // settings.adm is made hidden; the name is compared exactly
        Put(In + "settings.adm", "s");
        Put(In + "Settings.adm", "S");
        Form.CopyPrFile(In + "settings.adm", Out + "settings.adm");
        Form.CopyPrFile(In + "Settings.adm", Out + "Settings.adm");
        QCOMPARE(FileGetAttr(Out + "settings.adm"), faHidden);
        // Only the exact lower-case name is hidden; Settings.adm gets no attribute.
        QCOMPARE(FileGetAttr(Out + "Settings.adm"), 0);

        // a plain target is replaced; a read-only one keeps its content, as Windows refuses
        // to replace it, and then loses the flag all the same
        Put(Out + "plain.txt", "old");
        Put(In + "plain.txt", "new");
        Form.CopyPrFile(In + "plain.txt", Out + "plain.txt");
        QCOMPARE(Get(Out + "plain.txt"), QByteArray("new"));
        Put(Out + "locked.txt", "old", 0444);
        // The read-only target is not overwritten; the next check shows its read-only flag is
        // cleared anyway.
        Form.CopyPrFile(In + "plain.txt", Out + "locked.txt");
        QCOMPARE(Get(Out + "locked.txt"), QByteArray("old"));
        QCOMPARE(FileGetAttr(Out + "locked.txt"), 0);

        // a missing source copies nothing and still moves the bar
        const int Before = Form.barProgress->value();
        Form.CopyPrFile(In + "missing", Out + "missing");
        QVERIFY(!QFileInfo::exists(Out + "missing"));
        // The bar counts attempts, not successes.
        QCOMPARE(Form.barProgress->value(), Before + 1);
    }

    void writeUninstallIni()
    {
        TSetupForm &Form = NewForm();
        const QString D = NewFolder("uini") + '/' + Company;
        QDir().mkpath(D);
        Form.AdDir->setText(D);
        *Form.FileList() = QStringList{"/tambrix.ex_", "/tambrix.skn", "Data/a.txt"};
        const QString Name = D + "/uninstall.ini";
        // The list has Groups, Dirs and Files sections and a closing End section whose Size is the
        // byte count of everything before [End].
        Form.WriteUninstallIni(Name);

        TIniFile Ini(Name);
        QStringList Sections, Groups, Dirs, Files;
        Ini.ReadSections(Sections);
        QCOMPARE(Sections, (QStringList{"Groups", "Dirs", "Files", "End"}));
        Ini.ReadSection("Groups", Groups);
        QCOMPARE(Groups, QStringList{"gr0"});
        QCOMPARE(Ini.ReadString("Groups", "gr0", ""), QString("Tambrix"));
        Ini.ReadSection("Dirs", Dirs);
        // Dirs holds D/ (the destination), then D// for table files, whose folder part is empty,
        // then each data folder. They are keys only, with empty values.
        QCOMPARE(Dirs, (QStringList{D + "/", D + "//", D + "/Data"}));
        Ini.ReadSection("Files", Files);
        QCOMPARE(Files, (QStringList{D + "//tambrix.exe", D + "//tambrix.skn", D + "/Data/a.txt"}));
        const QByteArray Body = ("[Groups]\ngr0=Tambrix\n\n[Dirs]\n" + D + "/=\n" + D + "//=\n" + D
            + "/Data=\n\n[Files]\n" + D + "//tambrix.exe=\n" + D + "//tambrix.skn=\n" + D
            + "/Data/a.txt=\n\n")
                                    .toUtf8(); // keys kept as written
        QCOMPARE(Get(Name), Body + "[End]\nSize=" + QByteArray::number(Body.size()) + "\n");

        // a second installation into the same folder
        Ini.WriteString("Groups", "gr0", "Renamed");
        Ini.WriteString("Files", D + "/Data/kept.txt", "");
        Ini.DeleteKey("Files", D + "//tambrix.skn");
        Ini.WriteString("Files", D + "//TAMBRIX.SKN", "value");
        *Form.FileList() = QStringList{"/tambrix.ex_", "/tambrix.skn", "Data/b.txt"};
        Form.WriteUninstallIni(Name);
        Ini.ReadSection("Files", Files);
        QCOMPARE(Files,
            (QStringList{D + "//tambrix.exe", D + "/Data/a.txt", D + "/Data/kept.txt",
                D + "//TAMBRIX.SKN", D + "/Data/b.txt"}));
        QCOMPARE(Ini.ReadString("Files", D + "//TAMBRIX.SKN", ""), QString("value"));
        Ini.ReadSection("Dirs", Dirs);
        QCOMPARE(Dirs, (QStringList{D + "/", D + "//", D + "/Data"}));
        QCOMPARE(Ini.ReadString("Groups", "gr0", ""), QString("Tambrix"));
        // one mark, after all that was added, whether the earlier list had one or not
        QVERIFY(UninstallListBody(Get(Name)));
        QCOMPARE(Get(Name).count("[End]"), 1);
        // Writing only the body makes a list without the End mark; the next write must still end
        // with exactly one.
        Put(Name, *UninstallListBody(Get(Name))); // a list from before lists had the mark
        Form.WriteUninstallIni(Name);
        QVERIFY(UninstallListBody(Get(Name)));
        QCOMPARE(Get(Name).count("[End]"), 1);

        // an installation of no files still has a Files section: the uninstaller takes a list
        // without one for a damaged one
        QVERIFY(QFile::remove(Name));
        Form.FileList()->clear();
        Form.WriteUninstallIni(Name);
        const QByteArray Empty =
            ("[Groups]\ngr0=Tambrix\n\n[Dirs]\n" + D + "/=\n\n[Files]\n\n").toUtf8();
        QCOMPARE(Get(Name), Empty + "[End]\nSize=" + QByteArray::number(Empty.size()) + "\n");

        // no folder to create it in: an input/output error for the caller
        Form.AdDir->setText(D + "/missing");
        try {
            // The destination folder is missing, so the file cannot be made and an exception
            // reaches the caller.
            Form.WriteUninstallIni(D + "/missing/uninstall.ini");
            QFAIL("no error");
        } catch (const std::exception &E) {
            QCOMPARE(QString(E.what()), QString("I/O error 3"));
        }
    }

    void registerUninstall()
    {
        TSetupForm &Form = NewForm();
        // A path with spaces, which UninstallString stores unquoted.
        const QString D = FRoot.filePath("with spaces/Acme Software");
        Form.AdDir->setText(D);
        Form.RegisterUninstall();
        const QString Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company;
        {
            TRegistry Reg(KEY_READ);
            Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
            QVERIFY(Reg.OpenKey(Key, false));
            QCOMPARE(Reg.ReadString("DisplayName"), Company);
            QCOMPARE(Reg.ReadString("UninstallString"), D + "/uninstall.exe"); // unquoted
        }
        // the same values again are not written: a hive that may not be written is no error
        const QByteArray Hive = QFile::encodeName(RegistryFolder() + "/HKEY_LOCAL_MACHINE.hive");
        // Making the hive read-only turns any write into a failure, so a second call that passes
        // shows nothing was written.
        QCOMPARE(::chmod(Hive.constData(), 0444), 0);
        Form.RegisterUninstall();
        QCOMPARE(::chmod(Hive.constData(), 0644), 0);

        // a new destination replaces only UninstallString
        {
            TRegistry Reg;
            Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
            QVERIFY(Reg.OpenKey(Key, false));
            // A value that setup does not write, to show that the key is kept and not made again.
            Reg.WriteString("Extra", "kept");
        }
        // Read-only again, now with a changed UninstallString: the required write fails and the
        // registry exception reaches the caller.
        QCOMPARE(::chmod(Hive.constData(), 0444), 0);
        const QString D2 = FRoot.filePath("other/") + Company;
        Form.AdDir->setText(D2);
        try {
            Form.RegisterUninstall();
            QFAIL("no error although UninstallString had to be written");
        } catch (const ERegistryException &E) {
            QCOMPARE(QString(E.what()), QString("Failed to set data for 'UninstallString'"));
        }
        QCOMPARE(::chmod(Hive.constData(), 0644), 0);
        Form.RegisterUninstall();
        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        QVERIFY(Reg.OpenKey(Key, false));
        QCOMPARE(Reg.ReadString("UninstallString"), D2 + "/uninstall.exe");
        QCOMPARE(Reg.ReadString("DisplayName"), Company);
        QCOMPARE(Reg.ReadString("Extra"), QString("kept"));
    }

    void installRun()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        // A setup.ini folder three levels deep, to show that the copy makes each missing level.
        Put(FSource + "setup.ini", "[DIRS]\ndeep=Data/Images/Deep\n");
        Put(FSource + "Data/Images/Deep/d.txt", "deep");
        const QString Parent = NewFolder("install");
        TSetupForm &Form = ReadyForm(Parent);
        const QString D = Parent + '/' + Company;
        QCOMPARE(Form.AdDir->text(), D);
        // Next on the ready page runs the whole install before click returns; the checks below see
        // the finished state.
        Form.btnNext->click();

        QVERIFY(FMessages.isEmpty());
        QCOMPARE(Form.pgcMain->currentIndex(), 5);
        QVERIFY(!Form.btnBack->isVisible() && !Form.btnCancel->isVisible());
        QCOMPARE(Form.btnNext->text(), QString("Finish"));
        QVERIFY(Form.btnNext->isEnabled());
        // The page title keeps its running text and the ready text is emptied; the file label
        // shows the last step taken.
        QCOMPARE(Form.Label13->text(), QString("Installing..."));
        QCOMPARE(Form.lblReady->text(), QString());
        QCOMPARE(Form.FileLbl->text(), QString("Start menu Shortcut Creation"));
        QCOMPARE(Form.barProgress->minimum(), 1);
        QCOMPARE(Form.barProgress->maximum(), 5); // three files and the uninstaller, plus 2
        QCOMPARE(Form.barProgress->value(), 5);

        QCOMPARE(Get(D + "/tambrix.exe"), QByteArray("the program"));
        QVERIFY(QFileInfo(D + "/tambrix.exe").isExecutable());
        QCOMPARE(Get(D + "/tambrix.skn"), Get(FSource + "tambrix.skn"));
        QCOMPARE(Get(D + "/uninstall.exe"), QByteArray("the uninstaller"));
        QCOMPARE(Get(D + "/Data/Images/Deep/d.txt"), QByteArray("deep"));
        QVERIFY(QFileInfo::exists(D + "/uninstall.ini"));

        // Links go to the desktop and to a Start-menu folder named after the company below the
        // applications folder. The program links point at D//tambrix.exe, the doubled slash coming
        // from the table's empty folder part.
        const QString Menu = FHome + "/.local/share/applications/" + Company;
        const struct {
            QString link, target, description;
        } links[] = {
            {FHome + "/Desktop/Tambrix.lnk", D + "//tambrix.exe", "Tambrix"},
            {Menu + "/Tambrix.lnk", D + "//tambrix.exe", "Tambrix"},
            {Menu + "/Uninstall " + Company + ".lnk", D + "/uninstall.exe", "Uninstall " + Company},
        };
        for (const auto &l : links) {
            TShellLink Link;
            QVERIFY2(Link.Load(l.link), qPrintable(l.link));
            QCOMPARE(Link.Path(), l.target);
            QCOMPARE(Link.Description(), l.description);
        }
        // Exactly two links in the menu: the program's and the uninstaller's.
        QCOMPARE(QDir(Menu).entryList(QDir::Files).size(), 2);

        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        QVERIFY(Reg.OpenKey(
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company, false));
        QCOMPARE(Reg.ReadString("UninstallString"), D + "/uninstall.exe");

        Form.btnNext->click(); // Finish
        QVERIFY(!Form.isVisible());
    }

    void installEmptyList()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        const QString Parent = NewFolder("empty");
        const QString Menu = FHome + "/.local/share/applications/" + Company;
        // Run twice: first without a Start-menu folder, then with one made beforehand.
        for (const bool MenuExists : {false, true}) {
            if (MenuExists)
                QDir().mkpath(Menu);
            TSetupForm &Form = ReadyForm(Parent);
            // Back to groups, uncheck the only group, back to destination; Next then skips to
            // ready and the second Next installs with an empty file list.
            Form.btnBack->click();
            Form.chb0->click();
            Form.btnBack->click();
            Form.btnNext->click();
            Form.btnNext->click();
            const QString D = Parent + '/' + Company;
            QCOMPARE(Form.pgcMain->currentIndex(), 5);
            QCOMPARE(Form.barProgress->maximum(), 2);
            QCOMPARE(Form.barProgress->value(), 2);
            QCOMPARE(Form.FileLbl->text(), QString("Desktop Shortcut Creation"));
            // With no files chosen, only the uninstaller and its list are written.
            QCOMPARE(
                QDir(D).entryList(QDir::Files), (QStringList{"uninstall.exe", "uninstall.ini"}));
            QVERIFY(!QFileInfo::exists(FHome + "/Desktop/Tambrix.lnk"));
            // the uninstall link needs a Start-menu folder made earlier
            QCOMPARE(QFileInfo::exists(Menu), MenuExists);
            QCOMPARE(QFileInfo::exists(Menu + "/Uninstall " + Company + ".lnk"), MenuExists);
            TRegistry Reg(KEY_READ);
            Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
            // The uninstall key is written even for an empty install.
            QVERIFY(Reg.KeyExists(
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company));
        }
    }

    void installWithoutHome()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        // without a home folder the Start menu and the desktop cannot be found: no links,
        // and none in the current folder either
        const QString Parent = NewFolder("nohome");
        const QString Work = NewFolder("cwd");
        const QString OldCwd = QDir::currentPath();
        // Work becomes the current folder, so a link written to a relative path would land there
        // and be caught below.
        QDir::setCurrent(Work);
        qunsetenv("HOME");
        TSetupForm &Form = ReadyForm(Parent);
        Form.btnNext->click();
        // HOME and the current folder are put back right after the run, before any check can end
        // the test.
        qputenv("HOME", QFile::encodeName(FHome));
        QDir::setCurrent(OldCwd);
        QCOMPARE(Form.pgcMain->currentIndex(), 5);
        QVERIFY(QFileInfo::exists(Parent + '/' + Company + "/tambrix.exe"));
        QCOMPARE(QDir(Work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
        QCOMPARE(QDir(FHome).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    void installStopsAtAnError()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        // Reaches the ready page first, then points the destination below a plain file.
        TSetupForm &Form = ReadyForm(NewFolder("error"));
        // the destination's parent is a file: nothing can be created, nothing is copied
        Put(FRoot.filePath("error/file"), "x");
        const QString D = FRoot.filePath("error/file/") + Company;
        Form.AdDir->setText(D);
        Form.btnNext->click();
        QCOMPARE(FMessages,
            QStringList{
                "Setup cannot install into " + D + ": The system cannot find the path specified."});
        // The wizard stays on the ready page with every button disabled; nothing is made and no
        // uninstall key is written.
        QCOMPARE(Form.pgcMain->currentIndex(), 4);
        QCOMPARE(Form.Label13->text(), QString("Installing..."));
        QVERIFY(!Form.btnNext->isEnabled() && !Form.btnBack->isEnabled()
            && !Form.btnCancel->isEnabled());
        QVERIFY(!QFileInfo::exists(D));
        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        QVERIFY(
            !Reg.KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company));
    }

    // The installer runs as root and writes into folders that the user it installs for may
    // write. Whatever link is planted in its way, the file outside keeps its bytes and mode.
    void installNeverWritesThroughALink()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        // Each case plants a symbolic link at one path that the install writes or walks, pointing
        // at Outside. The target is a file with the given mode, a folder when outsideFolder is
        // set, or nothing when mode is -1. complete says whether the run reports no problems:
        // links at setup.ini folders leave those folders' files uninstalled.
        const struct {
            const char *name;
            const char *link; // below the destination D, or "~/" for the home folder
            bool outsideFolder;
            int mode;
            bool complete; // the run installs everything
        } cases[] = {
            {"uninstall.ini", "uninstall.ini", false, 0600, true},
            {"uninstall.ini dangling", "uninstall.ini", false, -1, true},
            {"desktop link", "~/Desktop/Tambrix.lnk", false, 0644, true},
            {"Start-menu link", "~/.local/share/applications/Acme Software/Tambrix.lnk", false,
                0644, true},
            {"Start-menu folder", "~/.local/share/applications/Acme Software", true, 0755, true},
            {"data folder", "~/.local", true, 0755, true},
            {"Programs folder", "~/.local/share/applications", true, 0755, true},
            {"copied file", "tambrix.exe", false, 0755, true},
            {"read-only file behind a copied name", "tambrix.skn", false, 0444, true},
            {"setup.ini folder", "Data", true, 0755, false},
            {"setup.ini sub-folder", "Data/Deep", true, 0755, false},
        };
        for (const auto &c : cases) {
            const QString Case = QString::fromLatin1(c.name);
            QDir(FHome).removeRecursively();
            QDir().mkpath(FHome + "/Desktop");
            // Two setup.ini folders, one inside the other, so links at either level can be tried.
            Put(FSource + "setup.ini", "[DIRS]\nd=Data\ndeep=Data/Deep\n");
            Put(FSource + "Data/a.txt", "a");
            Put(FSource + "Data/Deep/b.txt", "b");
            const QString Parent = NewFolder("links");
            const QString D = Parent + '/' + Company;
            const QString Outside = NewFolder("outside") + "/victim";
            if (c.outsideFolder)
                QVERIFY(QDir().mkpath(Outside));
            else if (c.mode >= 0)
                Put(Outside, "outside", c.mode);
            QString Link = QString::fromLatin1(c.link);
            // A leading ~/ is replaced by the home folder; any other link lies below D.
            Link = Link.startsWith("~/") ? FHome + Link.mid(1) : D + '/' + Link;
            // The link's own folder is made first, so in the cases below D the destination already
            // exists as a real folder.
            QDir().mkpath(QFileInfo(Link).path());
            QVERIFY2(QFile::link(Outside, Link), c.name);

            TSetupForm &Form = ReadyForm(Parent);
            Form.btnNext->click();

            QVERIFY2(Form.pgcMain->currentIndex() == 5, c.name);
            QCOMPARE(Form.InstallProblems().isEmpty(), c.complete);
            if (c.outsideFolder) {
                QVERIFY2(QDir(Outside)
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                             .isEmpty(),
                    c.name);
            } else if (c.mode >= 0) {
                QCOMPARE(Get(Outside), QByteArray("outside"));
                QCOMPARE(Mode(Outside), c.mode);
            } else {
                QVERIFY2(!QFileInfo::exists(Outside), c.name); // nothing made where it points
            }
            // A target folder keeps 0755 and a target file keeps its mode; in the dangling case
            // both sides are -1, as nothing exists there.
            QCOMPARE(Mode(Outside), c.outsideFolder ? 0755 : c.mode);
            // what was installed is listed for the uninstaller all the same
            QStringList Files;
            TIniFile(D + "/uninstall.ini").ReadSection("Files", Files);
            // Even when setup.ini folders were refused, the program is listed for the uninstaller.
            QVERIFY2(Files.contains(D + "//tambrix.exe"), qPrintable(Case));
            if (!c.complete) {
                QVERIFY(FMessages.last().startsWith("Setup could not install these files:"));
                QVERIFY(Form.lblComplete->text().endsWith("Setup is incomplete!"));
            } else {
                QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join('|')));
                // After a complete run, a link at a file's place has been replaced by a real file;
                // links standing for folders may remain.
                QVERIFY2(!QFileInfo(Link).isSymLink() || c.outsideFolder, c.name);
            }
            QDir(FRoot.filePath("outside")).removeRecursively();
        }

        // the destination itself planted as a link: nothing is installed anywhere
        const QString Parent = NewFolder("links");
        const QString Outside = NewFolder("outside");
        QVERIFY(QFile::link(Outside, Parent + '/' + Company));
        TSetupForm &Form = ReadyForm(Parent);
        Form.btnNext->click();
        // The run stops on the ready page, and the folder the link points to stays empty.
        QCOMPARE(Form.pgcMain->currentIndex(), 4);
        QCOMPARE(FMessages,
            QStringList{"Setup cannot install into " + Parent + '/' + Company
                + ": The name of the file cannot be resolved by the system."});
        QCOMPARE(QDir(Outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // What root installs, only root may change: a destination that another user owns, or that
    // group or others may write, is refused before anything is installed.
    void installRefusesADestinationOthersMayChange()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        const uid_t Other = 65534; // nobody
        // The destination itself; the folder above it, from which another user could move the
        // destination away and put a folder of their own in its place; or a folder below it
        // that setup.ini installs into, where they could replace what is installed.
        enum TLevel { Destination, Above, Below };
        // Each case sets the owner, group and mode of one folder. Above with the sticky bit is
        // accepted, as for a /tmp-like parent, while a sticky destination is refused.
        const struct {
            const char *name;
            TLevel level;
            uid_t owner;
            gid_t group;
            int mode;
            bool refused;
        } cases[] = {
            {"another user's", Destination, Other, Other, 0755, true},
            {"root's, that anyone may write", Destination, 0, 0, 0777, true},
            {"root's, with the sticky bit", Destination, 0, 0, 01777, true},
            {"root's, that another group may write", Destination, 0, Other, 0775, true},
            {"root's alone", Destination, 0, 0, 0755, false},
            {"below another user's", Above, Other, Other, 0755, true},
            {"below root's, that anyone may write", Above, 0, 0, 0777, true},
            {"below root's, that another group may write", Above, 0, Other, 0775, true},
            {"below root's, sticky as /tmp", Above, 0, 0, 01777, false},
            {"holding another user's folder", Below, Other, Other, 0755, true},
            {"holding root's folder that anyone may write", Below, 0, 0, 0777, true},
            {"holding root's folder", Below, 0, 0, 0755, false},
        };
        // setup.ini installs into Sub, so the Below cases reach a folder that the install writes.
        Put(FSource + "setup.ini", "[DIRS]\nd=Sub\n");
        Put(FSource + "Sub/f.txt", "f");
        for (const auto &c : cases) {
            const QString Parent = NewFolder("owned");
            const QString D = Parent + '/' + Company;
            QVERIFY(QDir().mkpath(D + "/Sub"));
            // Changed is the folder whose owner and mode this case sets.
            const QString Changed = c.level == Above ? Parent : c.level == Below ? D + "/Sub" : D;
            const QByteArray Native = QFile::encodeName(Changed);
            QCOMPARE(::chown(Native.constData(), c.owner, c.group), 0);
            QCOMPARE(::chmod(Native.constData(), mode_t(c.mode)), 0);
            // Home and registry are emptied each round, so the links and the key seen come from
            // this round only.
            QDir(FHome).removeRecursively();
            QDir(FRoot.filePath("registry")).removeRecursively();
            TSetupForm &Form = ReadyForm(Parent);
            Form.btnNext->click();

            TRegistry Reg(KEY_READ);
            Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
            const bool Registered = Reg.KeyExists(
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company);
            if (c.refused) {
                QVERIFY2(Form.pgcMain->currentIndex() == 4, c.name);
                // The message names Sub in the Below cases and D in the others.
                QCOMPARE(FMessages,
                    QStringList{"Setup cannot install into " + (c.level == Below ? Changed : D)
                        + ": Access is denied."});
                // nothing installed: the destination holds only the folder made beforehand
                QCOMPARE(QDir(D).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                    QStringList{"Sub"});
                QVERIFY2(QDir(D + "/Sub")
                             .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                    c.name);
                QVERIFY2(!Registered, c.name);
                QVERIFY2(!QFileInfo::exists(FHome + "/Desktop/Tambrix.lnk"), c.name);
            } else {
                QVERIFY2(Form.pgcMain->currentIndex() == 5, c.name);
                QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join('|')));
                QCOMPARE(Get(D + "/tambrix.exe"), QByteArray("the program"));
                QCOMPARE(Get(D + "/Sub/f.txt"), QByteArray("f"));
                QVERIFY2(Registered, c.name);
            }
            QCOMPARE(Mode(Changed), c.mode); // left as it was
        }
    }

    // The folders setup makes are root's, and no one else may write them, whatever the umask.
    void installMakesFoldersOnlyRootMayChange()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        Put(FSource + "setup.ini", "[DIRS]\nd=Sub/Inner\n");
        Put(FSource + "Sub/Inner/f.txt", "f");
        const QString Parent = NewFolder("made");
        const QString D = Parent + '/' + Company;
        // With umask 0, the folder modes come only from what setup asks for; the guard restores
        // the umask however the test ends.
        const mode_t Umask = ::umask(0);
        const auto RestoreUmask = qScopeGuard([Umask] { ::umask(Umask); });
        TSetupForm &Form = ReadyForm(Parent);
        Form.btnNext->click();
        QCOMPARE(Form.pgcMain->currentIndex(), 5);
        QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join('|')));
        // Each folder must be a real folder owned by root with mode 0755.
        for (const QString &Folder : {D, D + "/Sub", D + "/Sub/Inner"}) {
            struct stat St;
            QCOMPARE(::lstat(QFile::encodeName(Folder).constData(), &St), 0);
            QVERIFY2(S_ISDIR(St.st_mode) && St.st_uid == 0, qPrintable(Folder));
            QCOMPARE(Mode(Folder), 0755);
        }
        QCOMPARE(Get(D + "/Sub/Inner/f.txt"), QByteArray("f"));
    }

    // The user's user-dirs.dirs may name any folder as the desktop: setup, run as root, makes
    // no folder and writes no link outside the user's home for it.
    void installKeepsTheDesktopInTheHome()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        const struct {
            const char *name;
            const char *desktop; // "@" stands for the outside folder
        } cases[] = {
            {"a folder elsewhere with a file of the link's name", "@/Desk"},
            {"out of the home by dot-dot", "$HOME/../outside/cron.d"},
        };
        for (const auto &c : cases) {
            const QString Outside = NewFolder("outside");
            // A file of the link's name already sits in the outside desktop, and it must keep its
            // content.
            Put(Outside + "/Desk/Tambrix.lnk", "the user's own file", 0600);
            const QStringList Before = Tree(Outside);
            QDir(FHome).removeRecursively();
            // XDG_DESKTOP_DIR gets the outside folder in place of @, or a $HOME path that climbs
            // out with dot-dot.
            Put(FHome + "/.config/user-dirs.dirs",
                "XDG_DESKTOP_DIR=\""
                    + QByteArray(c.desktop).replace("@", QFile::encodeName(Outside)) + "\"\n");
            const QString Parent = NewFolder("homedesk");
            TSetupForm &Form = ReadyForm(Parent);
            Form.btnNext->click();

            QVERIFY2(Form.pgcMain->currentIndex() == 5, c.name);
            QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join('|')));
            QVERIFY2(Tree(Outside) == Before, qPrintable(Tree(Outside).join('|')));
            QCOMPARE(Get(Outside + "/Desk/Tambrix.lnk"), QByteArray("the user's own file"));
            QVERIFY(!QFileInfo::exists(FHome + "/Desktop")); // no other desktop either
            // The Start-menu link is still made; only the desktop one is dropped.
            QVERIFY(QFileInfo::exists(
                FHome + "/.local/share/applications/" + Company + "/Tambrix.lnk"));
        }
    }

    void installRacesOnTheShortcutFolders_data()
    {
        QTest::addColumn<QString>("folder"); // below the home folder, swapped with a link
        QTest::addColumn<QString>("inside"); // what the link's target holds below it as well
        QTest::addColumn<QString>("link");   // the shortcut that the real folder receives
        // The Start-menu folder below the home, named after the company.
        const QString Menu = ".local/share/applications/" + Company;
        QTest::newRow("desktop") << "Desktop"
                                 << ""
                                 << "Desktop/Tambrix.lnk";
        // For the data folder, the outside target also holds an applications folder, so a path
        // followed through the link would find a real folder to write into.
        QTest::newRow("data folder") << ".local/share"
                                     << "applications" << Menu + "/Tambrix.lnk";
        QTest::newRow("Programs folder") << ".local/share/applications"
                                         << "" << Menu + "/Tambrix.lnk";
        QTest::newRow("Start-menu folder") << Menu << "" << Menu + "/Tambrix.lnk";
    }

    // Another user swaps a folder on the way to the shortcuts for a link to a folder of
    // someone else, over and over, while setup makes them: no round writes or makes anything
    // there. The home lies on a tmpfs of its own, where the swaps do not slow down every write.
    void installRacesOnTheShortcutFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, inside);
        QFETCH(QString, link);
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        const QString Disk = NewFolder("racedisk");
        // A 16 MB tmpfs on Disk; the test skips when it cannot be mounted.
        TSmallDisk Mount(Disk, "16m");
        if (!Mount.Mounted())
            QSKIP("mounting a tmpfs is not permitted here");
        const QString Home = Disk + "/home";
        qputenv("HOME", QFile::encodeName(Home));
        // HOME goes back to the test home however the test ends.
        const auto RestoreHome = qScopeGuard([this] { qputenv("HOME", QFile::encodeName(FHome)); });
        const QString Folder = Home + '/' + folder;
        QVERIFY(QDir().mkpath(Folder));
        const QString Outside = Disk + "/outside";
        QVERIFY(QDir().mkpath(Outside + '/' + inside));
        const QStringList Before = Tree(Outside);
        // Folder.swap is a link to Outside, and the swapper trades it with the real Folder.
        QVERIFY(QFile::link(Outside, Folder + ".swap"));
        TSetupForm &Form = NewForm();
        *Form.FileList() = QStringList{"/tambrix.ex_"};
        *Form.LinkItems() = QStringList{"0"};
        {
            TNameSwapper Swapper(Folder, Folder + ".swap");
            if (!Swapper.Running())
                QSKIP("the file system cannot exchange names");
            // 500 rounds, each waiting for a swap before CreateShortcuts runs and then checking
            // that Outside is unchanged.
            for (int Round = 0; Round < 500; ++Round) {
                Swapper.AwaitSwap();
                // The link target is only a path written into the shortcut; it need not exist.
                Form.CreateShortcuts(FRoot.filePath("dest"));
                QVERIFY2(Tree(Outside) == Before,
                    qPrintable(QString("round %1: %2").arg(Round).arg(Tree(Outside).join('|'))));
            }
        }
        QVERIFY(QFileInfo(Folder + ".swap").isSymLink()); // put back
        // the rounds that found the real folder put the shortcut there
        QVERIFY(QFileInfo::exists(Home + '/' + link));
    }

    // The destination is opened from the root one level at a time when the run starts: a level
    // swapped for a link while the wizard waited on its ready page is refused, as a link in
    // the destination's own place is, and nothing is installed anywhere.
    void installRefusesALevelSwappedWhileWaiting()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        const struct {
            const char *name;
            const char *swapped; // below the test folder
        } cases[] = {
            {"the destination's parent", "waiting/parent"},
            {"a level further up", "waiting"},
            {"the destination, made earlier", "waiting/parent/Acme Software"},
        };
        for (const auto &c : cases) {
            QDir(FRoot.filePath("waiting")).removeRecursively();
            QDir(FRoot.filePath("moved")).removeRecursively();
            const QString Parent = FRoot.filePath("waiting/parent");
            const QString D = Parent + '/' + Company;
            QVERIFY(QDir().mkpath(D));
            const QString Outside = NewFolder("outside");
            // Outside mirrors the layout below each swapped level, so a path followed through the
            // link would find a ready folder for the company.
            QVERIFY(QDir().mkpath(Outside + "/parent/" + Company));
            QVERIFY(QDir().mkpath(Outside + '/' + Company));
            const QStringList Before = Tree(Outside);
            TSetupForm &Form = ReadyForm(Parent);
            QCOMPARE(Form.AdDir->text(), D);

            const QString Swapped = FRoot.filePath(c.swapped);
            // The real level is moved aside to moved and a link to Outside is put in its name,
            // after the wizard has already settled on D.
            QVERIFY(QDir().rename(Swapped, FRoot.filePath("moved")));
            QVERIFY(QFile::link(Outside, Swapped));
            Form.btnNext->click();

            QVERIFY2(Form.pgcMain->currentIndex() == 4, c.name);
            QCOMPARE(FMessages,
                QStringList{"Setup cannot install into " + D
                    + ": The name of the file cannot be resolved by the system."});
            QVERIFY2(Tree(Outside) == Before, qPrintable(Tree(Outside).join('|')));
            // No program landed in the real tree, which was moved aside, either.
            QVERIFY2(Tree(FRoot.filePath("moved")).filter(".exe").isEmpty(), c.name);
            TRegistry Reg(KEY_READ);
            Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
            QVERIFY(!Reg.KeyExists(
                "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company));
        }
    }

    // Names that Windows allows (and longer ones) install and uninstall end to end, through
    // the real uninstaller; names that the list cannot hold are left out and reported.
    void oddNamesInstallAndUninstall()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        if (!ShipTheRealUninstaller())
            QSKIP("the uninstall program is not built");
        // 251 letters plus .txt make 255 characters, the longest name that common Linux file
        // systems allow.
        const QString Long = QString(255 - 4, u'n') + ".txt";
        // An '=' in folder and file names, the character the list uses between key and value.
        Put(FSource + "setup.ini", "[DIRS]\nd=Da=ta\n");
        Put(FSource + "Da=ta/x=y.txt", "equals");
        Put(FSource + "Da=ta/" + Long, "long");
        Put(FSource + "Da=ta/.dot", "first");
        Put(FSource + "Da=ta/line\nbreak.txt", "left out");
        // A name holding a byte that is not valid UTF-8, made through open because a QString
        // cannot carry it.
        const QByteArray Bad = QFile::encodeName(FSource) + "Da=ta/bad\xff.txt";
        const int Fd = ::open(Bad.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(Fd >= 0);
        ::close(Fd);
        const auto RemoveBad = qScopeGuard([&Bad] { ::unlink(Bad.constData()); });

        const QString Parent = NewFolder("eq=dest");
        const QString D = Parent + '/' + Company;
        // Two runs with different .dot contents: the second must update the installed copy.
        for (const char *Dot : {"first", "second"}) {
            Put(FSource + "Da=ta/.dot", Dot);
            FMessages.clear();
            TSetupForm &Form = ReadyForm(Parent);
            Form.btnNext->click();
            QCOMPARE(Form.pgcMain->currentIndex(), 5);
            QCOMPARE(Form.InstallProblems(),
                (QStringList{"Da=ta/bad\uFFFD.txt: the name is not valid UTF-8, so the file "
                             "cannot be copied.",
                    "Da=ta/line\\nbreak.txt: the name holds a line break, which the list of "
                    "installed files cannot hold; the file was left out."}));
            // Both problems are reported in a single message.
            QCOMPARE(FMessages.size(), 1);
            QCOMPARE(Get(D + "/Da=ta/.dot"), QByteArray(Dot)); // a re-install updates it
        }
        QCOMPARE(Get(D + "/Da=ta/x=y.txt"), QByteArray("equals"));
        QCOMPARE(Get(D + "/Da=ta/" + Long), QByteArray("long"));
        QVERIFY(!QFileInfo::exists(D + "/Da=ta/line\nbreak.txt"));
        // the list is written as before, and a second run adds nothing
        const QByteArray List = Get(D + "/uninstall.ini");
        // After two runs each entry appears exactly once.
        QCOMPARE(List.count((D + "/Da=ta/x=y.txt=\n").toUtf8()), 1);
        QCOMPARE(List.count((D + "/Da=ta=\n").toUtf8()), 1);
        QCOMPARE(List.count((D + "/Da=ta/" + Long + "=\n").toUtf8()), 1);

        QByteArray Output;
        QVERIFY2(Uninstall(D, Output) == 0, Output.constData());
        QVERIFY(!QFileInfo::exists(D));
        QVERIFY(!QFileInfo::exists(FHome + "/Desktop/Tambrix.lnk"));
    }

    // Names that the uninstall list cannot hold, and a setup.ini folder that cannot be listed,
    // are left out and named; the rest installs, the list names exactly what was installed,
    // and the completion page claims no success.
    void whatTheListCannotHoldIsReported()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        // more levels of 200 characters than a path may hold (PATH_MAX, 4096 bytes)
        const QString Deep = "Deep" + QString("/" + QString(200, u'd')).repeated(21);
        const QString TooLong = ": the folder's files cannot be listed, so none was installed: "
                                "The filename or extension is too long.";
        const QString NoRoom = ": the name ends in white space, which the list of installed "
                               "files cannot hold; the file was left out.";
        const QString Apart = ": the list of installed files cannot tell it from Data/ok.txt, "
                              "whose installed name differs at most in letter case; the file "
                              "was left out.";
        const struct {
            const char *name;
            QString folder, file, problem;
        } cases[] = {
            {"a name ending in a blank", "Odd", "notes ", "Odd/notes " + NoRoom},
            {"a name ending in a tab", "Odd", "notes\t", "Odd/notes\t" + NoRoom},
            {"a name ending in a no-break space", "Odd", "notes\u00A0", "Odd/notes\u00A0" + NoRoom},
            {"a folder path longer than the system allows", Deep, "f.txt", Deep + TooLong},
            // the Kelvin sign, whose lower case is "k"; a name in capitals would be listed first
            {"a name that differs from one listed only in letter case", "Data", "o\u212A.txt",
                "Data/o\u212A.txt" + Apart},
            {"a folder that differs from one listed only in letter case", "data", "ok.txt",
                "data/ok.txt" + Apart},
        };
        for (const auto &c : cases) {
            // Folders of the previous case are removed here; Deep is removed by the guard below.
            for (const char *Folder : {"Odd", "Data", "data"})
                QDir(FSource + Folder).removeRecursively();
            Put(FSource + "setup.ini", ("[DIRS]\nd=Data\nx=" + c.folder + "\n").toUtf8());
            Put(FSource + "Data/ok.txt", "ok");
            // MakeFile makes each level from the one above, which also reaches the Deep folder.
            QVERIFY(MakeFile(FSource + c.folder, c.file));
            const auto RemoveDeep = qScopeGuard([this] {
                QProcess::execute("rm", {"-rf", "--", FSource + "Deep"}); // too deep for QDir
            });
            const QString Parent = NewFolder("odd");
            const QString D = Parent + '/' + Company;
            TSetupForm &Form = ReadyForm(Parent);
            Form.btnNext->click();

            QVERIFY2(Form.pgcMain->currentIndex() == 5, c.name);
            QVERIFY2(Form.InstallProblems() == QStringList{c.problem},
                qPrintable(Form.InstallProblems().join('|')));
            QCOMPARE(
                FMessages, QStringList{"Setup could not install these files:\r\n" + c.problem});
            QCOMPARE(Form.lblComplete->text(), QString("The Image & Co\r\nSetup is incomplete!"));
            QCOMPARE(Get(D + "/Data/ok.txt"), QByteArray("ok"));
            QVERIFY2(!QFileInfo::exists(D + '/' + c.folder + '/' + c.file), c.name);
            QStringList Files;
            TIniFile(D + "/uninstall.ini").ReadSection("Files", Files);
            // The list names exactly the table files and Data/ok.txt, and nothing from the refused
            // folder.
            QCOMPARE(
                Files, (QStringList{D + "//tambrix.exe", D + "//tambrix.skn", D + "/Data/ok.txt"}));
        }
    }

    // Setup and the uninstaller read lists up to one limit: setup installs nothing when the list
    // would pass it, and a list of just the limit is written and removes the installation. An
    // earlier list padded with a comment line brings the new one to the limit.
    void theListLimitIsTheUninstallers()
    {
        if (::geteuid() != 0)
            QSKIP("installing needs root");
        if (!ShipTheRealUninstaller())
            QSKIP("the uninstall program is not built");
        const QString Parent = NewFolder("limit");
        const QString D = Parent + '/' + Company;
        const QString Name = D + "/uninstall.ini";
        // An earlier list whose Files section holds only a comment line of Pad bytes, closed by
        // EndUninstallList. The new list grows one byte for each pad byte.
        const auto OldList = [&D](qsizetype Pad) {
            return EndUninstallList("[Groups]\ngr0=Tambrix\n\n[Dirs]\n" + QFile::encodeName(D)
                + "/=\n\n[Files]\n;" + QByteArray(Pad, 'p') + '\n');
        };
        const QStringList Files{"/tambrix.ex_", "/tambrix.skn"};
        const auto NewSize = [&](qsizetype Pad) {
            return UninstallList(Name, OldList(Pad), D, Files).size();
        };
        // Starts 4096 below the limit and adds the shortfall. If NewSize(Guess) is the limit minus
        // 300, Fit is Guess plus 300, and NewSize(Fit) is the limit.
        const qsizetype Guess = MaxUninstallListSize - 4096;
        const qsizetype Fit = Guess + (MaxUninstallListSize - NewSize(Guess));
        QCOMPARE(NewSize(Fit), MaxUninstallListSize);
        QCOMPARE(NewSize(Fit + 1), MaxUninstallListSize + 1);

        // one byte over: nothing is copied, and the earlier list stays as it was
        QVERIFY(QDir().mkpath(D));
        // The earlier list already sits in D, so the new one would pass the limit by one byte.
        Put(Name, OldList(Fit + 1));
        TSetupForm &Over = ReadyForm(Parent);
        Over.btnNext->click();
        QCOMPARE(Over.pgcMain->currentIndex(), 4);
        QCOMPARE(FMessages,
            QStringList{"Setup cannot install into " + D
                + ": the list of installed files would be larger than 64 MB, which the "
                  "uninstaller cannot read."});
        // Nothing is copied: only the earlier list is in D.
        QCOMPARE(QDir(D).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"uninstall.ini"});
        QVERIFY(Get(Name) == OldList(Fit + 1));
        // the write refuses such a list as well (one that grew during the run, say)
        try {
            Over.WriteUninstallIni(Name);
            QFAIL("no error");
        } catch (const std::exception &E) {
            QCOMPARE(QString(E.what()),
                "Unable to write to " + Name
                    + ": The file size exceeds the limit allowed and cannot be saved.");
        }
        QVERIFY(Get(Name) == OldList(Fit + 1));
        TRegistry Reg(KEY_READ);
        Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
        QVERIFY(
            !Reg.KeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Company));

        // just the limit: installed, and the real uninstaller reads the list and removes it all
        Put(Name, OldList(Fit));
        FMessages.clear();
        TSetupForm &Limit = ReadyForm(Parent);
        Limit.btnNext->click();
        QCOMPARE(Limit.pgcMain->currentIndex(), 5);
        QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join('|')));
        // The written list is exactly MaxUninstallListSize bytes long.
        QCOMPARE(QFileInfo(Name).size(), MaxUninstallListSize);
        QByteArray Output;
        QVERIFY2(Uninstall(D, Output) == 0, Output.constData());
        QVERIFY(!QFileInfo::exists(D));
    }

    // A disk that fills while the list is written: the list is written whole or not at all,
    // never a part that would have the uninstaller leave files behind, and the message gives
    // the reason.
    void aFullDiskLeavesNoPartOfTheList()
    {
        if (::geteuid() != 0)
            QSKIP("mounting and installing need root");
        const QString Parent = NewFolder("fulllist");
        TSmallDisk Disk(Parent, "2m");
        if (!Disk.Mounted())
            QSKIP("mounting a tmpfs is not permitted here");
        // many small files with long names: a list of several pages
        Put(FSource + "setup.ini", "[DIRS]\nd=Data\n");
        for (int i = 0; i < 100; ++i)
            Put(FSource + "Data/" + QString(100, u'n') + QString::number(i), "x");
        const QString D = Parent + '/' + Company;

        // a first run measures the pages that the copies and the list take
        const qint64 Page = 4096;
        // Free space before the first run.
        const qint64 Free = FreeBytes(Parent);
        ReadyForm(Parent).btnNext->click();
        QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join('|')));
        // Pages the list takes, rounded up: a 16385-byte list takes 5.
        const qint64 ListPages = (QFileInfo(D + "/uninstall.ini").size() + Page - 1) / Page;
        // The rest of the space the run used, in pages, is what the copies took.
        const qint64 CopyPages = (Free - FreeBytes(Parent)) / Page - ListPages;
        QVERIFY(ListPages >= 4);
        QVERIFY(QDir(D).removeRecursively());
        QDir(FRoot.filePath("registry")).removeRecursively();
        // Removing the install gives all the space back, so the filler is measured from the same
        // Free.
        QCOMPARE(FreeBytes(Parent), Free);

        // the second finds room for the copies and two pages more
        Put(Parent + "/filler", QByteArray((Free / Page - CopyPages - 2) * Page, 'f'));
        TSetupForm &Form = ReadyForm(Parent);
        Form.btnNext->click();
        QCOMPARE(QDir(D).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"tambrix.exe", "tambrix.skn", "uninstall.exe"})); // no list, no scratch
        QCOMPARE(FMessages,
            QStringList{"Unable to write to " + D
                + "/uninstall.ini: There is not enough space on the disk."});
        // The run stops on the ready page with no copy problem; only the list failed.
        QCOMPARE(Form.pgcMain->currentIndex(), 4);
        QVERIFY(Form.InstallProblems().isEmpty()); // every file was copied
    }

    // A destination that fills up: the user is told which file and why, the completion page
    // claims no success, and what was installed is listed for the uninstaller.
    void installReportsAFullDisk()
    {
        if (::geteuid() != 0)
            QSKIP("mounting and installing need root");
        const QString Parent = NewFolder("full");
        TSmallDisk Disk(Parent, "1m");
        if (!Disk.Mounted())
            QSKIP("mounting a tmpfs is not permitted here");
        // A 2 MB program on a 1 MB disk, which cannot be copied.
        Put(FSource + "tambrix.ex_", QByteArray(2 * 1024 * 1024, 'p'), 0755);
        TSetupForm &Form = ReadyForm(Parent);
        const QString D = Parent + '/' + Company;
        Form.btnNext->click();
        QCOMPARE(Form.pgcMain->currentIndex(), 5);
        QCOMPARE(Form.btnNext->text(), QString("Finish"));
        QCOMPARE(Form.lblComplete->text(), QString("The Image & Co\r\nSetup is incomplete!"));
        QCOMPARE(FMessages,
            QStringList{"Setup could not install these files:\r\n" + D
                + "//tambrix.exe: There is not enough space on the disk."});
        QCOMPARE(Form.InstallProblems().size(), 1);
        QVERIFY(!QFileInfo::exists(D + "/tambrix.exe"));
        QCOMPARE(Get(D + "/tambrix.skn"), Get(FSource + "tambrix.skn"));
        QCOMPARE(Get(D + "/uninstall.exe"), QByteArray("the uninstaller"));
        QStringList Files;
        TIniFile(D + "/uninstall.ini").ReadSection("Files", Files);
        // The program is listed although it was not installed.
        QCOMPARE(Files, (QStringList{D + "//tambrix.exe", D + "//tambrix.skn"}));
        QCOMPARE(QDir(D).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"tambrix.skn", "uninstall.exe", "uninstall.ini"})); // no scratch file

        // a read-only destination: every copy fails, and the list cannot be written
        QVERIFY(Disk.SetReadOnly(true));
        const auto Writable = qScopeGuard([&Disk] { Disk.SetReadOnly(false); });
        TSetupForm &Again = ReadyForm(Parent);
        Again.btnNext->click();
        QCOMPARE(Again.pgcMain->currentIndex(), 4);
        // The list's failure comes first, then the copy failures in one message, and the run stays
        // on the ready page.
        QCOMPARE(FMessages,
            (QStringList{
                "Unable to write to " + D + "/uninstall.ini: The media is write protected.",
                "Setup could not install these files:\r\n" + D
                    + "//tambrix.exe: The media is write protected.\r\n" + D
                    + "//tambrix.skn: The media is write protected.\r\n" + D
                    + "/uninstall.exe: The media is write protected."}));
    }

    // A destination that cannot be made on a read-only file system: the user is told so,
    // not that the path cannot be found.
    void installNamesAReadOnlyDestination()
    {
        if (::geteuid() != 0)
            QSKIP("mounting and installing need root");
        const QString Parent = NewFolder("readonly");
        TSmallDisk Disk(Parent, "1m");
        if (!Disk.Mounted())
            QSKIP("mounting a tmpfs is not permitted here");
        QVERIFY(Disk.SetReadOnly(true));
        const auto Writable = qScopeGuard([&Disk] { Disk.SetReadOnly(false); });
        TSetupForm &Form = ReadyForm(Parent);
        const QString D = Parent + '/' + Company;
        Form.btnNext->click();
        QCOMPARE(Form.pgcMain->currentIndex(), 4);
        // The message names the write protection, not a missing path, and D is not made.
        QCOMPARE(FMessages,
            QStringList{"Setup cannot install into " + D + ": The media is write protected."});
        QVERIFY(!QFileInfo::exists(D));
    }

    // Run by rightsRefused as an unprivileged user.
    void rightsRefusedAsUser()
    {
        if (::geteuid() == 0)
            QSKIP("runs as an unprivileged user only");
        // Runs without root, so Next is refused before anything is made.
        TSetupForm &Form = ReadyForm(FRoot.filePath("user"));
        const QString Before = Form.AdDir->text();
        Form.btnNext->click();
        QCOMPARE(FMessages, QStringList{"You haven't an Administrative Rights for Setup."});
        QCOMPARE(Form.pgcMain->currentIndex(), 4);
        // The ready page is restored: its title, text and buttons are back, and the progress bar
        // and animation are hidden.
        QCOMPARE(Form.Label13->text(), QString("Ready for Installation"));
        QVERIFY(!Form.lblReady->text().isEmpty());
        QVERIFY(
            Form.btnNext->isEnabled() && Form.btnBack->isEnabled() && Form.btnCancel->isEnabled());
        QVERIFY(!Form.barProgress->isVisible() && !Form.Animate1->isVisible());
        QVERIFY(!QFileInfo::exists(Before));
        QVERIFY(!QFileInfo::exists(FHome + "/Desktop/Tambrix.lnk"));
        QVERIFY(!QFileInfo::exists(RegistryFolder() + "/HKEY_LOCAL_MACHINE.hive"));
        // Next asks again
        Form.btnNext->click();
        QCOMPARE(FMessages.size(), 2);
    }

    void rightsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("the unprivileged run is rightsRefusedAsUser");
        const QString Setpriv = QStandardPaths::findExecutable("setpriv");
        if (Setpriv.isEmpty())
            QSKIP("setpriv is missing");
        QProcess Child;
        Child.setProcessChannelMode(QProcess::MergedChannels);
        // setpriv runs this same binary as uid and gid 65534 with no supplementary groups, naming
        // only rightsRefusedAsUser.
        Child.start(Setpriv,
            {"--reuid=65534", "--regid=65534", "--clear-groups",
                QCoreApplication::applicationFilePath(), "rightsRefusedAsUser"});
        // Waits up to 30 seconds for the child.
        QVERIFY(Child.waitForFinished(30000));
        const QByteArray Output = Child.readAll();
        QVERIFY2(Child.exitCode() == 0, Output.constData());
        // Exit code 0 alone would also come from a skip, so the PASS line is required and no SKIP
        // may appear.
        QVERIFY2(
            Output.contains("PASS   : TSetupFormTest::rightsRefusedAsUser"), Output.constData());
        QVERIFY2(!Output.contains("SKIP"), Output.constData());
    }
};

// Makes the application object the widgets need and runs every private slot of the class.
QTEST_MAIN(TSetupFormTest)
#include "instTest.moc"
