#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/sql/parser.h"
#include "sandbox/sql/scope_exit.h"
#include "sandbox/sql/system_views.h"

namespace orvo::sandbox::sql {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

std::string writtenName(const ObjectName& name) {
    if (!name.database.empty()) return name.database + "." + name.owner + "." + name.name;
    if (!name.owner.empty()) return name.owner + "." + name.name;
    return name.name;
}

// SQL Server follows a run-time error that ends an INSERT, UPDATE or DELETE
// (and not the batch) with the note that the statement has been terminated.
bool terminatesModification(const Statement& statement, const SqlException& error) {
    const bool modification = std::holds_alternative<InsertStmt>(statement.body) ||
                              std::holds_alternative<UpdateStmt>(statement.body) ||
                              std::holds_alternative<DeleteStmt>(statement.body);
    const bool compileTime = error.number == 544 || error.number == 545 || error.number == 273;
    return modification && !compileTime;
}

}  // namespace

Executor::Executor(Session::State& session, BatchSink& sink) : session_(session), sink_(sink) {}

void Executor::runBatch(std::string_view batch) {
    const PlanScope plans(*this);
    const auto statements = compileBatch(batch);
    if (!statements) return;
    try {
        for (const Statement& statement : *statements) runGuarded(statement);
    } catch (const BatchAborted&) {
    } catch (const Cancelled&) {
        // As on SQL Server after an attention: the transaction stays open
        // unless XACT_ABORT is ON. A client that leaves closes its session,
        // which rolls the transaction back.
        if (session_.settings.xactAbort && session_.tranCount > 0) session_.endTransaction(false);
    }
}

std::optional<std::vector<Statement>> Executor::compileBatch(std::string_view batch) {
    try {
        std::vector<Statement> statements = parseBatch(batch, &session_.statements);
        precompile(statements);
        return statements;
    } catch (const SqlException& error) {
        session_.lastError = error.number;
        report(error, 1);
        sink_.statementDone({std::nullopt, true, false, std::nullopt});
        return std::nullopt;
    }
}

void Executor::runGuarded(const Statement& statement) {
    // Read locks last as long as the statement (under READ COMMITTED).
    const ScopeExit releaseLocks([this] {
        if (triggers_.empty()) session_.releaseStatementLocks();
    });
    try {
        checkCancelled();
        currentLine_ = statement.line;
        try {
            run(statement);
        } catch (const LockTimedOut&) {
            checkCancelled();
            throw errors::lockTimeout();
        }
    } catch (const SqlException& error) {
        // Inside a trigger every error is the firing statement's.
        if (!triggers_.empty() && (tryBlocks_ == 0 || error.scope == ErrorScope::Batch)) throw;
        // A failed statement counts no rows, and @@ERROR holds its number
        // until the next statement.
        session_.lastRowCount = 0;
        session_.lastError = error.number;
        // Inside TRY a run-time error goes to CATCH unreported; compile
        // errors end the batch there too. A ROLLBACK in a trigger has ended
        // the transaction all the same.
        if (tryBlocks_ > 0 && error.scope != ErrorScope::Batch) {
            if (error.number == 3609 && session_.tranCount > 0) session_.endTransaction(false);
            TryCaught caught{error};
            if (caught.error.line == 0) caught.error.line = statement.line;
            throw caught;
        }
        // XACT_ABORT ON turns every run-time error into one that ends the
        // transaction; compile errors stay as they are.
        const ErrorScope scope = session_.settings.xactAbort && error.scope == ErrorScope::Statement && !error.raised
                                     ? ErrorScope::Transaction
                                     : error.scope;
        report(error, statement.line);
        if (scope == ErrorScope::Statement && terminatesModification(statement, error))
            report(errors::statementTerminated(), statement.line);
        sink_.statementDone({std::nullopt, true, false, std::nullopt});
        if (scope == ErrorScope::Statement) return;
        if (scope == ErrorScope::Transaction && session_.tranCount > 0) session_.endTransaction(false);
        throw BatchAborted{};
    }
}

// SQL Server compiles the whole batch before running it: statements on
// tables that exist now must resolve (207 and the like reject the batch);
// statements on tables that do not exist yet are resolved when they run.
void Executor::precompile(const std::vector<Statement>& statements) {
    for (const Statement& statement : statements) {
        if (std::holds_alternative<UseStmt>(statement.body)) return;
        precompile(statement);
    }
}

void Executor::precompile(const IfStmt& s) {
    if (s.exists) forExistence([&] { precompileKept(*s.exists); });
    precompile(*s.then);
    if (s.otherwise) precompile(*s.otherwise);
}

