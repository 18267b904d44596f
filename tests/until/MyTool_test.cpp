/*
 * Checks that a palette counts as dark by its window colour against mid grey, that the shared
 * singleton is one object, that a toolbar item answers enabled from its own flag rather than the
 * toolkit's, and that a flipped view reports itself flipped.
 */
#include "until/MyTool.h"

#include <gtest/gtest.h>

#include <QPalette>

#include "until/widgets/CustomToolbarItem.h"
#include "until/widgets/FlippedView.h"

namespace {

TEST(MyTool, DarkWhenTheWindowColourIsDarkerThanMidGrey) {
    // 127 and 128 pin the boundary from both sides; the bluish 0x30,0x30,0x50 case checks a tinted
    // colour, not only greys.
    const std::pair<QColor, bool> cases[] = {
        {QColor(0x20, 0x20, 0x20), true}, {QColor(127, 127, 127), true},
        {QColor(128, 128, 128), false},   {QColor(0xEF, 0xEF, 0xEF), false},
        {QColor(0x30, 0x30, 0x50), true},
    };
    for (const auto& [colour, dark] : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        EXPECT_EQ(MyTool::isDarkPalette(palette), dark) << colour.name().toStdString();
    }
    EXPECT_EQ(&MyTool::sharedSingleton(), &MyTool::sharedSingleton());
}

TEST(CustomToolbarItem, EnabledStateIsItsOwnFlag) {
    // A new item starts disabled until its own flag is set.
    CustomToolbarItem item("导出");
    EXPECT_FALSE(item.isEnabled());
    item.setCustomEnabled(true);
    EXPECT_TRUE(item.isEnabled());
    EXPECT_TRUE(item.QAction::isEnabled());  // shown enabled on the toolbar
    item.QAction::setEnabled(false);         // the toolkit's own changes do not count
    EXPECT_TRUE(item.isEnabled());
    EXPECT_TRUE(FlippedView().isFlipped());
}

}  // namespace
