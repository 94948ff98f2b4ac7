#include <algorithm>
#include <memory>

#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/run_script.h"
#include "core/text_file.h"
#include "engine/item_counter.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"

namespace orvo {

// Runs, archives and deletes the item script at SCRIPTPATH. Each step is
// guarded on its own: a script that cannot be opened runs nothing, an
// archive that cannot be written archives nothing, failed deletions are
// ignored. Row batches run Options.RowsPerBatch to a request, which changes
// nothing that the script does. The script is archived as written whatever
// its batches did, also after an Abort (which rolled the item back). A dry
// run runs nothing and only archives.
void OrvoBIEAction::RunEntryScript(const std::string& scriptPath) {
    OrvoBIE& state = OrvoBIE::shared();
    if (!DryRun) {
        std::unique_ptr<TextReader> reader;
        guarded([&] { reader = std::make_unique<TextReader>(scriptPath); });
        guarded([&] {
            engine::ItemOutcome scratch;
            engine::ItemOutcome& outcome = item_ != nullptr ? *item_ : scratch;
            std::vector<engine::CountedTable> tables;
            for (const auto& [name, keys] : itemTables_) tables.push_back({name, keys});
            engine::ItemCounter counter(outcome, std::move(tables));
            if (observer_ != nullptr) counter.onRows = [this](std::int64_t done) { observer_->itemRows(done); };
            ScriptTransaction transaction{
                identityTables_, {}, static_cast<std::size_t>(std::max(state.Options.RowsPerBatch, 1)), &counter};
            transaction.beforeCommit = [this, &counter, element = counterElement_] {
                return ProveTables([&](const std::string& table) { return counter.failedRowsOf(table); }) &&
                       CheckRestoredKeys() && (element == 0 || RaiseIdentityCounters(element));
            };
            RunScript(engine::targetConnection(), std::move(reader), state.TargetInfo.Database, true, bar_,
                      &transaction);
            scriptEnd_ = counter.end();
        });
    }
    guarded([&] {
        TextWriter archive(state.DbFilePath, TextWriter::Mode::Append);
        archive.WriteFile(scriptPath);
        archive.Close();
    });
    guarded([&] { deleteFile(scriptPath); });
    if (!state.Options.SaveDBFill) guarded([&] { deleteFile(state.DbFilePath); });
}

}  // namespace orvo
