/*
 * Tests the folder browser by running its modal dialog for real. ExecuteWith queues a zero-delay
 * timer before calling Execute; the timer runs from the dialog's event loop, finds the active
 * modal TBrowseDialog, checks and operates it, and must close it so that Execute returns.
 * Properties set on TBrowseForFolder before Execute decide the dialog's flags, labels and buttons;
 * Path is read when the dialog opens and written only when OK closes it. Selection and position
 * handlers, a subclass overriding DoSelChanged, and a shell-style callback through
 * SHBrowseForFolderA are all driven the same way.
 */
#include "tool/BrwsFldr.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Runs Execute and hands the open dialog to Drive, which must close it.
bool ExecuteWith(TBrowseForFolder &Browser, const std::function<void(TBrowseDialog *)> &Drive)
{
    // Stays false if the timer finds no browse dialog as the active modal widget; it is checked
    // after Execute returns.
    bool Seen = false;
    // A zero-delay timer fires from the event loop that Execute runs while the dialog is open.
    QTimer::singleShot(0, [&] {
        auto *Dialog = qobject_cast<TBrowseDialog *>(QApplication::activeModalWidget());
        Seen = Dialog != nullptr;
        if (Dialog)
            Drive(Dialog);
    });
    // Returns only after Drive has closed the dialog; true means it was accepted with OK.
    const bool Result = Browser.Execute();
    EXPECT_TRUE(Seen);
    return Result;
}

QFileSystemModel *ModelOf(TBrowseDialog *Dialog)
{
    // Tests look up folders by path through this file system model.
    return qobject_cast<QFileSystemModel *>(Dialog->tvFolders->model());
}

// Remembers the dialog seen by the selection hook, and may force OK on.
class TTestBrowser : public TBrowseForFolder
{
public:
    // When set, the override turns OK on whatever the dialog decided.
    bool ForceOk = false;
    // Whatever DialogWnd returned at each hook call, checked afterwards to be non-null.
    std::vector<TBrowseDialog *> HookDialogs;
    // Lets a test read DialogWnd outside a hook, where it is expected to be null.
    TBrowseDialog *DialogNow() const { return DialogWnd(); }

protected:
    // Receives the OK state the dialog proposed for the new selection; this override can only
    // raise it.
    void DoSelChanged(const QString &, bool &EnableOk) override
    {
        HookDialogs.push_back(DialogWnd());
        if (ForceOk)
            EnableOk = true;
    }
};

class BrwsFldrTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    // The paths are built from Dir when the fixture is constructed; SetUp creates the folders.
    QString A = Dir.filePath("a");
    QString B = Dir.filePath("b");

    void SetUp() override
    {
        // mkpath creates a and a/inner in one call.
        ASSERT_TRUE(QDir().mkpath(A + "/inner"));
        ASSERT_TRUE(QDir().mkpath(B));
    }
};

TEST_F(BrwsFldrTest, FlagsAndStatusTextFollowTheProperties)
{
    const struct {
        const char *name;
        bool newStyle, editBox;
        const char *status;
        unsigned flags;
        bool statusShown;
    } cases[] = {
        {"new style: status text still sent", true, false, "Pick one", BIF_NEWDIALOGSTYLE, false},
        {"old style without status", false, false, "", 0, false},
        {"old style with edit box", false, true, "", BIF_EDITBOX, false},
        {"old style with status", false, false, "Pick one", BIF_STATUSTEXT, true},
        {"new style with edit box", true, true, "", BIF_NEWDIALOGSTYLE | BIF_EDITBOX, false},
    };
    // The label carries the status text in every case but is shown only in old style with status.
    // For example, new style with "Pick one" gives flags BIF_NEWDIALOGSTYLE, label text "Pick one"
    // and a hidden label.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TBrowseForFolder Browser;
        Browser.NewDialogStyle = c.newStyle;
        Browser.EditBox = c.editBox;
        Browser.StatusText = c.status;
        Browser.Title = "Source folder";
        Browser.Path = A;
        EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
            EXPECT_EQ(Dialog->Flags(), c.flags);
            EXPECT_EQ(Dialog->lblStatus->text(), c.status);
            EXPECT_EQ(Dialog->lblStatus->isVisible(), c.statusShown);
            EXPECT_EQ(Dialog->edtFolder->isVisible(), c.editBox);
            EXPECT_EQ(Dialog->btnNewFolder->isVisible(), c.newStyle);
            EXPECT_EQ(Dialog->lblTitle->text(), "Source folder");
            // Cancel makes Execute return false.
            Dialog->btnCancel->click();
        }));
        EXPECT_EQ(Browser.Path, A); // kept when cancelled
    }
}

