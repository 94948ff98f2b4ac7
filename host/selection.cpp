#include "host/selection.h"

#include <algorithm>
#include <charconv>

#include "core/routines.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// ENTRY read as a position 1..COUNT (blanks around it allowed), or 0.
int positionOf(const std::string& entry, int count) {
    const std::string number = trimmed(entry);
    int position = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), position);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
    return position >= 1 && position <= count ? position : 0;
}

// The position that ENTRY names by number or by name; UsageError when none.
int namedPosition(const BaseItemArray& items, const std::string& entry) {
    if (const int position = positionOf(entry, items.count())) return position;
    const std::string name = folded(trimmed(entry));
    for (int i = 1; i <= items.count(); ++i)
        if (!name.empty() && folded(trimmed(items(i).FName)) == name) return i;
    throw UsageError(texts::kUnknownItem + entry);
}

}  // namespace

Selection selectItems(const BaseItemArray& items, Choice choice, const std::string& list) {
    std::vector<bool> chosen(static_cast<std::size_t>(items.count()) + 1, false);
    if (choice == Choice::Items) {
        std::string rest = list;
        while (!rest.empty()) chosen[static_cast<std::size_t>(namedPosition(items, PopListItem(rest)))] = true;
    } else {
        for (int i = 1; i <= items.count(); ++i)
            chosen[static_cast<std::size_t>(i)] = choice == Choice::All ||
                                                  (choice == Choice::System) == (items(i).FSysFlag != 0);
    }

    Selection selection;
    for (int i = 1; i <= items.count(); ++i)
        if (chosen[static_cast<std::size_t>(i)]) selection.chosen.push_back(i);
    if (selection.chosen.empty()) throw UsageError(texts::kNoItems);

    std::vector<bool> taken = chosen;
    std::vector<int> pending = selection.chosen;
    while (!pending.empty()) {
        const int needer = pending.front();
        pending.erase(pending.begin());
        std::string needs = trimmed(items(needer).FBaseNeed);
        while (!needs.empty()) {
            const int position = positionOf(PopListItem(needs), items.count());
            if (position == 0 || taken[static_cast<std::size_t>(position)]) continue;
            taken[static_cast<std::size_t>(position)] = true;
            selection.added.push_back({position, needer});
            pending.push_back(position);
        }
    }
    std::sort(selection.added.begin(), selection.added.end(),
              [](const Selection::Added& a, const Selection::Added& b) { return a.position < b.position; });
    return selection;
}

void applySelection(BaseItemArray& items, const Selection& selection) {
    for (BaseItemInfo& item : items) item.Selected = 0;
    for (const int position : selection.chosen) items(position).Selected = -1;
    for (const Selection::Added& added : selection.added) items(added.position).Selected = -1;
}

}  // namespace orvo::host
