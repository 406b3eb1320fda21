// The batch wizard driven through its controls over real folders of pictures; questions are
// answered by a script, and every output is read back from its file.
#include "tool/fBatchResize.h"

#include "imaging/uFormats.h"
#include "platform/system/Files.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ShellBrowse.h"
#include "tests/fixtures/NameSwapper.h"
#include "tests/fixtures/TestFiles.h"
#include "tool/Application.h"
#include "tool/BrwsFldr.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// readable failures for the Qt values compared below
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
void PrintTo(const QStringList &List, std::ostream *Out)
{
    *Out << '{' << List.join(", ").toStdString() << '}';
}
void PrintTo(const QSize &Size, std::ostream *Out)
{
    *Out << Size.width() << " x " << Size.height();
}

namespace {

// A picture with detail everywhere, so that a damaged or wrongly sized output shows.
TBitmap Gradient(int W, int H)
{
    TBitmap B(W, H, TPixelFormat::pf24bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t *P = B.ScanLine(y) + 3 * x;
            P[0] = std::uint8_t(x * 255 / std::max(1, W - 1));
            P[1] = std::uint8_t(y * 255 / std::max(1, H - 1));
            P[2] = std::uint8_t((x ^ y) & 0xFF);
        }
    return B;
}

// The kind of a file by its first bytes, not by its name.
QString KindOf(const QString &Path)
{
    const QByteArray Head = ReadAll(Path).left(4);
    if (Head.startsWith("\xFF\xD8"))
        return "JPEG";
    if (Head.startsWith("GIF8"))
        return "GIF";
    if (Head.startsWith("BM"))
        return "BMP";
    if (Head.startsWith("\x89PNG"))
        return "PNG";
    return "other";
}

// Size of a picture file read back; an empty size when it does not load.
QSize SizeOf(const QString &Path, const QString &AsName = QString())
{
    // a file named without a picture extension is read through a copy that has one
    QString ReadPath = Path;
    if (!AsName.isEmpty()) {
        ReadPath = Path + AsName;
        QFile::copy(Path, ReadPath);
    }
    TBitmap B;
    return LoadPictureFile(ReadPath, B) ? QSize(B.Width(), B.Height()) : QSize();
}

class fBatchResizeTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Src = Dir.filePath("src");
    QString Dst = Dir.filePath("dst");
    std::unique_ptr<TfrmSettings> Settings;
    std::unique_ptr<TfrmTbMain> Main;
    std::unique_ptr<TfrmBatchResize> Wizard;
    TMessageHandler OldHandler;

    struct TMessage {
        QString Text;
        TMsgDlgType Type;
        int Buttons;
    };
    std::vector<TMessage> Messages;
    std::deque<int> Answers; // for the overwrite questions, in order

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Src));
        ASSERT_TRUE(QDir().mkpath(Dst));
        SetSettingsFileName(Dir.filePath("tambrix.ini"));
        Settings = std::make_unique<TfrmSettings>();
        frmSettings = Settings.get();
        Main = std::make_unique<TfrmTbMain>();
        frmTbMain = Main.get();
        OldHandler = SetMessageHandler([this](const QString &Msg, TMsgDlgType Type, int Buttons) {
            Messages.push_back({Msg, Type, Buttons});
            if (Type != TMsgDlgType::mtConfirmation || Answers.empty())
                return int(mrOk);
            const int Answer = Answers.front();
            Answers.pop_front();
            return Answer;
        });
        Wizard = std::make_unique<TfrmBatchResize>();
    }
    void TearDown() override
    {
        Wizard.reset();
        frmTbMain = nullptr;
        Main.reset();
        frmSettings = nullptr;
        Settings.reset();
        SetSettingsFileName(QString());
        SetMessageHandler(OldHandler);
    }

    void Picture(const QString &Folder, const QString &Name, int W, int H)
    {
        ASSERT_TRUE(SavePictureFile(QDir(Folder).filePath(Name), 90, Gradient(W, H)))
            << Name.toStdString();
    }
    // Chooses folders and footer as the user does, then presses RESIZE NOW.
    void Run(const QString &Footer = QString())
    {
        Wizard->edtPath1->setText(Src);
        Wizard->edtPath2->setText(Dst);
        Wizard->edtFooter->setText(Footer);
        ASSERT_TRUE(Wizard->btnResize->isEnabled());
        Wizard->btnResize->click();
    }
    void ChooseCustom(bool ByWidth, const QString &Typed)
    {
        Wizard->lstSizes->setCurrentIndex(7);
        Wizard->lstWH->setCurrentIndex(ByWidth ? 0 : 1);
        Wizard->edtWH->selectAll();
        QTest::keyClick(Wizard->edtWH, Qt::Key_Backspace);
        QTest::keyClicks(Wizard->edtWH, Typed);
    }
    QString Result() const { return Wizard->lblPhResized->text(); }
    QStringList Outputs() const
    {
        return QDir(Dst).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
};

