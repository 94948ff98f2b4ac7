// What a run did, item by item and table by table, counted from the row
// counts the target returned for each statement: the one account of a run
// that the status list, the command line's lines and the run report are
// made from. No Qt, no database access.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace orvo::engine {

using Clock = std::chrono::system_clock;

// Rows of a table that the target refused; the first kFailuresKept are
// kept with their key and the server's text.
inline constexpr std::size_t kFailuresKept = 100;

struct FailedRow {
    std::string key;      // the row's user-key columns as the script wrote them: "FNumber='01.001'"
    std::string message;  // the server's text
};

struct TableOutcome {
    std::string table;            // as the script names it
    std::int64_t sourceRows = 0;  // rows read from the source and written to the script
    std::int64_t deleted = 0;     // target rows that the Delete removed
    std::int64_t inserted = 0;
    std::int64_t skipped = 0;  // rows the existence guard found present
    std::int64_t failed = 0;   // rows the target refused
    // Target rows (within the filter) that no source row matches by user
    // key: what a replace or verify run deletes for good. Counted by a
    // dry run's preview only.
    std::int64_t onlyTarget = 0;
    std::vector<FailedRow> failures;
    // Source columns that the INSERTs leave out (declined, or of a kind the
    // target cannot be given).
    std::vector<std::string> columnsLeftOut;
    // Whether the target's rows were read back before the commit and
    // proved to be the source's.
    enum class Proof { NotChecked, Proved, Failed } proof = Proof::NotChecked;
};

// A foreign key that the transfer dropped and had to re-add without
// checking, since rows of its table no longer satisfy it: the server keeps
// it as not trusted.
struct UntrustedKey {
    std::string name;
    std::string table;                    // the referencing table
    std::int64_t rows = 0;                // its rows that break the key
    std::vector<std::string> sampleRows;  // the first of them, by their key columns' values
};

// Another statement of the script that failed and that the user went past.
struct FailedStatement {
    std::string statement;  // its first line
    std::string message;
};

enum class ItemStatus {
    Done,        // committed whole
    Partial,     // committed with rows, columns or statements left out
    RolledBack,  // nothing of it stays
    Refused,     // refused before anything ran
    Scripted,    // a dry run: written and archived, nothing ran
};

struct ItemOutcome {
    int element = 0;  // the position in BaseItems
    std::string name;
    ItemStatus status = ItemStatus::Refused;
    // Why the item rolled back or was refused; empty otherwise.
    std::string reason;
    std::vector<TableOutcome> tables;
    std::vector<UntrustedKey> untrustedKeys;
    std::vector<FailedStatement> failedStatements;
    Clock::time_point started{};
    Clock::time_point ended{};

    bool committed() const { return status == ItemStatus::Done || status == ItemStatus::Partial; }
    std::int64_t rowsFailed() const;
    std::int64_t rowsInserted() const;
    std::int64_t columnsLeftOut() const;
    // The row of TABLE, added at the end when missing.
    TableOutcome& table(const std::string& name);
    // Done or Partial for a committed item, from what it left out.
    void settleCommitted();
};

struct RunOutcome {
    bool dryRun = false;
    std::string mode;  // "replace", "append" or "verify"
    bool errorPrompts = false;
    int rowsPerBatch = 1;
    std::string sourceServer, sourceDatabase, targetServer, targetDatabase;
    std::string archive;  // the archive's path when it is kept; empty otherwise
    Clock::time_point started{};
    Clock::time_point ended{};
    // The run was refused before any item ran (a hostile catalogue row, a
    // programming error in a fixed batch): it cannot count as a success.
    bool refused = false;
    // The user asked the run to stop; the items after the interrupted one
    // did not run.
    bool interrupted = false;
    // A programming error or an exhausted machine failed a step of the run.
    bool internalError = false;
    std::vector<ItemOutcome> items;

    // Every item done with nothing left out (in a dry run: scripted), and
    // the run neither refused, interrupted nor failed inside.
    bool clean() const;
};

// How many of a run's items ended each way, and the rows of its committed
// items.
struct RunTotals {
    int done = 0, partial = 0, rolledBack = 0, refused = 0, scripted = 0;
    std::int64_t deleted = 0, inserted = 0, skipped = 0, failed = 0;
};
RunTotals totalsOf(const RunOutcome& run);

}  // namespace orvo::engine
