#include <algorithm>
#include <climits>

#include "core/guarded.h"
#include "core/routines.h"
#include "core/text_file.h"
#include "core/texts.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/sql_name.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace {

template <class T>
T* pointerTo(std::optional<T>& value) {
    return value ? &*value : nullptr;
}

// Whether the target's catalogue shows TABLENAME with an identity column
// (bit 0x80 of syscolumns.status): the probe's answer without switching
// anything on. Throws Failure when the catalogue cannot be read.
bool hasIdentityColumn(const std::string& tableName) {
    const db::Recordset found = engine::targetConnection().Execute(
        "SELECT Count(*) As FCount FROM sysobjects t1 ,syscolumns t2 Where t1.id=t2.id and t1.name='" +
        engine::quoteDoubled(engine::tableNameOf(tableName).name) + "' and (t2.status/128)%2=1");
    return !found.Eof() && found.Fields(0).Value().toDouble() > 0;
}

}  // namespace

std::optional<db::Recordset> OrvoBIEAction::SelectSourceRows(const std::string& tableName,
                                                             const std::string& whereClause) {
    try {
        return engine::sourceConnection().Execute("Select * from " + engine::sqlName(engine::tableNameOf(tableName)) +
                                                  whereClause);
    } catch (const Failure& failure) {
        refuseTable(tableName, engine::texts::kSourceUnreadable, &failure);
        return std::nullopt;
    }
}

bool OrvoBIEAction::ProbeIdentityInsert(const std::string& tableName) {
    PendingError& pending = OrvoBIE::shared().Pending;
    pending.clear();
    std::string name;
    try {
        name = engine::sqlName(engine::tableNameOf(tableName));
        if (DryRun) {
            if (!hasIdentityColumn(tableName)) return false;
        } else {
            engine::targetConnection().Execute("SET IDENTITY_INSERT " + name + " ON");
        }
    } catch (const Failure&) {
        pending.clear();
        return false;
    }
    if (!DryRun) guarded([&] { engine::targetConnection().Execute("SET IDENTITY_INSERT " + name + " OFF"); });
    if (std::find(identityTables_.begin(), identityTables_.end(), name) == identityTables_.end())
        identityTables_.push_back(name);
    return true;
}

// The whole section is built in memory and written with one append, so the
// file is touched once per table. A table that cannot be written whole (its
// rows or the foreign keys on it unreadable, see also RenderInserts, a
// table name that does not parse, which no statement may carry, or the file
// not written) is reported naming the table and marks the item's script
// incomplete, so that the item does not run; once that is so, the item's
// later tables are not written at all. The re-add blocks of the keys that
// point at the table are kept for the end of the item's script.
void OrvoBIEAction::WriteTableScript(const std::string& scriptPath, const std::string& tableText,
                                     const std::string& whereClause, const std::string& userKeys) {
    if (scriptIncomplete_) return;
    std::int16_t newer = 0;
    guarded([&] { newer = CompareVersions(); });
    if (newer == 1) return refuseTable(tableText, engine::texts::kSourceNewer);
    std::string tableName;
    try {
        tableName = engine::sqlName(engine::tableNameOf(tableText));
    } catch (const Failure& failure) {
        return refuseTable(tableText, failure.description(), &failure);
    }

    std::optional<db::Recordset> rows = SelectSourceRows(tableName, whereClause);
    if (!rows) return;
    std::optional<db::Recordset> fkRows = QueryForeignKeys(tableName);
    if (!fkRows) return;
    bool identity = false;
    guarded([&] { identity = ProbeIdentityInsert(tableName); });

    // The batches before the rows and those after them; the rows' block,
    // the bulk of the section, is written from where it was rendered.
    const std::string crLf = texts::kCrLf;
    std::string head, tail;
    std::string* section = &head;
    auto batch = [&](const std::string& statement) {
        section->append(crLf).append(statement).append(crLf).append("Go").append(crLf);
        ++StatementCount;
    };
    auto text = [&](const std::string& block) { section->append(crLf).append(block).append(crLf); };

    text(ForeignKeyScript(tableName, pointerTo(fkRows), 0));
    if (identity) batch("SET IDENTITY_INSERT " + tableName + " ON");
    batch("Alter table " + tableName + " NOCHECK CONSTRAINT ALL");
    batch("Alter table " + tableName + " DISABLE TRIGGER All");
    const TransferOptions& options = OrvoBIE::shared().Options;
    if (options.ReplaceMode || options.VerifyMode) batch("Delete " + tableName + whereClause);
    const std::int64_t before = StatementCount;
    // A table that is emptied first is proved afterwards to hold exactly
    // the rows written here.
    proofing_ = options.Proof && !DryRun && (options.ReplaceMode || options.VerifyMode)
                    ? &proofs_.emplace_back(engine::TableProof{tableName, whereClause, userKeys, {}, {}})
                    : nullptr;
    std::vector<std::string> guards;
    previewGuards_ = DryRun ? &guards : nullptr;
    const std::string inserts = RenderInserts(pointerTo(rows), tableName, userKeys);
    previewGuards_ = nullptr;
    proofing_ = nullptr;
    const std::int64_t rowCount = StatementCount - before;
    section = &tail;
    if (const std::string reAdd = ForeignKeyScript(tableName, pointerTo(fkRows), 1); !reAdd.empty())
        reAddBlocks_.append(crLf).append(reAdd).append(crLf);
    if (identity) batch("SET IDENTITY_INSERT " + tableName + " OFF");
    batch("Alter table " + tableName + " CHECK CONSTRAINT ALL");
    batch("Alter table " + tableName + " ENABLE TRIGGER All");

    if (!scriptIncomplete_) {
        try {
            TextWriter file(scriptPath, fileExists(scriptPath) ? TextWriter::Mode::Append : TextWriter::Mode::Write);
            file.Write({head, crLf, inserts, crLf, tail});
            file.Close();
        } catch (const Failure& failure) {
            refuseTable(tableName, engine::texts::kScriptUnwritable, &failure);
        }
    }
    itemRows_ += rowCount;
    itemTables_.emplace_back(tableName, userKeys);
    if (DryRun && !scriptIncomplete_)
        guarded([&] { previewTable(tableName, whereClause, userKeys, guards, rowCount); });
    if (item_ != nullptr) {
        engine::TableOutcome& counts = item_->table(tableName);
        counts.sourceRows += rowCount;
        counts.columnsLeftOut.assign(skippedColumns_.begin(), skippedColumns_.end());
    }
    if (bar_) bar_->setMaximum(static_cast<int>(std::min<std::int64_t>(StatementCount, INT_MAX)));
}

}  // namespace orvo
