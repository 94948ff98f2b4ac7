// Which catalogue items a transfer takes: the ones the command names, and
// the items they need (FBaseNeed), as the selection step ticks them.
#pragma once

#include <string>
#include <vector>

#include "core/base_item_info.h"
#include "host/arguments.h"

namespace orvo::host {

struct Selection {
    std::vector<int> chosen;  // positions the command named, ascending
    // Positions added as prerequisites, ascending, each with the chosen or
    // added position that first needed it.
    struct Added {
        int position = 0;
        int neededBy = 0;
    };
    std::vector<Added> added;
};

// The positions CHOICE (with LIST for Choice::Items) names in ITEMS: LIST
// holds catalogue numbers or names (FName trimmed, ASCII letter case
// ignored), separated by commas. Every FBaseNeed entry of a selected item
// that names a position adds that item, and its own needs in turn, so that
// no item runs without what it needs. Throws UsageError for an entry of
// LIST that names no item, and when nothing is selected.
Selection selectItems(const BaseItemArray& items, Choice choice, const std::string& list);

// Sets Selected (-1) on the chosen and added items and clears it on all
// others, as the summary copies the grid's ticks.
void applySelection(BaseItemArray& items, const Selection& selection);

}  // namespace orvo::host
