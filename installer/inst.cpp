#include "installer/inst.h"

#include "installer/LinkCtr.h"
#include "installer/setup_unt.h"
#include "platform/graphics/Jpeg.h"
#include "platform/system/Files.h"
#include "platform/system/IniFiles.h"
#include "platform/system/Registry.h"
#include "platform/system/ShellFolders.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileCtrls.h"
#include "skin/SkinPassword.h"
#include "skin/dSkin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>

#include <sys/stat.h>

#include <stdexcept>
#include <string>

TSetupForm *SetupForm = nullptr;
TdmSkin *dmSkin = nullptr;
QString SourceDir;

namespace {

QString FInstallerDir;

// The stand-in of the "Program Files" folder.
const QString ProgramFilesDir = QStringLiteral("/opt");
const QString UninstallKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

enum TPage { pgWelcome, pgAgreement, pgDir, pgGroups, pgReady, pgComplete };

// An input/output error of the install run, with its Windows error code.
class EInOutError : public std::runtime_error
{
public:
    explicit EInOutError(unsigned Code)
        : std::runtime_error("I/O error " + std::to_string(Code))
    {}
};

// The install run cannot go on: the message says what and why.
class EInstallError : public std::runtime_error
{
public:
    explicit EInstallError(const QString &Msg)
        : std::runtime_error(Msg.toStdString())
    {}
};

bool HasLineBreak(const QString &Text)
{
    return Text.contains(u'\n') || Text.contains(u'\r');
}

// The list reads a key without the white space around it, so a name ending in a blank, a tab
// or any other white space would come back as another name.
bool EndsInBlank(const QString &Name)
{
    return !Name.isEmpty() && Name.back().isSpace();
}

// A name as the report shows it: line breaks written out.
QString Shown(QString Name)
{
    return Name.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
}

// The destination, reached from "/" one level at a time without following a link, so that
// the files go where its name says: a level that another user swapped for a link (while the
// wizard waited on its ready page, say) is refused. Only its last level is made when missing;
// when that fails, the reason is the error.
TFolder OpenDestination(const QString &D)
{
    if (!QDir::isAbsolutePath(D))
        return TFolder(); // not open: no such folder
    const QString Path = QDir::cleanPath(D);
    const qsizetype Slash = Path.lastIndexOf(u'/');
    return TFolder::Open(QStringLiteral("/")).Sub(Path.left(Slash)).Sub(Path.mid(Slash + 1), true);
}

// What root installs, only root may change: a folder that another user owns, or that group or
// others may write, would let them replace an installed program, the uninstaller that root runs
// later among them. With Sticky, a folder that others may write counts too when its sticky bit
// keeps them from renaming or removing root's entries (as /tmp's does).
bool OnlyRootMayChange(const TFolder &Folder, bool Sticky = false)
{
    struct stat St;
    return ::fstat(Folder.Handle(), &St) == 0 && St.st_uid == 0
        && (!(St.st_mode & (S_IWGRP | S_IWOTH)) || (Sticky && (St.st_mode & S_ISVTX)));
}

// Whether another user may move the destination D away and put a folder of their own in its
// place: true when a folder above it is not one that only root may change. Each level is
// opened from the one above, never through a link; a level that cannot be opened is left to
// the opening of the destination to report.
bool OthersMayReplace(const QString &D)
{
    const QStringList Above =
        QDir::cleanPath(D).section(u'/', 0, -2).split(u'/', Qt::SkipEmptyParts);
    TFolder Level = TFolder::Open(QStringLiteral("/"));
    for (const QString &Part : Above) {
        if (Level.IsOpen() && !OnlyRootMayChange(Level, true))
            return true;
        Level = Level.Sub(Part);
    }
    return Level.IsOpen() && !OnlyRootMayChange(Level, true);
}

// The first folder below the opened destination Dest that one of Files goes into and that
// another user may change, relative to Dest; empty when there is none. A folder that is not
// there yet is made root's, and one that is a link is refused when the file is copied.
QString FolderOthersMayChange(const TFolder &Dest, const QStringList &Files)
{
    QSet<QString> Folders;
    for (const QString &E : Files)
        Folders.insert(ExtractFileDir(E));
    QSet<QString> Seen;
    for (const QString &Folder : std::as_const(Folders)) {
        TFolder Level = Dest;
        QString Rel;
        for (const QString &Part : Folder.split(u'/', Qt::SkipEmptyParts)) {
            if (Part == u".")
                continue;
            Level = Level.Sub(Part);
            if (!Level.IsOpen())
                break;
            Rel += u'/' + Part;
            if (!Seen.contains(Rel) && !OnlyRootMayChange(Level))
                return Rel;
            Seen.insert(Rel);
        }
    }
    return QString();
}

// The mark that follows a body of Size bytes.
QByteArray EndMark(qsizetype Size)
{
    return "[End]\nSize=" + QByteArray::number(Size) + '\n';
}

// The list without the mark's section, wherever it stands and whether it fits or not: an
// earlier list's mark is no longer true once something is added.
QByteArray WithoutMark(const QByteArray &List)
{
    QByteArray Result;
    Result.reserve(List.size());
    bool InMark = false;
    for (qsizetype Start = 0; Start < List.size();) {
        const qsizetype Eol = List.indexOf('\n', Start);
        const qsizetype Next = Eol < 0 ? List.size() : Eol + 1;
        const QByteArrayView Line = QByteArrayView(List).sliced(Start, Next - Start);
        const QByteArrayView Trimmed = Line.trimmed();
        if (Trimmed.startsWith('['))
            InMark = Trimmed.compare("[End]", Qt::CaseInsensitive) == 0;
        if (!InMark)
            Result += Line;
        Start = Next;
    }
    return Result;
}

// A setup.ini folder must stay inside the installer's folder (and so inside the
// destination): no absolute path, no ".." step.
bool IsSafeRelativeFolder(const QString &Folder)
{
    if (Folder.startsWith(u'/'))
        return false;
    const QStringList Parts = Folder.split(u'/');
    return !Parts.contains(QStringLiteral(".."));
}

QLabel *NewLabel(QWidget *Parent, const QRect &Geometry, const QString &Text = QString())
{
    auto *Label = new QLabel(Text, Parent);
    Label->setGeometry(Geometry);
    Label->setTextFormat(Qt::PlainText);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return Label;
}

QLabel *NewHeading(QWidget *Parent, const QRect &Geometry, const QString &Text = QString())
{
    QLabel *Label = NewLabel(Parent, Geometry, Text);
    QFont Font = Label->font();
    Font.setBold(true);
    Font.setPixelSize(16);
    Label->setFont(Font);
    return Label;
}

} // namespace

