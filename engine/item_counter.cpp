/*
 * Counts, for each table, how the row batches and Delete batches of one item turned out, and
 * rebuilds a readable key for each row that failed. tableOf reads the table from a batch's INSERT
 * or Delete line. batchesRan adds inserted, skipped or deleted rows to that table's outcome.
 * batchFailed records the failure with a key that rowKeyOf rebuilds from the INSERT's column list
 * and VALUES list. rowsOfTable_ numbers each table's row batches in the order they are reported,
 * so failedRowsOf matches source rows only when reports arrive in sending order; onRows receives
 * the running total.
 */
#include "engine/item_counter.h"

#include <algorithm>

#include "core/row_batches.h"

namespace orvo::engine {
namespace {

constexpr std::string_view kInsert = "Insert into ";
constexpr std::string_view kDelete = "Delete ";
constexpr std::string_view kValues = "VALUES (";

// The text up to the first CRLF, or all of it when there is none.
std::string_view firstLine(std::string_view text) { return text.substr(0, text.find("\r\n")); }

// The items of a parenthesised list, split at the commas that stand outside
// quotes, brackets and nested parentheses: column names as sqlName writes
// them, values as the literal writer does.
std::vector<std::string_view> listItems(std::string_view list) {
    std::vector<std::string_view> items;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    // Example: [a],'x,y',f(1,2) splits into [a], 'x,y' and f(1,2). Inside quotes or brackets, a
    // doubled closing mark is stepped over, and double quotes are not treated as quotes. The
    // result always has at least one item, which is empty for an empty list.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (quote != 0) {
            if (c == quote) {
                if (i + 1 < list.size() && list[i + 1] == quote)
                    ++i;
                else
                    quote = 0;
            }
        } else if (c == '\'') {
            quote = '\'';
        } else if (c == '[') {
            quote = ']';
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    items.push_back(list.substr(start));
    return items;
}

// The text inside the outermost parentheses of LINE, which ends in ")".
std::string_view parenthesised(std::string_view line, std::size_t open) {
    // Takes everything from OPEN+1 up to, but not including, the last character. Example: VALUES
    // (1,2) with OPEN 7 gives 1,2; an OPEN of npos or a line that is too short gives empty.
    if (open == std::string_view::npos || line.size() < open + 2) return {};
    return line.substr(open + 1, line.size() - open - 2);
}

std::string bare(std::string_view name) {
    if (name.size() < 2 || name.front() != '[') return std::string(name);
    std::string out;
    // Drops the outer brackets and undoes doubled ]]: [a]]b] gives a]b. A name that does not start
    // with [ comes back unchanged.
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        out += name[i];
        if (name[i] == ']') ++i;
    }
    return out;
}

}  // namespace

std::string rowKeyOf(std::string_view batch, std::string_view userKeys) {
    const std::string_view insert = RowBatchShape(batch);
    if (insert.empty()) return {};
    // The INSERT line is a view into BATCH, so its offset tells where to start looking for VALUES;
    // a shape that does not parse, or column and value counts that differ, give an empty key.
    const std::size_t valuesAt = batch.find(kValues, static_cast<std::size_t>(insert.data() - batch.data()));
    if (valuesAt == std::string_view::npos) return {};
    const std::string_view values = firstLine(batch.substr(valuesAt));
    const std::vector<std::string_view> names = listItems(parenthesised(insert, insert.find('(', kInsert.size())));
    const std::vector<std::string_view> literals = listItems(parenthesised(values, kValues.size() - 1));
    if (names.size() != literals.size()) return {};
    std::string key;
    const auto add = [&](std::size_t i) {
        if (!key.empty()) key += ", ";
        key += bare(names[i]);
        key += '=';
        key += literals[i];
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = bare(names[i]);
        // USERKEYS is searched as plain text, so a column counts as a key when its bare name
        // occurs anywhere in it, even inside a longer name. Example: [FNumber],[FName] with
        // 'A1','x' and keys FNumber gives FNumber='A1'.
        if (!name.empty() && userKeys.find(name) != std::string_view::npos) add(i);
    }
    // When no key column is found, the first column and its literal are used instead.
    if (key.empty() && !names.empty()) add(0);
    return key;
}

