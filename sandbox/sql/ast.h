// Parsed T-SQL: statements and expressions as written, before names are
// resolved against a catalog.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvo::sandbox::sql {

// A possibly qualified object name: [db.][owner.]name.
struct ObjectName {
    std::string database;
    std::string owner;
    std::string name;
    std::int32_t line = 1;
};

// A type as written: name and its arguments; max for (max).
struct TypeName {
    std::string name;
    std::vector<std::int32_t> args;  // (max) is kMaxTypeLength
    std::int32_t line = 1;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
struct SelectStmt;

enum class ExprKind : std::uint8_t {
    Null,     // NULL
    Integer,  // text: digits
    Decimal,  // text: digits with a point
    Float,    // text: with an exponent
    String,   // text: the characters
    NString,
    Binary,   // text: hex digits
    Column,   // qualifier.name or name
    Negate,   // -a
    Plus,     // +a
    BitNot,   // ~a
    Arith,    // a op b: + - * / %
    Compare,  // a op b: = <> < > <= >= (!= !< !> normalised)
    And,
    Or,
    Not,
    IsNull,    // a IS [NOT] NULL (negated)
    In,        // a [NOT] IN (list), or a [NOT] IN (subquery)
    Like,      // a [NOT] LIKE b [ESCAPE c]
    Between,   // a [NOT] BETWEEN b AND c
    Function,  // name(args); CountStar for Count(*)
    CountStar,
    Cast,      // CAST(a AS type), CONVERT(type, a [, style]): args a [, style]
    Variable,  // text: @name as written
    Subquery,  // (SELECT ...) as a value
    Exists,    // EXISTS (SELECT ...)
    Case,      // CASE: args the operand (null for a searched CASE), each WHEN and
               // its THEN, and the ELSE (null without one)
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    std::string text;       // literal text, operator, function name or column name
    std::string qualifier;  // Column: table or alias written before the name
    bool negated = false;   // IS NOT NULL, NOT IN, NOT LIKE, NOT BETWEEN
    std::vector<ExprPtr> args;
    TypeName type;                         // Cast: the target type
    std::shared_ptr<SelectStmt> subquery;  // Subquery, Exists, In over a subquery
    std::int32_t line = 1;
};

struct SelectItem {
    std::string variable;  // SELECT @v = expr: the variable assigned
    ExprPtr expr;          // null for * and t.*
    std::string starQualifier;
    bool star = false;
    std::string alias;
};

// A table of FROM and how it joins the ones before it: by a comma, CROSS
// JOIN, or [INNER] JOIN / LEFT [OUTER] JOIN with an ON condition. A comma
// starts a new joined table: the ON conditions after it do not see the
// tables before it.
enum class JoinKind : std::uint8_t { Comma, Cross, Inner, Left };

// The table hints that change how a read locks: NOLOCK (READUNCOMMITTED)
// takes no lock; HOLDLOCK (SERIALIZABLE, REPEATABLEREAD) keeps its shared
// lock to the end of the transaction. The others are taken as written and
// change nothing at table grain (TABLOCK) or are not told apart.
enum class LockHint : std::uint8_t { None, NoLock, HoldLock };

struct TableRef {
    ObjectName name;
    std::string alias;
    JoinKind join = JoinKind::Comma;
    ExprPtr on;
    LockHint lockHint = LockHint::None;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

// A query that UNION [ALL] adds to the one before it.
struct UnionMember {
    bool all = false;
    std::shared_ptr<SelectStmt> select;
};

// A query; with UNION members, its ORDER BY orders the rows of them all.
struct SelectStmt {
    std::optional<std::int64_t> top;
    std::vector<SelectItem> items;
    std::vector<TableRef> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    std::vector<UnionMember> unions;
    std::vector<OrderItem> orderBy;
};

struct InsertStmt {
    ObjectName table;
    std::vector<std::string> columns;        // empty: every column in order
    std::vector<std::vector<ExprPtr>> rows;  // DEFAULT in VALUES: a null ExprPtr
    std::shared_ptr<SelectStmt> select;      // INSERT ... SELECT
    bool defaultValues = false;
};

struct Assignment {
    std::string column;
    std::int32_t line = 1;
    ExprPtr value;  // null: DEFAULT
};

struct UpdateStmt {
    ObjectName table;
    std::vector<Assignment> sets;
    ExprPtr where;
};

struct DeleteStmt {
    ObjectName table;
    ExprPtr where;
};

struct TruncateStmt {
    ObjectName table;
};

struct ColumnDef {
    std::string name;
    TypeName type;
    std::optional<bool> nullable;  // as written; unset: NULL allowed
    std::string defaultSql;        // DEFAULT expression text, empty if none
    std::string defaultName;       // CONSTRAINT name of the DEFAULT, empty if none
    ExprPtr defaultExpr;
    std::optional<std::pair<std::int64_t, std::int64_t>> identity;  // seed, step
    std::string collation;                                          // COLLATE name, empty if none
    std::int32_t line = 1;
};

enum class ConstraintKind : std::uint8_t { PrimaryKey, Unique, ForeignKey, Check };

struct KeyConstraintDef {
    std::string name;  // empty: generated
    ConstraintKind kind = ConstraintKind::PrimaryKey;
    std::optional<bool> clustered;  // as written
    std::vector<std::string> columns;
    ObjectName references;                       // ForeignKey: the referenced table
    std::vector<std::string> referencedColumns;  // empty: its primary key
    std::string condition;                       // Check: the search condition as written
    std::int32_t line = 1;
};

struct CreateTableStmt {
    ObjectName table;
    std::vector<ColumnDef> columns;
    std::vector<KeyConstraintDef> constraints;
};

// ALTER TABLE t: one action on the table's columns or constraints.
struct AlterTableStmt {
    enum class Action : std::uint8_t {
        Add,                // ADD columns and constraints
        DropConstraint,     // DROP CONSTRAINT names
        CheckConstraint,    // CHECK CONSTRAINT ALL|names
        NocheckConstraint,  // NOCHECK CONSTRAINT ALL|names
        AlterColumn,        // ALTER COLUMN: columns holds its one new definition
    };
    ObjectName table;
    Action action = Action::Add;
    std::optional<bool> withCheck;  // WITH CHECK|NOCHECK as written
    std::vector<ColumnDef> columns;
    std::vector<KeyConstraintDef> constraints;
    std::vector<std::string> names;
    bool all = false;  // CONSTRAINT ALL
};

// CREATE [UNIQUE] [CLUSTERED|NONCLUSTERED] INDEX name ON table (columns).
struct CreateIndexStmt {
    std::string name;
    ObjectName table;
    bool unique = false;
    std::optional<bool> clustered;  // as written
    std::vector<std::string> columns;
};

// DROP INDEX table.name, ... or DROP INDEX name ON table, ...
struct DropIndexStmt {
    std::vector<std::pair<ObjectName, std::string>> indexes;  // table, index
};

struct DropTableStmt {
    std::vector<ObjectName> tables;
};

struct CreateDatabaseStmt {
    std::string name;
    std::string collation;  // empty: the default
};

struct DropDatabaseStmt {
    std::vector<std::string> names;
};

struct UseStmt {
    std::string name;
};

// SET option ON|OFF or SET option value; NOCOUNT, IDENTITY_INSERT,
// DATEFORMAT and LANGUAGE have an effect.
struct SetStmt {
    std::string option;  // folded
    bool on = false;
    ObjectName table;       // IDENTITY_INSERT
    std::string value;      // DATEFORMAT and LANGUAGE: the value as written; TRANSACTION: the level, folded
    bool variable = false;  // VALUE names a variable (SET DATEFORMAT @f)
};

// DECLARE @v type [= value], ...
struct DeclareStmt {
    struct Variable {
        std::string name;
        TypeName type;
        ExprPtr value;  // null: NULL
    };
    std::vector<Variable> variables;
};

// SET @v = value.
struct SetVariableStmt {
    std::string name;
    ExprPtr value;
};

// BEGIN TRAN[SACTION] [name], COMMIT [TRAN[SACTION] [name]], ROLLBACK
// [TRAN[SACTION] [name]], SAVE TRAN[SACTION] name. The name is written as a
// word or given by a variable.
struct TransactionStmt {
    enum class Kind : std::uint8_t { Begin, Commit, Rollback, Save } kind = Kind::Begin;
    std::string name;      // as written; empty without one
    ExprPtr nameVariable;  // @v instead of a written name
};

struct Statement;

// Statements a trigger fires on, as bits.
enum TriggerEvent : std::uint8_t { kOnInsert = 1, kOnUpdate = 2, kOnDelete = 4 };

// CREATE TRIGGER name ON table FOR|AFTER events AS statements: the body is
// the rest of the batch.
struct CreateTriggerStmt {
    ObjectName name;
    ObjectName table;
    std::uint8_t events = 0;
    std::string body;  // the text after AS
};

struct DropTriggerStmt {
    std::vector<ObjectName> names;
};

// ALTER TABLE t ENABLE|DISABLE TRIGGER ALL|name, ...
struct TriggerStateStmt {
    ObjectName table;
    bool enable = true;
    std::vector<std::string> triggers;  // empty: ALL
};

// BEGIN ... END: statements run in order, each under the batch's error
// policy.
struct BlockStmt {
    std::vector<Statement> statements;
};

// IF [NOT] EXISTS (select) or IF condition, with its branches.
struct IfStmt {
    ExprPtr condition;                   // null for [NOT] EXISTS
    std::shared_ptr<SelectStmt> exists;  // the EXISTS query
    bool notExists = false;
    std::shared_ptr<Statement> then;
    std::shared_ptr<Statement> otherwise;  // null without ELSE
};

// RAISERROR (message, severity, state [, argument ...]) [WITH option, ...].
struct RaiseErrorStmt {
    ExprPtr message;  // a text with printf-like placeholders, or a message number
    ExprPtr severity;
    ExprPtr state;
    std::vector<ExprPtr> arguments;
    bool setError = false;  // WITH SETERROR
};

// BEGIN TRY statements END TRY BEGIN CATCH statements END CATCH.
struct TryStmt {
    std::vector<Statement> body;
    std::vector<Statement> handler;
};

// WHILE condition statement: the condition and the body as an IF without
// ELSE, run again for as long as the condition holds.
struct WhileStmt {
    IfStmt loop;
};

// BREAK and CONTINUE, inside a WHILE.
struct LoopStmt {
    bool breaks = true;  // BREAK; false: CONTINUE
};

// EXEC (text): TEXT's value run as a batch of its own in the session.
struct ExecTextStmt {
    ExprPtr text;
};

// [EXEC] procedure [@name =] value, ...: a system procedure of the sandbox,
// or one that exists nowhere (2812 when it runs). A value is a literal, a
// variable or a bare word (a Column expression, read as its name).
struct ExecProcedureStmt {
    struct Argument {
        std::string name;  // @name as written; empty for a positional one
        ExprPtr value;
    };
    std::string procedure;  // folded
    std::string written;    // the name as written, with its qualifiers
    std::vector<Argument> arguments;
};

using StatementBody =
    std::variant<SelectStmt, InsertStmt, UpdateStmt, DeleteStmt, TruncateStmt, CreateTableStmt, DropTableStmt,
                 CreateDatabaseStmt, DropDatabaseStmt, UseStmt, SetStmt, BlockStmt, IfStmt, ExecTextStmt, DeclareStmt,
                 SetVariableStmt, TransactionStmt, CreateTriggerStmt, DropTriggerStmt, TriggerStateStmt, AlterTableStmt,
                 ExecProcedureStmt, CreateIndexStmt, DropIndexStmt, WhileStmt, LoopStmt, TryStmt, RaiseErrorStmt>;

struct Statement {
    StatementBody body;
    std::int32_t line = 1;
};

}  // namespace orvo::sandbox::sql
