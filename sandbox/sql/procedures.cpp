// The system procedures the sandbox has, called with EXEC in a batch:
// sp_fkeys.
#include <algorithm>
#include <array>
#include <tuple>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// sp_fkeys' parameters in their positional order.
constexpr auto kForeignKeyParameters = std::to_array<std::string_view>(
    {"@pktable_name", "@pktable_owner", "@pktable_qualifier", "@fktable_name", "@fktable_owner", "@fktable_qualifier"});

// One row of sp_fkeys, in its column order.
struct ForeignKeyRow {
    // fkName and pkName fill FK_NAME and PK_NAME; pkName stays empty when no key of the referenced
    // table covers the referenced columns.
    std::string pkOwner, pkTable, pkColumn, fkOwner, fkTable, fkColumn, fkName, pkName;
    std::int64_t keySeq = 0;
};

// Only NVarChar columns get a length, 128; every other type is taken without one.
Column resultColumn(const char* name, TypeId type, bool nullable) {
    Column column;
    column.name = name;
    column.type = type == TypeId::NVarChar ? SqlType{TypeId::NVarChar, 128} : SqlType{type};
    column.nullable = nullable;
    return column;
}

}  // namespace

// Only sp_fkeys is known, and any other name fails with the name as written. The procedure sends
// its own result and done message first, then a final done carrying return status 0.
void Executor::execute(const ExecProcedureStmt& s) {
    if (s.procedure != "sp_fkeys") throw errors::procedureNotFound(s.written);
    foreignKeysProcedure(s);
    StatementDone end;
    end.returnStatus = 0;
    sink_.statementDone(end);
}

