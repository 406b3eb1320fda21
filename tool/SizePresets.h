#pragma once

#include <QStringList>

// The size list of the resize dialog and the batch wizard: the presets, largest first, then
// "Custom Size", whose size comes from the window's own fields.
QStringList SizeListItems();
// True for the item "Custom Size"; every other item of the list is a preset.
bool IsCustomSizeItem(int Item);
// A preset's target width, kept beside its caption; 0 for "Custom Size" and a missing item.
// The other side follows the picture's proportions.
int PresetWidth(int Item);
