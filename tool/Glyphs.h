#pragma once

#include <QIcon>
#include <QString>

// The tool bar's pictures, drawn in code so that they are crisp at any scale. Name is one
// of: open, save, close, paste, capture, undo, batch, prev, next, resize, crop, rotate, text,
// help, settings, folder, app. An unknown name gives an empty icon.
QIcon ToolGlyph(const QString &Name);
