#include <algorithm>
#include <vector>

#include "core/db/ascii.h"
#include "core/routines.h"
#include "core/texts.h"
#include "engine/no_recordset.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/sql_name.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {

std::optional<db::Recordset> OrvoBIEAction::QueryForeignKeys(const std::string& tableName) {
    try {
        return engine::targetConnection().Execute("EXEC sp_fkeys '" +
                                                  engine::quoteDoubled(engine::tableNameOf(tableName).name) + "'");
    } catch (const Failure& failure) {
        refuseTable(tableName, engine::texts::kForeignKeysUnreadable, &failure);
        return std::nullopt;
    }
}

namespace {

using DroppedKey = OrvoBIEAction::DroppedKey;

// The keys of ROWS in the order of their first row, other tables' only.
// sp_fkeys gives one row per column pair, ordered by the referencing table
// and then by the position in the key, so the pairs of two keys of one
// table interleave; a key over several columns must be re-added whole,
// since its referenced columns are a key only together.
std::vector<DroppedKey> referencingKeys(db::Recordset& rows, std::string_view table) {
    std::vector<DroppedKey> keys;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
        const std::string fkTable = rows.Fields("FKTABLE_NAME").Value().toText();
        if (db::trimSpaces(fkTable) == table) continue;
        const std::string name = rows.Fields("FK_NAME").Value().toText();
        auto key = std::find_if(keys.begin(), keys.end(),
                                [&](const DroppedKey& k) { return k.table == fkTable && k.name == name; });
        if (key == keys.end()) {
            keys.push_back({fkTable, name, rows.Fields("PKTABLE_NAME").Value().toText(), {}, {}});
            key = keys.end() - 1;
        }
        key->columns.push_back(engine::sqlName(rows.Fields("FKCOLUMN_NAME").Value().toText()));
        key->referencedColumns.push_back(engine::sqlName(rows.Fields("PKCOLUMN_NAME").Value().toText()));
    }
    return keys;
}

std::string keyLookup(const DroppedKey& key) {
    return "(SELECT * FROM sysobjects WHERE name = '" + engine::quoteDoubled(key.name) + "' AND type = 'F')";
}

// The re-add block of KEY; WITH NOCHECK takes the rows as they are.
std::string reAddBlock(const DroppedKey& key, bool checked) {
    const std::string crLf = texts::kCrLf;
    return "IF Not Exists" + keyLookup(key) + crLf + "Alter Table " + engine::sqlName(key.table) +
           (checked ? " ADD" : " WITH NOCHECK ADD") + crLf + " CONSTRAINT " + engine::sqlName(key.name) +
           " Foreign Key (" + engine::joinedNames(key.columns) + ")" + crLf + " REFERENCES " +
           engine::sqlName(key.referenced) + "(" + engine::joinedNames(key.referencedColumns) + ")" + crLf + "Go " +
           crLf;
}

// The rows of KEY's table whose key columns all hold a value that the
// referenced table lacks: what a checked re-add refuses. WHAT is the
// select list.
std::string brokenRowsQuery(const DroppedKey& key, const std::string& what) {
    std::string held, match;
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        held += " And c." + key.columns[i] + " Is Not Null";
        match += std::string(i == 0 ? "" : " And ") + "p." + key.referencedColumns[i] + "=c." + key.columns[i];
    }
    return "Select " + what + " From " + engine::sqlName(key.table) + " c Where 1=1" + held +
           " And Not Exists(Select * From " + engine::sqlName(key.referenced) + " p Where " + match + ")";
}

constexpr int kBrokenRowsShown = 10;

}  // namespace

std::string OrvoBIEAction::ForeignKeyScript(const std::string& tableName, db::Recordset* fkRows, int mode) {
    try {
        if (!fkRows) throw engine::noRecordset();
        if (fkRows->RecordCount() == 0) return {};
        const std::string crLf = texts::kCrLf;
        std::string blocks;
        // The names come from the target's catalogue: data, written as names.
        for (const DroppedKey& key : referencingKeys(*fkRows, engine::tableNameOf(tableName).name)) {
            if (mode == 0) {
                blocks += "IF Exists" + keyLookup(key) + crLf;
                blocks += "Alter Table " + engine::sqlName(key.table) + " DROP CONSTRAINT " +
                          engine::sqlName(key.name) + crLf + "Go " + crLf;
                ++StatementCount;
                if (std::none_of(droppedKeys_.begin(), droppedKeys_.end(),
                                 [&](const DroppedKey& k) { return k.table == key.table && k.name == key.name; }))
                    droppedKeys_.push_back(key);
            } else {
                blocks += reAddBlock(key, true) + reAddBlock(key, false);
                StatementCount += 2;
            }
        }
        return blocks;
    } catch (const Failure& failure) {
        refuseTable(tableName, engine::texts::kForeignKeysUnreadable, &failure);
        return {};
    }
}

// Runs on TargetConn inside the item's transaction. A key that is missing
// here was dropped by the script and not re-added even without checking:
// committing would lose it for good.
bool OrvoBIEAction::CheckRestoredKeys() {
    std::string sql;
    try {
        db::Connection& target = engine::targetConnection();
        for (const DroppedKey& key : droppedKeys_) {
            sql =
                "Select Count(*) From sysobjects Where name = '" + engine::quoteDoubled(key.name) + "' And type = 'F'";
            if (target.Execute(sql).Fields(0).Value().toDouble() <= 0) {
                ShowMessage(engine::texts::kKeyHead + key.name + engine::texts::kKeyMissing, ui::style::Information);
                return false;
            }
            sql = brokenRowsQuery(key, "Count(*)");
            const auto broken = static_cast<std::int64_t>(target.Execute(sql).Fields(0).Value().toDouble());
            if (broken == 0) continue;
            engine::UntrustedKey untrusted{key.name, key.table, broken, {}};
            sql = brokenRowsQuery(
                key, "Top " + std::to_string(kBrokenRowsShown) + " c." + engine::joinedNames(key.columns, ",c."));
            for (db::Recordset rows = target.Execute(sql); !rows.Eof(); rows.MoveNext()) {
                std::string values;
                for (std::size_t i = 0; i < key.columns.size(); ++i)
                    values += (i == 0 ? "" : ", ") + key.columns[i] + "=" + rows.Fields(i).Value().toText();
                untrusted.sampleRows.push_back(std::move(values));
            }
            if (item_ != nullptr) item_->untrustedKeys.push_back(std::move(untrusted));
        }
        return true;
    } catch (const Failure& failure) {
        reportFailure(failure, std::string(engine::texts::kRunningBatch) + "[" + sql + "]" + engine::texts::kFailedAt);
        return false;
    }
}

}  // namespace orvo
