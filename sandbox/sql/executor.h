// Runs the statements of one batch for a session and reports through the
// batch's sink. One Executor per batch, on the session's thread.
#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "sandbox/sql/ast.h"
#include "sandbox/sql/engine.h"
#include "sandbox/sql/engine_state.h"
#include "sandbox/sql/expression.h"
#include "sandbox/sql/scope_exit.h"

namespace orvo::sandbox::sql {

// SQL Server's limit of nested triggers, procedures and dynamic batches.
inline constexpr std::size_t kMaxNesting = 32;

// Thrown when the session is cancelled; ends the batch without a message.
struct Cancelled {};

// Thrown when a statement inside TRY fails; its TRY catches it and runs
// CATCH.
struct TryCaught {
    SqlException error;
};

// Thrown by BREAK (BREAKS) and CONTINUE; the innermost WHILE catches it.
struct LoopJump {
    bool breaks;
};

// Thrown when an error ends the batch, after it was reported; unwinds
// the blocks and dynamic batches the statement was in.
struct BatchAborted {};

// Thrown when a statement finds, inside its transaction, that the tables
// changed since it was compiled; the statement is compiled and run again.
struct StaleCatalog {};

// An equality of a WHERE clause that can find a source's rows by key:
// COLUMN of the source = OTHER, where OTHER is constant or reads only the
// sources before it.
struct SeekTerm {
    const BoundExpr* column;
    const BoundExpr* other;
};

// The seek terms of WHERE for source INDEX; with OUTER, also those that read
// the sources before it (for a nested loop).
std::vector<SeekTerm> seekTerms(const BoundExpr* where, std::size_t index, bool outer);

// A constraint name as SQL Server generates one for KIND on TABLE (and
// COLUMN, for a foreign key); ORDINAL tells a table's constraints apart.
std::string generatedConstraintName(ConstraintKind kind, const std::string& table, const std::string& column,
                                    std::size_t ordinal);

// The first value of KEY's columns (as 1505 shows it: "1, <NULL>") that
// rows of TABLE share, or nothing. Throws StorageError.
std::optional<std::string> duplicateKeyValue(Connection& connection, const TableInfo& table, const KeyInfo& key,
                                             const ExprContext& context);

// A row as stored: its SQLite rowid and its values in column order.
struct StoredRow {
    std::int64_t rowid = 0;
    std::vector<Value> values;
};

// A SELECT resolved against the catalog. A subquery's sources begin with
// those of the queries around it, whose current rows it reads.
struct SelectPlan {
    std::vector<Source> sources;
    std::size_t ownSources = 0;                   // index of the first source of its own FROM
    std::vector<JoinKind> joins;                  // per source: how it joins those before it
    std::vector<std::optional<BoundExpr>> on;     // per source: its ON condition
    std::vector<std::optional<BoundExpr>> seeks;  // per source: WHERE and ON, to seek its rows with
    std::vector<BoundExpr> outerReferences;       // columns of the queries around it that it reads
    bool subqueries = false;                      // its expressions hold subqueries
    std::vector<BoundExpr> items;
    std::vector<Column> columns;
    std::optional<BoundExpr> where;
    struct Order {
        int item = -1;  // index into items, or -1 for EXPR
        std::optional<BoundExpr> expr;
        bool descending = false;
    };
    std::vector<Order> order;
    std::vector<BoundExpr> groupBy;   // GROUP BY's expressions
    std::optional<BoundExpr> having;  // over the groups, with their aggregates
    std::vector<BoundExpr> aggregates;
    bool aggregated = false;  // one row per group (the whole set when not grouped)
    std::optional<std::int64_t> top;
    // The queries UNION [ALL] adds, in order, and the ORDER BY of them all
    // (by select-list item). COLUMNS then have the types of them all, to
    // which every query's values convert.
    struct UnionPart {
        bool all = false;
        std::shared_ptr<const SelectPlan> plan;
    };
    std::vector<UnionPart> unions;
    std::vector<Order> unionOrder;
};

struct InsertPlan {
    std::shared_ptr<const TableInfo> table;
    std::vector<int> targets;                                 // column ordinal of each value
    std::vector<std::vector<std::optional<BoundExpr>>> rows;  // nothing: DEFAULT
    std::optional<SelectPlan> select;                         // INSERT ... SELECT
};

struct UpdatePlan {
    std::vector<Source> sources;  // the target table alone
    std::vector<std::pair<int, std::optional<BoundExpr>>> sets;
    std::optional<BoundExpr> where;
};

struct DeletePlan {
    std::vector<Source> sources;
    std::optional<BoundExpr> where;
};

class Executor;

// The subqueries of the statements an executor runs: compiled with the
// executor's catalog, run in the statement's transaction. The rows of a
// subquery that reads no outer column are kept for the statement.
class ExecutorSubqueries final : public Subqueries {
public:
    explicit ExecutorSubqueries(Executor& executor) : executor_(executor) {}
    CompiledSubquery compile(const SelectStmt& s, const std::vector<Source>& outer,
                             const std::vector<std::size_t>& scopes) const override;
    std::shared_ptr<const Rows> rows(const SelectPlan& plan, const RowContext& outer, std::size_t limit,
                                     bool sorted) const override;
    // Forgets the kept rows; a new statement reads the tables anew.
    void forget() { kept_.clear(); }

private:
    Executor& executor_;
    mutable std::map<std::tuple<const SelectPlan*, std::size_t, bool>, std::shared_ptr<const Rows>> kept_;
};

// A statement's plan as the batch's compilation left it, with what it was
// compiled against: its run takes it instead of compiling again while the
// session's catalog, database and conversion settings are still those.
struct Precompiled {
    std::shared_ptr<const Catalog> catalog;  // the session's catalog then
    bool readCatalog = false;                // compiling resolved names in it
    std::shared_ptr<DatabaseEntry> database;
    DateFormat dateFormat = DateFormat::Mdy;
    std::string language;
    std::variant<SelectPlan, InsertPlan, UpdatePlan, DeletePlan> plan;
};

class Executor {
public:
    Executor(Session::State& session, BatchSink& sink);

