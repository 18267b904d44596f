/*
 * Tests LegendColumns::fit, which returns the most columns a legend can have when each column is
 * as wide as its widest entry and columns are separated by the given spacing.
 */
#include "controller/common/chart/LegendColumns.h"

#include <gtest/gtest.h>

TEST(LegendColumns, TheMostColumnsThatKeepEveryEntryWhole) {
    struct Case {
        const char* name;
        std::vector<int> widths;
        int spacing;
        int available;
        int columns;
    };
    // Three 100 px entries with 10 px spacing need 300 + 2 × 10 = 320 px, so 319 px wraps to two
    // columns; no entries, or no room, still gives one column.
    const Case cases[] = {
        {"all in one row", {100, 100, 100}, 10, 1000, 3},
        {"exactly the room", {100, 100, 100}, 10, 320, 3},
        {"one pixel short wraps", {100, 100, 100}, 10, 319, 2},
        // A column is as wide as its widest entry: four columns need 450, three 400 (the fourth
        // entry goes under the first), two 350.
        {"four columns", {50, 300, 50, 50}, 0, 450, 4},
        {"three columns", {50, 300, 50, 50}, 0, 449, 3},
        {"two columns", {50, 300, 50, 50}, 0, 399, 2},
        {"one column", {50, 300, 50, 50}, 0, 349, 1},
        {"one entry too wide for the row", {900}, 10, 500, 1},
        {"long names, narrow plot", {400, 400, 400, 400}, 8, 900, 2},
        {"no entries", {}, 10, 500, 1},
        {"no room at all", {10, 10}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The case name is streamed so a failure says which case broke.
        EXPECT_EQ(LegendColumns::fit(c.widths, c.spacing, c.available), c.columns) << c.name;
    }
}
