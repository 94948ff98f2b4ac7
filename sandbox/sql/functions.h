// The built-in scalar functions and session values (@@ROWCOUNT, ...) of
// T-SQL: one registry entry each, holding its name, how many arguments it
// takes, how its call is typed and how it is evaluated. Aggregates are not
// here: they are accumulated over rows by the query that holds them.
#pragma once

#include <string_view>

#include "sandbox/sql/expression.h"

namespace orvo::sandbox::sql {

struct BuiltinFunction {
    std::string_view name;  // folded, as written after folding: "substring", "@@rowcount"
    int minArgs = 0;
    int maxArgs = 0;
    // Sets CALL's type and nullability from its bound arguments; throws
    // SqlException for arguments SQL Server refuses.
    void (*bind)(BoundExpr& call, const ExprContext& context) = nullptr;
    // The value of CALL for the current row; throws SqlException.
    Value (*evaluate)(const BoundExpr& call, const RowContext& row, const ExprContext& context) = nullptr;
};

// The entry of FOLDED (a folded name), or null for a name that is none.
const BuiltinFunction* findFunction(std::string_view folded);

}  // namespace orvo::sandbox::sql