    // Parses and runs BATCH following SQL Server's error policy: a batch
    // that does not compile runs nothing; statement errors are reported and
    // the batch goes on; batch-aborting errors end it. Throws only
    // StorageError (a failure of the sandbox itself).
    void runBatch(std::string_view batch);

private:
    // Parses and precompiles BATCH; a failure is reported and gives nothing.
    std::optional<std::vector<Statement>> compileBatch(std::string_view batch);
    // Runs STATEMENT, reporting its error; throws BatchAborted (after the
    // report) when the error ends the batch, and Cancelled.
    void runGuarded(const Statement& statement);
    void run(const Statement& statement);
    void precompile(const std::vector<Statement>& statements);
    void precompile(const Statement& statement);
    void precompile(const IfStmt& s);
    // Compiles S (a SELECT, INSERT, UPDATE or DELETE) and keeps the plan
    // for its run.
    template <class Stmt>
    void precompileKept(const Stmt& s);
    // S's plan for its run: the one kept for it when still valid, else
    // compile(S). Throws what compile throws.
    template <class Stmt>
    auto planFor(const Stmt& s) {
        using Plan = decltype(compile(s));
        if (std::optional<Precompiled> kept = takePrecompiled(&s)) return std::get<Plan>(std::move(kept->plan));
        return compile(s);
    }
    // The plan kept for the statement at NODE when it is still valid; it is
    // taken out either way.
    std::optional<Precompiled> takePrecompiled(const void* node);

    // The plans kept by precompile for a batch (or a trigger's statements)
    // while it runs, by statement node; innermost last.
    class PlanScope {
    public:
        explicit PlanScope(Executor& executor) : executor_(executor) { executor_.precompiled_.emplace_back(); }
        ~PlanScope() { executor_.precompiled_.pop_back(); }
        PlanScope(const PlanScope&) = delete;
        PlanScope& operator=(const PlanScope&) = delete;