void Executor::precompile(const Statement& statement) {
    try {
        std::visit(Overloaded{
                       [&](const SelectStmt& s) { precompileKept(s); },
                       [&](const InsertStmt& s) { precompileKept(s); },
                       [&](const UpdateStmt& s) { precompileKept(s); },
                       [&](const DeleteStmt& s) { precompileKept(s); },
                       [&](const BlockStmt& s) { precompile(s.statements); },
                       [&](const TryStmt& s) {
                           precompile(s.body);
                           precompile(s.handler);
                       },
                       [&](const DeclareStmt& s) { declare(s); },
                       [&](const IfStmt& s) { precompile(s); },
                       [&](const WhileStmt& s) { precompile(s.loop); },
                       [](const auto&) {},
                   },
                   statement.body);
    } catch (SqlException& error) {
        if (error.number == 208) return;
        if (error.line == 0) error.line = statement.line;
        throw;
    }
}

// Another session's DDL may land between compiling a statement and
// starting its transaction; the statement then compiles and runs again
// against the new catalog.
void Executor::run(const Statement& statement) {
    for (int attempt = 1;; ++attempt) {
        compiledWith_.reset();
        subqueries_.forget();
        views_.clear();
        try {
            std::visit([&](const auto& s) { execute(s); }, statement.body);
            return;
        } catch (const StaleCatalog&) {
            if (attempt == 100) throw StorageError("the tables keep changing under the statement");
            schemaChanged(*session_.current);
        }
    }
}

// A kept plan is valid while compiling again would resolve the same: the
// same catalog snapshot (held by the plan, so never a reused address), the
// same current database and the same conversion settings.
std::optional<Precompiled> Executor::takePrecompiled(const void* node) {
    if (precompiled_.empty()) return std::nullopt;
    auto& plans = precompiled_.back();
    const auto found = plans.find(node);
    if (found == plans.end()) return std::nullopt;
    std::optional<Precompiled> kept(std::move(found->second));
    plans.erase(found);
    const SessionSettings& settings = session_.settings;
    const auto current = compiledWith_ ? compiledWith_ : session_.catalog(session_.current);
    if (kept->catalog != current || kept->database != session_.current || kept->dateFormat != settings.dateFormat ||
        kept->language != settings.language)
        return std::nullopt;
    if (kept->readCatalog) compiledWith_ = kept->catalog;
    return kept;
}

void Executor::verifyCatalog() {
    if (compiledWith_ && compiledWith_->cookie() != connection().schemaCookie()) throw StaleCatalog{};
}

void Executor::report(const SqlException& error, std::int32_t statementLine) {
    ServerMessage message;
    message.number = error.number;
    message.state = error.state;
    message.severity = error.severity;
    message.text = error.text;
    message.line = error.line ? error.line : statementLine;
    sink_.message(message);
    if (error.followedBy) report(*error.followedBy, message.line);
}

void Executor::commit(StatementTransaction& transaction) {
    if (transaction.ownsTransaction()) writeDrawnCounters(connection(), *session_.current);
    transaction.commit();
}

void Executor::done(std::optional<std::int64_t> rowCount) {
    StatementDone d;
    session_.lastRowCount = rowCount.value_or(0);
    session_.lastError = 0;
    if (!session_.settings.nocount) d.rowCount = rowCount;
    d.inProcedure = !triggers_.empty();
    sink_.statementDone(d);
}

void Executor::checkCancelled() const {
    if (session_.cancelled.load()) throw Cancelled{};
}

ExprContext Executor::exprContext() const {
    ConversionSettings settings;
    settings.codePage = session_.current->collation.codePage;
    settings.dateFormat = session_.settings.dateFormat;
    return ExprContext{session_.current->collation,
                       settings,
                       session_.lastIdentity,
                       session_.lastRowCount,
                       session_.lastError,
                       caught_.empty() ? nullptr : &caught_.back(),
                       &variables_,
                       session_.tranCount,
                       session_.catalog(session_.current),
                       &subqueries_};
}

std::shared_ptr<const Catalog> Executor::catalog() {
    ++catalogReads_;
    if (!compiledWith_) compiledWith_ = session_.catalog(session_.current);
    return compiledWith_;
}

Connection& Executor::connection() { return session_.connection(session_.current); }

std::shared_ptr<const TableInfo> Executor::resolveTable(const ObjectName& name) {
    if (auto logical = logicalTable(name)) return logical;
    if (auto view = findSystemView(name, session_.current->name)) return view;
    if (!name.database.empty() && !sameName(name.database, session_.current->name))
        throw errors::unsupported("names of another database");
    auto table = catalog()->find(name.name);
    if (!table) throw errors::invalidObject(writtenName(name));
    return table;
}

std::shared_ptr<const TableInfo> Executor::resolveTarget(const ObjectName& name) {
    auto table = resolveTable(name);
    if (table->view == SystemView::Inserted || table->view == SystemView::Deleted) throw errors::logicalTableUpdate();
    if (table->view != SystemView::None) throw errors::adHocUpdate();
    return table;
}

std::string Executor::qualifiedName(const TableInfo& table) const {
    return session_.current->name + "." + table.owner + "." + table.name;
}

void Session::execute(std::string_view batch, BatchSink& sink) {
    state_->cancelled = false;
    Executor(*state_, sink).runBatch(batch);
}

}  // namespace orvo::sandbox::sql
