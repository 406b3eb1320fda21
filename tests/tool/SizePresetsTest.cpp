#include "tool/SizePresets.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// A preset resizes to the width its caption names in front of " x ": the number kept with
// each caption agrees with its text.
TEST(SizePresets, EachPresetWidthIsTheWidthItsCaptionNames)
{
    const QStringList Items = SizeListItems();
    const QRegularExpression Size(QStringLiteral("^(\\d+) x (\\d+) +- "));
    int Presets = 0;
    for (int Item = 0; Item < Items.size(); ++Item) {
        SCOPED_TRACE(Items.at(Item).toStdString());
        if (IsCustomSizeItem(Item))
            continue;
        const QRegularExpressionMatch Match = Size.match(Items.at(Item));
        ASSERT_TRUE(Match.hasMatch());
        EXPECT_EQ(PresetWidth(Item), Match.captured(1).toInt());
        ++Presets;
    }
    EXPECT_EQ(Presets, Items.size() - 1);
}

// Both windows tell the custom size by this one rule: the last item, "Custom Size", and no
// other item or position.
TEST(SizePresets, OnlyTheLastItemIsTheCustomSize)
{
    const QStringList Items = SizeListItems();
    ASSERT_FALSE(Items.isEmpty());
    EXPECT_EQ(Items.last(), QStringLiteral("Custom Size"));
    for (int Item = -1; Item <= Items.size(); ++Item)
        EXPECT_EQ(IsCustomSizeItem(Item), Item == Items.size() - 1) << Item;
    // the custom size forms no width of its own, nor does a missing item
    for (const int Item : {-1, int(Items.size()) - 1, int(Items.size())})
        EXPECT_EQ(PresetWidth(Item), 0) << Item;
}
