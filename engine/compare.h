// The read-only comparison of an item's tables in two account sets, by
// the catalogue's user key: rows only in the source, only in the target,
// different and identical, with the first differing keys and the columns
// that differ. Values compare as SQL Server's "=" does (canonicalValue).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base_item_info.h"
#include "core/db/connection.h"

namespace orvo::engine {

// The differing rows named per table.
inline constexpr std::size_t kDifferencesShown = 5;

struct TableComparison {
    std::string table;
    std::int64_t onlySource = 0, onlyTarget = 0, different = 0, identical = 0;
    // "FNumber=01.001: FName, FPrice" for the first kDifferencesShown keys.
    std::vector<std::string> differences;
    // Why the table could not be compared; empty when it was.
    std::string error;

    bool same() const { return error.empty() && onlySource == 0 && onlyTarget == 0 && different == 0; }
};

struct ItemComparison {
    int element = 0;
    std::string name;
    std::vector<TableComparison> tables;

    bool same() const;
};

// Compares ITEM's master and slave tables (each with its filter) as SOURCE
// and TARGET hold them, reading only. Rows pair by the user-key columns
// (the table's columns named in its user-key text; the whole row when
// none is); the columns both sides have are compared. A table that cannot
// be read on either side gets its error and counts nothing.
ItemComparison compareItem(const BaseItemInfo& item, int element, db::Connection& source, db::Connection& target);

}  // namespace orvo::engine
