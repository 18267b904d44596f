/*
 * Tries column counts from one per entry downward and returns the first that fits.
 */
#include "controller/common/chart/LegendColumns.h"

#include <algorithm>

int LegendColumns::fit(const std::vector<int>& entryWidths, int spacing, int available) {
    const int count = int(entryWidths.size());
    for (int columns = count; columns > 1; --columns) {
        std::vector<int> widths(size_t(columns), 0);
        for (int i = 0; i < count; ++i) {
            int& width = widths[size_t(i % columns)];
            width = std::max(width, entryWidths[size_t(i)]);
        }
        // Sums in long long so wide entries cannot overflow an int. Widths 50, 30, 40 with spacing
        // 10: 3 columns need 140, 2 need 90.
        long long needed = (long long)spacing * (columns - 1);
        for (const int width : widths) needed += width;
        if (needed <= available) return columns;
    }
    return 1;
}
