// The check of a catalogue item before anything of it runs: the catalogue's
// texts are data, and only names that parse as names and filters that are
// one search condition ever reach a statement.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base_item_info.h"

namespace orvo::engine {

// Why CONDITION (a row filter without the word Where) is not one search
// condition: a statement separator, a comment, a line break or other
// control character, unbalanced parentheses, brackets or quotes, or a
// statement keyword outside string literals and quoted names (a SELECT
// only inside parentheses, as a subquery). Nothing when it is one.
std::optional<std::string> filterFault(std::string_view condition);

// The refusal of ITEM, naming the item, the column and the fault; nothing
// when every table name, identity column and filter that the run uses
// parses.
std::optional<std::string> itemRefusal(const BaseItemInfo& item);

// One slave table of an item, with the filter, identity column and user key
// that stand at its position in their comma-separated lists (empty where a
// list is shorter).
struct SlaveTable {
    std::string table;
    std::string condition;
    std::string identityKey;
    std::string userKey;
};

// ITEM's slave tables in the order FSlave lists them, each list trimmed
// first; the parts of each entry are kept as the list spells them.
std::vector<SlaveTable> slaveTables(const BaseItemInfo& item);

// The where clause of a catalogue filter: " Where " + CONDITION, or
// CONDITION unchanged when it is blank.
std::string whereClause(const std::string& condition);
// The filter of WHERECLAUSE as whereClause made it; empty when it has none.
std::string filterOf(const std::string& whereClause);

// The file name of ITEM's script inside the state folder: FNAME trimmed,
// with every path separator and control character replaced by "_", so
// that the file lies in the folder whatever the catalogue holds.
std::string scriptFileStem(std::string_view name);

}  // namespace orvo::engine
