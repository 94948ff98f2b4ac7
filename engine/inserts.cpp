#include <algorithm>
#include <string_view>

#include "core/db/ascii.h"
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

Failure unwritableValue(const db::Field& field) {
    return Failure(Failure::kUnspecified,
                   std::string(engine::texts::kColumnHead) + field.Name() + engine::texts::kValueUnwritable,
                   texts::kRuntimeSource);
}

// Appends "name=literal And " for FIELD unless its literal is NULL; true
// when something was appended. A value that cannot be written throws.
bool appendComparison(std::string& guard, const db::Field& field) {
    field.Value();  // a row that cannot be read throws the reader's own failure here
    const std::size_t mark = guard.size();
    guard += engine::sqlName(field.Name());
    guard += '=';
    const std::size_t literal = guard.size();
    if (!engine::appendLiteral(guard, field)) throw unwritableValue(field);
    if (db::trimSpaces(std::string_view(guard).substr(literal)) == "NULL") {
        guard.resize(mark);
        return false;
    }
    guard += kAnd;
    return true;
}

}  // namespace

void OrvoBIEAction::refuseTable(const std::string& tableName, const std::string& reason, const Failure* failure) {
    scriptIncomplete_ = true;
    const std::string why = engine::texts::kTableHead + tableName + engine::texts::kTableNotWhole + reason;
    if (item_ != nullptr && item_->reason.empty()) item_->reason = why;
    const std::string text = why + engine::texts::kItemNotRun;
    if (failure)
        reportFailure(*failure, text);
    else
        ShowMessage(text, ui::style::Information);
}

// A column whose values cannot arrive exactly stops the table before any
// question about the target's columns; a value that cannot be written
// stops it too, and so does a table none of whose columns can be written.
// Each marks the item's script incomplete (refuseTable), so that the
// target keeps its rows.
std::string OrvoBIEAction::RenderInserts(db::Recordset* rows, const std::string& tableText,
                                         const std::string& userKeys) {
    try {
        if (!rows) throw engine::noRecordset();
        const std::string tableName = engine::sqlName(engine::tableNameOf(tableText));
        skippedColumns_.clear();
        targetColumns_.reset();
        const auto count = static_cast<std::size_t>(rows->Fields().Count());
        for (std::size_t i = 0; i < count; ++i) {
            const db::Field field = rows->Fields(i);
            if (engine::isLeftOut(field) || engine::isWritableKind(field)) continue;
            refuseTable(tableName, engine::texts::kColumnHead + field.Name() + engine::texts::kTypeUnwritable +
                                       engine::kindName(field.Type()));
            return {};
        }
        std::string columnList = "Insert into " + tableName + "(";
        std::vector<std::size_t> listed;
        for (std::size_t i = 0; i < count; ++i) {
            const db::Field field = rows->Fields(i);
            if (engine::isLeftOut(field)) continue;
            if (db::trimSpaces(CheckTargetColumn(field, tableName)).empty()) {
                columnList += engine::sqlName(field.Name()) + ",";
                listed.push_back(i);
            } else {
                skippedColumns_.insert(field.Name());
            }
            if (scriptIncomplete_) return {};
        }
        if (listed.empty()) {
            refuseTable(tableName, engine::texts::kNoColumns);
            return {};
        }
        columnList.back() = ')';
        columnList += texts::kCrLf;
        if (proofing_ != nullptr)
            for (std::size_t i : listed) proofing_->columns.push_back(engine::sqlName(rows->Fields(i).Name()));

        const TransferOptions& options = OrvoBIE::shared().Options;
        const bool withGuard = options.AppendMode || options.VerifyMode;
        std::string block;
        block.reserve(static_cast<std::size_t>(rows->RecordCount()) * (columnList.size() + 16 * listed.size() + 16));
        for (; !rows->Eof(); rows->MoveNext()) {
            if (withGuard) {
                const std::size_t guardAt = block.size();
                block += RenderExistsGuard(*rows, tableName, userKeys);
                if (previewGuards_ != nullptr) previewGuards_->push_back(block.substr(guardAt));
                if (scriptIncomplete_) return {};
            }
            block += columnList;
            block += "VALUES (";
            for (std::size_t i : listed) {
                const db::Field field = rows->Fields(i);
                if (!field.Value().isNull()) {
                    if (!engine::appendLiteral(block, field)) throw unwritableValue(field);
                } else if (isPlainTextKind(field.Type())) {
                    block += "' '";
                } else {
                    block += "NULL";
                }
                block += ',';
            }
            block.back() = ')';
            block += "\r\nGo\r\n";
            ++StatementCount;
            if (proofing_ != nullptr) proofing_->addSourceRow(*rows, listed);
        }
        return block;
    } catch (const Failure& failure) {
        refuseTable(tableText, failure.description(), &failure);
        return {};
    }
}