QString InstallerDir()
{
    if (!FInstallerDir.isEmpty())
        return FInstallerDir;
    QString Dir = QCoreApplication::applicationDirPath();
    if (!Dir.endsWith(u'/'))
        Dir += u'/';
    return Dir;
}

void SetInstallerDir(const QString &Dir)
{
    FInstallerDir = Dir.isEmpty() || Dir.endsWith(u'/') ? Dir : Dir + u'/';
}

unsigned ListFiles(
    const QString &Folder, const QString &Mask, QStringList &List, QStringList *Unnamed)
{
    List.clear();
    if (Unnamed)
        Unnamed->clear();
    const QString Pattern = Mask.isEmpty() ? QStringLiteral("*.*") : Mask;
    const QString Path = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    TSearchRec SR;
    const int First = FindFirst(Path + Pattern, faHidden | faArchive, SR);
    int Result = First;
    while (Result == 0) {
        if ((SR.Attr & (faDirectory | faSysFile | faVolumeID)) == 0) {
            if (SR.ValidName)
                List.append(SR.Name);
            else if (Unnamed)
                Unnamed->append(SR.Name);
        }
        Result = FindNext(SR);
    }
    FindClose(SR);
    return unsigned(First);
}

QString FixExt(const QString &Name)
{
    if (Name.endsWith(u'_'))
        return Name.left(Name.size() - 1) + u'e';
    return Name;
}

QString ExtractFileDir(const QString &FileName)
{
    qsizetype I = FileName.lastIndexOf(u'/'); // 0-based; -1: none
    if (I > 0 && FileName[I - 1] != u'/')
        --I;
    return FileName.left(I + 1);
}

QStringList UninstallKeys(const TMemIniFile &Ini, const QString &Section)
{
    QStringList Lines;
    Ini.ReadSectionLines(Section, Lines);
    for (QString &Line : Lines)
        Line = Line.left(Line.lastIndexOf(u'=')).trimmed();
    return Lines;
}

QByteArray EndUninstallList(QByteArray Body)
{
    if (!Body.endsWith('\n'))
        Body += '\n';
    if (!Body.endsWith("\n\n")) // a blank line before it, as before every section
        Body += '\n';
    return Body + EndMark(Body.size());
}

std::optional<QByteArray> UninstallListBody(const QByteArray &List)
{
    const qsizetype Header = List.lastIndexOf("\n[End]\n") + 1; // its line's start; 0: none
    if (Header == 0 || List.sliced(Header) != EndMark(Header))
        return std::nullopt;
    return List.first(Header);
}

