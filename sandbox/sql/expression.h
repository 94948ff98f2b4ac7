// Expressions resolved against the tables of a statement, typed as SQL
// Server types them, and evaluated with T-SQL semantics (three-valued
// logic, conversions and arithmetic of sandbox_types).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sandbox/sql/ast.h"
#include "sandbox/sql/catalog.h"
#include "sandbox/sql/errors.h"
#include "sandbox/types/arithmetic.h"
#include "sandbox/types/collation.h"
#include "sandbox/types/convert.h"

namespace orvo::sandbox::sql {

// A table of a FROM clause, by the name it is referred to with.
struct Source {
    std::shared_ptr<const TableInfo> table;
    std::string alias;  // as written; empty: the table's name
    LockHint lockHint = LockHint::None;
};

// The aggregates; the scalar functions are entries of the registry
// (functions.h).
enum class Function : std::uint8_t {
    None,
    Count,
    CountStar,
    Max,
    Min,
    Sum,
    Avg,
};

struct BuiltinFunction;

struct SelectPlan;

struct BoundExpr {
    ExprKind kind = ExprKind::Null;
    SqlType type;
    bool nullable = true;
    Value constant;   // literals, already of TYPE; Cast: CONVERT's style
    int source = -1;  // Column: index into the sources
    int column = -1;  //         ordinal in the source's table
    std::string op;   // Arith / Compare operator
    bool negated = false;
    Function function = Function::None;
    const BuiltinFunction* builtin = nullptr;    // a scalar function's entry
    int aggregate = -1;                          // slot of an aggregate call
    std::vector<BoundExpr> args;                 // Subquery, Exists: the outer columns it reads;
                                                 // In over a subquery: the operand, then those
    std::shared_ptr<const SelectPlan> subquery;  // Subquery, Exists, In over a subquery;
                                                 // TYPE is its column's

    bool isConstant() const;  // no column and no aggregate below
};

// True when E reads a column whose ordinal WHICH accepts (of any source).
bool readsColumn(const BoundExpr& e, const std::function<bool(int)>& which);

// A reference to column COLUMN of SOURCES[SOURCE], typed as declared.
BoundExpr columnReference(const std::vector<Source>& sources, int source, int column);

// A variable of the batch: its declared type and current value.
struct Variable {
    SqlType type;
    Value value;
};
using Variables = std::map<std::string, Variable>;  // by folded name

// The rows of a SELECT, as a subquery gives them.
using Rows = std::vector<std::vector<Value>>;

struct RowContext;
class Subqueries;

// What evaluation depends on besides the row: the database's collation,
// the session's conversion settings and the batch's variables.
struct ExprContext {
    const Collation& collation;
    ConversionSettings settings;
    std::optional<std::int64_t> lastIdentity;  // @@IDENTITY, SCOPE_IDENTITY()
    std::int64_t lastRowCount = 0;             // @@ROWCOUNT
    std::int32_t lastError = 0;                // @@ERROR
    const SqlException* caught = nullptr;      // ERROR_NUMBER() and the like: the CATCH block's error
    const Variables* variables = nullptr;
    std::int64_t tranCount = 0;              // @@TRANCOUNT
    std::shared_ptr<const Catalog> catalog;  // OBJECT_ID, OBJECTPROPERTY
    const Subqueries* subqueries = nullptr;  // null: a subquery is refused (1046)
};

// A subquery resolved against the catalog and the scopes around it.
struct CompiledSubquery {
    std::shared_ptr<const SelectPlan> plan;
    std::size_t columns = 0;                 // of its select list
    SqlType type;                            // of its first column
    std::vector<BoundExpr> outerReferences;  // the columns of the scopes around it that it reads
};

// Compiles and runs the subqueries of an expression; the executor of the
// statement implements it.
class Subqueries {
public:
    virtual ~Subqueries() = default;
    // S resolved with the sources of the query around it (OUTER, whose
    // scopes begin at SCOPES) visible behind its own. Throws SqlException.
    virtual CompiledSubquery compile(const SelectStmt& s, const std::vector<Source>& outer,
                                     const std::vector<std::size_t>& scopes) const = 0;
    // The first LIMIT rows of PLAN for the current row OUTER of the query
    // around it; with SORTED, in the order of their first column (NULLs
    // first). Throws SqlException and what running a statement throws.
    virtual std::shared_ptr<const Rows> rows(const SelectPlan& plan, const RowContext& outer, std::size_t limit,
                                             bool sorted) const = 0;
};

// Resolves names of parsed expressions against SOURCES and types them.
// SOURCES is split into nested scopes beginning at SCOPES (outermost
// first): a name is looked up in the innermost scope first, as in a
// correlated subquery. Throws SqlException: 207, 209, 4104, 195, 174, 147,
// 116, 130, type errors of sandbox_types (206, 402, 403, ...).
class Binder {
public:
    Binder(const std::vector<Source>& sources, const ExprContext& context, std::vector<std::size_t> scopes = {0})
        : sources_(sources), context_(context), scopes_(std::move(scopes)) {}

