#include <string_view>

#include "core/routines.h"
#include "core/texts.h"
#include "engine/no_recordset.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/sql_name.h"
#include "engine/sql_text.h"
#include "engine/texts.h"
#include "engine/value_literal.h"

namespace orvo {
namespace {

constexpr std::string_view kAnd = " And ";

bool isPlainTextKind(int type) { return type == db::adVarChar || type == db::adChar; }

// Appends "name=literal And " for FIELD unless its literal is NULL (or
// could not be written); true when something was appended.
bool appendComparison(std::string& guard, const db::Field& field) {
    const std::size_t mark = guard.size();
    guard += engine::sqlName(field.Name());
    guard += '=';
    const std::size_t literal = guard.size();
    engine::appendLiteral(guard, field);
    const std::string_view written = engine::trimBlanks(std::string_view(guard).substr(literal));
    if (written.empty() || written == "NULL") {
        guard.resize(mark);
        return false;
    }
    guard += kAnd;
    return true;
}

}  // namespace

std::string OrvoBIEAction::RenderInserts(db::Recordset* rows, const std::string& tableText,
                                         const std::string& userKeys) {
    try {
        if (!rows) throw engine::noRecordset();
        const std::string tableName = engine::sqlName(engine::tableNameOf(tableText));
        skippedColumns_.clear();
        std::string columnList = "Insert into " + tableName + "(";
        std::vector<std::size_t> listed;
        const auto count = static_cast<std::size_t>(rows->Fields().Count());
        for (std::size_t i = 0; i < count; ++i) {
            const db::Field field = rows->Fields(i);
            if (field.Type() == db::adBinary) continue;
            if (engine::trimBlanks(CheckTargetColumn(field, tableName)).empty()) {
                columnList += engine::sqlName(field.Name()) + ",";
                listed.push_back(i);
            } else {
                skippedColumns_.insert(field.Name());
            }
        }
        if (listed.empty()) {
            ShowMessage(engine_texts::kMissingColumn1 + tableName + engine_texts::kNoColumns, ui::style::Information);
            return {};
        }
        columnList.back() = ')';
        columnList += texts::kCrLf;

        const TransferOptions& options = OrvoBIE::shared().Options;
        const bool withGuard = options.AppendMode || options.VerifyMode;
        std::string block;
        block.reserve(static_cast<std::size_t>(rows->RecordCount()) * (columnList.size() + 16 * listed.size() + 16));
        for (; !rows->Eof(); rows->MoveNext()) {
            if (withGuard) block += RenderExistsGuard(*rows, tableName, userKeys);
            block += columnList;
            block += "VALUES (";
            for (std::size_t i : listed) {
                const db::Field field = rows->Fields(i);
                if (!field.Value().isNull())
                    engine::appendLiteral(block, field);
                else if (isPlainTextKind(field.Type()))
                    block += "' '";
                else
                    block += "NULL";
                block += ',';
            }
            block.back() = ')';
            block += "\r\nGo\r\n";
            ++StatementCount;
        }
        return block;
    } catch (const Failure& failure) {
        ReportFailure(failure);
        return {};
    }
}

// The key fields are those whose names occur in USERKEYS. When none of them
// gives a value, the row is compared by every column that its INSERT
// writes, that "=" can compare exactly, and that holds a value: the only
// test that still tells this row from the target's other rows. A row with
// no such column gets no guard and is inserted.
std::string OrvoBIEAction::RenderExistsGuard(db::Recordset& rows, const std::string& tableText,
                                             const std::string& userKeys) {
    try {
        std::string guard =
            "If not Exists(Select * From " + engine::sqlName(engine::tableNameOf(tableText)) + " Where ";
        const std::size_t start = guard.size();
        const auto count = static_cast<std::size_t>(rows.Fields().Count());
        for (std::size_t i = 0; i < count; ++i) {
            const db::Field field = rows.Fields(i);
            if (!field.Name().empty() && userKeys.find(field.Name()) != std::string::npos)
                appendComparison(guard, field);
        }
        if (guard.size() == start) {
            for (std::size_t i = 0; i < count; ++i) {
                const db::Field field = rows.Fields(i);
                if (engine::isComparableKind(field.Type()) && !skippedColumns_.contains(field.Name()) &&
                    !field.Value().isNull())
                    appendComparison(guard, field);
            }
        }
        if (guard.size() == start) return {};
        guard.resize(guard.size() - kAnd.size());
        guard += ")";
        guard += texts::kCrLf;
        return guard;
    } catch (const Failure& failure) {
        ReportFailure(failure);
        return {};
    }
}

// The lookup uses the table's own name (without owner or brackets), as the
// target's catalogue holds it.
std::string OrvoBIEAction::CheckTargetColumn(const db::Field& field, const std::string& tableText) {
    try {
        db::Connection& target = engine::targetConnection();
        const std::string& name = field.Name();
        const engine::TableName table = engine::tableNameOf(tableText);
        const std::string tableName = engine::sqlName(table);
        const db::Recordset found =
            target.Execute("SELECT * FROM sysobjects t1 ,syscolumns t2 Where t1.id=t2.id and t1.name='" +
                           engine::quoteDoubled(table.name) + "' and t2.Name='" + engine::quoteDoubled(name) + "'");
        if (found.State() == db::adStateOpen && !found.Eof()) return {};

        const std::string missing = engine_texts::kMissingColumn1 + tableName + engine_texts::kMissingColumn1b + name +
                                    "]" + texts::kCrLf + engine_texts::kMissingColumn2;
        if (DryRun) {
            ui::messages().show(missing, engine_texts::kColumnTitle, ui::style::OkOnly + ui::style::Information);
            return name;
        }
        const std::string prompt = missing + texts::kCrLf + engine_texts::kMissingColumn3 + texts::kCrLf +
                                   engine_texts::kMissingColumn4;
        if (ui::messages().show(prompt, engine_texts::kColumnTitle, ui::style::OkCancel + ui::style::Information) !=
            ui::Answer::Ok)
            return name;
        const std::string type =
            ColumnTypeText(field.Type(), field.DefinedSize(), field.Precision(), field.NumericScale());
        if (engine::trimBlanks(type).empty()) return name;
        target.Execute("Alter Table " + tableName + " Add " + engine::sqlName(name) + "  " + type + " Null");
        return {};
    } catch (const Failure& failure) {
        ReportFailure(failure);
        return {};
    }
}

}  // namespace orvo
