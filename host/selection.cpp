#include "host/selection.h"

#include <charconv>

#include "catalogue/item_selection.h"
#include "core/db/ascii.h"
#include "core/routines.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// ENTRY read as a position 1..COUNT (blanks around it allowed), or 0.
int positionOf(const std::string& entry, int count) {
    const std::string number(db::trimSpaces(entry));
    int position = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), position);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
    return position >= 1 && position <= count ? position : 0;
}

// The position that ENTRY names by number or by name; UsageError when none.
int namedPosition(const BaseItemArray& items, const std::string& entry) {
    if (const int position = positionOf(entry, items.count())) return position;
    const std::string name = folded(std::string(db::trimSpaces(entry)));
    for (int i = 1; i <= items.count(); ++i)
        if (!name.empty() && folded(std::string(db::trimSpaces(items(i).FName))) == name) return i;
    throw UsageError(texts::kUnknownItem + entry);
}

}  // namespace

Selection selectItems(BaseItemArray& items, Choice choice, const std::string& list) {
    std::vector<int> named;
    for (std::string rest = list; !rest.empty();) named.push_back(namedPosition(items, PopListItem(rest)));
    ItemSelection model(items);
    model.chooseAll(false);
    switch (choice) {
    case Choice::Items:
        for (const int position : named) model.click(position, true);
        break;
    case Choice::All: model.chooseAll(true); break;
    case Choice::System: model.chooseKind(true, true); break;
    case Choice::User: model.chooseKind(false, true); break;
    }

    Selection selection;
    for (int i = 1; i <= items.count(); ++i)
        if (items(i).Selected) selection.chosen.push_back(i);
    if (selection.chosen.empty()) throw UsageError(texts::kNoItems);
    model.propagate();
    for (int i = 1; i <= items.count(); ++i)
        if (items(i).Required && !items(i).Selected) selection.added.push_back({i, model.neededBy(i)});
    model.commit();
    return selection;
}

}  // namespace orvo::host