TEST_F(BrwsFldrTest, PathOpensTheDialogAndTakesTheChoice)
{
    TBrowseForFolder Browser;
    Browser.NewDialogStyle = true;
    std::vector<std::pair<QString, bool>> Changes;
    // The handler gets the browser itself as Sender, plus the OK state the dialog proposed.
    Browser.SetOnSelChanged([&](QObject *Sender, const QString &Path, bool &EnableOk) {
        EXPECT_EQ(Sender, &Browser);
        Changes.emplace_back(Path, EnableOk);
    });
    Browser.Path = A;
    EXPECT_TRUE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        EXPECT_EQ(Dialog->SelectedPath(), A);
        EXPECT_TRUE(Dialog->btnOK->isEnabled());
        // SelectPath moves the tree's selection, which reports another change.
        ASSERT_TRUE(Dialog->SelectPath(B));
        EXPECT_EQ(Browser.Path, A); // not touched while the dialog is open
        Dialog->btnOK->click();
    }));
    EXPECT_EQ(Browser.Path, B);
    // More changes may come between the first and the last, so only the two ends are checked.
    ASSERT_GE(Changes.size(), 2u);
    EXPECT_EQ(Changes.front(), std::make_pair(A, true));
    EXPECT_EQ(Changes.back(), std::make_pair(B, true));

    // the next run opens on the folder chosen last
    EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        EXPECT_EQ(Dialog->SelectedPath(), B);
        // Rejecting works like Cancel and leaves Path at the folder chosen last.
        Dialog->reject();
    }));
    EXPECT_EQ(Browser.Path, B);
}

// The preset folder is in view once the tree has read and sorted its neighbours, also when
// many come before it.
TEST_F(BrwsFldrTest, PresetFolderIsScrolledIntoView)
{
    const QString Many = Dir.filePath("many");
    // Eighty sibling folders f00 to f79, so the preset folder comes last among many.
    for (int I = 0; I < 80; ++I)
        ASSERT_TRUE(QDir().mkpath(Many + QString::asprintf("/f%02d", I)));
    TBrowseForFolder Browser;
    Browser.NewDialogStyle = true;
    Browser.Path = Many + "/f79";
    EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        QTreeView *Tree = Dialog->tvFolders;
        const QModelIndex Parent = ModelOf(Dialog)->index(Many);
        // The model reads folders in the background; the check waits until all 80 rows are in
        // before looking at the scroll position.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ModelOf(Dialog)->rowCount(Parent) == 80; }));
        // qWaitFor keeps the event loop running until the current row is inside the viewport or
        // the wait times out.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return Tree->viewport()->rect().contains(Tree->visualRect(Tree->currentIndex()));
        }));
        EXPECT_EQ(Dialog->SelectedPath(), Many + "/f79");
        // the rows before it are there, so it is not simply the only row shown
        EXPECT_FALSE(Tree->viewport()->rect().contains(
            Tree->visualRect(ModelOf(Dialog)->index(Many + "/f00"))));
        Dialog->reject();
    }));
}

TEST_F(BrwsFldrTest, EmptyPathOpensOnTheRoot)
{
    // With no Path set, the dialog starts at the file system root.
    TBrowseForFolder Browser;
    QStringList Changes;
    Browser.SetOnSelChanged([&](QObject *, const QString &Path, bool &) { Changes << Path; });
    EXPECT_TRUE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        EXPECT_EQ(Dialog->SelectedPath(), "/");
        Dialog->btnOK->click();
    }));
    // Exactly one change, for the root, reported when the dialog opens.
    EXPECT_EQ(Changes, QStringList{"/"});
    EXPECT_EQ(Browser.Path, "/");
}

TEST_F(BrwsFldrTest, HandlerCanVetoOk)
{
    TBrowseForFolder Browser;
    Browser.Path = A;
    // This handler always vetoes, so OK stays disabled even for a folder that exists.
    Browser.SetOnSelChanged([](QObject *, const QString &, bool &EnableOk) { EnableOk = false; });
    EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        EXPECT_EQ(Dialog->SelectedPath(), A);
        EXPECT_FALSE(Dialog->btnOK->isEnabled());
        Dialog->btnOK->click(); // a disabled button does nothing
        Dialog->btnCancel->click();
    }));
    EXPECT_EQ(Browser.Path, A);
}

