#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/text_file.h"
#include "core/ui/message_service.h"
#include "engine/orvo_bie_action.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace {

// " Where " + CONDITION, or CONDITION unchanged when it is blank.
std::string whereClause(const std::string& condition) {
    return engine::trimBlanks(condition).empty() ? condition : " Where " + condition;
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

// The whole run. Every step is guarded on its own, so that a failing one
// is passed over: every selected item gets its row and its turn, and an
// item is marked failed by ErrorFlag, also raised for a script that could
// not be written whole and therefore did not run. A dry run leaves out the fixed
// batches and the counters, which change the databases.
void OrvoBIEAction::StartTransfering() {
    OrvoBIE& state = OrvoBIE::shared();
    if (!DryRun) guarded([&] { FixDepartmentAccounts(); });
    for (int i = 1; i <= state.BaseItems.count(); ++i) {
        guarded([&] {
            const BaseItemInfo& item = state.BaseItems(i);
            if (item.Selected == 0) return;
            state.ErrorFlag = 0;

            int row = -1;
            guarded([&] {
                if (list_ == nullptr) return;
                row = list_->addRow();
                list_->setSmallIcon(row, ui::icon::ExecIng);
                list_->setSubItem(row, 1, item.FName);
                list_->setSubItem(row, 2, engine_texts::kTransferring);
                list_->ensureVisible(row);
            });
            guarded([] { ui::events().processEvents(); });

            StatementCount = 0;
            identityTables_.clear();
            scriptIncomplete_ = false;
            guarded([&] {
                if (bar_ != nullptr) bar_->setValue(0);
            });
            const std::string scriptPath = state.AppFolder + std::string(engine::trimBlanks(item.FName)) + "~.tmp";

            guarded([&] {
                WriteTableScript(scriptPath, std::string(engine::trimBlanks(item.FMaster)),
                                 whereClause(std::string(engine::trimBlanks(item.FMasterAction))), item.FMasterUserKey);
            });
            std::string tables(engine::trimBlanks(item.FSlave));
            std::string conditions(engine::trimBlanks(item.FSlaveAction));
            std::string keys(engine::trimBlanks(item.FSlaveUserKey));
            while (!tables.empty()) {
                const std::string table = PopListItem(tables);
                const std::string condition = PopListItem(conditions);
                const std::string key = PopListItem(keys);
                guarded([&] { WriteTableScript(scriptPath, table, whereClause(condition), key); });
            }

            // A script that could not be written whole never runs: the
            // target keeps its rows, and the item fails.
            if (scriptIncomplete_) {
                state.ErrorFlag = -1;
                guarded([&] {
                    if (FileExists(scriptPath)) DeleteFile(scriptPath);
                });
            } else {
                guarded([&] { RunEntryScript(scriptPath); });
            }
            guarded([] { ui::events().processEvents(); });

            if (state.ErrorFlag != 0) {
                showOutcome(list_, row, ui::icon::ExecFail, engine_texts::kTransferFailed);
                state.ErrorFlag = 0;
            } else {
                showOutcome(list_, row, ui::icon::ExecOK, engine_texts::kTransferDone);
                if (!DryRun) guarded([&] { RaiseIdentityCounters(i); });
            }
        });
    }
    if (!DryRun) guarded([&] { ResetPartnerStatus(); });
}

}  // namespace orvo
