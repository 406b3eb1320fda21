#pragma once

#include "platform/graphics/Graphics.h"

#include <QString>

#include <cstdint>

// The picture kind of a file, told by its extension. The values 1 to 5 double as the
// 1-based index of the save dialog's file-type filter.
enum TPictureFormat : std::uint8_t {
    fmtUnknown = 0,
    fmtBMP = 1,
    fmtJPEG = 2,
    fmtGIF = 3,
    fmtTIFF = 4, // known by name only: no reader, no writer
    fmtPNG = 5,
};

// The kind is read from the extension without regard to case; the extension is the part of
// the name from its last dot on, when that dot stands after the last "\", "/" and ":".
TPictureFormat PictureFormatOf(const QString &FileName);
// The extension written for a kind (".jpg" for fmtJPEG); empty for 0 and anything above 5.
QString FormatExtension(TPictureFormat Format);

// Read or write the file in the kind its extension names. Failures of the file step give
// false; an error while a decoded picture becomes the bitmap (or the bitmap becomes a JPEG,
// GIF or PNG picture) is passed to the caller. A failed read leaves Picture as it was.
bool LoadPictureFile(const QString &FileName, TBitmap &Picture);
bool SavePictureFile(const QString &FileName, int Quality, const TBitmap &Picture);
// The error text for a SavePictureFile that gave false: the file and the reason the failure
// left in the last error, as in: Cannot write file "/p/a.jpg". Access is denied.
QString CannotWriteMessage(const QString &FileName);

bool LoadBmpFile(const QString &FileName, TBitmap &Picture);
bool LoadJpegFile(const QString &FileName, TBitmap &Picture);
bool LoadGifFile(const QString &FileName, TBitmap &Picture);
bool LoadPngFile(const QString &FileName, TBitmap &Picture);
bool SaveBmpFile(const QString &FileName, const TBitmap &Picture);
bool SaveJpegFile(const QString &FileName, int Quality, const TBitmap &Picture);
bool SaveGifFile(const QString &FileName, const TBitmap &Picture);
bool SavePngFile(const QString &FileName, const TBitmap &Picture);

// The batch output name: "My Photo.JPG", 800, 600 gives "my_photo_w800_h600.jpg".
QString MakeSizedFileName(const QString &Name, int Width, int Height);

// Every occurrence of Search replaced, first occurrence first, searching again from the
// start after each replacement, so that an occurrence formed by a replacement is replaced
// too. A Replacement that holds Search (which would recreate it forever) replaces each
// occurrence of the original text once instead, and so does a pair whose replacements keep
// forming new occurrences until the text has grown far beyond its start. An empty Search
// changes nothing.
QString ReplaceAll(const QString &Text, const QString &Search, const QString &Replacement);
