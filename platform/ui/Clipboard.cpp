/*
 * Converts a bitmap to a QImage and sets it as the application clipboard's image.
 */
#include "platform/ui/Clipboard.h"

#include "platform/graphics/Graphics.h"

#include <QClipboard>
#include <QGuiApplication>

void ClipboardAssign(const TBitmap &Bitmap)
{
    QGuiApplication::clipboard()->setImage(Bitmap.ToImage());
}