    private:
        Executor& executor_;
    };
    void report(const SqlException& error, std::int32_t statementLine);
    void done(std::optional<std::int64_t> rowCount);
    // Commits a statement's TRANSACTION; when it ends the connection's own
    // transaction, the counters drawn on the connection are written first.
    void commit(StatementTransaction& transaction);

    ExprContext exprContext() const;
    std::shared_ptr<const Catalog> catalog();
    Connection& connection();
    // The table, catalog view or trigger's logical table NAME stands for.
    // Throws SqlException (208, ...).
    std::shared_ptr<const TableInfo> resolveTable(const ObjectName& name);
    // resolveTable for a statement that writes: a catalog view or a
    // logical table is refused (259, 286).
    std::shared_ptr<const TableInfo> resolveTarget(const ObjectName& name);
    // Inside a trigger, its INSERTED or DELETED table when NAME is one of
    // them; else null.
    std::shared_ptr<const TableInfo> logicalTable(const ObjectName& name) const;
    // The rows of a catalog view or logical table, as fetch gives them.
    std::vector<StoredRow> viewRows(const TableInfo& table);
    // viewRows of TABLE as built once in this statement; with SEEK's column
    // and an integer value, only the rows that may hold it.
    std::vector<StoredRow> keptViewRows(const std::shared_ptr<const TableInfo>& table,
                                        const std::optional<std::pair<int, Value>>& seek);
    // Runs CHANGE (catalog writes) in a statement transaction of its own;
    // afterwards every session, and this one inside its transaction, reads
    // the catalog anew. Throws what CHANGE throws, StaleCatalog.
    void changeCatalog(const std::function<void(Connection&)>& change);
    std::string qualifiedName(const TableInfo& table) const;

    // S resolved against the current database's catalog, without side
    // effects; a subquery's with the sources OUTER of the queries around it
    // visible in SCOPES. Throws SqlException (208 for a missing table, 207, ...).
    SelectPlan compile(const SelectStmt& s, const std::vector<Source>& outer = {},
                       const std::vector<std::size_t>& scopes = {});
    // The UNION members and ORDER BY of S added to PLAN, its first query's.
    void compileUnion(const SelectStmt& s, SelectPlan& plan, const std::vector<Source>& outer,
                      const std::vector<std::size_t>& scopes);
    InsertPlan compile(const InsertStmt& s);
    UpdatePlan compile(const UpdateStmt& s);
    DeletePlan compile(const DeleteStmt& s);

    // Each runs one statement in a statement transaction of its own and
    // reports its result and done; throws SqlException, StaleCatalog,
    // Cancelled or StorageError, with the statement rolled back.
    void execute(const SelectStmt& s);
    // Opens TRANSACTION, a statement transaction for reading, when the
    // statement READS tables, and checks the catalog it was compiled with.
    void openReading(std::optional<StatementTransaction>& transaction, bool reads);
    // The rows PLAN selects (the first LIMIT of them), inside the caller's
    // statement transaction; a subquery's for the current row OUTER of the
    // query around it.
    Rows query(const SelectPlan& plan, const RowContext* outer = nullptr,
               std::size_t limit = std::numeric_limits<std::size_t>::max());
    // query of PLAN's own query, without the ones UNION adds.
    Rows queryOwn(const SelectPlan& plan, const RowContext* outer, std::size_t limit);
    void execute(const InsertStmt& s);
    void execute(const UpdateStmt& s);
    void execute(const DeleteStmt& s);
    void execute(const TruncateStmt& s);
    void execute(const CreateTableStmt& s);
    void execute(const DropTableStmt& s);
    void execute(const CreateIndexStmt& s);
    void execute(const DropIndexStmt& s);
    void execute(const CreateDatabaseStmt& s);
    void execute(const DropDatabaseStmt& s);
    void execute(const UseStmt& s);
    void execute(const SetStmt& s);
    std::string setValue(const SetStmt& s) const;
    void execute(const BlockStmt& s);
    void execute(const IfStmt& s);
    void execute(const WhileStmt& s);
    void execute(const TryStmt& s);
    void execute(const RaiseErrorStmt& s);
    void execute(const LoopStmt& s);
    void execute(const ExecTextStmt& s);
    void execute(const DeclareStmt& s);
    void execute(const TransactionStmt& s);
    // The name S gives, from its variable when it has one (the first 32
    // characters; NULL: empty). Throws SqlException for a failed conversion.
    std::string transactionName(const TransactionStmt& s);
    // SAVE TRAN NAME inside the open transaction.
    void save(const std::string& name);
    // ROLLBACK TRAN NAME inside the open transaction: to the savepoint NAME,
    // or the whole transaction for its own name; 6401 for neither.
    void rollbackTo(const std::string& name);
    void execute(const SetVariableStmt& s);
    void execute(const CreateTriggerStmt& s);
    void execute(const DropTriggerStmt& s);
    void execute(const TriggerStateStmt& s);
    void execute(const AlterTableStmt& s);
    void execute(const ExecProcedureStmt& s);
    // sp_fkeys: the foreign keys that reference a table (or that a table
    // holds), as the ODBC catalog function returns them.
    void foreignKeysProcedure(const ExecProcedureStmt& s);