ItemCounter::ItemCounter(ItemOutcome& outcome, std::vector<CountedTable> tables)
    : outcome_(outcome), tables_(std::move(tables)) {
    // Asks the outcome for each table's entry, in the given order, before any batch is counted.
    for (const CountedTable& table : tables_) outcome_.table(table.sqlName);
}

// A row batch names its table in the INSERT's first line, a Delete in its
// first words; the longest matching name wins, so that t_Item never takes
// the rows of t_ItemX.
const CountedTable* ItemCounter::tableOf(std::string_view batch, bool& isRow) const {
    while (batch.starts_with("\r\n")) batch.remove_prefix(2);
    const std::string_view insert = RowBatchShape(batch);
    // isRow is set before the Delete test, so a batch that is neither an INSERT nor a Delete
    // reports false.
    isRow = !insert.empty();
    const std::string_view head = isRow ? insert.substr(kInsert.size()) : batch;
    if (!isRow && !batch.starts_with(kDelete)) return nullptr;
    const std::string_view rest = isRow ? head : head.substr(kDelete.size());
    const CountedTable* found = nullptr;
    for (const CountedTable& table : tables_) {
        if (!rest.starts_with(table.sqlName)) continue;
        // The character after the name decides the match: '(' in an INSERT, or a space or line end
        // in a Delete, where the end of the text counts as a line end.
        const char next = rest.size() > table.sqlName.size() ? rest[table.sqlName.size()] : '\r';
        const bool ends = isRow ? next == '(' : (next == ' ' || next == '\r');
        if (ends && (found == nullptr || table.sqlName.size() > found->sqlName.size())) found = &table;
    }
    return found;
}

void ItemCounter::batchesRan(std::span<const std::string> batches, std::int64_t rows) {
    if (batches.empty()) return;
    bool isRow = false;
    // Only the first batch is classified; the whole span is counted as row batches or Deletes of
    // that one table.
    const CountedTable* table = tableOf(batches.front(), isRow);
    if (table == nullptr) return;
    TableOutcome& counts = outcome_.table(table->sqlName);
    if (!isRow) {
        counts.deleted += rows;
        return;
    }
    const auto sent = static_cast<std::int64_t>(batches.size());
    // ROWS is clamped into 0..batches sent, and the rest count as skipped. Example: 50 sent and 47
    // reported give 47 inserted and 3 skipped; -1 reported gives 0 inserted and 50 skipped.
    const std::int64_t inserted = std::clamp<std::int64_t>(rows, 0, sent);
    counts.inserted += inserted;
    counts.skipped += sent - inserted;
    // The table's row position advances by every batch sent, whether inserted or skipped, so that
    // batchFailed numbers the next failed row correctly.
    rowsOfTable_[table->sqlName] += batches.size();
    rowsMoved(sent);
}

void ItemCounter::batchFailed(const std::string& batch, const Failure& failure) {
    bool isRow = false;
    const CountedTable* table = tableOf(batch, isRow);
    // Deletes and batches of no counted table go to failedStatements under their first line, after
    // any leading line breaks are dropped.
    if (table == nullptr || !isRow) {
        std::string_view statement = batch;
        while (statement.starts_with("\r\n")) statement.remove_prefix(2);
        outcome_.failedStatements.push_back({std::string(firstLine(statement)), failure.description()});
        return;
    }
    TableOutcome& counts = outcome_.table(table->sqlName);
    ++counts.failed;
    // At most kFailuresKept failures are kept with their keys for each table, while the failed
    // count takes them all.
    if (counts.failures.size() < kFailuresKept)
        counts.failures.push_back({rowKeyOf(batch, table->userKeys), failure.description()});
    // The failed row takes the current position, and the position then moves on by one, the same
    // step a ran batch gives.
    failedOfTable_[table->sqlName].push_back(rowsOfTable_[table->sqlName]++);
    rowsMoved(1);
}

std::vector<std::size_t> ItemCounter::failedRowsOf(const std::string& table) const {
    const auto found = failedOfTable_.find(table);
    // Returns a copy; a table that is unknown or has no failures gives an empty list.
    return found == failedOfTable_.end() ? std::vector<std::size_t>{} : found->second;
}

void ItemCounter::rowsMoved(std::int64_t count) {
    rowsDone_ += count;
    // onRows gets the running total, not COUNT.
    if (onRows) onRows(rowsDone_);
}

}  // namespace orvo::engine
