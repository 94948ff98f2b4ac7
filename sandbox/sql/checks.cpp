// CHECK constraints: made from their definitions, and enforced on the rows
// that INSERT and UPDATE write and, WITH CHECK, on the rows a table holds.
#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/sql/parser.h"

namespace orvo::sandbox::sql {

// The condition is bound to TABLE's columns as a scalar expression: no
// subquery (1046), no aggregate; a column constraint's reads its column
// alone (8141).
CheckInfo Executor::makeCheck(const TableInfo& table, const KeyConstraintDef& def, std::size_t ordinal) {
    CheckInfo check;
    // A column constraint names one column; a table constraint has none and gets -1, which also
    // leaves the column out of its generated name.
    check.column = def.columns.empty() ? -1 : table.findColumn(def.columns.front());
    const std::string column =
        check.column < 0 ? std::string() : table.columns[static_cast<std::size_t>(check.column)].name;
    check.name =
        def.name.empty() ? generatedConstraintName(ConstraintKind::Check, table.name, column, ordinal) : def.name;
    check.sql = def.condition;
    check.condition = parseCondition(def.condition);
    ExprContext context = exprContext();
    context.subqueries = nullptr;
    // A copy of the table under construction is the only source, so column references bind to
    // ordinals of TABLE.
    const std::vector<Source> sources{{std::make_shared<const TableInfo>(table), {}}};
    const BoundExpr condition = Binder(sources, context).predicate(*check.condition);
    // The predicate flags any column other than the constraint's own, so a column CHECK that reads
    // another column is refused.
    if (check.column >= 0 && readsColumn(condition, [&](int c) { return c != check.column; }))
        throw errors::checkReadsOtherColumn(column, table.name);
    return check;
}

std::vector<Executor::BoundCheck> Executor::boundChecks(const std::vector<Source>& sources, const ExprContext& context,
                                                        bool disabledToo) {
    std::vector<BoundCheck> bound;
    // Subqueries are cleared in a copy, so the caller's context is unchanged while each check
    // binds as a scalar predicate.
    ExprContext scalar = context;
    scalar.subqueries = nullptr;
    // Only the first source's checks are bound; unless disabledToo is set, checks turned off by
    // NOCHECK are skipped.
    for (const CheckInfo& check : sources.front().table->checks)
        if (check.enabled || disabledToo)
            bound.push_back({&check, Binder(sources, scalar).predicate(*check.condition)});
    return bound;
}

void Executor::checkRow(const TableInfo& table, const std::vector<BoundCheck>& checks, const std::vector<Value>& row,
                        std::string_view statement, const ExprContext& context) {
    const std::vector<const std::vector<Value>*> rows{&row};
    const RowContext at{&rows, nullptr};
    for (const BoundCheck& check : checks) {
        // Only False fails a row: Unknown, as from a NULL column, lets it through.
        if (test(check.condition, at, context) != Truth::False) continue;
        const std::string column =
            check.check->column < 0 ? std::string() : table.columns[static_cast<std::size_t>(check.check->column)].name;
        throw errors::checkConflict(statement, check.check->name, session_.current->name,
                                    table.owner + "." + table.name, column);
    }
}

std::string Executor::checkReading(const std::shared_ptr<const TableInfo>& table, int column) {
    const std::vector<Source> sources{{table, {}}};
    // Disabled checks are searched too; the first check in table order that reads COLUMN is named,
    // and the result is empty when none does.
    for (const BoundCheck& check : boundChecks(sources, exprContext(), true))
        if (readsColumn(check.condition, [&](int c) { return c == column; })) return check.check->name;
    return {};
}

void Executor::checkAllRows(const std::shared_ptr<const TableInfo>& table, const CheckInfo& check) {
    const ExprContext context = exprContext();
    // The copy carries CHECK alone, so only that constraint is tested, even when it is disabled or
    // not yet stored in the table.
    std::shared_ptr<TableInfo> only = std::make_shared<TableInfo>(*table);
    only->checks = {check};
    const std::vector<Source> sources{{only, {}}};
    const std::vector<BoundCheck> bound = boundChecks(sources, context, true);
    readStored(*table, std::nullopt, [&](StoredRow& row) {
        checkRow(*only, bound, row.values, "ALTER TABLE", context);
        // Returning true continues the scan; the first failing row throws and ends it.
        return true;
    });
}

}  // namespace orvo::sandbox::sql
