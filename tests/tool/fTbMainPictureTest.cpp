// The main window's picture commands on real files in a temporary folder, with the
// questions and the file dialogs answered by script.
#include "tests/tool/ModalScript.h"
#include "tool/Application.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString SaveChanges = QStringLiteral("Save changes?");

QString Replace(const QString &Path)
{
    return QStringLiteral("File ") + Path + QStringLiteral(" already exists. Replace?");
}

QByteArray Head(const QString &FileName, int Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.read(Bytes) : QByteArray();
}

QByteArray Content(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// The file's kind by its first bytes, whatever its name says.
QString KindOf(const QString &FileName)
{
    const QByteArray Start = Head(FileName, 4);
    if (Start.startsWith("BM"))
        return QStringLiteral("BMP");
    if (Start.startsWith("\xFF\xD8"))
        return QStringLiteral("JPEG");
    if (Start.startsWith("GIF8"))
        return QStringLiteral("GIF");
    return QStringLiteral("?");
}

QImage Filled(int W, int H, QRgb Color)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Color);
    return Image;
}

// The picture's colour at a point, as the bitmap holds it.
QRgb PixelOf(TBitmap &Bitmap, int X, int Y)
{
    return Bitmap.ToImage().pixel(X, Y) & 0xFFFFFF;
}

} // namespace

class TfrmTbMainPictureTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TfrmTbMain> Form;
    std::unique_ptr<QTemporaryDir> Dir;
    // one script of each kind per test, so that no question or dialog is left unanswered
    std::unique_ptr<TQuestionScript> Questions;
    std::unique_ptr<TModalScript> Dialogs;

    // Forgets the questions asked and the answers not used.
    void Reset()
    {
        Questions->Asked.clear();
        Questions->Answers.clear();
    }

    QString Path(const QString &Name) const { return Dir->filePath(Name); }

    // Writes a BMP file of one colour through Qt's own writer.
    void WriteBmp(const QString &Name, int W, int H, QRgb Color)
    {
        QVERIFY(Filled(W, H, Color).save(Path(Name), "BMP"));
    }

    // a.bmp red 40x30, b.bmp green 50x20, c.bmp blue 30x30
    void WriteFolder()
    {
        WriteBmp(QStringLiteral("a.bmp"), 40, 30, 0xFF0000);
        WriteBmp(QStringLiteral("b.bmp"), 50, 20, 0x00FF00);
        WriteBmp(QStringLiteral("c.bmp"), 30, 30, 0x0000FF);
    }

    void Show()
    {
        Form->FShown = true;
        Form->FTitle = QStringLiteral("Pics");
        Form->dlgOpen.Filter = QString::fromUtf8(OpenPictureFilter);
        Form->dlgSave.Filter = QString::fromUtf8(SavePictureFilter);
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(900, 700);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }

    // Opens a.bmp and marks it changed, as a resize would, with a known colour in it.
    void OpenChangedPicture()
    {
        Form->FModified = false;
        QVERIFY(Form->OpenPicture(Path(QStringLiteral("a.bmp"))));
        Form->SaveUndo();
        Form->imgMain->Bitmap().AssignImage(Filled(20, 10, 0xFFFF00));
        Form->imgMain->PictureChanged();
        QVERIFY(Form->FModified);
    }

    QString Panel(int Index) const { return Form->barStatus->PanelText(Index); }
    QSize Picture() const { return Form->imgMain->PictureSize(); }

