// BEGIN TRAN, COMMIT, ROLLBACK and SAVE TRAN: one SQLite transaction on the
// current database's connection, begun with the first write; savepoints and
// the statements inside run in SQLite savepoints of it.
#include <algorithm>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"

namespace orvo::sandbox::sql {

namespace {

// SQL Server keeps the first 32 characters of a name given in a variable.
constexpr std::size_t kTransactionNameLength = 32;

}  // namespace

// BEGIN TRAN takes no lock, as SQL Server's does: the storage's transaction
// begins with the first write (Session::State::beforeWrite), under the
// storage writer lock, so that a transaction that first reads and later
// writes cannot lose a race to another session's write.
void Executor::execute(const TransactionStmt& s) {
    if (!triggers_.empty())
        throw errors::transactionStatementInTrigger(s.kind == TransactionStmt::Kind::Rollback && s.name.empty() &&
                                                    !s.nameVariable);
    switch (s.kind) {
    case TransactionStmt::Kind::Begin:
        if (session_.tranCount == 0) {
            const std::string name = transactionName(s);
            session_.tranDatabase = session_.current;
            session_.tranName = name;
        }
        ++session_.tranCount;
        break;
    case TransactionStmt::Kind::Commit:
        if (session_.tranCount == 0) throw errors::commitWithoutBegin();
        if (session_.tranCount == 1)
            session_.endTransaction(true);
        else
            --session_.tranCount;
        break;
    case TransactionStmt::Kind::Rollback:
        if (session_.tranCount == 0) throw errors::rollbackWithoutBegin();
        if (s.name.empty() && !s.nameVariable)
            session_.endTransaction(false);
        else
            rollbackTo(transactionName(s));
        break;
    case TransactionStmt::Kind::Save:
        if (session_.tranCount == 0) throw errors::saveWithoutTransaction();
        save(transactionName(s));
        break;
    }
    done(std::nullopt);
}

std::string Executor::transactionName(const TransactionStmt& s) {
    if (!s.nameVariable) return s.name;
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    const BoundExpr name = Binder(none, context).scalar(*s.nameVariable);
    const Value value = evaluate(name, RowContext{}, context);
    if (isNull(value)) return {};
    const std::string text = std::get<Text>(convertOrThrow(value, name.type, SqlType{TypeId::NVarChar, 4000},
                                                           ConversionMode::Implicit, context))
                                 .utf8;
    return text.substr(0, utf8Prefix(text, kTransactionNameLength));
}

// A savepoint right after one of the same name hides that one for good:
// ROLLBACK TRAN of the name finds the new one, and only a rollback to an
// older savepoint could remove it, taking the hidden one along. So the
// hidden one is released: a client that saves before every group of rows
// keeps one SQLite savepoint instead of one per group, and SQLite, which
// checks every open savepoint on each page it changes, stays as fast at the
// thousandth group as at the first.
void Executor::save(const std::string& name) {
    ++session_.savepointSerial;
    Session::State::Savepoint savepoint{name, "orvo_save_" + std::to_string(session_.savepointSerial),
                                        session_.savepointSerial};
    Connection& conn = session_.connection(session_.tranDatabase);
    // A savepoint lives in the storage's transaction: it begins here when
    // nothing was written yet.
    session_.beforeWrite(*session_.tranDatabase, conn);
    auto& savepoints = session_.savepoints;
    if (!savepoints.empty() && savepoints.back().name == name) {
        conn.exec("RELEASE " + savepoints.back().storageName);
        savepoints.pop_back();
    }
    conn.exec("SAVEPOINT " + savepoint.storageName);
    savepoints.push_back(std::move(savepoint));
}

// The newest savepoint of NAME (compared with case, as SQL Server does)
// stays, with @@TRANCOUNT; the savepoints after it go. The name of the
// outermost BEGIN TRAN rolls back the whole transaction.
void Executor::rollbackTo(const std::string& name) {
    auto& savepoints = session_.savepoints;
    const auto found = std::find_if(savepoints.rbegin(), savepoints.rend(),
                                    [&](const Session::State::Savepoint& p) { return p.name == name; });
    if (found == savepoints.rend()) {
        if (name.empty() || name != session_.tranName) throw errors::noSavepoint(name);
        session_.endTransaction(false);
        return;
    }
    Connection& conn = session_.connection(session_.tranDatabase);
    conn.exec("ROLLBACK TO " + found->storageName);
    session_.undoIdentityResets(found->serial);
    savepoints.erase(found.base(), savepoints.end());
    // The DDL after the savepoint is undone with it.
    conn.clearCache();
    session_.tranCatalog.reset();
}

}  // namespace orvo::sandbox::sql
