#include <exception>
#include <functional>

#include "core/db/ascii.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/text_file.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "engine/item_check.h"
#include "engine/orvo_bie_action.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace {

// " Where " + CONDITION, or CONDITION unchanged when it is blank.
std::string whereClause(const std::string& condition) {
    return db::trimSpaces(condition).empty() ? condition : " Where " + condition;
}

// Shows the item's outcome in its row; without a list (or a row) nothing.
void showOutcome(ui::StatusList* list, int row, int icon, const char* status) {
    guarded([&] {
        if (list == nullptr || row < 0) return;
        list->setSmallIcon(row, icon);
        list->setSubItem(row, 2, status);
    });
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

// Every selected item is checked before anything runs: one whose names or
// filters would put the catalogue's text into a statement as code refuses
// the whole run, so that neither database changes (not even by the fixed
// batches). Each refused item gets a failed row and its message.
bool OrvoBIEAction::refuseHostileItems() {
    const OrvoBIE& state = OrvoBIE::shared();
    bool refused = false;
    for (int i = 1; i <= state.BaseItems.count(); ++i) {
        const BaseItemInfo& item = state.BaseItems(i);
        if (item.Selected == 0) continue;
        const std::optional<std::string> refusal = engine::itemRefusal(item);
        if (!refusal) continue;
        refused = true;
        showOutcome(list_, addRow(item.FName), ui::icon::ExecFail, engine::texts::kTransferFailed);
        ShowMessage(*refusal, ui::style::Information);
    }
    return refused;
}

// The whole run. Every step is guarded on its own, so that a failing one
// is passed over: every selected item gets its row and its turn, and an
// item is marked failed by ErrorFlag, also raised for a script that could
// not be written whole and therefore did not run. A programming error inside an
// item (anything but an expected Failure) fails that item, whose
// transaction has been rolled back, and the run goes on. A dry run leaves
// out the fixed batches and the counters, which change the databases.
void OrvoBIEAction::StartTransfering() {
    OrvoBIE& state = OrvoBIE::shared();
    if (refuseHostileItems()) {
        RunFailed = true;
        return;
    }
    runGuarded([&] {
        if (!DryRun) FixDepartmentAccounts();
    });
    for (int i = 1; i <= state.BaseItems.count(); ++i) {
        if (state.BaseItems(i).Selected == 0) continue;
        row_ = -1;
        try {
            transferItem(i);
        } catch (const std::exception& error) {
            reportInternalError(error);
            showOutcome(list_, row_, ui::icon::ExecFail, engine::texts::kTransferFailed);
            state.ErrorFlag = 0;
        }
    }
    runGuarded([&] {
        if (!DryRun) ResetPartnerStatus();
    });
}

void OrvoBIEAction::transferItem(int element) {
    OrvoBIE& state = OrvoBIE::shared();
    const BaseItemInfo& item = state.BaseItems(element);
    state.ErrorFlag = 0;
    row_ = addRow(item.FName);
    guarded([] { ui::events().processEvents(); });

    StatementCount = 0;
    identityTables_.clear();
    scriptIncomplete_ = false;
    if (bar_ != nullptr) bar_->setValue(0);
    const std::string scriptPath = state.AppFolder + engine::scriptFileStem(item.FName) + "~.tmp";
    // The item's script starts empty whatever a killed run left under its
    // name; a file that cannot be made fails the item.
    try {
        TextWriter(scriptPath, TextWriter::Mode::Write).Close();
    } catch (const Failure& failure) {
        state.ErrorFlag = -1;
        reportFailure(failure);
    }

    if (state.ErrorFlag == 0) {
        guarded([&] {
            WriteTableScript(scriptPath, std::string(db::trimSpaces(item.FMaster)),
                             whereClause(std::string(db::trimSpaces(item.FMasterAction))), item.FMasterUserKey);
        });
        for (const engine::SlaveTable& slave : engine::slaveTables(item))
            guarded([&] { WriteTableScript(scriptPath, slave.table, whereClause(slave.condition), slave.userKey); });
        // A script that could not be written whole never runs: the target
        // keeps its rows, and the item fails.
        if (scriptIncomplete_) {
            state.ErrorFlag = -1;
        } else {
            counterElement_ = element;
            guarded([&] { RunEntryScript(scriptPath); });
            counterElement_ = 0;
        }
    }
    guarded([&] { deleteFile(scriptPath); });
    guarded([] { ui::events().processEvents(); });

    if (state.ErrorFlag != 0) {
        showOutcome(list_, row_, ui::icon::ExecFail, engine::texts::kTransferFailed);
        state.ErrorFlag = 0;
    } else {
        showOutcome(list_, row_, ui::icon::ExecOK, engine::texts::kTransferDone);
    }
}

void OrvoBIEAction::reportInternalError(const std::exception& error) {
    RunFailed = true;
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
