#include <optional>

#include "catalogue/catalogue.h"
#include "core/app_folder.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/text_file.h"
#include "core/texts.h"
#include "engine/orvo_bie_action.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/selection.h"
#include "host/session.h"
#include "host/texts.h"
#include "host/transfer_view.h"

namespace orvo::host {
namespace {

// The options step's refusals, checked as its Next and its replace option
// check them: a box with the step's text, and true when refused.
bool refused(Mode mode) {
    const std::int16_t comparison = CompareVersions();
    if (comparison != 0) {
        ui::messages().show(versionRefusal(comparison), orvo::texts::kMessageTitle, ui::style::Information);
        return true;
    }
    if (mode == Mode::Replace && targetRefusesReplace()) {
        ui::messages().show(replaceRefusal(), orvo::texts::kMessageTitle, ui::style::Information);
        return true;
    }
    return false;
}

void setOptions(const Arguments& arguments) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.ReplaceMode = arguments.mode == Mode::Replace;
    state.Options.AppendMode = arguments.mode == Mode::Append;
    state.Options.VerifyMode = arguments.mode == Mode::Verify;
    // Every failed batch is put to the --on-error policy.
    state.Options.ShowErr = true;
    state.Options.SaveDBFill = arguments.keepArchive || arguments.dryRun;
    state.Options.RowsPerBatch = arguments.rowsPerBatch;
    state.DbFilePath = arguments.archive.value_or(state.AppFolder + kDefaultArchiveName);
}

void reportAdded(const BaseItemArray& items, const Selection& selection) {
    for (const Selection::Added& added : selection.added)
        out(texts::kPrerequisiteAdded + std::to_string(added.position) + " " + items(added.position).FName +
            texts::kNeededBy + std::to_string(added.neededBy) + " " + items(added.neededBy).FName +
            texts::kNeededByEnd + "\n");
}

// What the progress dialog does before the run: the old archive and the
// summary report deleted, source and target named.
void prepareTransfer() {
    const OrvoBIE& state = OrvoBIE::shared();
    deleteRunFiles();
    out(texts::kSourceLabel + ("[" + state.SourceInfo.Server + "]" + state.SourceInfo.Database) + "\n");
    out(texts::kTargetLabel + ("[" + state.TargetInfo.Server + "]" + state.TargetInfo.Database) + "\n");
}

}  // namespace

int runTransfer(const Arguments& arguments) {
    OrvoBIE& state = OrvoBIE::shared();
    TransferView view(errorIsTerminal());
    Session session(arguments, [&] { view.breakLine(); });
    if (const std::optional<int> ended = session.claimAppFolder()) return *ended;
    if (!session.openSource(arguments.source) || !session.openTarget(arguments.target)) return exit_status::kUsage;
    if (refused(arguments.mode)) return exit_status::kRefused;
    setOptions(arguments);

    std::optional<db::Recordset> rows = openCatalogue(arguments.dryRun);
    if (!rows) {
        err(texts::kCatalogueFailed);
        return exit_status::kFailed;
    }
    LoadBaseItems(*rows);
    Selection selection;
    try {
        selection = selectItems(state.BaseItems, arguments.choice, arguments.items);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    reportAdded(state.BaseItems, selection);

    prepareTransfer();
    OrvoBIEAction action;
    action.DryRun = arguments.dryRun;
    action.pbOrvoBase(&view);
    action.lvOrvoBase(&view);
    action.StartTransfering();
    view.breakLine();

    if (arguments.dryRun) out(texts::kDryRunNote);
    if (state.Options.SaveDBFill && fileExists(state.DbFilePath)) out(texts::kArchive + state.DbFilePath + "\n");
    return view.failedItems() > 0 || action.RunFailed ? exit_status::kFailed : exit_status::kDone;
}

}  // namespace orvo::host
