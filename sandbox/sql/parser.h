// Recursive-descent parser for the T-SQL subset the sandbox runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sandbox/sql/ast.h"
#include "sandbox/sql/errors.h"

namespace orvo::sandbox::sql {

// Syntax trees of statements a session parsed before, by shape: the tokens
// as written (case included) with each value left open (a literal of any
// kind or NULL may stand there), and the tokens after the statement that
// its parse looked at. A statement of a known shape takes a copy of the
// tree with its own values and lines instead of a parse: a client that
// sends hundreds of INSERT statements of one shape per batch spends most of
// the sandbox's time parsing them, and rows whose NULLs come and go would
// otherwise each be a shape of their own.
// Only INSERT ... VALUES and IF [NOT] EXISTS (SELECT ...) INSERT ... VALUES
// are kept, and only when every literal token became a literal expression
// (a parse that reads a literal's value, as TOP n does, depends on more
// than the shape). Parsing is the same whatever the catalog, so a cached
// tree stays valid across DDL; plans are compiled from each copy anew.
class StatementCache {
public:
    StatementCache();
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    struct Shape;
    std::vector<std::unique_ptr<Shape>> shapes;  // most recently used last
    std::uint64_t hits = 0;                      // statements served from a shape
};

// Parses BATCH into statements. Throws SqlException (102, 156, 105, 113 or the
// sandbox's "does not support" error) for a batch that must not run at all;
// the error's line is set. With CACHE, statements of a shape in it are
// copied from there, and new shapes join it.
std::vector<Statement> parseBatch(std::string_view batch, StatementCache* cache = nullptr);

// Parses TEXT as one scalar expression (a stored DEFAULT). Throws
// SqlException like parseBatch.
ExprPtr parseExpression(std::string_view text);

// Parses TEXT as one search condition (a stored CHECK constraint). Throws
// SqlException like parseBatch.
ExprPtr parseCondition(std::string_view text);

}  // namespace orvo::sandbox::sql
