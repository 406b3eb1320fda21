#include "imaging/uFormats.h"

#include "platform/graphics/Gif.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Png.h"
#include "platform/system/Files.h"

#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

// A writer of a kind that has no quality setting, in the form of the table's writers.
template <bool (*Save)(const TFileLocation &, const TBitmap &)>
bool WithoutQuality(const TFileLocation &FileName, int, const TBitmap &Picture)
{
    return Save(FileName, Picture);
}

// The one list of picture kinds: what names them, what the dialogs show of them, what reads
// and writes them.
constexpr TPictureKind Kinds[] = {
    {fmtBMP, {".bmp", nullptr}, "Bitmaps", "*.bmp", "Bitmaps", LoadBmpFile,
        WithoutQuality<SaveBmpFile>},
    {fmtJPEG, {".jpg", ".jpeg"}, "JPEG Image File", "*.jpg;*jpeg", "JPEG pictures", LoadJpegFile,
        SaveJpegFile},
    {fmtGIF, {".gif", nullptr}, "CompuServe GIF Image", "*.gif", "GIF pictures", LoadGifFile,
        WithoutQuality<SaveGifFile>},
    {fmtTIFF, {".tif", ".tiff"}, nullptr, nullptr, nullptr, nullptr, nullptr},
    {fmtPNG, {".png", nullptr}, nullptr, nullptr, "PNG pictures", LoadPngFile,
        WithoutQuality<SavePngFile>},
};

constexpr bool InCodeOrder()
{
    for (std::size_t I = 0; I < std::size(Kinds); ++I)
        if (Kinds[I].Format != I + 1)
            return false;
    return true;
}
static_assert(InCodeOrder(), "one row per kind, in the order of the codes");

// The masks of the open dialog's "All Images " entry, in an order of their own.
constexpr const char *AllImagesMasks = "*.bmp;*.gif;*.jpg;*.jpeg";

// "*.jpg;*.jpeg": a mask for each extension of the kind.
QString ExtensionMasks(const TPictureKind &Kind)
{
    QStringList Masks;
    for (const char *Extension : Kind.Extensions)
        if (Extension)
            Masks << QStringLiteral("*") + QLatin1String(Extension);
    return Masks.join(u';');
}

// A filter entry whose description names its masks: "Bitmaps (*.bmp)|*.bmp".
QString FilterEntry(const char *Name, const QString &Masks)
{
    return QLatin1String(Name) + QStringLiteral(" (") + Masks + QStringLiteral(")|") + Masks;
}

