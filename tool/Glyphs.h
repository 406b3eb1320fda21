#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

class TImage;

// The tool bar's pictures, drawn in code so that they are crisp at any scale. Name is one
// of: open, save, close, paste, capture, undo, batch, prev, next, resize, crop, rotate, text,
// help, settings, folder, app. An unknown name gives an empty icon.
QIcon ToolGlyph(const QString &Name);

// A built-in tool picture of Size pixels on white in Image, shown at its own size.
void ShowGlyph(TImage *Image, const QString &Name, int Size);

// Arial, or its metric twin where Arial is missing, at a pixel size.
QFont ArialFont(int PixelSize, bool Bold);
