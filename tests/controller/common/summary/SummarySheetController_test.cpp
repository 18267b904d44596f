// How the summary sheets' alarm table shares its width among its columns.
#include "controller/common/summary/SummarySheetController.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(SummarySheetColumns, WidthsNeverCutTextsAndUseTheRoomThereIs) {
    const std::vector<int> least{60, 120, 40};
    const std::vector<int> whole{100, 120, 90};  // titles on one line
    const auto widths = [&](int available) {
        return SummarySheetController::columnWidths(least, whole, available);
    };
    // Room for every title on one line: the rest shared equally.
    EXPECT_EQ(widths(310), (std::vector<int>{100, 120, 90}));
    EXPECT_EQ(widths(400), (std::vector<int>{130, 150, 120}));
    EXPECT_EQ(widths(401), (std::vector<int>{131, 150, 120}));
    // Less: the columns whose titles lack room share what there is, none below its least.
    const std::vector<int> between = widths(265);
    EXPECT_EQ(std::accumulate(between.begin(), between.end(), 0), 265);
    for (std::size_t i = 0; i < least.size(); ++i) {
        EXPECT_GE(between[i], least[i]);
        EXPECT_LE(between[i], std::max(least[i], whole[i]));
    }
    EXPECT_EQ(between[1], 120);
    // Too little even for the least widths: the table is wider than its room, nothing is cut.
    EXPECT_EQ(widths(100), least);
    EXPECT_TRUE(SummarySheetController::columnWidths({}, {}, 500).empty());
}