private slots:
    void init()
    {
        Questions = std::make_unique<TQuestionScript>();
        Dialogs = std::make_unique<TModalScript>();
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        Form = std::make_unique<TfrmTbMain>();
        Show();
        WriteFolder();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup()
    {
        QVERIFY(Dialogs->Unexpected.isEmpty());
        QCOMPARE(Dialogs->Pending(), 0);
        Form.reset();
        Dir.reset();
        Dialogs.reset();
        Questions.reset();
    }

    void OpenShowsTheFileAndItsPlaceInTheFolder()
    {
        QVERIFY(Form->OpenPicture(Path(QStringLiteral("B.BMP"))));
        QCOMPARE(Form->FFileName, Path(QStringLiteral("b.bmp")));
        QCOMPARE(Picture(), QSize(50, 20));
        QCOMPARE(PixelOf(Form->imgMain->Bitmap(), 10, 10), QRgb(0x00FF00));
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics [b.bmp]"));
        QCOMPARE(Panel(1), QStringLiteral("2/3"));
        QCOMPARE(Panel(2), QStringLiteral("b.bmp"));
        QCOMPARE(Panel(3), QStringLiteral("50x20"));
        QCOMPARE(Panel(4), QStringLiteral("100%"));
        QVERIFY(Form->pnlBack->isVisible());
        QVERIFY(!Form->FModified);
        QVERIFY(Form->actNext->isEnabled() && Form->actPrev->isEnabled());
        QVERIFY(Form->actFileSave->isEnabled() && Form->actText->isEnabled());
        QVERIFY(!Form->actUndo->isEnabled());

        // next and previous walk the folder list with the buttons
        Form->btnRight->click();
        QCOMPARE(Form->FFileName, Path(QStringLiteral("c.bmp")));
        QCOMPARE(Panel(1), QStringLiteral("3/3"));
        QVERIFY(!Form->actNext->isEnabled());
        Form->btnPrev->click();
        Form->btnPrev->click();
        QCOMPARE(Form->FFileName, Path(QStringLiteral("a.bmp")));
        QCOMPARE(PixelOf(Form->imgMain->Bitmap(), 0, 0), QRgb(0xFF0000));
        QVERIFY(!Form->actPrev->isEnabled());
        QVERIFY(Questions->Asked.isEmpty());

        // the open command runs the open dialog, which keeps its last path
        int OpenedOn = 0;
        Dialogs->Add(FileDialogStep(Path(QStringLiteral("c.bmp")), 0, &OpenedOn));
        Form->actFileOpen->trigger();
        QCOMPARE(OpenedOn, 1);
        QCOMPARE(Form->FFileName, Path(QStringLiteral("c.bmp")));
        QCOMPARE(Form->dlgOpen.FileName, Path(QStringLiteral("c.bmp")));
        QVERIFY(Dialogs->Unexpected.isEmpty());
    }

    // The save dialog's start entry from the current name, and the written name and kind
    // from the entry chosen and the name typed.
    void SaveNameAndFileType()
    {
        QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("my.photos")));
        const struct {
            const char *Current; // the picture's file name; empty: unnamed
            int StartEntry;
            const char *Typed;
            int Entry; // 0 keeps the start entry
            const char *Written;
            const char *Kind;
        } Cases[] = {
            {"holiday.jpeg", 2, "holiday.jpeg", 0, "holiday.jpg", "JPEG"},
            {"", 1, "my.picture", 3, "my.gif", "GIF"},
            {"", 1, "scan", 3, "scan.gif", "GIF"},
            {"", 1, "my.photos/scan", 2, "my.photos/scan.jpg", "JPEG"},
            {"x.bmp", 1, "photo.jpg", 1, "photo.bmp", "BMP"},
            {"anim.GIF", 3, "anim.GIF", 0, "anim.gif", "GIF"},
            {"shot.png", 1, "shot.png", 0, "shot.bmp", "BMP"},
            {"scan.tiff", 1, "scan.tiff", 2, "scan.jpg", "JPEG"},
        };
        for (const auto &Case : Cases) {
            const QString Written = Path(QString::fromUtf8(Case.Written));
            Form->imgMain->Bitmap().AssignImage(Filled(16, 12, 0x0000FF));
            Form->ShowPicture(1);
            if (*Case.Current)
                Form->FFileName = Path(QString::fromUtf8(Case.Current));
            Reset();
            int OpenedOn = 0;
            Dialogs->Add(
                FileDialogStep(Path(QString::fromUtf8(Case.Typed)), Case.Entry, &OpenedOn));
            Form->actFileSave->trigger();
            QVERIFY2(OpenedOn == Case.StartEntry, Case.Typed);
            QVERIFY2(Questions->Asked.isEmpty(), Case.Typed);
            QVERIFY2(KindOf(Written) == QString::fromUtf8(Case.Kind), Case.Written);
            QCOMPARE(QImage(Written).size(), QSize(16, 12));
            QCOMPARE(Form->FFileName, Written);
            QVERIFY(!Form->FModified);
            QVERIFY(Dialogs->Unexpected.isEmpty());
        }
        // only the named kinds were written, nothing under the typed names
        QVERIFY(!QFile::exists(Path(QStringLiteral("my.picture"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("photo.jpg"))));
        QVERIFY(!QFile::exists(Path(QStringLiteral("holiday.jpeg"))));
    }

    // The save command makes the saved file the current one, also in another folder.
    void SaveCommandMovesTheFolderListToTheSavedFile()
    {
        QVERIFY(Form->OpenPicture(Path(QStringLiteral("b.bmp"))));
        QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("other")));
        WriteBmp(QStringLiteral("other/m.bmp"), 5, 5, 0x808080);
        WriteBmp(QStringLiteral("other/z.bmp"), 5, 5, 0x808080);
        Dialogs->Add(FileDialogStep(Path(QStringLiteral("other/n")), 1));
        Form->actFileSave->trigger();
        QCOMPARE(Form->lstFiles->Directory(), QDir(Path(QStringLiteral("other"))).absolutePath());
        QCOMPARE(Form->lstFiles->Items(), QStringList({"m.bmp", "n.bmp", "z.bmp"}));
        QCOMPARE(Panel(1), QStringLiteral("2/3"));
        QCOMPARE(Panel(2), QStringLiteral("n.bmp"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics [n.bmp]"));
        QVERIFY(Form->actNext->isEnabled() && Form->actPrev->isEnabled());
        Form->actNext->trigger();
        QCOMPARE(Form->FFileName, Path(QStringLiteral("other/z.bmp")));

        // saving into the folder shown reads it again
        Dialogs->Add(FileDialogStep(Path(QStringLiteral("other/a")), 1));
        Form->actFileSave->trigger();
        QCOMPARE(Form->lstFiles->Items(), QStringList({"a.bmp", "m.bmp", "n.bmp", "z.bmp"}));
        QCOMPARE(Panel(1), QStringLiteral("1/4"));
        QVERIFY(Dialogs->Unexpected.isEmpty());
    }

    // Open, next and paste on a changed picture, for every way the questions can go.
    void CommandsOnAChangedPictureAsk()
    {
        enum TCommand { cmOpen, cmNext, cmPaste };
        enum TFlow { Cancel, No, YesDialogCancelled, YesOverwriteNo, YesSaved };
        const struct {
            TCommand Command;
            TFlow Flow;
        } Cases[] = {{cmOpen, Cancel}, {cmOpen, No}, {cmOpen, YesDialogCancelled},
            {cmOpen, YesOverwriteNo}, {cmOpen, YesSaved}, {cmNext, Cancel}, {cmNext, No},
            {cmNext, YesDialogCancelled}, {cmNext, YesOverwriteNo}, {cmNext, YesSaved},
            {cmPaste, Cancel}, {cmPaste, No}, {cmPaste, YesDialogCancelled},
            {cmPaste, YesOverwriteNo}, {cmPaste, YesSaved}};
        const QString Saved = Path(QStringLiteral("saved.bmp"));
        const QString Existing = Path(QStringLiteral("c.bmp"));
        const QByteArray ExistingContent = Content(Existing);
        for (const auto &Case : Cases) {
            const QByteArray Name =
                QByteArray::number(Case.Command) + '/' + QByteArray::number(Case.Flow);
            QFile::remove(Saved);
            OpenChangedPicture();
            Reset();
            QStringList Expected{SaveChanges};
            switch (Case.Flow) {
            case Cancel:
                Questions->Answers = {mrCancel};
                break;
            case No:
                Questions->Answers = {mrNo};
                break;
            case YesDialogCancelled:
                Questions->Answers = {mrYes};
                Dialogs->Add(FileDialogStep(QString()));
                break;
            case YesOverwriteNo:
                Questions->Answers = {mrYes, mrNo};
                Dialogs->Add(FileDialogStep(Existing, 1));
                Expected << Replace(Existing);
                break;
            case YesSaved:
                Questions->Answers = {mrYes};
                Dialogs->Add(FileDialogStep(Saved, 1));
                break;
            }
            QGuiApplication::clipboard()->setImage(Filled(7, 9, 0x00FFFF));
            bool Result = true;
            switch (Case.Command) {
            case cmOpen:
                Result = Form->OpenPicture(Path(QStringLiteral("b.bmp")));
                break;
            case cmNext:
                Form->actNext->trigger();
                break;
            case cmPaste:
                Form->actPaste->trigger();
                break;
            }
            QVERIFY2(Questions->Asked == Expected, Name);
            QVERIFY2(Dialogs->Pending() == 0 && Dialogs->Unexpected.isEmpty(), Name);
            const bool WentOn = Case.Flow == No || Case.Flow == YesSaved;
            if (Case.Command == cmOpen)
                QVERIFY2(Result == WentOn, Name);
            if (WentOn) {
                const QSize Shown = Case.Command == cmPaste ? QSize(7, 9) : QSize(50, 20);
                QVERIFY2(Picture() == Shown, Name);
                QVERIFY2(Form->FModified == (Case.Command == cmPaste), Name);
            } else {
                // the changed picture stays, named and changed as it was
                QVERIFY2(Picture() == QSize(20, 10), Name);
                QVERIFY2(Form->FFileName == Path(QStringLiteral("a.bmp")), Name);
                QVERIFY2(Form->FModified, Name);
                QVERIFY2(Form->lstFiles->ItemIndex() == 0, Name);
                QVERIFY2(Form->actUndo->isEnabled(), Name);
            }
            // the changed picture was written only when asked to
            QVERIFY2(QFile::exists(Saved) == (Case.Flow == YesSaved), Name);
            if (Case.Flow == YesSaved) {
                QCOMPARE(QImage(Saved).size(), QSize(20, 10));
                QCOMPARE(QImage(Saved).pixel(3, 3) & 0xFFFFFF, QRgb(0xFFFF00));
            }
            QVERIFY2(Content(Existing) == ExistingContent, Name);
        }
    }

    // A picture saved through the question into the folder shown: next goes on from the
    // old neighbour, and the new file is not listed until the folder is read again.
    void SaveBeforeNextKeepsTheFolderList()
    {
        OpenChangedPicture();
        Questions->Answers = {mrYes};
        Dialogs->Add(FileDialogStep(Path(QStringLiteral("aa")), 1));
        Form->actNext->trigger();
        QVERIFY(QFile::exists(Path(QStringLiteral("aa.bmp"))));
        QCOMPARE(Form->FFileName, Path(QStringLiteral("b.bmp")));
        QCOMPARE(Form->lstFiles->Items(), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
        QCOMPARE(Panel(1), QStringLiteral("2/3"));
    }

    void OpenDialogCancelledAsksNothing()
    {
        OpenChangedPicture();
        Dialogs->Add(FileDialogStep(QString()));
        Form->actFileOpen->trigger();
        QVERIFY(Questions->Asked.isEmpty());
        QVERIFY(Form->FModified);
        QCOMPARE(Picture(), QSize(20, 10));
        QCOMPARE(Dialogs->Pending(), 0);
    }

    // The close box and exit, on a changed picture for every way the questions can go, and
    // on an unchanged picture or none, which leave without a question.
    void LeavingAsksBeforeAChangedPictureIsDropped()
    {
        enum TRoad { CloseBox, Exit };
        enum TFlow { NoPicture, Unchanged, Cancel, YesDialogCancelled, YesSaved, No };
        const struct {
            TRoad Road;
            TFlow Flow;
        } Cases[] = {{CloseBox, NoPicture}, {CloseBox, Unchanged}, {CloseBox, Cancel},
            {CloseBox, YesDialogCancelled}, {CloseBox, YesSaved}, {CloseBox, No}, {Exit, NoPicture},
            {Exit, Unchanged}, {Exit, Cancel}, {Exit, YesDialogCancelled}, {Exit, YesSaved},
            {Exit, No}};
        const QString Saved = Path(QStringLiteral("saved.bmp"));
        const QByteArray Opened = Content(Path(QStringLiteral("a.bmp")));
        for (const auto &Case : Cases) {
            const QByteArray Name =
                QByteArray::number(Case.Road) + '/' + QByteArray::number(Case.Flow);
            QFile::remove(Saved);
            Form = std::make_unique<TfrmTbMain>();
            Show();
            if (Case.Flow == Unchanged)
                QVERIFY(Form->OpenPicture(Path(QStringLiteral("a.bmp"))));
            else if (Case.Flow != NoPicture)
                OpenChangedPicture();
            Reset();
            switch (Case.Flow) {
            case Cancel:
                Questions->Answers = {mrCancel};
                break;
            case YesDialogCancelled:
                Questions->Answers = {mrYes};
                Dialogs->Add(FileDialogStep(QString()));
                break;
            case YesSaved:
                Questions->Answers = {mrYes};
                Dialogs->Add(FileDialogStep(Saved, 1));
                break;
            case No:
                Questions->Answers = {mrNo};
                break;
            default:
                break;
            }
            if (Case.Road == CloseBox)
                Form->close(); // sends the close event, as the window manager's close box does
            else
                Form->mniExit->trigger();

            const bool Asked = Case.Flow != NoPicture && Case.Flow != Unchanged;
            const bool Ended = !Asked || Case.Flow == YesSaved || Case.Flow == No;
            QVERIFY2(Questions->Asked == (Asked ? QStringList{SaveChanges} : QStringList()), Name);
            QVERIFY2(Dialogs->Pending() == 0 && Dialogs->Unexpected.isEmpty(), Name);
            QVERIFY2(Form->isVisible() == !Ended, Name);
            if (!Ended) {
                // the changed picture stays, named and changed as it was
                QVERIFY2(Picture() == QSize(20, 10), Name);
                QVERIFY2(Form->FFileName == Path(QStringLiteral("a.bmp")), Name);
                QVERIFY2(Form->FModified, Name);
                QVERIFY2(Form->actUndo->isEnabled(), Name);
            }
            // written only when asked to, and then the changed picture
            QStringList Files{"a.bmp", "b.bmp", "c.bmp"};
            if (Case.Flow == YesSaved) {
                Files << QStringLiteral("saved.bmp");
                QCOMPARE(QImage(Saved).size(), QSize(20, 10));
                QCOMPARE(QImage(Saved).pixel(3, 3) & 0xFFFFFF, QRgb(0xFFFF00));
            }
            QVERIFY2(QDir(Dir->path()).entryList(QDir::Files, QDir::Name) == Files, Name);
            QVERIFY2(Content(Path(QStringLiteral("a.bmp"))) == Opened, Name);
        }
    }

    void UndoGivesBackTheCopyOnce()
    {
        OpenChangedPicture();
        QVERIFY(Form->actUndo->isEnabled());
        Form->btnUndo->click();
        QCOMPARE(Picture(), QSize(40, 30));
        QCOMPARE(PixelOf(Form->imgMain->Bitmap(), 5, 5), QRgb(0xFF0000));
        QCOMPARE(Panel(3), QStringLiteral("40x30"));
        QVERIFY(Form->FModified); // undo never clears it
        QVERIFY(!Form->actUndo->isEnabled());
        Form->actUndo->trigger(); // a second undo does not run
        QCOMPARE(Picture(), QSize(40, 30));

        // a change, the save command, then undo: the old picture, unchanged by the flag
        OpenChangedPicture();
        Dialogs->Add(FileDialogStep(Path(QStringLiteral("edited")), 1));
        Form->actFileSave->trigger();
        QVERIFY(!Form->FModified);
        QVERIFY(Form->actUndo->isEnabled()); // saving leaves the undo copy
        Form->actUndo->trigger();
        QCOMPARE(Picture(), QSize(40, 30));
        QVERIFY(!Form->FModified);
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics [edited.bmp]"));
        QVERIFY(Form->OpenPicture(Path(QStringLiteral("c.bmp"))));
        QVERIFY(Questions->Asked.isEmpty());
        // showing another picture disables undo
        QVERIFY(!Form->actUndo->isEnabled());
    }

    void PasteTakesAnImageAndIgnoresText()
    {
        QVERIFY(Form->OpenPicture(Path(QStringLiteral("b.bmp"))));
        Form->SaveUndo(); // changed: a paste with an image would ask
        QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
        Form->btnPaste->click();
        QVERIFY(Questions->Asked.isEmpty());
        QCOMPARE(Form->FFileName, Path(QStringLiteral("b.bmp")));
        QCOMPARE(Picture(), QSize(50, 20));

        Form->FModified = false;
        auto *Data = new QMimeData;
        Data->setImageData(Filled(33, 22, 0xFF00FF));
        QGuiApplication::clipboard()->setMimeData(Data);
        Form->btnPaste->click();
        QVERIFY(Questions->Asked.isEmpty());
        QCOMPARE(Picture(), QSize(33, 22));
        QCOMPARE(PixelOf(Form->imgMain->Bitmap(), 32, 21), QRgb(0xFF00FF));
        QVERIFY(Form->FFileName.isEmpty());
        QVERIFY(Form->FModified);
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics [<Noname>]"));
        QVERIFY(Panel(1).isEmpty());
        QVERIFY(Panel(2).isEmpty());
        QCOMPARE(Panel(3), QStringLiteral("33x22"));
        QVERIFY(Form->pnlBack->isVisible());
        QVERIFY(!Form->actUndo->isEnabled());

        // next still follows the folder list of the last file opened, asking first
        QVERIFY(Form->actNext->isEnabled());
        Questions->Answers = {mrNo};
        Form->actNext->trigger();
        QCOMPARE(Questions->Asked, QStringList({SaveChanges}));
        QCOMPARE(Form->FFileName, Path(QStringLiteral("c.bmp")));
    }

    // A listed file that cannot be read: a message, no picture, and the file stays selected.
    void UnreadableFilesLeaveTheWindowWithoutAPicture()
    {
        QFile Damaged(Path(QStringLiteral("b2.jpg")));
        QVERIFY(Damaged.open(QIODevice::WriteOnly));
        Damaged.write("\xFF\xD8\xFF\xE0 not really a JPEG");
        Damaged.close();
        QFile Tiff(Path(QStringLiteral("b3.tif")));
        QVERIFY(Tiff.open(QIODevice::WriteOnly));
        Tiff.write("II*\0");
        Tiff.close();

        // the very first picture fails: nothing is shown and nothing divides by zero
        QVERIFY(!Form->OpenPicture(Path(QStringLiteral("b2.jpg"))));
        QCOMPARE(Questions->Asked,
            QStringList({QStringLiteral("File ") + Path(QStringLiteral("b2.jpg"))
                + QStringLiteral(" could not be read.")}));
        QVERIFY(Form->pnlBack->isHidden());
        QVERIFY(Form->FFileName.isEmpty());
        QCOMPARE(Form->windowTitle(), QStringLiteral("Pics"));
        QVERIFY(Panel(4).isEmpty());
        for (QAction *Action : {Form->actFileSave, Form->actResize, Form->actCrop, Form->actRotate,
                 Form->actText, Form->actFitPage, Form->actUndo})
            QVERIFY(!Action->isEnabled());
        QVERIFY(!Form->btnClose->isEnabled());
        QCOMPARE(
            Form->lstFiles->Items(), QStringList({"a.bmp", "b.bmp", "b2.jpg", "b3.tif", "c.bmp"}));
        QCOMPARE(Form->lstFiles->ItemIndex(), 2);
        Form->actActSize->trigger(); // disabled: no zoom of an empty picture
        Form->CenterPicture();
        QVERIFY(Panel(4).isEmpty());

        // next goes on from its place: the TIFF name fails too, then c.bmp shows
        QVERIFY(Form->actNext->isEnabled() && Form->actPrev->isEnabled());
        Form->actNext->trigger();
        QCOMPARE(Questions->Asked.size(), 2);
        QVERIFY(Questions->Asked.last().contains(Path(QStringLiteral("b3.tif"))));
        QCOMPARE(Form->lstFiles->ItemIndex(), 3);
        Form->actNext->trigger();
        QCOMPARE(Form->FFileName, Path(QStringLiteral("c.bmp")));
        QVERIFY(Form->pnlBack->isVisible());

        // a file gone since the folder was listed, after a shown picture
        QVERIFY(QFile::remove(Path(QStringLiteral("a.bmp"))));
        Form->lstFiles->SetItemIndex(1);
        Form->actPrev->trigger();
        QCOMPARE(Questions->Asked.size(), 3);
        QVERIFY(Questions->Asked.last().contains(Path(QStringLiteral("a.bmp"))));
        QVERIFY(Form->pnlBack->isHidden());
        QCOMPARE(Form->lstFiles->ItemIndex(), 0);
        QVERIFY(!Form->actPrev->isEnabled());
        QVERIFY(Form->actNext->isEnabled());
        // paste brings a picture back
        QGuiApplication::clipboard()->setImage(Filled(4, 4, 0x123456));
        Form->actPaste->trigger();
        QCOMPARE(Picture(), QSize(4, 4));
        QVERIFY(Form->pnlBack->isVisible());
    }

    // A chosen file that the folder list cannot hold is refused before anything changes.
    void UnlistedFilesAreRefused()
    {
        OpenChangedPicture();
        QFile Icon(Path(QStringLiteral("app.ico")));
        QVERIFY(Icon.open(QIODevice::WriteOnly));
        Icon.close();
        const QString Missing = Path(QStringLiteral("gone/x.bmp"));
        const struct {
            QString FileName;
            QString Message;
        } Cases[] = {
            {Icon.fileName(),
                QStringLiteral("File ") + Icon.fileName()
                    + QStringLiteral(" is not a picture file that can be opened.")},
            {Missing, QStringLiteral("File ") + Missing + QStringLiteral(" not found.")},
        };
        for (const auto &Case : Cases) {
            Reset();
            QVERIFY(!Form->OpenPicture(Case.FileName));
            QCOMPARE(Questions->Asked, QStringList({Case.Message}));
            QCOMPARE(Form->FFileName, Path(QStringLiteral("a.bmp")));
            QVERIFY(Form->FModified);
            QCOMPARE(Picture(), QSize(20, 10));
            QCOMPARE(Form->lstFiles->ItemIndex(), 0);
            QCOMPARE(Form->lstFiles->Directory(), QDir(Dir->path()).absolutePath());
        }
    }

    // A write that fails says so, with the reason, and gives false; the old file stays whole.
    void FailedWriteKeepsTheFileAndTheState()
    {
        OpenChangedPicture();
        const QString Target = Path(QStringLiteral("c.bmp"));
        const QByteArray Before = Content(Target);
        QVERIFY(QFile::setPermissions(Target, QFile::ReadOwner));
        Questions->Answers = {mrYes, mrYes, mrOk};
        Dialogs->Add(FileDialogStep(Target, 1));
        Form->actNext->trigger();
        QCOMPARE(Questions->Asked,
            QStringList({SaveChanges, Replace(Target),
                QStringLiteral("Cannot write file \"%1\". Access is denied.").arg(Target)}));
        QCOMPARE(Content(Target), Before);
        QCOMPARE(Form->FFileName, Path(QStringLiteral("a.bmp")));
        QVERIFY(Form->FModified);
        QCOMPARE(Picture(), QSize(20, 10));
        QCOMPARE(Form->lstFiles->ItemIndex(), 0);
    }
};

int main(int argc, char **argv)
{
    TApplication App(argc, argv);
    QTemporaryDir SettingsDir;
    SetSettingsFileName(SettingsDir.filePath(QStringLiteral("tambrix.ini")));
    TfrmSettings Settings;
    frmSettings = &Settings;
    TfrmTbMainPictureTest Test;
    const int Result = QTest::qExec(&Test, argc, argv);
    frmSettings = nullptr;
    return Result;
}

#include "fTbMainPictureTest.moc"