// The arguments name tables as strings or bare words; an owner other than
// the table's or a qualifier other than the current database matches
// nothing.
void Executor::foreignKeysProcedure(const ExecProcedureStmt& s) {
    // Slots follow kForeignKeyParameters' order; a slot left empty matches every value.
    std::array<std::optional<std::string>, kForeignKeyParameters.size()> given;
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    for (std::size_t i = 0; i < s.arguments.size(); ++i) {
        const ExecProcedureStmt::Argument& argument = s.arguments[i];
        // Positional arguments take their own position. A named one takes its parameter's
        // position, looked up by folded name, so named and positional arguments can overwrite the
        // same slot.
        std::size_t index = i;
        if (!argument.name.empty()) {
            const auto named =
                std::find(kForeignKeyParameters.begin(), kForeignKeyParameters.end(), foldName(argument.name));
            if (named == kForeignKeyParameters.end()) throw errors::notAParameter(argument.name, "sp_fkeys");
            index = static_cast<std::size_t>(named - kForeignKeyParameters.begin());
        }
        // A seventh positional argument reaches index 6, which is past the six slots and throws.
        if (index >= given.size()) throw errors::tooManyArguments("sp_fkeys");
        // A bare word parses as an unqualified column reference, so its text is taken without
        // binding it.
        if (argument.value->kind == ExprKind::Column && argument.value->qualifier.empty()) {
            given[index] = argument.value->text;
            continue;
        }
        // Anything else is bound with no sources, evaluated, and converted to nvarchar(128). A
        // NULL result leaves the slot empty.
        const BoundExpr value = Binder(none, context).scalar(*argument.value);
        const Value v = evaluate(value, RowContext{}, context);
        if (!isNull(v))
            given[index] = std::get<Text>(convertOrThrow(v, value.type, SqlType{TypeId::NVarChar, 128},
                                                         ConversionMode::Implicit, context))
                               .utf8;
    }
    const auto catalog = this->catalog();
    const std::string database = session_.current->name;
    // An empty slot matches anything; otherwise both names are compared after folding.
    auto matches = [&](const std::optional<std::string>& wanted, const std::string& actual) {
        return !wanted || foldName(*wanted) == foldName(actual);
    };
    // FIRST is 0 for the @pktable_* slots and 3 for the @fktable_* slots; the qualifier is
    // compared with the current database's name.
    auto tableMatches = [&](const TableInfo& table, std::size_t first) {
        return matches(given[first], table.name) && matches(given[first + 1], table.owner) &&
               matches(given[first + 2], database);
    };
    std::vector<ForeignKeyRow> rows;
    // A primary-key table name takes precedence: the keys that reference it are walked. Otherwise
    // the keys the foreign-key table declares are walked. With neither name given, or a name that
    // is not found, the result has no rows.
    const std::shared_ptr<const TableInfo> start = given[0]   ? catalog->find(*given[0])
                                                   : given[3] ? catalog->find(*given[3])
                                                              : nullptr;
    if (start) {
        for (const ForeignKeyInfo& key : given[0] ? start->referencedBy : start->foreignKeys) {
            const auto pk = catalog->findById(key.referencedTableId);
            const auto fk = catalog->findById(key.tableId);
            if (!tableMatches(*pk, 0) || !tableMatches(*fk, 3)) continue;
            // The PK name comes from the first key of the referenced table whose columns are the
            // referenced columns in any order.
            const auto candidate = std::find_if(pk->keys.begin(), pk->keys.end(), [&](const KeyInfo& k) {
                return std::is_permutation(k.columns.begin(), k.columns.end(), key.referencedColumns.begin(),
                                           key.referencedColumns.end());
            });
            // Each column pair of the key gives one row, with KEY_SEQ counting from 1.
            for (std::size_t i = 0; i < key.columns.size(); ++i) {
                rows.push_back(
                    {pk->owner, pk->name, pk->columns[static_cast<std::size_t>(key.referencedColumns[i])].name,
                     fk->owner, fk->name, fk->columns[static_cast<std::size_t>(key.columns[i])].name, key.name,
                     candidate == pk->keys.end() ? std::string() : candidate->name, static_cast<std::int64_t>(i + 1)});
            }
        }
    }
    // FKTABLE_QUALIFIER is the same for every row.
    std::stable_sort(rows.begin(), rows.end(), [](const ForeignKeyRow& a, const ForeignKeyRow& b) {
        // Rows are ordered by folded owner and table, then by KEY_SEQ alone, so the keys of one
        // table interleave. For example, a two-column key A and a one-column key B give A1, B1,
        // A2, and the stable sort keeps catalog order within each sequence number.
        return std::tuple(foldName(a.fkOwner), foldName(a.fkTable), a.keySeq) <
               std::tuple(foldName(b.fkOwner), foldName(b.fkTable), b.keySeq);
    });

    ResultSet result;
    result.columns = {
        resultColumn("PKTABLE_QUALIFIER", TypeId::NVarChar, true),
        resultColumn("PKTABLE_OWNER", TypeId::NVarChar, true),
        resultColumn("PKTABLE_NAME", TypeId::NVarChar, false),
        resultColumn("PKCOLUMN_NAME", TypeId::NVarChar, false),
        resultColumn("FKTABLE_QUALIFIER", TypeId::NVarChar, true),
        resultColumn("FKTABLE_OWNER", TypeId::NVarChar, true),
        resultColumn("FKTABLE_NAME", TypeId::NVarChar, false),
        resultColumn("FKCOLUMN_NAME", TypeId::NVarChar, false),
        resultColumn("KEY_SEQ", TypeId::SmallInt, false),
        resultColumn("UPDATE_RULE", TypeId::SmallInt, true),
        resultColumn("DELETE_RULE", TypeId::SmallInt, true),
        resultColumn("FK_NAME", TypeId::NVarChar, true),
        resultColumn("PK_NAME", TypeId::NVarChar, true),
        resultColumn("DEFERRABILITY", TypeId::SmallInt, true),
    };
    // 1: NO ACTION on update and delete; 7: not deferrable.
    for (const ForeignKeyRow& row : rows) {
        // Both qualifier columns carry the current database's name.
        result.rows.push_back({Text{database}, Text{row.pkOwner}, Text{row.pkTable}, Text{row.pkColumn}, Text{database},
                               Text{row.fkOwner}, Text{row.fkTable}, Text{row.fkColumn}, row.keySeq, std::int64_t{1},
                               std::int64_t{1}, Text{row.fkName}, Text{row.pkName}, std::int64_t{7}});
    }
    sink_.resultSet(result);
    StatementDone selected;
    // The done message is marked as sent from inside a procedure.
    selected.inProcedure = true;
    // The client sees a row count only with NOCOUNT off, but the session's last row count is set
    // either way.
    if (!session_.settings.nocount) selected.rowCount = static_cast<std::int64_t>(rows.size());
    session_.lastRowCount = static_cast<std::int64_t>(rows.size());
    sink_.statementDone(selected);
}

}  // namespace orvo::sandbox::sql
