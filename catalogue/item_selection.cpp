#include "catalogue/item_selection.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "core/db/ascii.h"
#include "core/routines.h"

namespace orvo {
namespace {

// ENTRY read as a position 1..COUNT, or 0 when it names none.
int positionOf(std::string_view entry, int count) {
    const std::string_view number = db::trimBlanks(entry);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
    value = std::nearbyint(value);
    if (!(value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()))
        return 0;
    const int position = static_cast<int>(value);
    return position >= 1 && position <= count ? position : 0;
}

}  // namespace

ItemSelection::ItemSelection(BaseItemArray& items)
    : items_(items),
      ticks_(static_cast<std::size_t>(items.count()), false),
      marks_(static_cast<std::size_t>(items.count()), ClickMark::None),
      holders_(static_cast<std::size_t>(items.count()), 0) {}

std::vector<int> ItemSelection::needsOf(const BaseItemInfo& item, int count) {
    std::vector<int> positions;
    std::string rest(db::trimBlanks(item.FBaseNeed));
    while (!rest.empty())
        if (const int position = positionOf(PopListItem(rest), count)) positions.push_back(position);
    return positions;
}

void ItemSelection::reload() {
    const std::size_t count = static_cast<std::size_t>(items_.count());
    ticks_.resize(count, false);
    marks_.resize(count, ClickMark::None);
    holders_.assign(count, 0);
    for (int row = 1; row <= items_.count(); ++row) items_(row).Selected = ticked(row) ? -1 : 0;
    propagate();
}

void ItemSelection::click(int row, bool ticked) {
    if (row < 1 || row > count()) return;
    if (!items_(row).Required) marks_[index(row)] = ticked ? ClickMark::Ticked : ClickMark::Unticked;
    choose(row, ticked);
}

void ItemSelection::choose(int row, bool ticked) {
    ticks_[index(row)] = ticked;
    items_(row).Selected = ticked ? -1 : 0;
}

void ItemSelection::chooseAll(bool ticked) {
    for (int row = 1; row <= count(); ++row) choose(row, ticked);
}

void ItemSelection::chooseKind(bool system, bool ticked) {
    for (int row = 1; row <= count(); ++row)
        if ((items_(row).FSysFlag != 0) == system) choose(row, ticked);
}

// Breadth first from the selected items in position order, so that the
// first holder of each prerequisite is the one the command line names.
void ItemSelection::propagate() {
    const int n = count();
    std::vector<bool> required(static_cast<std::size_t>(n) + 1, false);
    std::vector<bool> reached(static_cast<std::size_t>(n) + 1, false);
    holders_.assign(static_cast<std::size_t>(n), 0);
    std::deque<int> pending;
    for (int row = 1; row <= n; ++row)
        if (items_(row).Selected) {
            reached[static_cast<std::size_t>(row)] = true;
            pending.push_back(row);
        }
    while (!pending.empty()) {
        const int needer = pending.front();
        pending.pop_front();
        for (const int p : needsOf(items_(needer), n)) {
            const auto at = static_cast<std::size_t>(p);
            if (!required[at]) {
                required[at] = true;
                holders_[index(p)] = needer;
            }
            if (!reached[at]) {
                reached[at] = true;
                pending.push_back(p);
            }
        }
    }
    for (int row = 1; row <= n; ++row) {
        BaseItemInfo& item = items_(row);
        item.Required = required[static_cast<std::size_t>(row)] ? -1 : 0;
        const bool demanded = item.Selected || item.Required;
        item.Propagated = demanded && !db::trimBlanks(item.FBaseNeed).empty() ? -1 : 0;
        ticks_[index(row)] = demanded;
    }
}

void ItemSelection::commit() {
    for (int row = 1; row <= count(); ++row) items_(row).Selected = ticked(row) ? -1 : 0;
}

}  // namespace orvo
