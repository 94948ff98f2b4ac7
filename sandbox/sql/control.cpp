// Control flow: BEGIN ... END, IF ... ELSE and EXEC (text).
#include "sandbox/sql/executor.h"
#include "sandbox/sql/scope_exit.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

void Executor::execute(const BlockStmt& s) {
    for (const Statement& statement : s.statements) runGuarded(statement);
}

// The branch runs under the batch's error policy of its own; an error of
// the condition is the IF's and skips both branches. The IF is a statement
// of its own for @@ERROR: its branch reads 0 there.
void Executor::execute(const IfStmt& s) {
    const bool taken = holds(s);
    session_.lastError = 0;
    compiledWith_.reset();
    if (taken)
        runGuarded(*s.then);
    else if (s.otherwise)
        runGuarded(*s.otherwise);
}

// The body runs under the batch's error policy; each test of the condition
// is a statement of its own for @@ERROR, as IF's is. A kept plan serves the
// first round only: the rounds after it compile anew.
void Executor::execute(const WhileStmt& s) {
    for (;;) {
        checkCancelled();
        if (!holds(s.loop)) return;
        session_.lastError = 0;
        compiledWith_.reset();
        try {
            runGuarded(*s.loop.then);
        } catch (const LoopJump& jump) {
            if (jump.breaks) return;
        }
    }
}

void Executor::execute(const LoopStmt& s) { throw LoopJump{s.breaks}; }

// CATCH runs when a statement of TRY failed, with the error for
// ERROR_NUMBER() and its kind; its own errors go to the TRY around it.
void Executor::execute(const TryStmt& s) {
    std::optional<SqlException> failed;
    {
        ++tryBlocks_;
        const ScopeExit leave([this] { --tryBlocks_; });
        try {
            for (const Statement& statement : s.body) runGuarded(statement);
        } catch (const TryCaught& caught) {
            failed = caught.error;
        }
    }
    if (!failed) return;
    caught_.push_back(*failed);
    const ScopeExit forget([this] { caught_.pop_back(); });
    for (const Statement& statement : s.handler) runGuarded(statement);
}

// EXISTS reads the first row the query finds, through its keys, inside a
// statement transaction of its own.
bool Executor::holds(const IfStmt& s) {
    const ExprContext context = exprContext();
    if (!s.exists) {
        const std::vector<Source> none;
        Binder binder(none, context);
        const BoundExpr condition = binder.predicate(*s.condition);
        std::optional<StatementTransaction> transaction;
        openReading(transaction, binder.boundSubquery);
        const bool holds = test(condition, RowContext{}, context) == Truth::True;
        if (transaction) transaction->commit();
        return holds;
    }
    SelectPlan plan = forExistence([&] { return planFor(*s.exists); });
    if (!plan.aggregated) plan.top = 1;
    std::optional<StatementTransaction> transaction;
    openReading(transaction, !plan.sources.empty() || plan.subqueries);
    const bool found = !query(plan).empty();
    if (transaction) transaction->commit();
    return found != s.notExists;
}

// The text is compiled as a batch of its own, with variables of its own: its syntax errors end it
// alone; its run-time errors follow the batch's error policy, so an error
// that ends a batch also ends the one that called EXEC.
void Executor::execute(const ExecTextStmt& s) {
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    const BoundExpr text = Binder(none, context).scalar(*s.text);
    const Value value = evaluate(text, RowContext{}, context);
    if (!isStringType(text.type.id) && !isNull(value)) throw errors::syntax(std::string());
    const std::string batch = isNull(value) ? std::string() : std::get<Text>(value).utf8;
    if (nestingLevel() >= kMaxNesting) throw errors::nestingLimit();
    Variables callers;
    std::swap(callers, variables_);
    ++dynamicBatches_;
    const PlanScope plans(*this);
    const ScopeExit restore([&] {
        std::swap(variables_, callers);
        --dynamicBatches_;
    });
    const auto statements = compileBatch(batch);
    if (!statements) return;
    for (const Statement& statement : *statements) runGuarded(statement);
}

}  // namespace orvo::sandbox::sql
