#include "tool/SizePresets.h"

#include <iterator>

namespace {

// A preset: the width it resizes to, and the caption it is listed by.
struct TSizePreset {
    int Width;
    const char *Caption;
};

// The captions as the list has always shown them, the last with three blanks after "75".
constexpr TSizePreset SizePresets[] = {
    {800, "800 x 600 - Email or Website use"},
    {600, "600 x 450 - Email or Website use"},
    {500, "500 x 375 - Email or Website use"},
    {400, "400 x 300 - Email or Website use"},
    {300, "300 x 225 - Website use"},
    {200, "200 x 150 - Website use"},
    {100, "100 x 75   - Website use"},
};

constexpr int CustomSizeItem = int(std::size(SizePresets));

} // namespace

QStringList SizeListItems()
{
    QStringList Items;
    for (const TSizePreset &Preset : SizePresets)
        Items << QLatin1String(Preset.Caption);
    Items << QStringLiteral("Custom Size");
    return Items;
}

bool IsCustomSizeItem(int Item)
{
    return Item == CustomSizeItem;
}

int PresetWidth(int Item)
{
    // "Custom Size" has no row, nor does a missing item
    return Item >= 0 && Item < CustomSizeItem ? SizePresets[Item].Width : 0;
}
