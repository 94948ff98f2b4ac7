// The transfer engine: for every selected catalogue item it writes one
// T-SQL script (table by table), runs it on the target inside one
// transaction, archives it and raises the target's identity counters.
//
// One object per progress dialog (or command-line run), used on one thread.
// It reads and writes the shared state (OrvoBIE::shared()): BaseItems,
// Options, DbFilePath, AppFolder, SourceConn, TargetConn, ErrorFlag. No
// method throws to its caller: each step either guards itself or reports
// through ShowMessage, as its contract says.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/db/recordset.h"
#include "core/run_script.h"
#include "core/ui/message_service.h"
#include "core/ui/status_list.h"
#include "engine/item_outcome.h"
#include "engine/run_observer.h"
#include "engine/table_proof.h"

namespace orvo {

class OrvoBIEAction {
public:
    // Batches written so far for the current item; 64 bits, so that a
    // large table never wraps the count.
    std::int64_t StatementCount = 0;

    // A dry run writes and archives every item's script but changes neither
    // database: no batch runs, no column is added, no counter is raised,
    // the identity probe reads the target's catalogue, and the two fixed
    // batches are skipped. Set before StartTransfering.
    bool DryRun = false;

    // True once a table of the current item could not be written whole (it
    // was reported, naming the table and why); the item's script then does
    // not run. Cleared at the start of every item.
    bool scriptIncomplete() const { return scriptIncomplete_; }

    // What the run did, item by item; complete once StartTransfering has
    // returned. Its items are the one account of each item's fate: the
    // status rows, the command line's lines and the run report come from
    // it.
    const engine::RunOutcome& outcome() const { return run_; }
    engine::RunOutcome& outcome() { return run_; }

    // Told where the run is and how each item ended; may be null. Not
    // owned.
    void observe(engine::RunObserver* observer) { observer_ = observer; }

    // The progress bar and the status list; either may be absent (null),
    // and the run then goes on without it. Not owned.
    void pbOrvoBase(ui::ProgressBar* bar) { bar_ = bar; }
    void lvOrvoBase(ui::StatusList* list) { list_ = list; }

    // Runs the whole transfer: the source's fixed batch, every selected
    // item in catalogue order, the target's fixed batch. Expects BaseItems
    // loaded, both connections open, Options and DbFilePath set.
    void StartTransfering();

    // --- The steps of a run; public so that tests can drive each one. ---

    // Checks every selected item's table names, identity columns and
    // filters; each refused item gets a failed row and a message naming the
    // item and the column. True when any was refused (then nothing runs).
    bool refuseHostileItems();
    // One selected item: its row, its script written from an empty file,
    // run in one transaction together with its identity counters, archived;
    // its outcome appended to outcome().items. POSITION counts the selected
    // items from 1. Throws only what is no Failure (a programming error).
    void transferItem(int element, int position = 1);

    // The fixed batches before and after the item loop.
    void FixDepartmentAccounts();
    void ResetPartnerStatus();

    // Appends TABLENAME's section to the script at SCRIPTPATH (created on
    // first use, never truncated) and adds its batches to StatementCount;
    // sets the progress bar's maximum to StatementCount. Nothing stops it:
    // a failing step is passed over.
    void WriteTableScript(const std::string& scriptPath, const std::string& tableName, const std::string& whereClause,
                          const std::string& userKeys);
    // "Select * from " + table + where on SourceConn; on failure one message
    // and nothing.
    std::optional<db::Recordset> SelectSourceRows(const std::string& tableName, const std::string& whereClause);
    // True when IDENTITY_INSERT could be switched on (and was switched off
    // again) for the target table; in a dry run, when the target's catalogue
    // shows the table with an identity column.
    bool ProbeIdentityInsert(const std::string& tableName);

    // The literal of FIELD's current value; never throws.
    static std::string RenderValue(const db::Field& field);
    // The column type for a missing target column; a refused kind shows the
    // warning box and gives an empty text.
    static std::string ColumnTypeText(int type, std::int32_t definedSize, int precision, int numericScale);

    // The INSERT block of one table from ROWS' current row to its end (null
    // ROWS: the failure branch); adds one to StatementCount per row.
    std::string RenderInserts(db::Recordset* rows, const std::string& tableName, const std::string& userKeys);
    // The "If not Exists" guard line for ROWS' current row.
    std::string RenderExistsGuard(db::Recordset& rows, const std::string& tableName, const std::string& userKeys);
    // Empty when FIELD's column exists in the target table (or was just
    // added on the user's OK); the field's name when it is to be left out.
    // A dry run reports a missing column and leaves it out without asking.
    std::string CheckTargetColumn(const db::Field& field, const std::string& tableName);