// The key fields are those whose names occur in USERKEYS, of the columns
// that the INSERT writes (a declined column is not in the target). When
// none of them gives a value, the row is compared by every column that its
// INSERT writes, that "=" can compare exactly, and that holds a value: the
// only test that still tells this row from the target's other rows. A row
// with no such column gets no guard and is inserted. A guard that cannot be
// written stops the table.
std::string OrvoBIEAction::RenderExistsGuard(db::Recordset& rows, const std::string& tableText,
                                             const std::string& userKeys) {
    try {
        std::string guard =
            "If not Exists(Select * From " + engine::sqlName(engine::tableNameOf(tableText)) + " Where ";
        const std::size_t start = guard.size();
        const auto count = static_cast<std::size_t>(rows.Fields().Count());
        const auto written = [&](const db::Field& field) {
            return !engine::isLeftOut(field) && !skippedColumns_.contains(field.Name());
        };
        for (std::size_t i = 0; i < count; ++i) {
            const db::Field field = rows.Fields(i);
            if (!field.Name().empty() && userKeys.find(field.Name()) != std::string::npos && written(field))
                appendComparison(guard, field);
        }
        if (guard.size() == start) {
            for (std::size_t i = 0; i < count; ++i) {
                const db::Field field = rows.Fields(i);
                if (engine::isComparableKind(field.Type()) && written(field) && !field.Value().isNull())
                    appendComparison(guard, field);
            }
        }
        if (guard.size() == start) return {};
        guard.resize(guard.size() - kAnd.size());
        guard += ")";
        guard += texts::kCrLf;
        return guard;
    } catch (const Failure& failure) {
        refuseTable(tableText, engine::texts::kGuardUnwritable, &failure);
        return {};
    }
}

// The target's columns of the table are read once per table (one query,
// not one per column), by the table's own name (without owner or
// brackets), as the target's catalogue holds it; a column added on the
// user's OK joins them. A failure to read or add them stops the table.
std::string OrvoBIEAction::CheckTargetColumn(const db::Field& field, const std::string& tableText) {
    const std::string& name = field.Name();
    try {
        db::Connection& target = engine::targetConnection();
        const engine::TableName table = engine::tableNameOf(tableText);
        const std::string tableName = engine::sqlName(table);
        if (!targetColumns_ || targetColumnsOf_ != tableName) {
            db::Recordset found =
                target.Execute("SELECT t2.name FROM sysobjects t1 ,syscolumns t2 Where t1.id=t2.id and t1.name='" +
                               engine::quoteDoubled(table.name) + "'");
            std::vector<std::string> names;
            if (found.State() == db::adStateOpen)
                for (; !found.Eof(); found.MoveNext()) names.push_back(found.Fields(0).Value().toText());
            targetColumns_ = std::move(names);
            targetColumnsOf_ = tableName;
        }
        if (std::any_of(targetColumns_->begin(), targetColumns_->end(),
                        [&](const std::string& column) { return db::equalsIgnoringCase(column, name); }))
            return {};

        const std::string missing = engine::texts::kMissingColumn1 + tableName + engine::texts::kMissingColumn1b +
                                    name + "]" + texts::kCrLf + engine::texts::kMissingColumn2;
        if (DryRun) {
            ui::messages().show(missing, engine::texts::kColumnTitle, ui::style::OkOnly + ui::style::Information);
            return name;
        }
        const std::string prompt =
            missing + texts::kCrLf + engine::texts::kMissingColumn3 + texts::kCrLf + engine::texts::kMissingColumn4;
        if (ui::messages().show(prompt, engine::texts::kColumnTitle, ui::style::OkCancel + ui::style::Information) !=
            ui::Answer::Ok)
            return name;
        const std::string type =
            ColumnTypeText(field.Type(), field.DefinedSize(), field.Precision(), field.NumericScale());
        if (db::trimSpaces(type).empty()) return name;
        target.Execute("Alter Table " + tableName + " Add " + engine::sqlName(name) + "  " + type + " Null");
        targetColumns_->push_back(name);
        return {};
    } catch (const Failure& failure) {
        refuseTable(tableText, engine::texts::kTargetColumnsUnreadable, &failure);
        return name;
    }
}

}  // namespace orvo
