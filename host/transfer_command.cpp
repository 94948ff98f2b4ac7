#include <signal.h>

#include <optional>

#include "catalogue/catalogue.h"
#include "core/app_folder.h"
#include "core/db/ascii.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/stop_request.h"
#include "core/text_file.h"
#include "core/texts.h"
#include "engine/orvo_bie_action.h"
#include "engine/run_report.h"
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
    // One database as both source and target: a replace would delete the
    // rows it is about to copy.
    const OrvoBIE& state = OrvoBIE::shared();
    if (db::equalsIgnoringCase(state.SourceInfo.Server, state.TargetInfo.Server) &&
        db::equalsIgnoringCase(state.SourceInfo.Database, state.TargetInfo.Database)) {
        err(texts::kSameDatabase + ("[" + state.SourceInfo.Server + "]" + state.SourceInfo.Database) +
            texts::kSameDatabaseEnd);
        return true;
    }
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
    state.Options.Proof = arguments.proof;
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

// Ctrl-C while the engine runs: the first asks the run to stop, which
// rolls back the item under way and runs no other; a second ends the
// program at once (the server rolls back what its session held). Interrupted
// calls go on (SA_RESTART), so that a batch on its way to the server is
// answered and the run stops between batches.
class StopOnInterrupt {
public:
    StopOnInterrupt() {
        clearStopRequest();
        struct sigaction action {};
        action.sa_handler = [](int) { requestStop(); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGINT, &action, &previous_);
    }
    ~StopOnInterrupt() { sigaction(SIGINT, &previous_, nullptr); }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

private:
    struct sigaction previous_ {};
};

// Says which item was rolled back and removes what the run left in the
// state folder; the archive, when it is kept, stays.
void reportInterruption(const engine::RunOutcome& outcome) {
    const OrvoBIE& state = OrvoBIE::shared();
    purgeOwnTempFiles(state.AppFolder, state.DbFilePath);
    std::string text = texts::kInterrupted;
    if (!outcome.items.empty() && outcome.items.back().status == engine::ItemStatus::RolledBack)
        text += texts::kInterruptedItem + outcome.items.back().name + texts::kInterruptedItemEnd;
    err(text + texts::kInterruptedRest);
}

// The run's report pair in the state folder, named on standard output, and
// its JSON at REPORT when asked for ("-": standard output).
void writeReports(const engine::RunOutcome& outcome, const std::optional<std::string>& report) {
    try {
        const engine::ReportFiles files = engine::writeRunReport(outcome, OrvoBIE::shared().AppFolder);
        out(texts::kReport + files.html + "\n");
        if (report == "-")
            outDocument(engine::reportJson(outcome));
        else if (report)
            engine::writeReportJson(outcome, *report);
    } catch (const Failure& failure) {
        err(texts::kReportFailed + failure.description() + "\n");
    }
}

}  // namespace

int runTransfer(const Arguments& arguments) {
    OrvoBIE& state = OrvoBIE::shared();
    if (arguments.report == "-") keepOutputFor();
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
    {
        const StopOnInterrupt interrupt;
        action.DryRun = arguments.dryRun;
        action.observe(&view);
        action.StartTransfering();
    }
    view.breakLine();
    const engine::RunOutcome& outcome = action.outcome();
    if (outcome.interrupted) reportInterruption(outcome);

    if (arguments.dryRun) out(texts::kDryRunNote);
    if (!outcome.archive.empty()) out(texts::kArchive + outcome.archive + "\n");
    writeReports(outcome, arguments.report);
    return outcome.clean() ? exit_status::kDone : exit_status::kFailed;
}

}  // namespace orvo::host
