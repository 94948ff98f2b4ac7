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

// One referencing foreign key with its column pairs in key order.
struct ReferencingKey {
    std::string fkTable;
    std::string name;
    std::string pkTable;
    std::string fkColumns;
    std::string pkColumns;
};

// The keys of ROWS in the order of their first row, other tables' only.
// sp_fkeys gives one row per column pair, ordered by the referencing table
// and then by the position in the key, so the pairs of two keys of one
// table interleave; a key over several columns must be re-added whole,
// since its referenced columns are a key only together.
std::vector<ReferencingKey> referencingKeys(db::Recordset& rows, std::string_view table) {
    std::vector<ReferencingKey> keys;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
        const std::string fkTable = rows.Fields("FKTABLE_NAME").Value().toText();
        if (db::trimSpaces(fkTable) == table) continue;
        const std::string name = rows.Fields("FK_NAME").Value().toText();
        const std::string fkColumn = engine::sqlName(rows.Fields("FKCOLUMN_NAME").Value().toText());
        const std::string pkColumn = engine::sqlName(rows.Fields("PKCOLUMN_NAME").Value().toText());
        auto key = std::find_if(keys.begin(), keys.end(),
                                [&](const ReferencingKey& k) { return k.fkTable == fkTable && k.name == name; });
        if (key == keys.end()) {
            keys.push_back({fkTable, name, rows.Fields("PKTABLE_NAME").Value().toText(), fkColumn, pkColumn});
        } else {
            key->fkColumns += "," + fkColumn;
            key->pkColumns += "," + pkColumn;
        }
    }
    return keys;
}

}  // namespace

std::string OrvoBIEAction::ForeignKeyScript(const std::string& tableName, db::Recordset* fkRows, int mode) {
    try {
        if (!fkRows) throw engine::noRecordset();
        if (fkRows->RecordCount() == 0) return {};
        const std::string crLf = texts::kCrLf;
        std::string blocks;
        // The names come from the target's catalogue: data, written as names.
        for (const ReferencingKey& key : referencingKeys(*fkRows, engine::tableNameOf(tableName).name)) {
            const std::string fkTable = engine::sqlName(key.fkTable);
            const std::string name = engine::sqlName(key.name);
            const std::string lookup =
                "(SELECT * FROM sysobjects WHERE name = '" + engine::quoteDoubled(key.name) + "' AND type = 'F')";
            if (mode == 0) {
                blocks += "IF Exists" + lookup + crLf;
                blocks += "Alter Table " + fkTable + " DROP CONSTRAINT " + name + crLf;
            } else {
                blocks += "IF Not Exists" + lookup + crLf;
                blocks += "Alter Table " + fkTable + " ADD" + crLf;
                blocks += " CONSTRAINT " + name + " Foreign Key (" + key.fkColumns + ")" + crLf;
                blocks += " REFERENCES " + engine::sqlName(key.pkTable) + "(" + key.pkColumns + ")" + crLf;
            }
            blocks += "Go " + crLf;
            ++StatementCount;
        }
        return blocks;
    } catch (const Failure& failure) {
        refuseTable(tableName, engine::texts::kForeignKeysUnreadable, &failure);
        return {};
    }
}

}  // namespace orvo