    // The parts of ALTER TABLE; each changes the catalog inside the
    // caller's statement transaction and throws SqlException.
    void alterAdd(const AlterTableStmt& s, const TableInfo& table);
    void alterDropConstraints(const AlterTableStmt& s, const TableInfo& table);
    void alterCheckConstraints(const AlterTableStmt& s, const TableInfo& table);
    void alterColumnType(const AlterTableStmt& s, const std::shared_ptr<const TableInfo>& table);
    // The name of a constraint, index or DEFAULT of TABLE that keeps column
    // ORDINAL from becoming COLUMN, or empty.
    std::string dependentObject(const std::shared_ptr<const TableInfo>& table, int ordinal, const ColumnInfo& column);

    // Definitions resolved for TABLE, without side effects. Throw
    // SqlException for what SQL Server refuses.
    ColumnInfo makeColumn(const ColumnDef& def, std::size_t ordinal, const std::string& table);
    // A key over DEF's columns; a primary key makes them NOT NULL unless
    // WRITTEN_NULLABLE(ordinal) says NULL was asked for (8111).
    KeyInfo makeKey(TableInfo& table, const KeyConstraintDef& def, std::size_t ordinal,
                    const std::function<bool(int)>& writtenNullable);
    // A CHECK constraint of TABLE; ORDINAL tells its generated name apart.
    CheckInfo makeCheck(const TableInfo& table, const KeyConstraintDef& def, std::size_t ordinal);
    // A CHECK constraint bound to the rows of its table.
    struct BoundCheck {
        const CheckInfo* check;
        BoundExpr condition;
    };
    // The enabled CHECK constraints of SOURCES' one table (all with
    // DISABLED_TOO), bound to its rows.
    std::vector<BoundCheck> boundChecks(const std::vector<Source>& sources, const ExprContext& context,
                                        bool disabledToo = false);
    // 547, naming STATEMENT, when ROW of TABLE makes one of CHECKS false.
    void checkRow(const TableInfo& table, const std::vector<BoundCheck>& checks, const std::vector<Value>& row,
                  std::string_view statement, const ExprContext& context);
    // The name of a CHECK constraint of TABLE that reads column COLUMN, or
    // empty.
    std::string checkReading(const std::shared_ptr<const TableInfo>& table, int column);
    // 547 (ALTER TABLE) when a row of TABLE makes CHECK false.
    void checkAllRows(const std::shared_ptr<const TableInfo>& table, const CheckInfo& check);
    // A foreign key of TABLE (which may reference itself; then
    // referencedTableId is 0 until the table has an id).
    ForeignKeyInfo makeForeignKey(const TableInfo& table, const KeyConstraintDef& def, std::size_t ordinal);
    // Declares the variables of S with NULL values, as compiling the batch
    // does. Throws SqlException (134, 2715 and other type errors).
    void declare(const DeclareStmt& s);
    void declare(const DeclareStmt& s, std::size_t index);
    // Sets variable NAME (declared) to VALUE of TYPE, converted to the
    // variable's type. Throws SqlException for a failed conversion.
    void assignVariable(const std::string& name, const Value& value, const SqlType& type);
    // SELECT @v = ...: the variables take the values of the last of ROWS;
    // without a row they keep theirs.
    void assignFromRows(const SelectStmt& s, const SelectPlan& plan, const std::vector<std::vector<Value>>& rows);
    // The truth of IF's condition; throws SqlException, StaleCatalog.
    bool holds(const IfStmt& s);
    // Runs COMPILE (which compiles the query of IF [NOT] EXISTS) with
    // existenceOnly_ set, cleared afterwards.
    template <class Compile>
    auto forExistence(Compile compile) {
        existenceOnly_ = true;
        const ScopeExit clear([this] { existenceOnly_ = false; });
        return compile();
    }

