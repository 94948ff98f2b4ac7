#include <exception>
#include <functional>

#include "core/db/ascii.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/stop_request.h"
#include "core/text_file.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "engine/item_check.h"
#include "engine/orvo_bie_action.h"
#include "engine/outcome_text.h"
#include "engine/shared_connections.h"
#include "engine/sql_name.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace {

using engine::Clock;
using engine::ItemStatus;

// Shows the item's outcome in its row; without a list (or a row) nothing.
void showOutcome(ui::StatusList* list, int row, int icon, const std::string& status) {
    guarded([&] {
        if (list == nullptr || row < 0) return;
        list->setSmallIcon(row, icon);
        list->setSubItem(row, 2, status);
    });
}

const char* modeName(const TransferOptions& options) {
    if (options.ReplaceMode) return "replace";
    if (options.AppendMode) return "append";
    return options.VerifyMode ? "verify" : "";
}

// Why a script whose transaction ended HOW did not commit; LASTFAILURE is
// the server's text of the failure that ended it, if any.
std::string whyRolledBack(ScriptEnd how, const std::string& lastFailure) {
    switch (how) {
    case ScriptEnd::Aborted: return engine::texts::kWhyAborted;
    case ScriptEnd::Interrupted: return engine::texts::kWhyInterrupted;
    case ScriptEnd::Lost:
        return lastFailure.empty() ? engine::texts::kWhyLost
                                   : std::string(engine::texts::kWhyLost) + "：" + lastFailure;
    case ScriptEnd::Refused: return engine::texts::kWhyRefused;
    case ScriptEnd::NotBegun: return engine::texts::kWhyNotBegun;
    case ScriptEnd::CommitFailed: return engine::texts::kWhyCommitFailed;
    case ScriptEnd::Committed: break;
    }
    return {};
}

// The server's text of the item's last failure.
std::string lastFailure(const engine::ItemOutcome& item) {
    std::string text;
    for (const engine::TableOutcome& table : item.tables)
        if (!table.failures.empty()) text = table.failures.back().message;
    if (!item.failedStatements.empty()) text = item.failedStatements.back().message;
    return text;
}

}  // namespace

int OrvoBIEAction::addRow(const std::string& name) {
    int row = -1;
    guarded([&] {
        if (list_ == nullptr) return;
        row = list_->addRow();
        list_->setSmallIcon(row, ui::icon::ExecIng);
        list_->setSubItem(row, 1, name);
        list_->setSubItem(row, 2, engine::texts::kTransferring);
        list_->ensureVisible(row);
    });
    return row;
}

void OrvoBIEAction::showItemEnd() {
    if (item_ == nullptr) return;
    const bool good = item_->status == ItemStatus::Done || item_->status == ItemStatus::Scripted;
    showOutcome(list_, row_, good ? ui::icon::ExecOK : ui::icon::ExecFail, engine::statusText(*item_));
    if (observer_ != nullptr) observer_->itemEnded(*item_);
}

// Every selected item is checked before anything runs: one whose names or
// filters would put the catalogue's text into a statement as code refuses
// the whole run, so that neither database changes (not even by the fixed
// batches). Each refused item gets a failed row, its message and its
// outcome.
bool OrvoBIEAction::refuseHostileItems() {
    const OrvoBIE& state = OrvoBIE::shared();
    bool refused = false;
    for (int i = 1; i <= state.BaseItems.count(); ++i) {
        const BaseItemInfo& item = state.BaseItems(i);
        if (item.Selected == 0) continue;
        const std::optional<std::string> refusal = engine::itemRefusal(item);
        if (!refusal) continue;
        refused = true;
        engine::ItemOutcome& outcome = run_.items.emplace_back();
        outcome.element = i;
        outcome.name = item.FName;
        outcome.status = ItemStatus::Refused;
        outcome.reason = *refusal;
        outcome.started = outcome.ended = Clock::now();
        item_ = &outcome;
        row_ = addRow(item.FName);
        showItemEnd();
        item_ = nullptr;
        ShowMessage(*refusal, ui::style::Information);
    }
    return refused;
}

