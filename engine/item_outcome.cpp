#include "engine/item_outcome.h"

#include <algorithm>
#include <numeric>

namespace orvo::engine {

std::int64_t ItemOutcome::rowsFailed() const {
    return std::accumulate(tables.begin(), tables.end(), std::int64_t{0},
                           [](std::int64_t sum, const TableOutcome& t) { return sum + t.failed; });
}

std::int64_t ItemOutcome::rowsInserted() const {
    return std::accumulate(tables.begin(), tables.end(), std::int64_t{0},
                           [](std::int64_t sum, const TableOutcome& t) { return sum + t.inserted; });
}

std::int64_t ItemOutcome::columnsLeftOut() const {
    return std::accumulate(tables.begin(), tables.end(), std::int64_t{0}, [](std::int64_t sum, const TableOutcome& t) {
        return sum + static_cast<std::int64_t>(t.columnsLeftOut.size());
    });
}

TableOutcome& ItemOutcome::table(const std::string& name) {
    const auto found =
        std::find_if(tables.begin(), tables.end(), [&](const TableOutcome& t) { return t.table == name; });
    if (found != tables.end()) return *found;
    tables.push_back({});
    tables.back().table = name;
    return tables.back();
}

void ItemOutcome::settleCommitted() {
    const bool whole = rowsFailed() == 0 && columnsLeftOut() == 0 && untrustedKeys.empty() && failedStatements.empty();
    status = whole ? ItemStatus::Done : ItemStatus::Partial;
    reason.clear();
}

RunTotals totalsOf(const RunOutcome& run) {
    RunTotals totals;
    for (const ItemOutcome& item : run.items) {
        switch (item.status) {
        case ItemStatus::Done: ++totals.done; break;
        case ItemStatus::Partial: ++totals.partial; break;
        case ItemStatus::RolledBack: ++totals.rolledBack; break;
        case ItemStatus::Refused: ++totals.refused; break;
        case ItemStatus::Scripted: ++totals.scripted; break;
        }
        if (!item.committed()) continue;
        for (const TableOutcome& table : item.tables) {
            totals.deleted += table.deleted;
            totals.inserted += table.inserted;
            totals.skipped += table.skipped;
            totals.failed += table.failed;
        }
    }
    return totals;
}

bool RunOutcome::clean() const {
    const ItemStatus good = dryRun ? ItemStatus::Scripted : ItemStatus::Done;
    return !refused && !interrupted && !internalError &&
           std::all_of(items.begin(), items.end(), [&](const ItemOutcome& i) { return i.status == good; });
}

}  // namespace orvo::engine
