#pragma once

#include "platform/graphics/Graphics.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

// The picture kind of a file, told by its extension.
enum TPictureFormat : std::uint8_t {
    fmtUnknown = 0,
    fmtBMP = 1,
    fmtJPEG = 2,
    fmtGIF = 3,
    fmtTIFF = 4, // known by name only: no reader, no writer
    fmtPNG = 5,
};

// Reading a file of one kind into a bitmap, and writing a bitmap as a file of one kind at a
// quality (which only JPEG uses), as LoadPictureFile and SavePictureFile do for that kind.
using TPictureReader = bool (*)(const TFileLocation &FileName, TBitmap &Picture);
using TPictureWriter = bool (*)(const TFileLocation &FileName, int Quality, const TBitmap &Picture);

// A picture kind with the extensions it is known by, the texts that offer it in the tool's
// file dialogs, and its reader and writer.
struct TPictureKind {
    TPictureFormat Format;
    // the extension written, then a second one that is read too (nullptr when none)
    std::array<const char *, 2> Extensions;
    // The main window's open and save dialogs offer the kinds that have a DialogName,
    // with their masks as the dialogs have always written them ("*jpeg", without a dot,
    // matches every name ending in jpeg). nullptr when the dialogs do not offer the kind.
    const char *DialogName;
    const char *DialogMasks;
    // The name in the resize dialog's open filter, which offers every kind that
    // LoadPictureFile reads; nullptr for a kind without a reader (TIFF).
    const char *ReaderName;
    // nullptr for a kind known by name only (TIFF): its files are neither read nor written
    TPictureReader Reader;
    TPictureWriter Writer;
};

// Every kind but fmtUnknown, in the order of their codes. The filters and masks below
// name the kinds in this order, and the save dialog's entries follow it.
std::span<const TPictureKind> PictureKinds();

// The kind is read from the extension without regard to case; the extension is the part of
// the name from its last dot on, when that dot stands after the last "\", "/" and ":".
TPictureFormat PictureFormatOf(const QString &FileName);
// The extension written for a kind (".jpg" for fmtJPEG); empty for 0 and anything above 5.
QString FormatExtension(TPictureFormat Format);

// The filters of the main window's picture dialogs: "description|masks" pairs joined by
// bars. The open dialog's first entry, "All Images ", takes every kind the save dialog
// offers.
QString OpenDialogFilter();
QString SaveDialogFilter();
// The save dialog's 1-based entry of a kind, 0 for a kind it does not offer; and the kind
// that an entry stands for, fmtUnknown for a number without an entry.
int SaveDialogEntry(TPictureFormat Format);
TPictureFormat SaveDialogFormat(int Entry);
// The masks of the save dialog's entries in one list: the files the batch wizard resizes.
QString SaveDialogMask();
// The resize dialog's open filter: every kind with a reader, all of them first.
QString ReadablePicturesFilter();
// Every extension a kind is known by: the files of the main window's folder list.
QString KnownPicturesMask();

// Read or write the file in the kind its extension names: a path, or a name in an opened
// folder (TFileLocation). Failures of the file step give false; an error while a decoded
// picture becomes the bitmap (or the bitmap becomes a JPEG, GIF or PNG picture) is passed to
// the caller. A failed read leaves Picture as it was.
bool LoadPictureFile(const TFileLocation &FileName, TBitmap &Picture);
bool SavePictureFile(const TFileLocation &FileName, int Quality, const TBitmap &Picture);
// The error text for a SavePictureFile that gave false: the file and the reason the failure
// left in the last error, as in: Cannot write file "/p/a.jpg". Access is denied.
QString CannotWriteMessage(const QString &FileName);

bool LoadBmpFile(const TFileLocation &FileName, TBitmap &Picture);
bool LoadJpegFile(const TFileLocation &FileName, TBitmap &Picture);
bool LoadGifFile(const TFileLocation &FileName, TBitmap &Picture);
bool LoadPngFile(const TFileLocation &FileName, TBitmap &Picture);
bool SaveBmpFile(const TFileLocation &FileName, const TBitmap &Picture);
bool SaveJpegFile(const TFileLocation &FileName, int Quality, const TBitmap &Picture);
bool SaveGifFile(const TFileLocation &FileName, const TBitmap &Picture);
bool SavePngFile(const TFileLocation &FileName, const TBitmap &Picture);

// The batch output name: "My Photo.JPG", 800, 600 gives "my_photo_w800_h600.jpg".
QString MakeSizedFileName(const QString &Name, int Width, int Height);

// Every occurrence of Search replaced, first occurrence first, searching again from the
// start after each replacement, so that an occurrence formed by a replacement is replaced
// too. A Replacement that holds Search (which would recreate it forever) replaces each
// occurrence of the original text once instead, and so does a pair whose replacements keep
// forming new occurrences until the text has grown far beyond its start. An empty Search
// changes nothing.
QString ReplaceAll(const QString &Text, const QString &Search, const QString &Replacement);
