#include "core/run_script.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/ascii.h"
#include "core/db/command.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/row_batches.h"
#include "core/stop_request.h"
#include "core/texts.h"

namespace orvo {
namespace {

bool isGo(std::string_view trimmed) {
    return trimmed.size() == 2 && (trimmed[0] == 'G' || trimmed[0] == 'g') && (trimmed[1] == 'O' || trimmed[1] == 'o');
}

// The next line, or nothing at the end or when reading fails (which ends
// the script as its end would).
std::optional<std::string> nextLine(TextReader& reader) {
    try {
        if (reader.AtEndOfStream()) return std::nullopt;
        return reader.ReadLine();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Runs one batch: the "Use" on the connection itself, then the batch
// through the command; ROWS receives what the batch changed. The failure of
// the batch wins over that of the "Use" when both fail.
std::optional<Failure> runBatch(db::Connection& connection, db::Command& command, const std::string& database,
                                const std::string& batch, std::int64_t& rows) {
    std::optional<Failure> failure;
    try {
        connection.Execute(useStatement(database));
    } catch (const Failure& f) {
        failure = f;
    }
    try {
        command.setCommandText(batch);
        command.Execute(&rows);
    } catch (const Failure& f) {
        failure = f;
    }
    return failure;
}

// The transaction around one script's batches; does nothing when the caller
// asked for none. Reports its own failures through ShowMessage and sets
// ErrorFlag whenever the script's changes do not commit whole.
class BatchTransaction {
public:
    BatchTransaction(db::Connection& connection, const ScriptTransaction* transaction)
        : connection_(connection),
          transaction_(transaction),
          listener_(transaction != nullptr ? transaction->listener : nullptr) {}
    // A transaction still open here was left by an exception: undone.
    ~BatchTransaction() {
        if (!begun_ || ended_) return;
        try {
            connection_.Execute("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
            switchIdentityInsertOff();
        } catch (const std::exception&) {
            // Nothing more can be done from a destructor: the server ends
            // the transaction with the session.
        }
    }
    BatchTransaction(const BatchTransaction&) = delete;
    BatchTransaction& operator=(const BatchTransaction&) = delete;

    // Begins once, before the first batch. False when it could not: the
    // failure has been shown and the script must not run.
    bool begin(const std::string& database) {
        if (transaction_ == nullptr || begun_) return true;
        // Switching now keeps each batch's own "Use" from changing the
        // database inside the transaction. A failure here is left to the
        // batch's "Use", which reports it.
        try {
            connection_.Execute(useStatement(database));
        } catch (const Failure&) {
        }
        begun_ = execute("BEGIN TRANSACTION");
        if (!begun_) tell(ScriptEnd::NotBegun);
        return begun_;
    }

    // After a failed batch, whose failure is pending: true while the
    // transaction is still open. Otherwise the loss is shown with the
    // pending details and the script must end, so that no later batch runs
    // outside the transaction.
    bool survivesFailure() {
        if (!begun_ || isOpen()) return true;
        lost(texts::kTransactionRolledBack);
        return false;
    }

    // Marks the start of a group of batches that rollBackGroup() can undo,
    // after the "Use" of DATABASE, in one request. False when either failed:
    // the group then runs batch by batch.
    bool saveGroup(const std::string& database) {
        try {
            connection_.Execute(useStatement(database) + texts::kCrLf + "SAVE TRANSACTION " + kSavepoint);
            return true;
        } catch (const Failure&) {
            return false;
        }
    }

    // Undoes what the group since saveGroup() did; the transaction stays.
    // False when that failed: the failure has been shown, the transaction
    // rolled back whole, and the script must end.
    bool rollBackGroup() {
        if (execute(std::string("ROLLBACK TRANSACTION ") + kSavepoint)) return true;
        rollBack(ScriptEnd::Lost);
        return false;
    }

    // The script's changes are undone: the user's Abort or stop, or a
    // step that cannot go on (HOW says which).
    void rollBack(ScriptEnd how) {
        if (!begun_) return;
        ended_ = true;
        execute("ROLLBACK TRANSACTION");
        switchIdentityInsertOff();
        tell(how);
    }

    bool active() const { return begun_ && !ended_; }

    // At the script's end: commits, or reports a transaction that the
    // server has ended.
    void commit() {
        if (!begun_) return;
        if (!isOpen()) return lost(texts::kTransactionEnded);
        if (transaction_->beforeCommit && !transaction_->beforeCommit()) {
            OrvoBIE::shared().ErrorFlag = -1;
            if (!isOpen()) return lost(texts::kTransactionEnded);
            return rollBack(ScriptEnd::Refused);
        }
        if (!isOpen()) return lost(texts::kTransactionEnded);
        ended_ = true;
        if (execute("COMMIT TRANSACTION")) return tell(ScriptEnd::Committed);
        if (isOpen()) guarded([&] { connection_.Execute("ROLLBACK TRANSACTION"); });
        switchIdentityInsertOff();
        tell(ScriptEnd::CommitFailed);
    }

private:
    static constexpr const char* kSavepoint = "OrvoRowGroup";

    // A check that fails counts as a closed transaction: whatever broke the
    // connection ended the transaction too.
    bool isOpen() {
        try {
            return connection_.Execute("Select @@TRANCOUNT").Fields(0).Value().toDouble() > 0;
        } catch (const Failure&) {
            return false;
        }
    }

    // Runs STATEMENT; a failure is shown and sets ErrorFlag.
    bool execute(const std::string& statement) {
        try {
            connection_.Execute(statement);
            return true;
        } catch (const Failure& failure) {
            OrvoBIE::shared().ErrorFlag = -1;
            reportFailure(failure, texts::kStatementFailedHead + statement + texts::kStatementFailedTail);
            return false;
        }
    }

    void lost(const char* text) {
        ended_ = true;
        OrvoBIE::shared().ErrorFlag = -1;
        ShowMessage(text, ui::style::Information);
        switchIdentityInsertOff();
        tell(ScriptEnd::Lost);
    }

    void tell(ScriptEnd how) {
        if (listener_ != nullptr) listener_->scriptEnded(how);
    }

    // Tables without an identity column, or gone, refuse; that is no loss.
    void switchIdentityInsertOff() {
        for (const std::string& table : transaction_->identityTables)
            guarded([&] { connection_.Execute("SET IDENTITY_INSERT " + table + " OFF"); });
    }

    db::Connection& connection_;
    const ScriptTransaction* transaction_;
    ScriptListener* listener_;
    bool begun_ = false;
    bool ended_ = false;
};

// One run of a script: its batches as they are read, row batches gathered
// into groups. Each step answers false when the script must end (Abort, or
// a transaction that did not survive); the caller then closes the reader.
class ScriptRun {
public:
    ScriptRun(db::Connection& connection, const std::string& database, bool showProgress, ui::ProgressBar* bar,
              const ScriptTransaction* transaction)
        : connection_(connection),
          database_(database),
          bar_(showProgress ? bar : nullptr),
          scope_(connection, transaction),
          rowsPerGroup_(transaction != nullptr ? std::max<std::size_t>(transaction->rowsPerBatch, 1) : 1),
          listener_(transaction != nullptr ? transaction->listener : nullptr) {
        command_.setActiveConnection(connection);
        command_.setCommandType(db::adCmdUnknown);
    }

    // BATCH, ended by a GO line: joins the group when it is a row batch of
    // the group's shape, else runs after the group.
    bool take(std::string batch) {
        if (!scope_.begin(database_) || heedStop()) return false;
        const std::string_view shape = rowsPerGroup_ > 1 ? RowBatchShape(batch) : std::string_view();
        if (shape.empty()) return flush() && runAlone(batch);
        const bool full = group_.size() == rowsPerGroup_ || groupBytes_ + batch.size() > kRowGroupBytes;
        if (!group_.empty() && (shape != shape_ || full) && !flush()) return false;
        if (group_.empty()) shape_ = shape;
        groupBytes_ += batch.size();
        group_.push_back(std::move(batch));
        return true;
    }

    // At the script's end: the last group, then the commit.
    void finish() {
        if (flush() && !heedStop()) scope_.commit();
    }

private:
    // True when the user asked to stop: an open transaction is rolled back
    // and the script must end. A script without a transaction runs on.
    bool heedStop() {
        if (!scope_.active() || !stopRequested()) return false;
        scope_.rollBack(ScriptEnd::Interrupted);
        return true;
    }

    // One batch alone, as every batch runs without grouping.
    bool runAlone(const std::string& batch) {
        OrvoBIE& state = OrvoBIE::shared();
        std::int64_t rows = 0;
        if (const std::optional<Failure> failure = runBatch(connection_, command_, database_, batch, rows)) {
            if (listener_ != nullptr) listener_->batchFailed(batch, *failure);
            state.Pending.set(*failure);
            state.ErrorFlag = -1;
            if (!scope_.survivesFailure()) return false;
            if (state.Options.ShowErr) {
                const ui::Answer answer =
                    ui::messages().show(scriptErrorPrompt(failure->description(), failure->source(), batch),
                                        texts::kMessageTitle, ui::style::Exclamation | ui::style::AbortRetryIgnore);
                if (answer == ui::Answer::Abort) {
                    state.Pending.clear();
                    scope_.rollBack(ScriptEnd::Aborted);
                    return false;
                }
                if (answer == ui::Answer::Ignore) state.Options.ShowErr = false;
            }
            state.Pending.clear();
        } else if (listener_ != nullptr) {
            listener_->batchesRan({&batch, 1}, rows);
        }
        advance(1);
        return true;
    }

    // Sends the gathered group as one request. A group of one runs alone;
    // a group that fails is undone and runs again batch by batch.
    bool flush() {
        std::vector<std::string> group = std::exchange(group_, {});
        const std::size_t groupBytes = std::exchange(groupBytes_, 0);
        if (group.empty()) return true;
        // A server that cannot save (or a "Use" that fails) gets every
        // later batch alone as well.
        if (group.size() > 1 && !scope_.saveGroup(database_)) rowsPerGroup_ = 1;
        if (group.size() > 1 && rowsPerGroup_ > 1) {
            std::string text;
            text.reserve(groupBytes);
            for (const std::string& batch : group) text += batch;
            try {
                command_.setCommandText(std::move(text));
                std::int64_t rows = 0;
                command_.Execute(&rows);
                if (listener_ != nullptr) listener_->batchesRan(group, rows);
                advance(group.size());
                return true;
            } catch (const Failure& failure) {
                OrvoBIE& state = OrvoBIE::shared();
                state.Pending.set(failure);
                const bool survived = scope_.survivesFailure() && scope_.rollBackGroup();
                state.Pending.clear();
                if (!survived) return false;
            }
        }
        for (const std::string& batch : group)
            if (!runAlone(batch)) return false;
        return true;
    }

    // The bar moves by COUNT batches, never past its maximum; events are
    // pumped once per step that moved it.
    void advance(std::size_t count) {
        if (bar_ == nullptr || bar_->value() >= bar_->maximum()) return;
        const auto room = static_cast<std::size_t>(bar_->maximum() - bar_->value());
        bar_->setValue(bar_->value() + static_cast<int>(std::min(count, room)));
        ui::events().processEvents();
    }

    db::Connection& connection_;
    const std::string& database_;
    ui::ProgressBar* bar_;
    BatchTransaction scope_;
    db::Command command_;
    std::size_t rowsPerGroup_;
    ScriptListener* listener_;
    std::vector<std::string> group_;
    std::string shape_;  // of the batches in group_
    std::size_t groupBytes_ = 0;
};

}  // namespace

std::string useStatement(const std::string& database) {
    std::string quoted;
    for (const char c : database) {
        quoted += c;
        if (c == ']') quoted += ']';
    }
    return "Use [" + quoted + "]";
}

std::string scriptErrorPrompt(const std::string& description, const std::string& source, const std::string& batch) {
    const std::string crlf = texts::kCrLf;
    return texts::kScriptErrorHead + crlf + texts::kCause + description + crlf + texts::kSource + source + crlf +
           texts::kScriptStatements + crlf + batch + texts::kScriptSyntax + crlf + texts::kScriptAbort + crlf +
           texts::kScriptRetry + crlf + texts::kScriptIgnore + crlf;
}

void RunScript(db::Connection& connection, std::unique_ptr<TextReader> reader, const std::string& database,
               bool showProgress, ui::ProgressBar* bar, const ScriptTransaction* transaction) {
    if (!reader) return;
    ScriptRun run(connection, database, showProgress, bar, transaction);
    std::string batch;
    bool going = true;
    while (const std::optional<std::string> line = nextLine(*reader)) {
        const std::string_view trimmed = db::trimSpaces(*line);
        if (!isGo(trimmed)) {
            batch.append(trimmed).append(texts::kCrLf);
            continue;
        }
        going = run.take(std::exchange(batch, {}));
        if (!going) break;
    }
    if (going) run.finish();
    reader->Close();
}

}  // namespace orvo
