// The script runner: executes a T-SQL script file batch by batch, batches
// ended by lines that read GO.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/text_file.h"
#include "core/ui/message_service.h"

namespace orvo {

// How a script's transaction ended.
enum class ScriptEnd {
    Committed,
    Aborted,       // the user answered Abort: rolled back
    Interrupted,   // the user asked the run to stop: rolled back
    Lost,          // the server ended it (a transaction-ending error, a timeout, a lost connection)
    Refused,       // the step before the commit refused it: rolled back
    NotBegun,      // it could not begin: nothing ran
    CommitFailed,  // the commit itself failed: rolled back
};

// Hears, in order, what became of each batch of a script run in a
// transaction, and how the transaction ended: what an item's outcome is
// counted from. Called on the runner's thread; must not throw.
class ScriptListener {
public:
    virtual ~ScriptListener() = default;
    // BATCHES (one batch, or a group of row batches sent as one request)
    // ran without a failure; ROWS: the rows their statements changed, as the
    // server counted them.
    virtual void batchesRan(std::span<const std::string> batches, std::int64_t rows) = 0;
    // BATCH failed with FAILURE; nothing it did stays.
    virtual void batchFailed(const std::string& batch, const Failure& failure) = 0;
    virtual void scriptEnded(ScriptEnd how) = 0;
};

// A script that must change the database wholly or not at all: its batches
// run inside one transaction on the script's connection.
struct ScriptTransaction {
    // Tables for which the script switches IDENTITY_INSERT on. The setting
    // belongs to the session and survives a rollback, so it is switched off
    // again for each of them whenever the transaction does not commit.
    std::vector<std::string> identityTables;
    // Runs inside the transaction after the last batch, whenever the
    // transaction is still open then (also after failed batches that the
    // user went past: what commits must be consistent), before the commit;
    // false (its failure reported) rolls the script back. May be empty.
    std::function<bool()> beforeCommit;
    // Consecutive row batches of the same shape (RowBatchShape) sent as one
    // request: at most this many, and together at most kRowGroupBytes of
    // text unless one alone is larger. 1 sends every batch alone.
    std::size_t rowsPerBatch = 1;
    // Told of every batch and of the end; may be null.
    ScriptListener* listener = nullptr;
};

inline constexpr std::size_t kRowGroupBytes = 256 * 1024;

// Runs the script that READER (owned from here on; closed when done, also
// after an abort) is open on against CONNECTION, switching to DATABASE
// before each batch with "Use [DATABASE]". A failed batch sets ErrorFlag to
// -1 and, while Options.ShowErr is set, asks Abort/Retry/Ignore through the
// message service (Ignore clears ShowErr). With SHOWPROGRESS, BAR advances
// by one per batch while below its maximum, and events are pumped after
// each step. No READER: returns at once. Never throws.
//
// With TRANSACTION, the first batch is preceded by BEGIN TRANSACTION and
// the last followed by COMMIT; Abort rolls back. A transaction that the
// server ended by itself (seen through @@TRANCOUNT after a failed batch and
// before the commit) is reported, sets ErrorFlag and ends the script, so
// that no later batch runs outside it. A transaction that cannot begin
// keeps the whole script from running. Whatever leaves the runner by an
// exception (a programming error; nothing else is thrown) rolls the
// transaction back first.
//
// A group of row batches runs after "SAVE TRANSACTION" (sent with its
// "Use"). When any of its statements fails, the group is rolled back to
// that savepoint and its batches run again one by one, so that prompts,
// ErrorFlag and what each row leaves behind are those of running every
// batch alone; a group that ended the transaction ends the script as a
// batch would. The bar advances by the group's batches at once.
//
// A stop requested by the user (stopRequested()) is heeded before each
// batch and before the commit: the transaction is rolled back and the
// script ends.
void RunScript(db::Connection& connection, std::unique_ptr<TextReader> reader, const std::string& database,
               bool showProgress, ui::ProgressBar* bar, const ScriptTransaction* transaction = nullptr);

// "Use [" + DATABASE + "]" with every "]" doubled.
std::string useStatement(const std::string& database);

// The Abort/Retry/Ignore prompt's text for a failed BATCH.
std::string scriptErrorPrompt(const std::string& description, const std::string& source, const std::string& batch);

}  // namespace orvo
