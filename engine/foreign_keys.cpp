#include "core/routines.h"
#include "core/texts.h"
#include "engine/no_recordset.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/sql_text.h"

namespace orvo {

std::optional<db::Recordset> OrvoBIEAction::QueryForeignKeys(const std::string& tableName) {
    try {
        return engine::targetConnection().Execute("EXEC sp_fkeys '" + engine::quoteDoubled(tableName) + "'");
    } catch (const Failure& failure) {
        ReportFailure(failure);
        return std::nullopt;
    }
}

std::string OrvoBIEAction::ForeignKeyScript(const std::string& tableName, db::Recordset* fkRows, int mode) {
    try {
        if (!fkRows) throw engine::noRecordset();
        if (fkRows->RecordCount() == 0) return {};
        const std::string_view table = engine::trimBlanks(tableName);
        const std::string crLf = texts::kCrLf;
        std::string blocks;
        for (fkRows->MoveFirst(); !fkRows->Eof(); fkRows->MoveNext()) {
            const std::string fkTable = fkRows->Fields("FKTABLE_NAME").Value().toText();
            if (engine::trimBlanks(fkTable) == table) continue;
            const std::string fkName = fkRows->Fields("FK_NAME").Value().toText();
            const std::string lookup =
                "(SELECT * FROM sysobjects WHERE name = '" + engine::quoteDoubled(fkName) + "' AND type = 'F')";
            if (mode == 0) {
                blocks += "IF Exists" + lookup + crLf;
                blocks += "Alter Table " + fkTable + " DROP CONSTRAINT " + fkName + crLf;
            } else {
                blocks += "IF Not Exists" + lookup + crLf;
                blocks += "Alter Table " + fkTable + " ADD" + crLf;
                blocks += " CONSTRAINT " + fkName + " Foreign Key (" +
                          fkRows->Fields("FKCOLUMN_NAME").Value().toText() + ")" + crLf;
                blocks += " REFERENCES " + fkRows->Fields("PKTABLE_NAME").Value().toText() + "(" +
                          fkRows->Fields("PKCOLUMN_NAME").Value().toText() + ")" + crLf;
            }
            blocks += "Go " + crLf;
            ++StatementCount;
        }
        return blocks;
    } catch (const Failure& failure) {
        ReportFailure(failure);
        return {};
    }
}

}  // namespace orvo