TEST_F(fBatchResizeTest, ControlsAtFirstAndTheirStates)
{
    EXPECT_EQ(Wizard->windowTitle(), "Batch Resizing");
    EXPECT_EQ(Wizard->pgc->currentIndex(), 0);
    ASSERT_EQ(Wizard->lstSizes->count(), 8);
    EXPECT_EQ(Wizard->lstSizes->itemText(0), "800 x 600 - Email or Website use");
    EXPECT_EQ(Wizard->lstSizes->itemText(6), "100 x 75   - Website use");
    EXPECT_EQ(Wizard->lstSizes->itemText(7), "Custom Size");
    EXPECT_EQ(Wizard->lstSizes->currentIndex(), 0);
    EXPECT_FALSE(Wizard->lstWH->isEnabled());
    EXPECT_FALSE(Wizard->edtWH->isEnabled());
    EXPECT_EQ(Wizard->edtWH->value(), 500);
    EXPECT_FALSE(Wizard->btnResize->isEnabled());
    EXPECT_TRUE(Wizard->edtPath1->isReadOnly());
    EXPECT_FALSE(Wizard->edtFooter->isReadOnly());
    EXPECT_EQ(Result(), "Succussfully Resized %d photos");

    // the custom fields belong to "Custom Size" alone, and go again with every preset after it
    for (int Item = Wizard->lstSizes->count() - 1; Item >= 0; --Item) {
        SCOPED_TRACE(Item);
        Wizard->lstSizes->setCurrentIndex(Item);
        EXPECT_EQ(Wizard->lstWH->isEnabled(), Item == 7);
        EXPECT_EQ(Wizard->edtWH->isEnabled(), Item == 7);
    }

    // RESIZE NOW needs both folders; the footer does not matter
    Wizard->edtPath2->setText(Dst);
    EXPECT_FALSE(Wizard->btnResize->isEnabled());
    Wizard->edtPath1->setText(Src);
    EXPECT_TRUE(Wizard->btnResize->isEnabled());
    Wizard->edtPath2->setText(QString());
    EXPECT_FALSE(Wizard->btnResize->isEnabled());
}

