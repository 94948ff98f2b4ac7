// BEGIN TRAN, COMMIT and ROLLBACK: one SQLite transaction on the current
// database's connection; the statements inside run in savepoints of it.
#include "sandbox/sql/executor.h"

namespace orvo::sandbox::sql {

// BEGIN IMMEDIATE takes the database's write lock at once: a transaction
// that first reads and later writes cannot then lose a race to another
// session's write, which SQLite would report as busy without waiting.
void Executor::execute(const TransactionStmt& s) {
    if (!triggers_.empty()) throw errors::unsupported("transaction statements in triggers");
    switch (s.kind) {
    case TransactionStmt::Kind::Begin:
        if (session_.tranCount == 0) {
            connection().exec("BEGIN IMMEDIATE");
            session_.tranDatabase = session_.current;
        }
        ++session_.tranCount;
        break;
    case TransactionStmt::Kind::Commit:
        if (session_.tranCount == 0) throw errors::commitWithoutBegin();
        if (session_.tranCount == 1) session_.endTransaction(true);
        else --session_.tranCount;
        break;
    case TransactionStmt::Kind::Rollback:
        if (session_.tranCount == 0) throw errors::rollbackWithoutBegin();
        session_.endTransaction(false);
        break;
    }
    done(std::nullopt);
}

}  // namespace orvo::sandbox::sql