// Only the ASCII letters change; other characters of a file name pass unchanged.
QString AsciiLower(QString Text)
{
    for (QChar &c : Text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(char16_t(c.unicode() - u'A' + u'a'));
    return Text;
}

// Index of the dot that starts the extension, or -1 when the name has none.
qsizetype ExtensionStart(const QString &FileName)
{
    const qsizetype Dot = FileName.lastIndexOf(u'.');
    if (Dot < 0)
        return -1;
    for (const char16_t Delimiter : {u'\\', u'/', u':'})
        if (FileName.lastIndexOf(Delimiter) > Dot)
            return -1;
    return Dot;
}

// The kind the file name's extension names; nullptr for none.
const TPictureKind *KindOfName(const QString &FileName)
{
    const qsizetype Dot = ExtensionStart(FileName);
    if (Dot < 0)
        return nullptr;
    const QString Ext = AsciiLower(FileName.mid(Dot));
    for (const TPictureKind &Kind : Kinds)
        for (const char *Extension : Kind.Extensions)
            if (Extension && Ext == QLatin1String(Extension))
                return &Kind;
    return nullptr;
}

// The file step of a reader: any failure to read the file gives false; decoding into
// Picture (AssignTo) is not guarded. Graphic lives on the caller's stack.
bool LoadThrough(TGraphic &Graphic, const TFileLocation &FileName, TBitmap &Picture)
{
    try {
        Graphic.LoadFromFile(FileName);
    } catch (...) {
        return false;
    }
    Graphic.AssignTo(Picture);
    return true;
}

// The file step of a writer; the caller has already assigned the bitmap (unguarded).
bool SaveThrough(const TGraphic &Graphic, const TFileLocation &FileName)
{
    try {
        Graphic.SaveToFile(FileName);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

TPictureFormat PictureFormatOf(const QString &FileName)
{
    const TPictureKind *Kind = KindOfName(FileName);
    return Kind ? Kind->Format : fmtUnknown;
}

QString FormatExtension(TPictureFormat Format)
{
    for (const TPictureKind &Kind : Kinds)
        if (Kind.Format == Format)
            return QLatin1String(Kind.Extensions[0]);
    return QString();
}

std::span<const TPictureKind> PictureKinds()
{
    return Kinds;
}

QString OpenDialogFilter()
{
    return QStringLiteral("All Images |") + QLatin1String(AllImagesMasks) + u'|'
        + SaveDialogFilter();
}

QString SaveDialogFilter()
{
    QStringList Entries;
    for (const TPictureKind &Kind : Kinds)
        if (Kind.DialogName)
            Entries << FilterEntry(Kind.DialogName, QLatin1String(Kind.DialogMasks));
    return Entries.join(u'|');
}

int SaveDialogEntry(TPictureFormat Format)
{
    int Entry = 0;
    for (const TPictureKind &Kind : Kinds) {
        if (!Kind.DialogName)
            continue;
        ++Entry;
        if (Kind.Format == Format)
            return Entry;
    }
    return 0;
}

TPictureFormat SaveDialogFormat(int Entry)
{
    for (const TPictureKind &Kind : Kinds)
        if (Kind.DialogName && --Entry == 0)
            return Kind.Format;
    return fmtUnknown;
}

QString SaveDialogMask()
{
    QStringList Masks;
    for (const TPictureKind &Kind : Kinds)
        if (Kind.DialogName)
            Masks << QLatin1String(Kind.DialogMasks);
    return Masks.join(u';');
}

QString ReadablePicturesFilter()
{
    QStringList Masks;
    QStringList Entries;
    for (const TPictureKind &Kind : Kinds)
        if (Kind.ReaderName) {
            const QString KindMasks = ExtensionMasks(Kind);
            Masks << KindMasks;
            Entries << FilterEntry(Kind.ReaderName, KindMasks);
        }
    Entries.prepend(FilterEntry("All pictures", Masks.join(u';')));
    return Entries.join(u'|');
}

QString KnownPicturesMask()
{
    QStringList Masks;
    for (const TPictureKind &Kind : Kinds)
        Masks << ExtensionMasks(Kind);
    return Masks.join(u';');
}

bool LoadPictureFile(const TFileLocation &FileName, TBitmap &Picture)
{
    const TPictureKind *Kind = KindOfName(FileName.Name());
    return Kind && Kind->Reader && Kind->Reader(FileName, Picture);
}

bool SavePictureFile(const TFileLocation &FileName, int Quality, const TBitmap &Picture)
{
    const TPictureKind *Kind = KindOfName(FileName.Name());
    if (!Kind || !Kind->Writer) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return Kind->Writer(FileName, Quality, Picture);
}

QString CannotWriteMessage(const QString &FileName)
{
    return QStringLiteral("Cannot write file \"%1\". %2")
        .arg(FileName, SysErrorMessage(GetLastError()));
}

bool LoadBmpFile(const TFileLocation &FileName, TBitmap &Picture)
{
    try {
        Picture.LoadFromFile(FileName);
    } catch (...) {
        return false;
    }
    return true;
}

bool LoadJpegFile(const TFileLocation &FileName, TBitmap &Picture)
{
    TJPEGImage Jpeg;
    Jpeg.Scale = TJPEGImage::jsFullSize;
    return LoadThrough(Jpeg, FileName, Picture);
}

bool LoadGifFile(const TFileLocation &FileName, TBitmap &Picture)
{
    TGIFImage Gif;
    return LoadThrough(Gif, FileName, Picture);
}

bool LoadPngFile(const TFileLocation &FileName, TBitmap &Picture)
{
    TPNGObject Png;
    return LoadThrough(Png, FileName, Picture);
}

bool SaveBmpFile(const TFileLocation &FileName, const TBitmap &Picture)
{
    try {
        Picture.SaveToFile(FileName);
    } catch (...) {
        return false;
    }
    return true;
}

bool SaveJpegFile(const TFileLocation &FileName, int Quality, const TBitmap &Picture)
{
    TJPEGImage Jpeg;
    // set before the bitmap is taken, which keeps the quality the object holds
    Jpeg.CompressionQuality = Quality;
    Jpeg.Assign(Picture);
    return SaveThrough(Jpeg, FileName);
}

bool SaveGifFile(const TFileLocation &FileName, const TBitmap &Picture)
{
    TGIFImage Gif;
    Gif.Assign(Picture);
    return SaveThrough(Gif, FileName);
}

bool SavePngFile(const TFileLocation &FileName, const TBitmap &Picture)
{
    TPNGObject Png;
    Png.Assign(Picture);
    return SaveThrough(Png, FileName);
}

QString MakeSizedFileName(const QString &Name, int Width, int Height)
{
    const QString Lower = ReplaceAll(AsciiLower(Name), QStringLiteral(" "), QStringLiteral("_"));
    const qsizetype Dot = ExtensionStart(Lower);
    const QString Base = Dot < 0 ? Lower : Lower.left(Dot);
    const QString Ext = Dot < 0 ? QString() : Lower.mid(Dot);
    return Base + QStringLiteral("_w") + QString::number(Width) + QStringLiteral("_h")
        + QString::number(Height) + Ext;
}

QString ReplaceAll(const QString &Text, const QString &Search, const QString &Replacement)
{
    if (Search.isEmpty())
        return Text;
    // Searching again from the start would find the occurrence inside every replacement
    // forever; each occurrence of the original text is replaced once instead.
    if (Replacement.contains(Search))
        return QString(Text).replace(Search, Replacement);

    // First occurrence first, as if each search began at the start of the text: nothing
    // before the last replacement changed, so a new occurrence can begin at most
    // Search.size() - 1 characters before it. A longer replacement can still recreate the
    // search text across its edges without end (such as "ab" by "bbaa" in "aab"); once the
    // text has grown far beyond its start, each occurrence of the original text is
    // replaced once instead, as above.
    const qsizetype MaxLength = 4096 + 16 * (Text.size() + Replacement.size());
    QString Result = Text;
    qsizetype From = 0;
    for (;;) {
        const qsizetype At = Result.indexOf(Search, From);
        if (At < 0)
            return Result;
        if (Result.size() > MaxLength)
            return QString(Text).replace(Search, Replacement);
        Result.replace(At, Search.size(), Replacement);
        From = std::max<qsizetype>(0, At - Search.size() + 1);
    }
}
