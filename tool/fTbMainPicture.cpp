// The main window's picture commands: showing a picture, opening a file and moving through
// its folder, the single undo copy, saving with its questions, paste, and leaving.
#include "imaging/uFormats.h"
#include "platform/system/Files.h"
#include "platform/ui/Dialogs.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// The folder list's file for the item at Index: its folder, "/", and the item's text.
QString ListedPath(TFileListBox &List, int Index)
{
    const QString Name = Index >= 0 && Index < List.Count() ? List.Items().at(Index) : QString();
    return List.Directory() + u'/' + Name;
}

} // namespace

// Source 0: the file selected in the folder list; 1: the picture already placed in imgMain,
// which counts as changed.
void TfrmTbMain::ShowPicture(int Source)
{
    pnlBack->setVisible(false);
    actUndo->setEnabled(false);
    ClearView();
    FModified = false;
    if (Source == 0) {
        if (!ReadSelectedFile())
            return;
    } else {
        FModified = true;
    }
    EnablePictureActions(true);
    actFitPage->trigger();
    UpdateCaptionAndStatus();
    pnlBack->setVisible(true);
}

// A file that cannot be read leaves the window without a picture, as the close command
// does, with the file still selected so that next and previous go on from its place.
bool TfrmTbMain::ReadSelectedFile()
{
    const QString FileName = ListedPath(*lstFiles, lstFiles->ItemIndex());
    TBitmap Picture;
    bool Read = false;
    try {
        Read = LoadPictureFile(FileName, Picture) && !Picture.Empty();
    } catch (const std::exception &) {
        // damaged picture data fails when it is decoded
    }
    if (!Read) {
        EnablePictureActions(false);
        MessageDlg(QStringLiteral("File ") + FileName + QStringLiteral(" could not be read."),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    FFileName = FileName;
    imgMain->Bitmap() = std::move(Picture);
    imgMain->PictureChanged();
    return true;
}

bool TfrmTbMain::OpenPicture(const QString &FileName)
{
    QString Path = FileName;
    if (Path.isEmpty()) {
        if (!dlgOpen.Execute(this))
            return false;
        Path = dlgOpen.FileName;
    }
    if (!FolderListHolds(Path))
        return false;
    if (FModified && !SavePicture(true, true))
        return false;
    lstFiles->ApplyFilePath(Path);
    lstFiles->SetItemIndex(lstFiles->IndexOf(QFileInfo(Path).fileName()));
    ShowPicture(0);
    return !FFileName.isEmpty();
}

// The folder list holds the files of its mask only, found by name without regard to case;
// another choice is refused before anything changes.
bool TfrmTbMain::FolderListHolds(const QString &FileName)
{
    TFileListBox Probe;
    Probe.SetMask(lstFiles->Mask());
    Probe.ApplyFilePath(FileName);
    if (Probe.IndexOf(QFileInfo(FileName).fileName()) >= 0)
        return true;
    const QString Message = FileExists(FileName)
        ? QStringLiteral("File ") + FileName
            + QStringLiteral(" is not a picture file that can be opened.")
        : QStringLiteral("File ") + FileName + QStringLiteral(" not found.");
    MessageDlg(Message, TMsgDlgType::mtError, mbOK);
    return false;
}

void TfrmTbMain::GoToFile(int Index)
{
    if (FModified && !SavePicture(true, true))
        return;
    lstFiles->SetItemIndex(Index);
    ShowPicture(0);
}

void TfrmTbMain::SaveUndo()
{
    FModified = true;
    FUndoBitmap->Assign(imgMain->Bitmap());
    actUndo->setEnabled(true);
}

// AskFirst: "Save changes?" before a changed picture gives way; the save command itself
// passes false and then makes the saved file the current one. True when the caller may go
// on; a file that cannot be written is reported and keeps the picture's name and its
// modified mark.
bool TfrmTbMain::SavePicture(bool AskFirst, bool ShowDialog)
{
    if (AskFirst) {
        switch (MessageDlg(QStringLiteral("Save changes?"), TMsgDlgType::mtConfirmation,
            mbYes | mbNo | mbCancel)) {
        case mrYes:
            break;
        case mrNo:
            FModified = false;
            return true;
        default:
            return false;
        }
    }
    // every caller shows the dialog: there is no target without it
    if (!AskFirst && !ShowDialog)
        return false;
    const int Entry = SaveDialogEntry(PictureFormatOf(FFileName));
    // kinds without an entry (PNG, TIFF) start on the first, as an unnamed picture does
    dlgSave.FilterIndex = Entry > 0 ? Entry : 1;
    if (!dlgSave.Execute(this))
        return false;
    const QString Target =
        ChangeFileExt(dlgSave.FileName, FormatExtension(SaveDialogFormat(dlgSave.FilterIndex)));
    if (FileExists(Target)
        && MessageDlg(
               QStringLiteral("File ") + Target + QStringLiteral(" already exists. Replace?"),
               TMsgDlgType::mtConfirmation, mbYes | mbNo)
            != mrYes)
        return false;
    FlattenTextLabels();
    if (!SavePictureFile(Target, frmSettings->Values().Quality, imgMain->Bitmap())) {
        MessageDlg(CannotWriteMessage(Target), TMsgDlgType::mtError, mbOK);
        return false;
    }
    FFileName = Target;
    FModified = false;
    if (!AskFirst) {
        const QFileInfo Saved(Target);
        if (lstFiles->Directory() == Saved.absolutePath())
            lstFiles->Update();
        else
            lstFiles->ApplyFilePath(Target);
        lstFiles->SetItemIndex(lstFiles->IndexOf(Saved.fileName()));
        UpdateCaptionAndStatus();
        EnablePictureActions(true);
    }
    return true;
}

void TfrmTbMain::actFileOpenExecute()
{
    OpenPicture(QString());
}

void TfrmTbMain::actFileSaveExecute()
{
    SavePicture(false, true);
}

void TfrmTbMain::actNextExecute()
{
    GoToFile(lstFiles->ItemIndex() + 1);
}

void TfrmTbMain::actPrevExecute()
{
    GoToFile(lstFiles->ItemIndex() - 1);
}

// One level: the action stays disabled until the next SaveUndo; the modified flag stays.
void TfrmTbMain::actUndoExecute()
{
    imgMain->Bitmap().Assign(*FUndoBitmap);
    imgMain->PictureChanged();
    actUndo->setEnabled(false);
    actFitPage->trigger();
    UpdateCaptionAndStatus();
}

// The clipboard is read before the question, so text alone asks nothing; every failure of
// the steps is dropped without a message.
void TfrmTbMain::actPasteExecute()
{
    try {
        const QImage Image = QGuiApplication::clipboard()->image();
        if (Image.isNull())
            return;
        TBitmap Pasted;
        Pasted.AssignImage(Image);
        if (FModified && !SavePicture(true, true))
            return;
        imgMain->Bitmap() = std::move(Pasted);
        imgMain->PictureChanged();
        ShowPicture(1);
    } catch (...) {}
}

// Exit goes the close box's way, so both ask the same question.
void TfrmTbMain::actExitExecute()
{
    close();
}

// A changed picture is dropped only after "Save changes?": No drops it, Yes saves it first,
// and Cancel, there or in the save dialog, keeps the window open with the picture as it was.
void TfrmTbMain::closeEvent(QCloseEvent *Event)
{
    if (FModified && !SavePicture(true, true)) {
        Event->ignore();
        return;
    }
    QMainWindow::closeEvent(Event);
}