TEST_F(BrwsFldrTest, MissingFolderDisablesOkUnlessTheHookEnablesIt)
{
    // Runs once with the subclass leaving OK as the dialog decided, and once with it forcing OK
    // on.
    for (const bool Force : {false, true}) {
        SCOPED_TRACE(Force ? "hook forces OK" : "no hook");
        // Recreates b, which the previous pass deleted.
        ASSERT_TRUE(QDir().mkpath(B));
        TTestBrowser Browser;
        Browser.ForceOk = Force;
        Browser.Path = A;
        const bool Result = ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
            // The index is taken while b still exists, so it stays valid in the model after the
            // folder is deleted.
            const QModelIndex Gone = ModelOf(Dialog)->index(B);
            ASSERT_TRUE(Gone.isValid());
            ASSERT_TRUE(QDir(B).removeRecursively());
            Dialog->tvFolders->setCurrentIndex(Gone); // the tree has not noticed yet
            EXPECT_EQ(Dialog->SelectedPath(), B);
            // The dialog disables OK for a folder that no longer exists; only the forcing hook
            // turns it back on.
            EXPECT_EQ(Dialog->btnOK->isEnabled(), Force);
            EXPECT_EQ(Browser.DialogNow(), nullptr); // only set while a change is handled
            Dialog->btnOK->click();
            // When OK was disabled the click did nothing, so the dialog is still open and is
            // rejected here.
            if (Dialog->isVisible())
                Dialog->reject();
        });
        EXPECT_EQ(Result, Force);
        // Path takes b only when OK was accepted, even though b no longer exists.
        EXPECT_EQ(Browser.Path, Force ? B : A);
        ASSERT_FALSE(Browser.HookDialogs.empty());
        // The hook ran at least once, and DialogWnd was set in every call.
        for (TBrowseDialog *Seen : Browser.HookDialogs)
            EXPECT_NE(Seen, nullptr);
    }
}

TEST_F(BrwsFldrTest, ExceptionOfAHandlerIsShownAndClearsTheDialog)
{
    QStringList Shown;
    // Records messages instead of showing them; the old handler is restored once the dialog has
    // closed.
    const TMessageHandler Old = SetMessageHandler([&](const QString &Msg, TMsgDlgType, int) {
        Shown << Msg;
        return int(mrOk);
    });
    TTestBrowser Browser;
    Browser.Path = A;
    Browser.SetOnSelChanged(
        [](QObject *, const QString &, bool &) { throw std::runtime_error("no folders today"); });
    EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        // After the exception the dialog pointer is cleared again, and its text is expected at the
        // message handler.
        EXPECT_EQ(Browser.DialogNow(), nullptr);
        Dialog->reject();
    }));
    SetMessageHandler(Old);
    ASSERT_FALSE(Shown.isEmpty());
    EXPECT_EQ(Shown.front(), "no folders today");
}

TEST_F(BrwsFldrTest, PositionHandlerMovesWithoutResizing)
{
    TBrowseForFolder Browser;
    QRect Seen;
    // Receives the opening position and size; only Left and Top are references, so the handler can
    // move the dialog but not resize it.
    Browser.SetOnSetPosition([&](QObject *Sender, int &Left, int &Top, int Width, int Height) {
        EXPECT_EQ(Sender, &Browser);
        Seen = QRect(Left, Top, Width, Height);
        // Moves it 37 pixels down; the test expects top shifted by that much, with left and size
        // unchanged.
        Top += 37;
    });
    EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        const QRect Now = Dialog->frameGeometry();
        EXPECT_EQ(Now.top(), Seen.top() + 37);
        EXPECT_EQ(Now.left(), Seen.left());
        EXPECT_EQ(Now.size(), Seen.size());
        Dialog->reject();
    }));
    // Confirms that the handler ran and got a non-empty size.
    EXPECT_TRUE(Seen.isValid());

    // a handler that changes nothing leaves the dialog where it opened
    QPoint Opened;
    // Replaces the earlier handler; this one only records where the dialog opened.
    Browser.SetOnSetPosition([&](QObject *, int &Left, int &Top, int, int) {
        Opened = {Left, Top};
    });
    EXPECT_FALSE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        EXPECT_EQ(Dialog->frameGeometry().topLeft(), Opened);
        Dialog->reject();
    }));
}

