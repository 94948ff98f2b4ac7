// Recursive-descent parser for the T-SQL subset the sandbox runs.
#pragma once

#include <string_view>
#include <vector>

#include "sandbox/sql/ast.h"
#include "sandbox/sql/errors.h"

namespace orvo::sandbox::sql {

// Parses BATCH into statements. Throws SqlException (102, 156, 105, 113 or the
// sandbox's "does not support" error) for a batch that must not run at all;
// the error's line is set.
std::vector<Statement> parseBatch(std::string_view batch);

// Parses TEXT as one scalar expression (a stored DEFAULT). Throws
// SqlException like parseBatch.
ExprPtr parseExpression(std::string_view text);

}  // namespace orvo::sandbox::sql
