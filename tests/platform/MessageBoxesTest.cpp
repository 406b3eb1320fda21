/*
 * Checks the message boxes that MessageDlg shows once InstallMessageBoxes has run: the modal
 * result each button returns, the title, text, icon and left-to-right button order for each dialog
 * kind, and which buttons Enter and Escape take. Every check goes through AnswerBox, which queues
 * a zero-delay timer before making the modal call, so the callback runs inside the box's event
 * loop and can inspect and close the box. The fixture installs the boxes before each test and
 * passes nullptr to SetMessageHandler after it. main creates the QApplication that the widgets
 * need before any test runs.
 */
#include "platform/ui/MessageBoxes.h"

#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Runs Answer on the box as soon as it is shown; a box that never shows fails the check.
int AnswerBox(const std::function<void(QMessageBox *)> &Answer, const QString &Msg,
    TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    bool Seen = false;
    // The timer is queued before MessageDlg is entered, so it fires from inside the box's modal
    // loop, when the active modal widget is the box itself.
    QTimer::singleShot(0, [&] {
        auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        Seen = Box != nullptr;
        if (Box)
            Answer(Box);
    });
    // MessageDlg returns only after the callback has clicked, keyed or closed the box.
    const int Result = MessageDlg(Msg, DlgType, Buttons);
    EXPECT_TRUE(Seen);
    return Result;
}

// The captions left to right, as laid out on screen.
QStringList CaptionsInOrder(QMessageBox *Box)
{
    QList<QAbstractButton *> Buttons = Box->buttons();
    // Sorting by the global x of each button's top-left corner gives the order on screen, whatever
    // order buttons() returns them in.
    std::sort(Buttons.begin(), Buttons.end(), [](QAbstractButton *A, QAbstractButton *B) {
        return A->mapToGlobal(QPoint()).x() < B->mapToGlobal(QPoint()).x();
    });
    QStringList Captions;
    int LastX = -1;
    for (QAbstractButton *Button : Buttons) {
        // LastX starts at -1 so that a button at x 0 passes. Two buttons with equal x would be
        // stacked, not side by side, and fail this check.
        EXPECT_GT(Button->mapToGlobal(QPoint()).x(), LastX); // laid out side by side
        LastX = Button->mapToGlobal(QPoint()).x();
        Captions.append(Button->text());
    }
    return Captions;
}

void Click(QMessageBox *Box, const QString &Caption)
{
    for (QAbstractButton *Button : Box->buttons())
        if (Button->text() == Caption) {
            Button->click();
            return;
        }
    ADD_FAILURE() << "no button " << Caption.toStdString();
    // Rejecting the box ends its modal loop, so a missing caption is reported as a failure instead
    // of leaving MessageDlg waiting.
    Box->reject();
}

class MessageBoxesTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallMessageBoxes(); }
    // Undoes the setup after every test, so each test starts from its own InstallMessageBoxes
    // call.
    void TearDown() override { SetMessageHandler(nullptr); }
};

TEST_F(MessageBoxesTest, ButtonsGiveTheirModalResults)
{
    const struct {
        TMsgDlgButtons buttons;
        const char *click;
        int expected;
    } cases[] = {
        {mbYes | mbNo | mbCancel, "&Yes", mrYes},
        {mbYes | mbNo | mbCancel, "&No", mrNo},
        {mbYes | mbNo | mbCancel, "Cancel", mrCancel},
        {mbYes | mbNo | mbYesToAll, "Yes to &All", mrYesToAll},
        {mbOK, "OK", mrOk},
        {mbAbort | mbRetry | mbIgnore, "&Retry", mrRetry},
        {mbYes | mbNoToAll, "N&o to All", mrNoToAll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.click);
        EXPECT_EQ(AnswerBox([&](QMessageBox *Box) { Click(Box, c.click); }, "Question?",
                      TMsgDlgType::mtConfirmation, c.buttons),
            c.expected);
    }
}

TEST_F(MessageBoxesTest, LooksAsTheKindAndSetAsk)
{
    // This name is what the box is expected to show as its window title.
    QApplication::setApplicationName("Tambrix Tool");
    QStringList Captions;
    AnswerBox(
        [&](QMessageBox *Box) {
            EXPECT_EQ(Box->windowTitle(), "Tambrix Tool");
            EXPECT_EQ(Box->text(), "File a.jpg already exists. Replace?");
            EXPECT_EQ(Box->icon(), QMessageBox::Warning);
            Captions = CaptionsInOrder(Box);
            Box->reject();
        },
        "File a.jpg already exists. Replace?", TMsgDlgType::mtWarning,
        mbYesToAll | mbAll | mbNoToAll | mbIgnore | mbRetry | mbAbort | mbCancel | mbOK | mbNo
            | mbYes);
    // The flags were passed in reverse order, yet the captions come back in this fixed order, so
    // the layout does not follow the order of the flags.
    EXPECT_EQ(Captions,
        QStringList({"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All",
            "N&o to All", "Yes to &All"}));

    const struct {
        TMsgDlgType type;
        QMessageBox::Icon icon;
    } kinds[] = {
        {TMsgDlgType::mtError, QMessageBox::Critical},
        {TMsgDlgType::mtInformation, QMessageBox::Information},
        {TMsgDlgType::mtConfirmation, QMessageBox::Question},
        {TMsgDlgType::mtCustom, QMessageBox::NoIcon},
    };
    // Every kind is shown with OK alone, and accept closes the box once its icon has been checked.
    for (const auto &k : kinds)
        AnswerBox(
            [&](QMessageBox *Box) {
                EXPECT_EQ(Box->icon(), k.icon);
                Box->accept();
            },
            "text", k.type, mbOK);
}

TEST_F(MessageBoxesTest, EnterAndEscapeKeys)
{
    const struct {
        const char *name;
        TMsgDlgButtons buttons;
        Qt::Key key;
        int expected;
    } cases[] = {
        {"enter takes Yes", mbYes | mbNo | mbCancel, Qt::Key_Return, mrYes},
        {"enter takes OK", mbOK | mbCancel, Qt::Key_Return, mrOk},
        {"escape takes Cancel", mbYes | mbNo | mbCancel, Qt::Key_Escape, mrCancel},
        {"escape takes No without Cancel", mbYes | mbNo | mbYesToAll, Qt::Key_Escape, mrNo},
        {"escape takes OK alone", mbOK, Qt::Key_Escape, mrOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The escape cases show the fallback: Escape takes Cancel when it is present, No when
        // there is no Cancel, and OK when OK is the only button.
        EXPECT_EQ(AnswerBox([&](QMessageBox *Box) { QTest::keyClick(Box, c.key); }, "?",
                      TMsgDlgType::mtConfirmation, c.buttons),
            c.expected);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before any test creates a box, so it is built first and
    // lives through the whole of RUN_ALL_TESTS.
    QApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