    // The column and value that WHERE (with OUTER, the rows around it) looks
    // the rows of source INDEX up by, into SEEK when there is one; false
    // when no row can match (the value is NULL).
    bool seekFor(std::size_t index, const BoundExpr* where, const RowContext* outer,
                 std::optional<std::pair<int, Value>>& seek);
    // Reads the stored rows of TABLE (those holding SEEK's value in its
    // column), handing each to EACH until it returns false.
    // Takes the shared lock that reading SOURCE's stored table needs.
    void lockForReading(const Source& source);
    void readStored(const TableInfo& table, const std::optional<std::pair<int, Value>>& seek,
                    const std::function<bool(StoredRow&)>& each);
    // Runs S when its rows can go out as they are read; false otherwise.
    bool streamed(const SelectStmt& s, const SelectPlan& plan);
    // Rows of SOURCES[INDEX]'s table that can satisfy WHERE: fetched by an
    // equality on a column where WHERE has one with a known value, else all.
    // With OUTER (the current rows of the sources before INDEX), the key may
    // come from those rows.
    std::vector<StoredRow> fetch(const std::vector<Source>& sources, std::size_t index, const BoundExpr* where,
                                 const RowContext* outer = nullptr);
    // The rows of SOURCES[0]'s table that satisfy WHERE (all without one),
    // read inside the caller's statement transaction.
    std::vector<StoredRow> matchingRows(const std::vector<Source>& sources, const std::optional<BoundExpr>& where);
    // Checks every key of TABLE that includes a column of CHANGED (all when
    // empty) for the rows ROWIDS; 2627 on a duplicate.
    void checkKeys(const TableInfo& table, const std::vector<std::int64_t>& rowids, const std::vector<int>& changed);
    // Checks the enabled foreign keys of TABLE that include a column of
    // CHANGED (all when empty) for the rows ROWIDS; 547 when a row refers
    // to no row. STATEMENT names the statement in the message.
    void checkReferences(const TableInfo& table, const std::vector<std::int64_t>& rowids,
                         const std::vector<int>& changed, std::string_view statement);
    // A key value that ROWS of a referenced table held before a DELETE or
    // UPDATE, for the enabled foreign key KEY that references it.
    struct HeldKey {
        const ForeignKeyInfo* key;
        std::vector<Value> values;
    };
    std::vector<HeldKey> heldKeys(const TableInfo& table, const std::vector<StoredRow>& rows,
                                  const std::vector<int>& changed);
    // After the change: 547 when a HELD value is gone from TABLE while a
    // referencing row still holds it.
    void checkHeldKeys(const TableInfo& table, const std::vector<HeldKey>& held, std::string_view statement);
    // 547 (ALTER TABLE) when a row of KEY's table refers to no row.
    void checkAllReferences(const ForeignKeyInfo& key);
    // VALUE converted for column COLUMN of TABLE (Assignment rules, NOT NULL).
    Value assign(const TableInfo& table, int column, const Value& value, const SqlType& type, bool update,
                 const ExprContext& context);
    // Column COLUMN's DEFAULT (NULL without one) for a new row or an UPDATE.
    Value defaultValue(const TableInfo& table, int column, bool update);
    // The identity column's value for a new row of TABLE: the next value
    // when EXPLICIT is null, else *EXPLICIT, which moves the counter when it
    // lies beyond it. The counter advances even if the statement fails.
    Value identityValue(const TableInfo& table, const Value* explicitValue);
    // TRUNCATE's reset of TABLE's counter, in memory and stored; what it was
    // before is returned and, inside the open transaction, also noted for a
    // rollback to undo.
    Session::State::IdentityReset resetIdentity(const TableInfo& table, bool inTransaction);
    // True when TABLE has an enabled trigger on EVENT, so that the statement
    // must keep the rows it changes for it.
    static bool hasTriggers(const TableInfo& table, TriggerEvent event);
    // Runs TABLE's enabled triggers on EVENT once, after the statement that
    // changed INSERTED and DELETED (full rows in column order), inside that
    // statement's transaction. An error in a trigger fails the statement,
    // ends the batch and rolls back the session's transaction; throws it
    // as SqlException. 217 beyond 32 nested triggers.
    void fireTriggers(const TableInfo& table, TriggerEvent event, const std::vector<std::vector<Value>>& inserted,
                      const std::vector<std::vector<Value>>& deleted);
    void checkCancelled() const;
    // The triggers and EXEC (text) batches running inside one another.
    std::size_t nestingLevel() const { return triggers_.size() + dynamicBatches_; }
    // Throws StaleCatalog when the catalog the statement was compiled with
    // is no longer the database's (another session's DDL got in between).
    // Called inside the statement's transaction.
    void verifyCatalog();