    // sp_fkeys for TABLENAME on TargetConn; on failure one message and
    // nothing.
    std::optional<db::Recordset> QueryForeignKeys(const std::string& tableName);
    // The drop (MODE 0) or re-add (MODE 1) blocks of FKROWS, one batch
    // each; adds one to StatementCount per block. A key is re-added by two
    // blocks: checked against its rows, then, when that failed, without
    // checking, so that no key the script dropped is missing when it
    // commits (the server keeps the second kind as not trusted).
    std::string ForeignKeyScript(const std::string& tableName, db::Recordset* fkRows, int mode);
    // Inside the item's transaction before its commit: every key that the
    // item's script dropped exists again, and those whose rows break them
    // are named in the item's outcome. False (reported) when a key is
    // missing or cannot be checked: the item must roll back.
    bool CheckRestoredKeys();
    // Inside the item's transaction before its commit: every table of the
    // item whose rows were proved while they were written holds them
    // exactly (less the rows the target refused, at positions FAILED).
    // False (reported, the item's reason set) when one does not or cannot
    // be read: the item must roll back.
    bool ProveTables(const std::function<std::vector<std::size_t>(const std::string&)>& failedRows);

    // Runs the item script at SCRIPTPATH on TargetConn inside one
    // transaction (rolled back on Abort), appends it to DbFilePath, deletes
    // it, and deletes DbFilePath unless SaveDBFill is set. Inside a run,
    // before the commit, the keys the script dropped are checked and the
    // item's identity counters raised in the same transaction, whatever
    // the user answered to failed batches: what commits is consistent, or
    // nothing commits. The item's outcome is counted from the server's row
    // counts. A dry run only archives and deletes.
    void RunEntryScript(const std::string& scriptPath);
    // Raises t_Identity's counters of element ELEMENT's tables; stops at the
    // first table whose counter fails (reported) and returns false then.
    bool RaiseIdentityCounters(int element);
    // False when the counter could not be raised (reported).
    bool RaiseTableCounter(const std::string& tableName, const std::string& keyColumn);

    // A foreign key that the item's script dropped, its names as the
    // script writes them.
    struct DroppedKey {
        std::string table;  // the referencing table
        std::string name;
        std::string referenced;
        std::vector<std::string> columns;
        std::vector<std::string> referencedColumns;
    };

private:
    int addRow(const std::string& name);
    // The status row and the observer told of the current item's end.
    void showItemEnd();
    // Source rows of the selected items (0 for a table that cannot be
    // counted), for the observer's whole-run progress.
    std::int64_t countSourceRows();
    // Runs STEP guarded; a programming error is reported and marks the run.
    void runGuarded(const std::function<void()>& step);
    void reportInternalError(const std::exception& error);

    ui::ProgressBar* bar_ = nullptr;
    int row_ = -1;
    // The element whose counters RunEntryScript raises; 0: none.
    int counterElement_ = 0;
    ui::StatusList* list_ = nullptr;
    engine::RunObserver* observer_ = nullptr;
    engine::RunOutcome run_;
    // The outcome of the item under way (the last of run_.items); null
    // between items.
    engine::ItemOutcome* item_ = nullptr;
    // The user-key text of each table written for the current item, by
    // the table's name in the script.
    std::vector<std::pair<std::string, std::string>> itemTables_;
    // Foreign keys the current item's script drops, and their re-add
    // blocks, written after the item's last table: a key that points into
    // a later table of the item can only hold once that table has run.
    std::vector<DroppedKey> droppedKeys_;
    std::string reAddBlocks_;
    // The tables of the current item whose copies are proved before the
    // commit, and the one being written (null when its rows are not).
    std::vector<engine::TableProof> proofs_;
    engine::TableProof* proofing_ = nullptr;
    // In a dry run, the guards of the table being written, one per row (an
    // empty one for a row without a guard), for the preview's counts.
    std::vector<std::string>* previewGuards_ = nullptr;
    // A dry run's preview of what the run would do to TABLENAME: the
    // target rows its Delete removes, the rows its guards skip, and the
    // target rows that no source row matches by user key. Reads only;
    // a count that cannot be read is left 0.
    void previewTable(const std::string& tableName, const std::string& whereClause, const std::string& userKeys,
                      const std::vector<std::string>& guards, std::int64_t rows);
    // Row batches written for the current item.
    std::int64_t itemRows_ = 0;
    // How the current item's script transaction ended; nothing when its
    // script did not run.
    std::optional<ScriptEnd> scriptEnd_;
    // Tables of the current item for which the script switches
    // IDENTITY_INSERT on: switched off again after an aborted item.
    std::vector<std::string> identityTables_;
    // The current table's source columns that its INSERT statements leave
    // out (declined or of a kind that cannot be added); set by RenderInserts.
    std::set<std::string> skippedColumns_;
    // The column names of the target table targetColumnsOf_, read once per
    // table by CheckTargetColumn.
    std::optional<std::vector<std::string>> targetColumns_;
    std::string targetColumnsOf_;
    // Set once a table of the current item cannot be written whole (its
    // rows unreadable, none of its columns writable, a type or value that
    // cannot be written exactly, the file not written): the item's script
    // then does not run at all, and its remaining tables are not written.
    bool scriptIncomplete_ = false;

    // Shows why TABLENAME cannot be transferred (after FAILURE's details,
    // when given) and marks the item's script incomplete; the reason is
    // the item's in its outcome.
    void refuseTable(const std::string& tableName, const std::string& reason, const Failure* failure = nullptr);
};

}  // namespace orvo
