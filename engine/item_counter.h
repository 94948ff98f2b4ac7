// Counts an item's outcome from what the script runner hears: which table
// each batch belongs to (by the statements the table script writer wrote
// for it) and what the server counted for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/run_script.h"
#include "engine/item_outcome.h"

namespace orvo::engine {

// A table of the item as the script names it, with the catalogue's
// user-key text by which failed rows are named.
struct CountedTable {
    std::string sqlName;
    std::string userKeys;
};

class ItemCounter : public ScriptListener {
public:
    // OUTCOME must outlive the counter; it gets a row per table of TABLES.
    ItemCounter(ItemOutcome& outcome, std::vector<CountedTable> tables);

    void batchesRan(std::span<const std::string> batches, std::int64_t rows) override;
    void batchFailed(const std::string& batch, const Failure& failure) override;
    void scriptEnded(ScriptEnd how) override { end_ = how; }

    // How the script's transaction ended; nothing while it has not.
    std::optional<ScriptEnd> end() const { return end_; }
    // Row batches done so far, failed ones included.
    std::int64_t rowsDone() const { return rowsDone_; }
    // The positions (from 0, in the script's order) of TABLE's row batches
    // that the target refused, ascending.
    std::vector<std::size_t> failedRowsOf(const std::string& table) const;
    // Called with rowsDone() whenever it grows; may be empty.
    std::function<void(std::int64_t)> onRows;

private:
    // The table whose row batch or Delete BATCH is; null for any other
    // batch.
    const CountedTable* tableOf(std::string_view batch, bool& isRow) const;
    void rowsMoved(std::int64_t count);

    ItemOutcome& outcome_;
    std::vector<CountedTable> tables_;
    std::optional<ScriptEnd> end_;
    // Per table: row batches heard of so far, and those that failed.
    std::map<std::string, std::size_t> rowsOfTable_;
    std::map<std::string, std::vector<std::size_t>> failedOfTable_;
    std::int64_t rowsDone_ = 0;
};

// The user-key columns of row batch BATCH as "name=literal" joined by ", ":
// the columns whose names occur in USERKEYS, or the first column when none
// does. Empty when BATCH is no row batch.
std::string rowKeyOf(std::string_view batch, std::string_view userKeys);

}  // namespace orvo::engine