    // A running trigger: its name, its table and the rows of its logical
    // tables, owned by the statement that fired it.
    struct TriggerFrame {
        std::string name;
        const TableInfo* table;
        const std::vector<std::vector<Value>>* inserted;
        const std::vector<std::vector<Value>>* deleted;
    };

    Session::State& session_;
    Variables variables_;
    std::vector<TriggerFrame> triggers_;  // innermost last
    std::size_t dynamicBatches_ = 0;      // EXEC (text) batches running
    std::int32_t currentLine_ = 1;        // the line of the statement running
    std::size_t tryBlocks_ = 0;           // TRY blocks running, in the current trigger or batch
    std::deque<SqlException> caught_;     // the errors of the CATCH blocks running, innermost last
    std::shared_ptr<const Catalog> compiledWith_;
    std::uint64_t catalogReads_ = 0;  // calls of catalog(), which tell precompile what a plan read
    // Set for the query of IF [NOT] EXISTS, where only whether rows come
    // matters: a select list of stars alone stays unexpanded. The next
    // compile of a SELECT takes it (not the subqueries inside that one).
    bool existenceOnly_ = false;
    std::vector<std::unordered_map<const void*, Precompiled>> precompiled_;
    BatchSink& sink_;
    ExecutorSubqueries subqueries_{*this};
    // Views built in this statement (keptViewRows), each with its table so
    // that its address is not reused while it is kept.
    struct KeptView {
        std::shared_ptr<const TableInfo> table;
        std::shared_ptr<const std::vector<StoredRow>> rows;
    };
    std::unordered_map<const TableInfo*, KeptView> views_;
    friend class ExecutorSubqueries;
};

template <class Stmt>
void Executor::precompileKept(const Stmt& s) {
    const std::uint64_t reads = catalogReads_;
    auto plan = compile(s);
    if (precompiled_.empty()) return;
    Precompiled kept{nullptr,
                     catalogReads_ != reads,
                     session_.current,
                     session_.settings.dateFormat,
                     session_.settings.language,
                     std::move(plan)};
    kept.catalog = kept.readCatalog ? compiledWith_ : session_.catalog(session_.current);
    precompiled_.back().insert_or_assign(&s, std::move(kept));
}

}  // namespace orvo::sandbox::sql