TEST_F(BrwsFldrTest, NewFolderButtonCreatesAndSelects)
{
    // A folder named New Folder already exists, so the button must pick the next free name, with "
    // (2)" added.
    ASSERT_TRUE(QDir().mkpath(A + "/New Folder"));
    TBrowseForFolder Browser;
    Browser.NewDialogStyle = true;
    Browser.Path = A;
    EXPECT_TRUE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        // Creates the folder under the selection and selects it, so OK returns it.
        Dialog->btnNewFolder->click();
        Dialog->btnOK->click();
    }));
    EXPECT_EQ(Browser.Path, A + "/New Folder (2)");
    EXPECT_TRUE(QDir(A + "/New Folder (2)").exists());
}

TEST_F(BrwsFldrTest, EditBoxNamesAFolderBelowTheSelection)
{
    TBrowseForFolder Browser;
    Browser.EditBox = true;
    Browser.Path = A;
    EXPECT_TRUE(ExecuteWith(Browser, [&](TBrowseDialog *Dialog) {
        // The edit box starts with the selected folder's name, not its full path.
        EXPECT_EQ(Dialog->edtFolder->text(), "a");
        // A typed name is taken relative to the selected folder, here giving a/inner.
        Dialog->edtFolder->setText("inner");
        Dialog->btnOK->click();
    }));
    EXPECT_EQ(Browser.Path, A + "/inner");
}

TEST_F(BrwsFldrTest, DialogSpeaksTheShellMessages)
{
    using TCalls = std::vector<std::pair<unsigned, QString>>;
    // Each callback call, as its message plus, for selection changes, the selected path.
    TCalls Calls;
    BROWSEINFOA Info;
    // Old style with status text.
    Info.ulFlags = BIF_STATUSTEXT;
    // The callback gets lParam back as its Data argument, which gives it the call list.
    Info.lParam = reinterpret_cast<LPARAM>(&Calls);
    // Turns the item of a selection change into a path, then disables OK on every change.
    Info.lpfn = [](TBrowseDialog *Wnd, unsigned Msg, LPARAM lParam, LPARAM Data) {
        const auto *Item = reinterpret_cast<const TItemIdList *>(lParam);
        reinterpret_cast<TCalls *>(Data)->emplace_back(
            Msg, Msg == BFFM_SELCHANGED ? SHGetPathFromIDListA(Item) : QString());
        if (Msg == BFFM_SELCHANGED)
            Wnd->SendMessage(BFFM_ENABLEOK, 0, 0);
        return 0;
    };
    QTimer::singleShot(0, [&] {
        auto *Dialog = qobject_cast<TBrowseDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        // Before the timer runs, the dialog has already sent initialisation and then a selection
        // of the root, in that order.
        EXPECT_EQ(Calls, TCalls({{BFFM_INITIALIZED, ""}, {BFFM_SELCHANGED, "/"}}));
        EXPECT_FALSE(Dialog->btnOK->isEnabled()); // the callback's word overrides
        const TItemIdList Item{A};
        // Setting the selection through a message also reports a change to the callback.
        Dialog->SendMessage(BFFM_SETSELECTIONA, 0, reinterpret_cast<LPARAM>(&Item));
        EXPECT_EQ(Calls.back(), std::make_pair(BFFM_SELCHANGED, A));
        const QByteArray Status = "Status text";
        Dialog->SendMessage(BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(Status.constData()));
        EXPECT_EQ(Dialog->lblStatus->text(), "Status text");
        // The callback disabled OK again after that change.
        EXPECT_FALSE(Dialog->btnOK->isEnabled());
        // A nonzero lParam turns OK on, so the click accepts.
        Dialog->SendMessage(BFFM_ENABLEOK, 0, 1);
        Dialog->btnOK->click();
    });
    // After OK it holds the folder selected last.
    const PItemIdList Chosen = SHBrowseForFolderA(Info);
    ASSERT_NE(Chosen, nullptr);
    EXPECT_EQ(SHGetPathFromIDListA(Chosen.get()), A);
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication, created before any test runs.
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