    BoundExpr scalar(const Expr& expr);     // a value; aggregates allowed when allowAggregates
    BoundExpr predicate(const Expr& expr);  // a search condition

    bool allowAggregates = false;
    std::vector<BoundExpr> aggregates;       // the aggregate calls met; BoundExpr::aggregate indexes them
    std::vector<BoundExpr> outerReferences;  // columns met of the scopes around the innermost
    bool boundSubquery = false;              // a subquery was met
    // Sources [hiddenFrom, hiddenTo) are not visible (the tables before a
    // comma, for an ON condition after it).
    std::size_t hiddenFrom = 0;
    std::size_t hiddenTo = 0;

    // Source index and ordinal of column NAME qualified by QUALIFIER (may be
    // empty), or throws 207/209/4104.
    std::pair<int, int> resolveColumn(const std::string& qualifier, const std::string& name) const;

private:
    BoundExpr literal(const Expr& expr) const;
    BoundExpr function(const Expr& expr);
    BoundExpr comparison(BoundExpr left, BoundExpr right, const std::string& op) const;
    BoundExpr cast(const Expr& expr);
    BoundExpr caseExpression(const Expr& expr);
    // EXPR's subquery compiled in the scopes of this binder.
    BoundExpr subquery(const Expr& expr);
    // Records a column of an outer scope among the outer references.
    void noteOuter(const BoundExpr& column);

    const std::vector<Source>& sources_;
    const ExprContext& context_;
    std::vector<std::size_t> scopes_;
};

// The value of a row of the statement's sources (one row of each source,
// null for none: a column of it is NULL, as in a LEFT JOIN without a match)
// and, when aggregating, the aggregates' values.
struct RowContext {
    const std::vector<const std::vector<Value>*>* row = nullptr;
    const std::vector<Value>* aggregates = nullptr;
};

enum class Truth : std::uint8_t { False, True, Unknown };

// Evaluation. Throws SqlException for conversion and arithmetic errors.
Value evaluate(const BoundExpr& expr, const RowContext& row, const ExprContext& context);
Truth test(const BoundExpr& expr, const RowContext& row, const ExprContext& context);

// VALUE of type FROM converted to TO in MODE; throws SqlException.
Value convertOrThrow(const Value& value, const SqlType& from, const SqlType& to, ConversionMode mode,
                     const ExprContext& context);

// VALUE of TYPE as a string function reads it: text as it is, other
// values as CAST to nvarchar gives them.
std::string textOf(const Value& value, const SqlType& type, const ExprContext& context);

// TEXT without its trailing blanks, as LEN and LIKE read it.
std::string trimTrailingBlanks(std::string text);

// Ordering of two values of one type (NULL first), for ORDER BY, MAX and MIN.
int compareForOrder(const Value& a, const Value& b, const SqlType& type, const ExprContext& context);

// Running state of one aggregate over the rows of a statement.
struct Accumulator {
    Value value;
    std::int64_t count = 0;
};
void accumulate(const BoundExpr& aggregate, Accumulator& acc, const RowContext& row, const ExprContext& context);
Value aggregateResult(const BoundExpr& aggregate, const Accumulator& acc, const ExprContext& context);

}  // namespace orvo::sandbox::sql
