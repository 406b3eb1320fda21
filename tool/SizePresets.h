#pragma once

#include <QStringList>

// The size list of the resize dialog and the batch wizard: the presets, largest first, then
// "Custom Size", whose size comes from the window's own fields.
QStringList SizeListItems();
// True for the item "Custom Size"; every other item of the list is a preset.
bool IsCustomSizeItem(int Item);
// A preset's target width: the number formed by the first three characters of its caption.
// The other side follows the picture's proportions.
int PresetWidth(int Item);