QByteArray UninstallList(
    const QString &FileName, const QByteArray &Old, const QString &Dest, const QStringList &Files)
{
    // an earlier list's mark goes; a new one follows what is added
    TMemIniFile Ini(FileName, WithoutMark(Old));
    for (std::size_t n = 0; n < SetupGroups.size(); ++n)
        Ini.WriteString(
            QStringLiteral("Groups"), QStringLiteral("gr") + QString::number(n), SetupGroups[n]);
    // A key may hold "=" (a file name may), so it is also looked for as the uninstaller reads
    // it: up to the last "=".
    const auto AddKey = [&Ini](const QString &Section, const QString &Key, QSet<QString> &Listed) {
        const QString Folded = Key.toCaseFolded();
        if (Ini.ValueExists(Section, Key) || Listed.contains(Folded))
            return;
        Ini.WriteString(Section, Key, QString());
        Listed.insert(Folded);
    };
    const auto ListedKeys = [&Ini](const QString &Section) {
        QSet<QString> Keys;
        for (const QString &Key : UninstallKeys(Ini, Section))
            Keys.insert(Key.toCaseFolded());
        return Keys;
    };
    QSet<QString> Dirs = ListedKeys(QStringLiteral("Dirs"));
    QSet<QString> Listed = ListedKeys(QStringLiteral("Files"));
    for (const QString &S : SetupDirs)
        AddKey(QStringLiteral("Dirs"), Dest + u'/' + S, Dirs);
    for (const QString &E : Files) {
        const QString K = Dest + u'/' + FixExt(E);
        AddKey(QStringLiteral("Files"), K, Listed);
        AddKey(QStringLiteral("Dirs"), ExtractFileDir(K), Dirs);
    }
    Ini.AddSection(QStringLiteral("Files"));
    return EndUninstallList(Ini.Data());
}

TSetupForm::TSetupForm(QWidget *parent)
    : QWidget(parent)
{
    CreateControls();
    ConnectHandlers();
}

TSetupForm::~TSetupForm()
{
    FormDestroy();
}

void TSetupForm::CreateControls()
{
    setWindowTitle(QStringLiteral("Setup"));
    setFixedSize(533, 325);
    setAutoFillBackground(true);
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, Qt::white);
    setPalette(Palette);
    QFont Font = font();
    Font.setPixelSize(11);
    setFont(Font);

    Shape1 = new QFrame(this);
    Shape1->setGeometry(0, 0, 195, 284);
    Shape1->setStyleSheet(QStringLiteral("background-color: rgb(0, 128, 192); border: none;"));
    imgSetup = new TImage(this);
    imgSetup->setGeometry(0, 0, 193, 281);
    auto BuiltInPicture = std::make_unique<TJPEGImage>();
    QFile BuiltIn(QStringLiteral(":/installer/setup.jpg"));
    if (BuiltIn.open(QIODevice::ReadOnly)) {
        try {
            BuiltInPicture->LoadFromStream(BuiltIn.readAll());
        } catch (const std::exception &) {}
    }
    imgSetup->SetGraphic(std::move(BuiltInPicture));

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 284, 533, 41);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnBack = new QPushButton(QStringLiteral("< Back"), Panel1);
    btnBack->setGeometry(262, 10, 75, 21);
    btnBack->hide();
    btnNext = new QPushButton(QStringLiteral("Next >"), Panel1);
    btnNext->setGeometry(337, 10, 75, 21);
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
    btnCancel->setGeometry(440, 10, 75, 21);

    pgcMain = new QStackedWidget(this);
    pgcMain->setGeometry(195, 0, 338, 284);
    const int W = 338;

    tsWelcome = new QWidget;
    lblWelcome = NewHeading(tsWelcome, QRect(16, 24, W - 32, 80));
    lblWelcome->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblWelcome->setWordWrap(true);
    lblWelcome2 = NewLabel(tsWelcome, QRect(16, 130, W - 32, 80));
    lblWelcome2->setWordWrap(true);

    tsAgreement = new QWidget;
    Label8 = NewHeading(tsAgreement, QRect(16, 8, W - 32, 22), QStringLiteral("License Agreement"));
    memAgreement = new QPlainTextEdit(tsAgreement);
    memAgreement->setGeometry(16, 36, W - 32, 180);
    memAgreement->setReadOnly(true);
    memAgreement->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rbt1 = new QRadioButton(QStringLiteral("       I accept the License Agreement"), tsAgreement);
    rbt1->setGeometry(16, 226, W - 32, 20);
    rbt2 = new QRadioButton(
        QStringLiteral("       I don't accept the License Agreement"), tsAgreement);
    rbt2->setGeometry(16, 250, W - 32, 20);
    rbt2->setChecked(true);

    tsDir = new QWidget;
    Label10 =
        NewHeading(tsDir, QRect(16, 8, W - 32, 22), QStringLiteral("Select Destination Directory"));
    Label12 = NewLabel(tsDir, QRect(16, 36, W - 32, 32),
        QStringLiteral("Select the destination folder,\r\nthen click the Next"));
    AdDir = new QLineEdit(tsDir);
    AdDir->setGeometry(16, 72, W - 32, 21);
    AdDir->setReadOnly(true);
    DirectoryListBox1 = new TDirectoryListBox(tsDir);
    DirectoryListBox1->setGeometry(16, 100, W - 32, 146);
    ShellComboBox1 = new TShellComboBox(tsDir);
    ShellComboBox1->setGeometry(16, 254, W - 32, 22);
    ShellComboBox1->setMaxVisibleItems(8);

    tsGroups = new QWidget;
    Label3 = NewHeading(
        tsGroups, QRect(16, 8, W - 32, 22), QStringLiteral("Select Software group to Install"));
    int Top = 48;
    for (QCheckBox **Box : {&chb0, &chb1, &chb2, &chb3}) {
        *Box = new QCheckBox(tsGroups);
        (*Box)->setGeometry(16, Top, W - 32, 20);
        (*Box)->hide();
        Top += 30;
    }
    chb0->setObjectName(QStringLiteral("chb0"));
    chb1->setObjectName(QStringLiteral("chb1"));
    chb2->setObjectName(QStringLiteral("chb2"));
    chb3->setObjectName(QStringLiteral("chb3"));

    tsReady = new QWidget;
    Label13 =
        NewHeading(tsReady, QRect(16, 8, W - 32, 22), QStringLiteral("Ready for Installation"));
    lblReady = NewLabel(tsReady, QRect(16, 48, W - 32, 90));
    QFont ReadyFont = lblReady->font();
    ReadyFont.setPixelSize(13);
    lblReady->setFont(ReadyFont);
    lblReady->setWordWrap(true);
    Animate1 = new QProgressBar(tsReady);
    Animate1->setGeometry(16, 150, W - 32, 16);
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->hide();
    FileLbl = NewLabel(tsReady, QRect(16, 196, W - 32, 20));
    barProgress = new QProgressBar(tsReady);
    barProgress->setGeometry(16, 224, W - 32, 18);
    barProgress->setRange(1, 5);
    barProgress->setValue(1);
    barProgress->hide();

    tsComplete = new QWidget;
    lblComplete = NewHeading(tsComplete, QRect(16, 60, W - 32, 80));
    lblComplete->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblComplete->setWordWrap(true);

    for (QWidget *Page : {tsWelcome, tsAgreement, tsDir, tsGroups, tsReady, tsComplete})
        pgcMain->addWidget(Page);
    pgcMain->setCurrentIndex(pgWelcome);
}

