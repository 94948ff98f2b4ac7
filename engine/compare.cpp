#include "engine/compare.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/db/ascii.h"
#include "engine/item_check.h"
#include "engine/sql_name.h"
#include "engine/table_proof.h"
#include "engine/value_literal.h"

namespace orvo::engine {
namespace {

// One key's rows on the source side: how many, the sum of their row
// hashes, and the first one's column hashes (to name differing columns).
struct SourceRows {
    std::int64_t count = 0;
    std::uint64_t sum = 0;
    std::vector<std::uint64_t> columns;
    bool seen = false;
};

std::uint64_t rowOf(const std::vector<std::uint64_t>& columns) {
    std::uint64_t row = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) row += columns[i] * (2 * i + 1) + (row << 7 | row >> 57);
    return row;
}

TableComparison compareTable(const std::string& tableText, const std::string& condition, const std::string& userKeys,
                             db::Connection& source, db::Connection& target) {
    TableComparison result;
    result.table = tableText;
    std::optional<db::Recordset> sourceRows, targetRows;
    try {
        const std::string select = "Select * From " + sqlName(tableNameOf(tableText)) + whereClause(condition);
        sourceRows = source.Execute(select);
        targetRows = target.Execute(select);
    } catch (const Failure& failure) {
        result.error = failure.description();
        return result;
    }
    // The columns both sides have, in the source's order; timestamps,
    // which each side makes for itself, left out.
    std::vector<std::size_t> sourceColumns, targetColumns, keys;
    const auto sourceCount = static_cast<std::size_t>(sourceRows->Fields().Count());
    const auto targetCount = static_cast<std::size_t>(targetRows->Fields().Count());
    for (std::size_t s = 0; s < sourceCount; ++s) {
        const db::Field field = sourceRows->Fields(s);
        if (isLeftOut(field)) continue;
        for (std::size_t t = 0; t < targetCount; ++t) {
            if (!db::equalsIgnoringCase(field.Name(), targetRows->Fields(t).Name())) continue;
            if (!field.Name().empty() && userKeys.find(field.Name()) != std::string::npos)
                keys.push_back(sourceColumns.size());
            sourceColumns.push_back(s);
            targetColumns.push_back(t);
            break;
        }
    }
    if (keys.empty())
        for (std::size_t i = 0; i < sourceColumns.size(); ++i) keys.push_back(i);

    const auto hashes = [](const db::Recordset& rows, const std::vector<std::size_t>& columns) {
        std::vector<std::uint64_t> out;
        out.reserve(columns.size());
        for (const std::size_t c : columns) out.push_back(valueHash(rows.Fields(c).Value()));
        return out;
    };
    const auto keyOf = [&](const db::Recordset& rows, const std::vector<std::size_t>& columns) {
        std::string key;
        for (const std::size_t k : keys) key += canonicalValue(rows.Fields(columns[k]).Value()) + '\x1f';
        return key;
    };
    const auto keyText = [&](const db::Recordset& rows, const std::vector<std::size_t>& columns) {
        std::string text;
        for (const std::size_t k : keys) {
            text += (text.empty() ? "" : ", ") + rows.Fields(columns[k]).Name() + "=" +
                    shownValue(rows.Fields(columns[k]).Value());
        }
        return text;
    };

    std::map<std::string, SourceRows> index;
    for (; !sourceRows->Eof(); sourceRows->MoveNext()) {
        SourceRows& entry = index[keyOf(*sourceRows, sourceColumns)];
        std::vector<std::uint64_t> columns = hashes(*sourceRows, sourceColumns);
        entry.sum += rowOf(columns);
        if (entry.count++ == 0) entry.columns = std::move(columns);
    }
    // Target rows grouped by key the same way, then each group against the
    // source's.
    std::map<std::string, SourceRows> targets;
    std::map<std::string, std::string> shownKeys;
    for (; !targetRows->Eof(); targetRows->MoveNext()) {
        const std::string key = keyOf(*targetRows, targetColumns);
        SourceRows& entry = targets[key];
        std::vector<std::uint64_t> columns = hashes(*targetRows, targetColumns);
        entry.sum += rowOf(columns);
        if (entry.count++ == 0) {
            entry.columns = std::move(columns);
            if (index.contains(key)) shownKeys[key] = keyText(*targetRows, targetColumns);
        }
    }
    for (const auto& [key, there] : targets) {
        const auto found = index.find(key);
        if (found == index.end()) {
            result.onlyTarget += there.count;
            continue;
        }
        SourceRows& here = found->second;
        here.seen = true;
        const std::int64_t paired = std::min(here.count, there.count);
        result.onlySource += here.count - paired;
        result.onlyTarget += there.count - paired;
        if (here.count == there.count && here.sum == there.sum) {
            result.identical += paired;
            continue;
        }
        result.different += paired;
        if (result.differences.size() >= kDifferencesShown) continue;
        std::string columns;
        for (std::size_t c = 0; c < here.columns.size() && c < there.columns.size(); ++c)
            if (here.columns[c] != there.columns[c])
                columns += (columns.empty() ? "" : ", ") + sourceRows->Fields(sourceColumns[c]).Name();
        result.differences.push_back(shownKeys[key] + ": " + columns);
    }
    for (const auto& [key, here] : index)
        if (!here.seen) result.onlySource += here.count;
    return result;
}

}  // namespace

bool ItemComparison::same() const {
    return std::all_of(tables.begin(), tables.end(), [](const TableComparison& t) { return t.same(); });
}

ItemComparison compareItem(const BaseItemInfo& item, int element, db::Connection& source, db::Connection& target) {
    ItemComparison result{element, item.FName, {}};
    result.tables.push_back(compareTable(std::string(db::trimSpaces(item.FMaster)),
                                         std::string(db::trimSpaces(item.FMasterAction)), item.FMasterUserKey, source,
                                         target));
    for (const SlaveTable& slave : slaveTables(item))
        result.tables.push_back(compareTable(slave.table, slave.condition, slave.userKey, source, target));
    return result;
}

}  // namespace orvo::engine
