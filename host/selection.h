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

// Chooses in ITEMS what CHOICE (with LIST for Choice::Items) names, through
// the wizard's selection model, and leaves Selected set on the chosen items
// and everything they need (FBaseNeed, to any depth) and cleared on all
// others, as the summary does. LIST holds catalogue numbers or names (FName
// trimmed, ASCII letter case ignored), separated by commas. Throws
// UsageError for an entry of LIST that names no item (before anything is
// changed) and when nothing is chosen.
Selection selectItems(BaseItemArray& items, Choice choice, const std::string& list);

}  // namespace orvo::host