// Each case is one run over one picture: the size chosen, the output's name and the size it
// is written at.
TEST_F(fBatchResizeTest, SizesAndNames)
{
    const struct {
        const char *source;
        int w, h;
        int preset;           // index into the size list; 7 is the custom size
        bool byWidth;         // custom size only
        const char *typed;    // custom size only
        const char *expected; // output name
        int outW, outH;       // written at
    } cases[] = {
        {"portrait.jpg", 1200, 1600, 0, true, "", "portrait_w800_h1067.jpg", 800, 1067},
        {"half_down.jpg", 1000, 625, 6, true, "", "half_down_w100_h62.jpg", 100, 62},
        {"half_up.jpg", 1000, 635, 6, true, "", "half_up_w100_h64.jpg", 100, 64},
        {"by_height.jpg", 4000, 3000, 7, false, "500", "by_height_w667_h500.jpg", 667, 500},
        {"small.jpg", 640, 480, 0, true, "", "small_w800_h600.jpg", 640, 480},
        {"IMG_01.JPG", 1600, 1200, 0, true, "", "img_01_w800_h600.jpg", 800, 600},
        {"zero.bmp", 100, 50, 7, true, "0", "zero_w10_h5.bmp", 10, 5},
        {"huge.gif", 100, 50, 7, true, "20000", "huge_w10000_h5000.gif", 100, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        QDir(Src).removeRecursively();
        QDir(Dst).removeRecursively();
        QDir().mkpath(Src);
        QDir().mkpath(Dst);
        Picture(Src, c.source, c.w, c.h);
        Wizard = std::make_unique<TfrmBatchResize>();
        if (c.preset == 7)
            ChooseCustom(c.byWidth, c.typed);
        else
            Wizard->lstSizes->setCurrentIndex(c.preset);
        Run();
        EXPECT_EQ(Outputs(), QStringList{c.expected});
        EXPECT_EQ(SizeOf(QDir(Dst).filePath(c.expected)), QSize(c.outW, c.outH));
        EXPECT_EQ(Result(), "Succussfully Resized 1 photos");
        EXPECT_EQ(Wizard->pgc->currentIndex(), 2);
    }
    EXPECT_TRUE(Messages.empty());
}

// A side times the size past 2^31 (a 1 x 300000 bitmap at 10000) wraps around in 32 bits
// instead of overflowing: 3000000000 - 2^32 = -1294967296, which the resampler refuses.
TEST(BatchTargetSizeTest, ProductWrapsInThirtyTwoBits)
{
    EXPECT_EQ(BatchTargetSize(1, 300000, true, 10000), QSize(10000, -1294967296));
    EXPECT_EQ(BatchTargetSize(300000, 1, false, 10000), QSize(-1294967296, 10000));
}

TEST_F(fBatchResizeTest, CustomSizeIsBroughtIntoRange)
{
    const struct {
        const char *typed;
        int size;
    } cases[] = {{"0", 10}, {"9", 10}, {"20000", 10000}, {"750", 750}, {"", 10}, {"-", 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        ChooseCustom(true, c.typed);
        EXPECT_EQ(Wizard->CustomSize(), c.size);
    }
}

// The list holds the bare names of the source's BMP, JPEG and GIF files by the mask's four
// patterns, sorted without regard to case; everything the run cannot load is skipped
// without a word and is not counted.
TEST_F(fBatchResizeTest, MixedFolder)
{
    Picture(Src, "a.jpg", 1600, 1200);
    Picture(Src, "B.GIF", 1000, 500);
    Picture(Src, "c.bmp", 900, 900);
    Picture(Src, "f.png", 1000, 1000);
    WriteAll(QDir(Src).filePath("d.jpg"), "This is a text file, not a picture.");
    // a sound header whose scan data turns into a marker no decoder accepts
    Picture(Src, "good.jpg", 64, 48);
    QByteArray Damaged = ReadAll(QDir(Src).filePath("good.jpg"));
    QFile::remove(QDir(Src).filePath("good.jpg"));
    Damaged.truncate(Damaged.indexOf("\xFF\xDA") + 14);
    Damaged.append(QByteArray(64, '\xFF')).append("\xFF\xD1\xFF\xD0garbage");
    WriteAll(QDir(Src).filePath("e.jpeg"), Damaged);
    // a JPEG named without a dot: listed by the third pattern, not read by any reader
    QFile::copy(QDir(Src).filePath("a.jpg"), QDir(Src).filePath("photojpeg"));
    // neither hidden files nor folders are listed
    QFile::copy(QDir(Src).filePath("a.jpg"), QDir(Src).filePath(".hidden.jpg"));
    QDir(Src).mkdir("folder.jpg");
    bool Attributes = false;
    QFile::copy(QDir(Src).filePath("a.jpg"), QDir(Src).filePath("system.jpg"));
    QFile::copy(QDir(Src).filePath("a.jpg"), QDir(Src).filePath("marked.jpg"));
    if (FileSetAttr(QDir(Src).filePath("system.jpg"), faSysFile) == 0
        && FileSetAttr(QDir(Src).filePath("marked.jpg"), faHidden) == 0)
        Attributes = true;
    else // a file system without user attributes: the two files are ordinary
        for (const char *Name : {"system.jpg", "marked.jpg"})
            QFile::remove(QDir(Src).filePath(Name));

    Wizard->edtPath1->setText(Src);
    EXPECT_EQ(Wizard->lstFiles->Items(),
        QStringList({"a.jpg", "B.GIF", "c.bmp", "d.jpg", "e.jpeg", "photojpeg"}))
        << (Attributes ? "with" : "without") << " attribute files";

    Run();
    EXPECT_EQ(Outputs(), QStringList({"a_w800_h600.jpg", "b_w800_h400.gif", "c_w800_h800.bmp"}));
    const struct {
        const char *name;
        const char *kind;
        int w, h;
    } outputs[] = {
        {"a_w800_h600.jpg", "JPEG", 800, 600},
        {"b_w800_h400.gif", "GIF", 800, 400},
        {"c_w800_h800.bmp", "BMP", 800, 800},
    };
    for (const auto &o : outputs) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(KindOf(QDir(Dst).filePath(o.name)), o.kind);
        EXPECT_EQ(SizeOf(QDir(Dst).filePath(o.name)), QSize(o.w, o.h));
    }
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Result(), "Succussfully Resized 3 photos");
    EXPECT_EQ(Wizard->bar->maximum(), 6);
    // the skipped files after c.bmp left the progress text as c.bmp set it
    EXPECT_EQ(Wizard->lblGauge->text(), "3 of 6 processed...");
    EXPECT_EQ(Wizard->pgc->currentIndex(), 2);
}