std::int64_t OrvoBIEAction::countSourceRows() {
    const OrvoBIE& state = OrvoBIE::shared();
    std::int64_t rows = 0;
    const auto count = [&](const std::string& table, const std::string& where) {
        guarded([&] {
            rows += static_cast<std::int64_t>(
                engine::sourceConnection()
                    .Execute("Select Count(*) From " + engine::sqlName(engine::tableNameOf(table)) + where)
                    .Fields(0)
                    .Value()
                    .toDouble());
        });
    };
    for (int i = 1; i <= state.BaseItems.count(); ++i) {
        const BaseItemInfo& item = state.BaseItems(i);
        if (item.Selected == 0) continue;
        count(std::string(db::trimSpaces(item.FMaster)),
              engine::whereClause(std::string(db::trimSpaces(item.FMasterAction))));
        for (const engine::SlaveTable& slave : engine::slaveTables(item))
            count(slave.table, engine::whereClause(slave.condition));
    }
    OrvoBIE::shared().Pending.clear();
    return rows;
}

// The whole run. Every step is guarded on its own, so that a failing one
// is passed over: every selected item gets its row and its turn, and its
// outcome. A programming error inside an item (anything but an expected
// Failure) fails that item, whose transaction has been rolled back, and the
// run goes on. A dry run leaves out the fixed batches and the counters,
// which change the databases. A stop that the user asked for ends the run
// after the item under way, which it rolls back.
void OrvoBIEAction::StartTransfering() {
    OrvoBIE& state = OrvoBIE::shared();
    run_ = {};
    run_.dryRun = DryRun;
    run_.mode = modeName(state.Options);
    run_.errorPrompts = state.Options.ShowErr;
    run_.rowsPerBatch = state.Options.RowsPerBatch;
    run_.sourceServer = state.SourceInfo.Server;
    run_.sourceDatabase = state.SourceInfo.Database;
    run_.targetServer = state.TargetInfo.Server;
    run_.targetDatabase = state.TargetInfo.Database;
    run_.started = Clock::now();
    const auto finish = [&] {
        run_.ended = Clock::now();
        if (state.Options.SaveDBFill && fileExists(state.DbFilePath)) run_.archive = state.DbFilePath;
        if (observer_ != nullptr) observer_->runEnded(run_);
    };

    if (refuseHostileItems()) {
        run_.refused = true;
        return finish();
    }
    int selected = 0;
    for (int i = 1; i <= state.BaseItems.count(); ++i) selected += state.BaseItems(i).Selected != 0 ? 1 : 0;
    if (observer_ != nullptr) observer_->runStarted(selected, selected > 0 ? countSourceRows() : 0);

    runGuarded([&] {
        if (!DryRun) FixDepartmentAccounts();
    });
    int position = 0;
    for (int i = 1; i <= state.BaseItems.count() && !stopRequested(); ++i) {
        if (state.BaseItems(i).Selected == 0) continue;
        row_ = -1;
        item_ = nullptr;
        try {
            transferItem(i, ++position);
        } catch (const std::exception& error) {
            reportInternalError(error);
            if (item_ != nullptr) {
                item_->status = ItemStatus::RolledBack;
                item_->reason = engine::texts::kWhyInternal + std::string(error.what());
                item_->ended = Clock::now();
                showItemEnd();
            } else {
                showOutcome(list_, row_, ui::icon::ExecFail, engine::texts::kTransferFailed);
            }
            state.ErrorFlag = 0;
        }
        item_ = nullptr;
    }
    run_.interrupted = stopRequested();
    runGuarded([&] {
        if (!DryRun && !run_.interrupted) ResetPartnerStatus();
    });
    finish();
}

