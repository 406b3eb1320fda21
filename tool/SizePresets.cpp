#include "tool/SizePresets.h"

#include <iterator>

namespace {

// Each caption starts with its width in three digits (item 6 has three blanks after "75").
constexpr const char *PresetCaptions[] = {
    "800 x 600 - Email or Website use",
    "600 x 450 - Email or Website use",
    "500 x 375 - Email or Website use",
    "400 x 300 - Email or Website use",
    "300 x 225 - Website use",
    "200 x 150 - Website use",
    "100 x 75   - Website use",
};

constexpr int CustomSizeItem = int(std::size(PresetCaptions));

} // namespace

QStringList SizeListItems()
{
    QStringList Items;
    for (const char *Caption : PresetCaptions)
        Items << QLatin1String(Caption);
    Items << QStringLiteral("Custom Size");
    return Items;
}

bool IsCustomSizeItem(int Item)
{
    return Item == CustomSizeItem;
}

int PresetWidth(int Item)
{
    // "Custom Size" forms no number, nor does a missing item
    return SizeListItems().value(Item).left(3).toInt();
}