TEST_F(fBatchResizeTest, OverwriteAnswers)
{
    const QStringList Names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    for (const QString &Name : Names) {
        Picture(Src, Name, 1600, 1200);
        WriteAll(QDir(Dst).filePath(Name.left(1) + "_w800_h600.jpg"), "old " + Name.toUtf8());
    }
    Answers = {mrNo, mrYes, mrYesToAll};
    Run();
    ASSERT_EQ(Messages.size(), 3u); // d is not asked about
    EXPECT_EQ(Messages[0].Text, "File a_w800_h600.jpg already exists. Replace?");
    EXPECT_EQ(Messages[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Messages[0].Buttons, mbYes | mbNo | mbYesToAll);
    EXPECT_EQ(Messages[2].Text, "File c_w800_h600.jpg already exists. Replace?");
    EXPECT_EQ(ReadAll(QDir(Dst).filePath("a_w800_h600.jpg")), "old a.jpg");
    for (const char *Name : {"b_w800_h600.jpg", "c_w800_h600.jpg", "d_w800_h600.jpg"})
        EXPECT_EQ(SizeOf(QDir(Dst).filePath(Name)), QSize(800, 600)) << Name;
    EXPECT_EQ(Result(), "Succussfully Resized 3 photos");
}

// CANCEL pressed while the third of ten files is handled: the click is handled when the
// third file is done, and no fourth file is loaded.
TEST_F(fBatchResizeTest, CancelDuringTheThirdFile)
{
    for (int i = 0; i < 10; ++i)
        Picture(Src, QString("p%1.jpg").arg(i), 1000, 800);
    QObject::connect(Wizard->bar, &QProgressBar::valueChanged, Wizard.get(), [this](int Value) {
        if (Value == 3)
            QMetaObject::invokeMethod(Wizard->btnCancel, "click", Qt::QueuedConnection);
    });
    Run();
    EXPECT_EQ(Outputs(), QStringList({"p0_w800_h640.jpg", "p1_w800_h640.jpg", "p2_w800_h640.jpg"}));
    EXPECT_EQ(Wizard->btnCancel->property("Tag").toInt(), 1);
    EXPECT_EQ(Result(), "Succussfully Resized 3 photos");
    EXPECT_EQ(Wizard->pgc->currentIndex(), 2);
}

// The close box during a run does not stop it: the run goes on to its end and the wizard
// closes with Cancel once the click on RESIZE NOW returns.
TEST_F(fBatchResizeTest, CloseBoxDuringTheRun)
{
    for (int i = 0; i < 4; ++i)
        Picture(Src, QString("p%1.jpg").arg(i), 300, 200);
    QObject::connect(Wizard->bar, &QProgressBar::valueChanged, Wizard.get(), [this](int Value) {
        if (Value == 1)
            QMetaObject::invokeMethod(Wizard.get(), "close", Qt::QueuedConnection);
    });
    QTimer::singleShot(0, [this] {
        Run();
        EXPECT_FALSE(Wizard->isVisible()) << "the wizard stays open after the run";
        if (Wizard->isVisible())
            Wizard->done(-1);
    });
    EXPECT_EQ(Wizard->exec(), int(mrCancel));
    EXPECT_EQ(Outputs().size(), 4);
    EXPECT_EQ(Result(), "Succussfully Resized 4 photos");
}

// A custom width of 10 on a 3000 x 100 picture: the other side comes out 0 and the
// resampler's division by zero ends the run with the error box, on page 1.
TEST_F(fBatchResizeTest, DivisionByZeroEndsTheRun)
{
    Picture(Src, "a.jpg", 300, 100);
    Picture(Src, "b.jpg", 3000, 100);
    Picture(Src, "c.jpg", 300, 100);
    ChooseCustom(true, "10");
    Run();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(Messages[0].Text.contains("zero", Qt::CaseInsensitive))
        << Messages[0].Text.toStdString();
    EXPECT_EQ(Outputs(), QStringList{"a_w10_h3.jpg"});
    EXPECT_EQ(Wizard->pgc->currentIndex(), 1);
    EXPECT_EQ(Result(), "Succussfully Resized %d photos");
    EXPECT_EQ(Wizard->bar->value(), 1);
}

// An output that cannot be written is not reported as resized: the run ends there with the
// error box naming the file, on page 1, and the outputs written before it stay.
TEST_F(fBatchResizeTest, FailedSaveEndsTheRun)
{
    Picture(Src, "a.jpg", 300, 200);
    Picture(Src, "b.jpg", 300, 200);
    Picture(Src, "c.jpg", 300, 200);
    // a folder in the place of the second output, which no picture can be written over
    ASSERT_TRUE(QDir(Dst).mkdir("b_w100_h67.jpg"));
    Wizard->lstSizes->setCurrentIndex(6);
    Run();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(Messages[0].Text.contains(QDir(Dst).filePath("b_w100_h67.jpg")))
        << Messages[0].Text.toStdString();
    EXPECT_EQ(SizeOf(QDir(Dst).filePath("a_w100_h67.jpg")), QSize(100, 67));
    EXPECT_FALSE(QFile::exists(QDir(Dst).filePath("c_w100_h67.jpg")));
    EXPECT_EQ(Wizard->bar->value(), 1);
    EXPECT_EQ(Wizard->pgc->currentIndex(), 1);
    EXPECT_EQ(Result(), "Succussfully Resized %d photos");
}

// Outputs written beside their sources are not taken up by the same run; the next run
// lists and resizes them too.
TEST_F(fBatchResizeTest, SourceAndTargetTheSameFolder)
{
    Picture(Src, "a.jpg", 1600, 1200);
    Picture(Src, "b.gif", 1600, 1200);
    Dst = Src;
    Run();
    EXPECT_EQ(Result(), "Succussfully Resized 2 photos");
    Wizard = std::make_unique<TfrmBatchResize>();
    Wizard->lstSizes->setCurrentIndex(6);
    Run();
    EXPECT_EQ(Result(), "Succussfully Resized 4 photos");
    EXPECT_EQ(Outputs(),
        QStringList({"a.jpg", "a_w100_h75.jpg", "a_w800_h600.jpg", "a_w800_h600_w100_h75.jpg",
            "b.gif", "b_w100_h75.gif", "b_w800_h600.gif", "b_w800_h600_w100_h75.gif"}));
}

// A run as root over folders that another user may change: the output or the source folder
// is that user's link (to a folder of root's, or to one only root may read) when the run
// starts, or is swapped for such a link all through the run. The run works in the folders it
// opened at its start, each reached by the link rule: nothing is written into the link's
// target and nothing of the private folder is resized into the output. A run that met the
// link at the start writes nothing; at the output it says why.
TEST_F(fBatchResizeTest, AFolderSwappedForAnotherUsersLinkLeadsNowhereElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to be made";
    constexpr int Count = 8;
    const QString Victim = Dir.filePath("cron"); // a folder of root's
    const QString Private = Dir.filePath("private");
    ASSERT_TRUE(QDir().mkdir(Victim) && QDir().mkdir(Private));
    ASSERT_EQ(::chmod(QFile::encodeName(Private).constData(), 0700), 0);
    QStringList Expected; // at the size chosen below; the private pictures come out higher
    for (int i = 0; i < Count; ++i) {
        const QString Name = QString("p%1.jpg").arg(i);
        Picture(Src, Name, 64, 32);
        Picture(Private, Name, 64, 64);
        ASSERT_TRUE(QFile::setPermissions(
            QDir(Private).filePath(Name), QFile::ReadOwner | QFile::WriteOwner));
        Expected << QString("p%1_w100_h50.jpg").arg(i);
    }
    const QString Refused = "Cannot write file \"" + Dst
        + "/p0_w100_h50.jpg\". The name of the file cannot be resolved by the system.";

    const struct {
        const char *name;
        bool source; // the source folder is attacked, else the output folder
        bool during; // swapped all through the run, else the link is in place at the start
    } cases[] = {
        {"output folder swapped during the run", false, true},
        {"source folder swapped during the run", true, true},
        {"output folder a link at the start", false, false},
        {"source folder a link at the start", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString Folder = c.source ? Src : Dst;
        const QString Link = Folder + ".link";
        ASSERT_TRUE(QFile::link(c.source ? Private : Victim, Link));
        ASSERT_EQ(::lchown(QFile::encodeName(Link).constData(), 65534, 65534), 0);
        if (!c.during) {
            ASSERT_TRUE(QDir().rename(Folder, Folder + ".away"));
            ASSERT_TRUE(QFile::rename(Link, Folder));
        }
        for (int Round = 0; Round < (c.during ? 3 : 1); ++Round) {
            SCOPED_TRACE(Round);
            Messages.clear();
            Wizard = std::make_unique<TfrmBatchResize>();
            Wizard->lstSizes->setCurrentIndex(6); // 100 pixels wide
            Wizard->edtPath1->setText(Src);       // listed before any swap
            ASSERT_EQ(Wizard->lstFiles->Count(), Count);
            std::optional<TNameSwapper> Swapper;
            if (c.during) {
                Swapper.emplace(Folder, Link);
                if (!Swapper->Running())
                    GTEST_SKIP() << "the file system cannot exchange names";
                // the swaps go on between the pictures, whatever the machine's load
                QObject::connect(Wizard->bar, &QProgressBar::valueChanged, Wizard.get(),
                    [&Swapper] { Swapper->AwaitSwap(); });
                Swapper->AwaitSwap();
            }
            Run();
            Swapper.reset();

            const QStringList Written = c.during || c.source ? Outputs() : QStringList();
            EXPECT_TRUE(Written == Expected || Written.isEmpty())
                << Written.join(' ').toStdString();
            EXPECT_EQ(
                QDir(Victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
            if (Written.isEmpty() && !c.source) {
                ASSERT_EQ(Messages.size(), 1u);
                EXPECT_EQ(Messages[0].Text, Refused);
            } else {
                EXPECT_TRUE(Messages.empty());
                EXPECT_EQ(Result(), QString("Succussfully Resized %1 photos").arg(Written.size()));
            }
            for (const QString &Name : Written)
                QFile::remove(QDir(Dst).filePath(Name));
        }
        if (!c.during) {
            ASSERT_TRUE(QFile::remove(Folder));
            ASSERT_TRUE(QDir().rename(Folder + ".away", Folder));
        } else {
            ASSERT_TRUE(QFile::remove(Link));
        }
    }
}

TEST_F(fBatchResizeTest, EmptyOrMissingSourceWritesNothing)
{
    Wizard->edtPath1->setText(Dir.filePath("gone"));
    EXPECT_EQ(Wizard->lstFiles->Count(), 0);
    Src = Dir.filePath("gone");
    Run();
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(Outputs().isEmpty());
    EXPECT_EQ(Result(), "Succussfully Resized 0 photos");
    EXPECT_EQ(Wizard->pgc->currentIndex(), 2);
}

// The footer stands 10 pixels from the left and its shadow ends 3 pixels above the bottom:
// checked on the box of every pixel that differs from the uniform background.
TEST_F(fBatchResizeTest, FooterPlace)
{
    TBitmap Grey(1600, 1200, TPixelFormat::pf24bit);
    std::fill(Grey.Bits().begin(), Grey.Bits().end(), 200);
    ASSERT_TRUE(SavePictureFile(QDir(Src).filePath("grey.bmp"), 80, Grey));
    Settings->edtSize->setValue(14);

    const auto InkBox = [this] {
        TBitmap Out;
        EXPECT_TRUE(LoadPictureFile(QDir(Dst).filePath("grey_w800_h600.bmp"), Out));
        EXPECT_EQ(Out.Width(), 800);
        // a uniform 200 averages to 199; the kernel keeps a uniform area
        QRect Box;
        for (int y = 0; y < Out.Height(); ++y)
            for (int x = 0; x < Out.Width(); ++x) {
                const std::uint8_t *P = Out.ScanLine(y) + 3 * x;
                if (P[0] != 199 || P[1] != 199 || P[2] != 199)
                    Box = Box.united(QRect(x, y, 1, 1));
            }
        QFile::remove(QDir(Dst).filePath("grey_w800_h600.bmp"));
        return Box;
    };
    const QFontMetrics Metrics([this] {
        TFont Font = Settings->Values().FooterFont;
        Font.Size = 14;
        return Font.ToQFont();
    }());
    const int TextHeight = Metrics.height();

    Run("Copyright 2026");
    const QRect Box = InkBox();
    ASSERT_FALSE(Box.isEmpty());
    EXPECT_GE(Box.left(), 10);
    EXPECT_LT(Box.left(), 10 + TextHeight / 2);
    EXPECT_LE(Box.bottom(), 600 - 4); // the shadow's last row
    EXPECT_GE(Box.bottom(), 600 - 4 - TextHeight / 2);
    EXPECT_GE(Box.top(), 600 - 5 - TextHeight);
    EXPECT_LE(Box.right(), 12 + Metrics.horizontalAdvance("Copyright 2026"));

    // blanks alone draw nothing; leading blanks are drawn as typed
    Wizard = std::make_unique<TfrmBatchResize>();
    Run(" \t ");
    EXPECT_TRUE(InkBox().isEmpty());
    Wizard = std::make_unique<TfrmBatchResize>();
    Run("      Copyright 2026");
    EXPECT_GE(InkBox().left(), 10 + Metrics.horizontalAdvance("     "));
}

// The tool button opens the wizard on the settings' source folder with the main window's
// "done" picture; Finish closes it with OK.
TEST_F(fBatchResizeTest, OpenedFromTheMainWindow)
{
    Picture(Src, "a.jpg", 100, 100);
    // the settings' source folder, as the settings file gives it
    WriteAll(Dir.filePath("tambrix.ini"), "[Main]\nSPath=" + Src.toUtf8() + "\n");
    Settings = std::make_unique<TfrmSettings>();
    frmSettings = Settings.get();
    ASSERT_EQ(Settings->Values().SPath, Src);
    bool Seen = false;
    QTimer::singleShot(0, [&] {
        auto *Shown = qobject_cast<TfrmBatchResize *>(QApplication::activeModalWidget());
        ASSERT_NE(Shown, nullptr);
        Seen = true;
        EXPECT_EQ(Shown->windowTitle(), "Batch Resizing");
        EXPECT_EQ(Shown->edtPath1->text(), Src);
        EXPECT_EQ(Shown->lstFiles->Items(), QStringList{"a.jpg"});
        EXPECT_EQ(Shown->imgOK->PictureSize(), Main->imgOK->PictureSize());
        EXPECT_FALSE(Shown->imgOK->PictureSize().isEmpty());
        Shown->pgc->setCurrentIndex(2); // the result page, laid out
        QCoreApplication::processEvents();
        EXPECT_EQ(Shown->imgOK->size(), Shown->imgOK->PictureSize());
        Shown->btnFinish->click();
        EXPECT_EQ(Shown->result(), int(mrOk));
    });
    Main->btnBatch->click();
    EXPECT_TRUE(Seen);
}

// Each folder button fills its own field from the folder browser; a cancelled browser
// changes nothing.
TEST_F(fBatchResizeTest, FolderButtons)
{
    Picture(Src, "a.jpg", 100, 100);
    const auto Browse = [this](TSpeedButton *Button, const QString &Folder) {
        QTimer::singleShot(0, [Folder] {
            auto *Dialog = qobject_cast<TBrowseDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(Dialog, nullptr);
            if (Folder.isEmpty()) {
                Dialog->reject();
                return;
            }
            ASSERT_TRUE(Dialog->SelectPath(Folder));
            Dialog->btnOK->click();
        });
        Button->click();
    };
    Browse(Wizard->btnPath1, Src);
    EXPECT_EQ(Wizard->edtPath1->text(), Src);
    EXPECT_EQ(Wizard->lstFiles->Items(), QStringList{"a.jpg"});
    Browse(Wizard->btnPath2, Dst);
    EXPECT_EQ(Wizard->edtPath2->text(), Dst);
    EXPECT_EQ(Wizard->edtPath1->text(), Src);
    EXPECT_TRUE(Wizard->btnResize->isEnabled());
    Browse(Wizard->btnPath2, QString());
    EXPECT_EQ(Wizard->edtPath2->text(), Dst);

    // the browser opens on the folder confirmed last with either button
    QString OpenedOn;
    QTimer::singleShot(0, [&OpenedOn] {
        auto *Dialog = qobject_cast<TBrowseDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        OpenedOn = Dialog->SelectedPath();
        Dialog->reject();
    });
    Wizard->btnPath1->click();
    EXPECT_EQ(OpenedOn, Dst);
}

} // namespace

int main(int argc, char **argv)
{
    TApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
