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

namespace orvo {
namespace {

template <class T> T* pointerTo(std::optional<T>& value) { return value ? &*value : nullptr; }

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
        ReportFailure(failure);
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
// file is touched once per table. Nothing stops the queries, prompts and
// counts; a section that cannot be written (no folder, a character the
// code set cannot hold) is reported once and raises ErrorFlag, so that the
// item is marked failed instead of running without this table. So is a
// table name that does not parse, which no statement may carry.
void OrvoBIEAction::WriteTableScript(const std::string& scriptPath, const std::string& tableText,
                                     const std::string& whereClause, const std::string& userKeys) {
    std::int16_t newer = 0;
    guarded([&] { newer = CompareVersions(); });
    if (newer == 1) return;
    std::string tableName;
    try {
        tableName = engine::sqlName(engine::tableNameOf(tableText));
    } catch (const Failure& failure) {
        OrvoBIE::shared().ErrorFlag = -1;
        ReportFailure(failure);
        return;
    }

    std::optional<db::Recordset> rows = SelectSourceRows(tableName, whereClause);
    std::optional<db::Recordset> fkRows = QueryForeignKeys(tableName);
    bool identity = false;
    guarded([&] { identity = ProbeIdentityInsert(tableName); });

    const std::string crLf = texts::kCrLf;
    std::string section;
    auto batch = [&](const std::string& statement) {
        section += crLf + statement + crLf + "Go" + crLf;
        ++StatementCount;
    };
    auto text = [&](const std::string& block) { section += crLf + block + crLf; };

    text(ForeignKeyScript(tableName, pointerTo(fkRows), 0));
    if (identity) batch("SET IDENTITY_INSERT " + tableName + " ON");
    batch("Alter table " + tableName + " NOCHECK CONSTRAINT ALL");
    batch("Alter table " + tableName + " DISABLE TRIGGER All");
    const TransferOptions& options = OrvoBIE::shared().Options;
    if (options.ReplaceMode || options.VerifyMode) batch("Delete " + tableName + whereClause);
    text(RenderInserts(pointerTo(rows), tableName, userKeys));
    text(ForeignKeyScript(tableName, pointerTo(fkRows), 1));
    if (identity) batch("SET IDENTITY_INSERT " + tableName + " OFF");
    batch("Alter table " + tableName + " CHECK CONSTRAINT ALL");
    batch("Alter table " + tableName + " ENABLE TRIGGER All");

    try {
        TextWriter file(scriptPath, FileExists(scriptPath) ? TextWriter::Mode::Append : TextWriter::Mode::Write);
        file.Write(section);
        file.Close();
    } catch (const Failure& failure) {
        OrvoBIE::shared().ErrorFlag = -1;
        ReportFailure(failure);
    }
    if (bar_) bar_->setMaximum(static_cast<int>(std::min<std::int64_t>(StatementCount, INT_MAX)));
}

}  // namespace orvo