void OrvoBIEAction::transferItem(int element, int position) {
    OrvoBIE& state = OrvoBIE::shared();
    const BaseItemInfo& item = state.BaseItems(element);
    state.ErrorFlag = 0;
    engine::ItemOutcome& outcome = run_.items.emplace_back();
    item_ = &outcome;
    outcome.element = element;
    outcome.name = item.FName;
    outcome.started = Clock::now();
    row_ = addRow(item.FName);
    if (observer_ != nullptr) observer_->itemStarted(position, item.FName);
    guarded([] { ui::events().processEvents(); });

    StatementCount = 0;
    identityTables_.clear();
    itemTables_.clear();
    droppedKeys_.clear();
    reAddBlocks_.clear();
    proofs_.clear();
    itemRows_ = 0;
    scriptEnd_.reset();
    scriptIncomplete_ = false;
    if (bar_ != nullptr) bar_->setValue(0);
    const std::string scriptPath = state.AppFolder + engine::scriptFileStem(item.FName) + "~.tmp";
    // The item's script starts empty whatever a killed run left under its
    // name; a file that cannot be made refuses the item.
    try {
        TextWriter(scriptPath, TextWriter::Mode::Write).Close();
    } catch (const Failure& failure) {
        scriptIncomplete_ = true;
        outcome.reason = engine::texts::kScriptUnwritable;
        reportFailure(failure);
    }

    if (!scriptIncomplete_) {
        guarded([&] {
            WriteTableScript(scriptPath, std::string(db::trimSpaces(item.FMaster)),
                             engine::whereClause(std::string(db::trimSpaces(item.FMasterAction))), item.FMasterUserKey);
        });
        for (const engine::SlaveTable& slave : engine::slaveTables(item))
            guarded([&] {
                WriteTableScript(scriptPath, slave.table, engine::whereClause(slave.condition), slave.userKey);
            });
        if (!scriptIncomplete_ && !reAddBlocks_.empty()) {
            try {
                TextWriter file(scriptPath, TextWriter::Mode::Append);
                file.Write(reAddBlocks_);
                file.Close();
            } catch (const Failure& failure) {
                refuseTable(std::string(db::trimSpaces(item.FMaster)), engine::texts::kScriptUnwritable, &failure);
            }
        }
        // A script that could not be written whole never runs: the target
        // keeps its rows, and the item fails.
        if (!scriptIncomplete_) {
            if (observer_ != nullptr) observer_->itemScripted(itemRows_);
            counterElement_ = element;
            guarded([&] { RunEntryScript(scriptPath); });
            counterElement_ = 0;
        }
    }
    guarded([&] { deleteFile(scriptPath); });
    guarded([] { ui::events().processEvents(); });

    if (scriptIncomplete_) {
        outcome.status = ItemStatus::Refused;
    } else if (DryRun) {
        outcome.status = ItemStatus::Scripted;
    } else if (scriptEnd_ == ScriptEnd::Committed) {
        outcome.settleCommitted();
    } else {
        outcome.status = ItemStatus::RolledBack;
        if (outcome.reason.empty())
            outcome.reason = scriptEnd_ ? whyRolledBack(*scriptEnd_, lastFailure(outcome)) : engine::texts::kWhyNotRun;
        // Nothing that ran stays; the failed rows still say what went wrong.
        for (engine::TableOutcome& table : outcome.tables) table.deleted = table.inserted = table.skipped = 0;
        outcome.untrustedKeys.clear();
    }
    outcome.ended = Clock::now();
    state.ErrorFlag = 0;
    showItemEnd();
}

void OrvoBIEAction::reportInternalError(const std::exception& error) {
    run_.internalError = true;
    showInternalError(error, engine::texts::kInternalErrorTail, ui::style::Information);
}

void OrvoBIEAction::runGuarded(const std::function<void()>& step) {
    try {
        guarded(step);
    } catch (const std::exception& error) {
        reportInternalError(error);
    }
}

}  // namespace orvo