void TSetupForm::ConnectHandlers()
{
    connect(btnNext, &QPushButton::clicked, this, &TSetupForm::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TSetupForm::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &TSetupForm::btnCancelClick);
    connect(rbt1, &QRadioButton::clicked, this, &TSetupForm::rbt1Click);
    connect(rbt2, &QRadioButton::clicked, this, &TSetupForm::rbt2Click);
    for (QCheckBox *Box : {chb0, chb1, chb2, chb3})
        connect(Box, &QCheckBox::clicked, this, [this, Box] { chb0Click(Box); });
    connect(ShellComboBox1, &TShellComboBox::Change, this, &TSetupForm::ShellComboBox1Change);
    connect(
        DirectoryListBox1, &TDirectoryListBox::Change, this, &TSetupForm::DirectoryListBox1Change);
    connect(AdDir, &QLineEdit::textChanged, this, &TSetupForm::AdDirChange);
}

void TSetupForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (!FShown && !Event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TSetupForm::FormShow()
{
    if (!ReadSkin()) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    FFileList = std::make_unique<QStringList>();
    FLinkItems = std::make_unique<QStringList>();

    const QString P = ProgName;
    setWindowTitle(P + QStringLiteral(" Setup"));
    lblWelcome->setText(QStringLiteral("Welcome to \r\nthe ") + P + QStringLiteral("\r\n")
        + QStringLiteral(" Setup!"));
    lblWelcome->setGeometry(0, lblWelcome->y(), pgcMain->width(), lblWelcome->height());
    lblWelcome2->setText(QStringLiteral("This will install ") + P + QStringLiteral(" ")
        + QStringLiteral("on your computer") + QStringLiteral("\r\n")
        + QStringLiteral("Click next to Continue, or Cancel to exit Setup."));
    lblReady->setText(QStringLiteral("Now ") + P + QStringLiteral(" is ready to install")
        + QStringLiteral("\r\n") + QStringLiteral("on your computer") + QStringLiteral("\r\n")
        + QStringLiteral("press Next to continue or Back") + QStringLiteral("\r\n")
        + QStringLiteral("if you want to change installation settings"));
    lblComplete->setText(
        QStringLiteral("The ") + P + QStringLiteral("\r\n") + QStringLiteral("Setup Complete!"));
    lblComplete->setGeometry(0, lblComplete->y(), pgcMain->width(), lblComplete->height());

    for (std::size_t n = 0; n < SetupGroups.size(); ++n) {
        auto *Box = findChild<QCheckBox *>(QStringLiteral("chb") + QString::number(n));
        if (!Box)
            continue;
        Box->setText(QString(13, u' ') + SetupGroups[n]);
        Box->setChecked(true);
        Box->show();
    }
    pgcMain->setCurrentIndex(pgWelcome);

    // The Windows drive's root is the file-system root here.
    const QString Root = QStringLiteral("/");
    SourceDir = InstallerDir();
    ShellComboBox1->SetPath(Root);
    const QString Start = DirectoryExists(ProgramFilesDir) ? ProgramFilesDir + u'/' : Root;
    const QString Before = DirectoryListBox1->Directory();
    DirectoryListBox1->SetDirectory(Start);
    if (DirectoryListBox1->Directory() == Before)
        AdDir->setText(DirectoryListBox1->Directory());
}

void TSetupForm::FormDestroy()
{
    FFileList.reset();
    FLinkItems.reset();
}

bool TSetupForm::ReadSkin()
{
    const QString FileName =
        InstallerDir() + ChangeFileExt(SetupFiles[0].FileName, QStringLiteral(".skn"));
    if (!FileExists(FileName)) {
        MessageDlg(QStringLiteral("Skin file not found."), TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    bool Result = false;
    try {
        // the result is not needed: after a failed open the first column read raises
        dmSkin->OpenSkin(FileName, QString::fromLatin1(SkinPassword));
        const auto Close = qScopeGuard([] { dmSkin->CloseSkin(); });
        TADOQuery &Query = dmSkin->qryGetSkin;
        ProgName = Query.FieldByName(QStringLiteral("SK_PROG")).AsString();
        CompanyName = Query.FieldByName(QStringLiteral("SK_COMPANY")).AsString();
        memAgreement->setPlainText(Query.FieldByName(QStringLiteral("SK_AGREE")).AsString());
        // an empty or unreadable field keeps the built-in picture
        auto Picture = std::make_unique<TJPEGImage>();
        dmSkin->LoadBlobGraphic(Query.FieldByName(QStringLiteral("SK_ISETUP")), *Picture);
        if (!Picture->Empty())
            imgSetup->SetGraphic(std::move(Picture));
        Result = true;
    } catch (const std::exception &) {
        MessageDlg(QStringLiteral("Incorrect Skin format."), TMsgDlgType::mtInformation, mbOK);
    }
    return Result;
}

void TSetupForm::btnNextClick()
{
    switch (pgcMain->currentIndex()) {
    case pgWelcome:
        pgcMain->setCurrentIndex(pgAgreement);
        btnBack->show();
        btnNext->setEnabled(rbt1->isChecked());
        break;
    case pgAgreement:
        pgcMain->setCurrentIndex(pgDir);
        break;
    case pgDir: // the groups page is reached only by going back
    case pgGroups:
        pgcMain->setCurrentIndex(pgReady);
        break;
    case pgReady:
        // An error ends the run where it happened; what is done stays done.
        try {
            Install();
        } catch (const std::exception &E) {
            MessageDlg(QString::fromLocal8Bit(E.what()), TMsgDlgType::mtError, mbOK);
            ReportProblems(); // and the files that went wrong before
        }
        break;
    case pgComplete:
        SetupForm->close();
        break;
    }
}

void TSetupForm::btnBackClick()
{
    const int Page = pgcMain->currentIndex();
    if (Page == pgAgreement)
        btnBack->hide();
    pgcMain->setCurrentIndex(Page - 1);
    btnNext->setEnabled(true);
}

void TSetupForm::btnCancelClick()
{
    if (MessageDlg(QStringLiteral("Exit setup?"), TMsgDlgType::mtConfirmation, mbYes | mbNo)
        == mrYes)
        SetupForm->close();
}

void TSetupForm::rbt1Click()
{
    btnNext->setEnabled(true);
}

void TSetupForm::rbt2Click()
{
    btnNext->setEnabled(false);
}

void TSetupForm::chb0Click(QCheckBox *)
{
    btnNext->setEnabled(
        chb0->isChecked() || chb1->isChecked() || chb2->isChecked() || chb3->isChecked());
}

void TSetupForm::ShellComboBox1Change()
{
    DirectoryListBox1->SetDirectory(ShellComboBox1->Path());
}

void TSetupForm::DirectoryListBox1Change()
{
    AdDir->setText(DirectoryListBox1->Directory());
}

void TSetupForm::AdDirChange()
{
    if (AdDirTag == -1)
        return;
    const QString T = AdDir->text();
    const QString C = CompanyName;
    if (T.right(C.size()) == C)
        return;
    AdDirTag = -1;
    const auto Reset = qScopeGuard([this] { AdDirTag = 0; });
    if (!T.endsWith(u'/'))
        AdDir->setText(AdDir->text() + u'/');
    AdDir->setText(AdDir->text() + C);
}

void TSetupForm::prLastPage()
{
    btnBack->hide();
    btnCancel->hide();
    btnNext->setText(QStringLiteral("Finish"));
}

void TSetupForm::CreateShortcuts(const QString &D)
{
    // Special folders that cannot be located give no links rather than links in the
    // current folder. The links go into folders held open, each level opened from the one
    // above and never through a link: a level swapped for a link meanwhile, or a link planted
    // as the company's Start-menu folder, is not followed.
    const TFolder Programs = OpenSpecialFolder(CSIDL_PROGRAMS);
    const TFolder Desktop = OpenSpecialFolder(CSIDL_DESKTOPDIRECTORY);
    FileLbl->setText(QStringLiteral("Desktop Shortcut Creation"));
    FileLbl->repaint();
    TFolder Menu;
    if (!FFileList->isEmpty()) {
        FileLbl->setText(QStringLiteral("Start menu Shortcut Creation"));
        FileLbl->repaint();
        Menu = CreateFolder(Programs, CompanyName);
        for (const QString &Item : std::as_const(*FLinkItems)) {
            const grFile &E = SetupFiles.at(Item.toUInt());
            const QString R = SetupDirs.at(E.Dir) + u'/' + FixExt(E.FileName);
            const QString G = SetupGroups.at(E.Group);
            if (Desktop.IsOpen())
                CreateLink(D + u'/' + R, Desktop, G + QStringLiteral(".lnk"), G);
            if (Menu.IsOpen())
                CreateLink(D + u'/' + R, Menu, G + QStringLiteral(".lnk"), G);
        }
    } else {
        Menu = Programs.Sub(CompanyName); // made by an earlier installation, or none
    }
    if (Menu.IsOpen())
        CreateLink(D + QStringLiteral("/uninstall.exe"), Menu,
            QStringLiteral("Uninstall ") + CompanyName + QStringLiteral(".lnk"),
            QStringLiteral("Uninstall ") + CompanyName);
}

void TSetupForm::Install()
{
    if (!FFileList)
        return; // the skin was never read: nothing to install
    if (!IsUserAnAdmin()) {
        MessageDlg(QStringLiteral("You haven't an Administrative Rights for Setup."),
            TMsgDlgType::mtInformation, mbYes);
        return;
    }
    Label13->setText(QStringLiteral("Installing..."));
    lblReady->setText(QString());
    btnNext->setEnabled(false);
    btnCancel->setEnabled(false);
    btnBack->setEnabled(false);
    Animate1->show();

    const QString D = AdDir->text();
    // Nothing is copied unless the list of what is installed can be written too.
    if (HasLineBreak(D))
        throw EInstallError(QStringLiteral("Setup cannot install into %1: its name holds a line "
                                           "break, which the list of installed files cannot hold.")
                                .arg(Shown(D)));
    if (QDir::isAbsolutePath(D) && OthersMayReplace(D))
        throw EInstallError(QStringLiteral("Setup cannot install into %1: %2")
                                .arg(D, SysErrorMessage(ERROR_ACCESS_DENIED)));
    FDest = OpenDestination(D);
    const auto CloseDest = qScopeGuard([this] { FDest = TFolder(); });
    if (!FDest.IsOpen())
        throw EInstallError(QStringLiteral("Setup cannot install into %1: %2")
                                .arg(D, SysErrorMessage(FDest.Error())));
    // (the folders that setup makes below it are 0755: see TFolder::Sub)
    if (!OnlyRootMayChange(FDest))
        throw EInstallError(QStringLiteral("Setup cannot install into %1: %2")
                                .arg(D, SysErrorMessage(ERROR_ACCESS_DENIED)));

    FProblems.clear();
    FFileList->clear();
    BuildFileList();

    // Nothing is copied either when the list would be larger than the uninstaller reads: that
    // installation could never be removed.
    if (!UninstallListFits(NewUninstallList(D + QStringLiteral("/uninstall.ini")).size()))
        throw EInstallError(QStringLiteral("Setup cannot install into %1: the list of installed "
                                           "files would be larger than %2 MB, which the "
                                           "uninstaller cannot read.")
                                .arg(D)
                                .arg(MaxUninstallListSize >> 20));

    // Nor into a folder below it that another user owns or may write: they could replace
    // what is installed there.
    if (const QString Folder = FolderOthersMayChange(FDest, *FFileList); !Folder.isEmpty())
        throw EInstallError(QStringLiteral("Setup cannot install into %1: %2")
                                .arg(D + Folder, SysErrorMessage(ERROR_ACCESS_DENIED)));

    barProgress->show();
    barProgress->setMaximum(int(FFileList->size()) + 2);
    for (const QString &E : std::as_const(*FFileList)) {
        // every missing level, made from the opened destination and never through a link;
        // a failure shows as the copy's
        FDest.Sub(ExtractFileDir(E), true);
        CopyPrFile(SourceDir + E, D + u'/' + E);
    }
    CopyPrFile(SourceDir + QStringLiteral("uninstall.ex_"), D + QStringLiteral("/uninstall.exe"));
    WriteUninstallIni(D + QStringLiteral("/uninstall.ini"));

    CreateShortcuts(D);
    RegisterUninstall();

    btnNext->setEnabled(true);
    btnCancel->setEnabled(true);
    btnBack->setEnabled(true);
    if (!FProblems.isEmpty()) // the completion page claims no success
        lblComplete->setText(QStringLiteral("The ") + ProgName + QStringLiteral("\r\n")
            + QStringLiteral("Setup is incomplete!"));
    pgcMain->setCurrentIndex(pgComplete);
    prLastPage();
    ReportProblems();
}

void TSetupForm::ReportProblems()
{
    if (FProblems.isEmpty())
        return;
    MessageDlg(QStringLiteral("Setup could not install these files:\r\n")
            + FProblems.join(QStringLiteral("\r\n")),
        TMsgDlgType::mtError, mbOK);
}

TFolder TSetupForm::TargetFolder(const QString &Target, QString &Name) const
{
    const qsizetype Slash = Target.lastIndexOf(u'/');
    Name = Target.mid(Slash + 1);
    const QString Folder = Target.left(Slash + 1);
    const QString D = AdDir->text() + u'/';
    if (FDest.IsOpen() && Folder.startsWith(D))
        return FDest.Sub(Folder.mid(D.size()));
    return TFolder::Open(Folder.isEmpty() ? QStringLiteral(".") : Folder);
}

void TSetupForm::BuildFileList()
{
    for (std::size_t i = 0; i < SetupFiles.size(); ++i) {
        const grFile &E = SetupFiles[i];
        auto *Box = findChild<QCheckBox *>(QStringLiteral("chb") + QString::number(E.Group));
        if (!Box || !Box->isChecked())
            continue;
        if (E.FileName.isEmpty() || E.FileName.startsWith(QStringLiteral("*."))) {
            AddDirFiles(SetupDirs.at(E.Dir), E.FileName);
            continue;
        }
        const QString P = SetupDirs.at(E.Dir) + u'/' + E.FileName;
        if (!FFileList->contains(P, Qt::CaseInsensitive))
            FFileList->append(P);
        if (E.Shortcut)
            FLinkItems->append(QString::number(i));
    }
    ReadSetupIni();
}

void TSetupForm::AddDirFiles(const QString &Folder, const QString &Mask)
{
    QStringList Names, Unnamed;
    const unsigned Error = ListFiles(SourceDir + Folder, Mask, Names, &Unnamed);
    // each once, though setup.ini may name a folder twice
    QSet<QString> Named(FProblems.cbegin(), FProblems.cend());
    const auto Problem = [this, &Named](const QString &Text) {
        if (!Named.contains(Text)) {
            FProblems << Text;
            Named.insert(Text);
        }
    };
    // a missing folder has nothing to install; one that cannot be searched is no success
    if (Error != ERROR_SUCCESS && Error != ERROR_FILE_NOT_FOUND && Error != ERROR_PATH_NOT_FOUND)
        Problem(Folder
            + QStringLiteral(": the folder's files cannot be listed, so none was "
                             "installed: ")
            + SysErrorMessage(Error));
    for (const QString &N : std::as_const(Unnamed))
        Problem(Folder + u'/' + N
            + QStringLiteral(": the name is not valid UTF-8, so the file cannot be copied."));
    // The list's keys are installed names compared without regard to case, so it holds one file
    // of each such name: the first listed, by the name it was listed under.
    QHash<QString, QString> Listed;
    for (const QString &F : std::as_const(*FFileList))
        if (!Listed.contains(FixExt(F).toCaseFolded()))
            Listed.insert(FixExt(F).toCaseFolded(), F);
    for (const QString &N : std::as_const(Names)) {
        const QString S = Folder + u'/' + N;
        // a file that the list of installed files cannot name would stay behind for good, and
        // one it names wrongly would have the uninstaller remove another file
        if (HasLineBreak(N)) {
            Problem(Shown(S)
                + QStringLiteral(": the name holds a line break, which the list of "
                                 "installed files cannot hold; the file was left out."));
            continue;
        }
        if (EndsInBlank(N)) {
            Problem(Shown(S)
                + QStringLiteral(": the name ends in white space, which the list of "
                                 "installed files cannot hold; the file was left out."));
            continue;
        }
        const QString Key = FixExt(S).toCaseFolded();
        const auto Other = Listed.constFind(Key);
        if (Other == Listed.constEnd()) {
            FFileList->append(S);
            Listed.insert(Key, S);
        } else if (*Other != S) { // the same file listed again is no other file
            Problem(Shown(S) + QStringLiteral(": the list of installed files cannot tell it from ")
                + Shown(*Other)
                + QStringLiteral(", whose installed name differs at most in letter case; the "
                                 "file was left out."));
        }
    }
}

void TSetupForm::ReadSetupIni()
{
    const TIniFile Ini(SourceDir + QStringLiteral("setup.ini"));
    QStringList Values;
    Ini.ReadSectionValues(QStringLiteral("DIRS"), Values);
    for (const QString &Line : std::as_const(Values)) {
        const QString V = Line.mid(Line.indexOf(u'=') + 1);
        if (IsSafeRelativeFolder(V))
            AddDirFiles(V, QStringLiteral("*.*"));
    }
}

void TSetupForm::CopyPrFile(const QString &Source, const QString &Target)
{
    const QString NewTarget = FixExt(Target);
    FileLbl->setText(ExtractFileName(NewTarget));
    FileLbl->repaint();
    QString Name;
    const TFolder Folder = TargetFolder(NewTarget, Name);
    if (!CopyFile(Source, Folder, Name, false))
        FProblems << NewTarget + QStringLiteral(": ") + SysErrorMessage(GetLastError());
    // of the file itself, never through a link
    const int A = FileGetAttr(Folder, Name);
    if (A != -1) {
        int N = A & ~(faReadOnly | faHidden | faSysFile);
        if (ExtractFileName(Source) == u"settings.adm")
            N |= faHidden;
        if (N != A)
            FileSetAttr(Folder, Name, N);
    }
    barProgress->setValue(barProgress->value() + 1);
}

QByteArray TSetupForm::NewUninstallList(const QString &FileName) const
{
    QString Name;
    const TFolder Folder = TargetFolder(FileName, Name);
    if (!Folder.IsOpen())
        throw EInOutError(Folder.Error());
    // An earlier installation's list is added to. A link of that name is no list of ours, and
    // one that cannot be read (or is larger than the uninstaller reads) is damaged: it is
    // replaced.
    return UninstallList(FileName,
        ReadWholeFile(Folder, Name, MaxUninstallListSize).value_or(QByteArray()), AdDir->text(),
        *FFileList);
}

void TSetupForm::WriteUninstallIni(const QString &FileName)
{
    QString Name;
    const TFolder Folder = TargetFolder(FileName, Name);
    if (!Folder.IsOpen())
        throw EInOutError(Folder.Error());
    const QByteArray List = NewUninstallList(FileName);
    // a list that the uninstaller would refuse is no use
    if (!UninstallListFits(List.size()))
        throw EInstallError(QStringLiteral("Unable to write to %1: %2")
                                .arg(FileName, SysErrorMessage(ERROR_FILE_TOO_LARGE)));
    // One write, to a new file renamed over the name: the list is complete, or the old one
    // stays as it was (also when it is read-only, which the write refuses).
    if (!WriteWholeFile(Folder, Name, List))
        throw EInstallError(QStringLiteral("Unable to write to %1: %2")
                                .arg(FileName, SysErrorMessage(GetLastError())));
}

void TSetupForm::RegisterUninstall()
{
    TRegistry Reg(KEY_ALL_ACCESS);
    Reg.RootKey = HKEY::HKEY_LOCAL_MACHINE;
    Reg.OpenKey(UninstallKey + CompanyName, true);
    if (Reg.ReadString(QStringLiteral("DisplayName")) != CompanyName)
        Reg.WriteString(QStringLiteral("DisplayName"), CompanyName);
    const QString Uninstall = AdDir->text() + QStringLiteral("/uninstall.exe");
    if (Reg.ReadString(QStringLiteral("UninstallString")) != Uninstall)
        Reg.WriteString(QStringLiteral("UninstallString"), Uninstall);
}
