// Variables of a batch: DECLARE, SET @v and SELECT @v = ...
#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

// SQL Server declares a batch's variables when it compiles the batch, so a
// DECLARE in a branch that does not run still declares.
void Executor::declare(const DeclareStmt& s) {
    for (std::size_t i = 0; i < s.variables.size(); ++i) {
        if (variables_.contains(foldName(s.variables[i].name)))
            throw errors::variableDeclaredTwice(s.variables[i].name);
        declare(s, i);
    }
}

void Executor::declare(const DeclareStmt& s, std::size_t index) {
    const DeclareStmt::Variable& v = s.variables[index];
    const std::vector<std::int64_t> args(v.type.args.begin(), v.type.args.end());
    const TypeContext where{TypeSite::Variable, v.name, static_cast<std::int32_t>(index + 1), v.type.line};
    Result<SqlType> type = makeType(v.type.name, args, where);
    if (!type) throw SqlException(type.error());
    variables_[foldName(v.name)] = Variable{type.value(), Null{}};
}

// Declared when the batch was compiled, unless the DECLARE came after a USE;
// a DECLARE without a value leaves the variable as it is.
void Executor::execute(const DeclareStmt& s) {
    for (std::size_t i = 0; i < s.variables.size(); ++i)
        if (!variables_.contains(foldName(s.variables[i].name))) declare(s, i);
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    for (const DeclareStmt::Variable& v : s.variables) {
        if (!v.value) continue;
        const BoundExpr value = Binder(none, context).scalar(*v.value);
        assignVariable(foldName(v.name), evaluate(value, RowContext{}, context), value.type);
    }
}

void Executor::execute(const SetVariableStmt& s) {
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    if (!variables_.contains(foldName(s.name))) throw errors::undeclaredVariable(s.name);
    const BoundExpr value = Binder(none, context).scalar(*s.value);
    assignVariable(foldName(s.name), evaluate(value, RowContext{}, context), value.type);
    session_.lastError = 0;
}

void Executor::assignVariable(const std::string& name, const Value& value, const SqlType& type) {
    Variable& variable = variables_.at(name);
    if (isNull(value)) {
        variable.value = Null{};
        return;
    }
    if (auto error = checkConversion(type, variable.type, ConversionMode::Implicit)) throw SqlException(*error);
    variable.value = convertOrThrow(value, type, variable.type, ConversionMode::Implicit, exprContext());
}

void Executor::assignFromRows(const SelectStmt& s, const SelectPlan& plan,
                              const std::vector<std::vector<Value>>& rows) {
    if (!rows.empty())
        for (std::size_t i = 0; i < s.items.size(); ++i)
            assignVariable(foldName(s.items[i].variable), rows.back()[i], plan.columns[i].type);
    done(static_cast<std::int64_t>(rows.size()));
}

}  // namespace orvo::sandbox::sql
