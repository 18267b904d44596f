#pragma once

#include <vector>

// The number of columns a legend can have so that every entry keeps its whole width. Entries are
// laid out row by row: entry i goes to row i / columns, column i % columns, and a column is as
// wide as its widest entry.
class LegendColumns {
  public:
    // The most columns (at most one per entry) whose widths plus `spacing` between neighbouring
    // columns fit into `available`; 1 when not even one entry fits (it then takes the row alone)
    // or there are no entries.
    static int fit(const std::vector<int>& entryWidths, int spacing, int available);
};
