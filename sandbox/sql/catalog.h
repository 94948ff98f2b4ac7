// The tables of one database: kept in SQLite tables of the database file
// itself (so that a transaction undoes DDL with the data), read into an
// immutable snapshot that sessions share until the next DDL.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/sql/ast.h"
#include "sandbox/sql/storage.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox::sql {

struct ColumnInfo {
    std::string name;
    SqlType type;
    bool nullable = true;
    bool identity = false;
    std::string defaultSql;                   // empty: no DEFAULT
    std::shared_ptr<const Expr> defaultExpr;  // parsed defaultSql
    std::string defaultName;                  // the DEFAULT constraint's name
};

struct KeyInfo {
    std::string name;
    bool primary = true;
    bool clustered = true;
    std::vector<int> columns;  // ordinals into TableInfo::columns
    // Storage query counting the rows that hold the key of the row whose
    // rowid is bound; set when the catalog is read (buildStorageSql).
    std::string duplicateSql;
    bool index = false;  // made by CREATE INDEX, not by a constraint
    bool unique = true;  // an index may take duplicates
};

struct TriggerInfo {
    std::string name;
    std::uint8_t events = 0;  // TriggerEvent bits
    bool enabled = true;
    std::string body;                                          // the statements after AS, as written
    std::shared_ptr<const std::vector<Statement>> statements;  // parsed body
    std::int64_t created = 0;                                  // Unix time
};

// A CHECK constraint: no row may make CONDITION false.
struct CheckInfo {
    std::string name;
    std::string sql;                        // the condition as written
    std::shared_ptr<const Expr> condition;  // parsed sql
    int column = -1;                        // a column constraint's column
    bool enabled = true;                    // off after NOCHECK CONSTRAINT
    bool trusted = true;                    // the rows were checked when it was last enabled
};

// The catalog views a SELECT reads like tables; INSERTED and DELETED are
// the rows a trigger's statement changed.
enum class SystemView : std::uint8_t { None, Objects, Columns, Databases, Inserted, Deleted };

// A FOREIGN KEY constraint: COLUMNS of table TABLE_ID reference
// REFERENCED_COLUMNS (a primary key or unique constraint) of
// REFERENCED_TABLE_ID, pair by pair.
struct ForeignKeyInfo {
    std::string name;
    std::int64_t tableId = 0;
    std::vector<int> columns;
    std::int64_t referencedTableId = 0;
    std::vector<int> referencedColumns;
    bool enabled = true;  // off after NOCHECK CONSTRAINT
    bool trusted = true;  // the rows were checked when it was last enabled
};

struct TableInfo {
    std::int64_t id = 0;
    std::string name;
    std::string owner = "dbo";
    std::vector<ColumnInfo> columns;
    std::vector<KeyInfo> keys;                 // PRIMARY KEY and UNIQUE constraints
    std::vector<KeyInfo> indexes;              // CREATE INDEX's
    std::vector<ForeignKeyInfo> foreignKeys;   // this table's own
    std::vector<ForeignKeyInfo> referencedBy;  // of every table that references this one
    std::vector<CheckInfo> checks;
    std::optional<int> identityColumn;
    std::int64_t identitySeed = 1;
    std::int64_t identityStep = 1;
    std::vector<TriggerInfo> triggers;  // in order of creation
    std::int64_t created = 0;           // Unix time
    SystemView view = SystemView::None;

    // Ordinal of the column NAME (case-insensitive), or -1. HINT, where the
    // caller expects it (the next of a list in table order), is tried first.
    int findColumn(std::string_view name, std::size_t hint = 0) const;
    // SQLite table that holds the rows; its columns are c0, c1, ...
    std::string storageName() const { return "r" + std::to_string(id); }

    // Storage statements that every INSERT or read of the table runs, built
    // once when the catalog is read instead of once per statement: a whole
    // row's INSERT (one parameter per column), the read of every row (rowid
    // first) and the DELETE of the row whose rowid is bound. Empty for the
    // system views and the trigger's logical tables, which have no storage.
    std::string insertSql;
    std::string selectSql;
    std::string deleteSql;
};

// Fills the storage statements of TABLE and of its keys from its columns.
void buildStorageSql(TableInfo& table);

class Catalog {
public:
    // The table NAME (case-insensitive), or null.
    std::shared_ptr<const TableInfo> find(std::string_view name) const;
    // True when NAME is taken by a table or a constraint.
    bool objectExists(std::string_view name) const;
    // The table whose id is ID, or null.
    std::shared_ptr<const TableInfo> findById(std::int64_t id) const;
    // The id of object NAME (table, key, foreign key, default or trigger), as OBJECT_ID
    // and sysobjects give it, or nothing.
    std::optional<std::int64_t> objectId(std::string_view name) const;
    // True when ID is the id of an object of this catalog.
    bool isObjectId(std::int64_t id) const;
    // The table that trigger NAME belongs to, or null.
    std::shared_ptr<const TableInfo> triggerTable(std::string_view name) const;
    // Every table, by folded name.
    const std::map<std::string, std::shared_ptr<const TableInfo>>& tables() const { return tables_; }

    // Reads every table of the database behind CONNECTION. Throws
    // StorageError.
    static std::shared_ptr<const Catalog> load(Connection& connection);

    // The schema cookie of the database when this catalog was read.
    std::int64_t cookie() const { return cookie_; }

private:
    std::map<std::string, std::shared_ptr<const TableInfo>> tables_;  // by folded name
    std::map<std::string, std::int64_t> objects_;                     // folded object names: their tables' ids
    std::map<std::string, std::int64_t> triggers_;                    // folded trigger names: their tables' ids
    std::int64_t cookie_ = 0;
};

// The object id of a key, foreign key, default or trigger named NAME: derived from the
// folded name, above every table id, so that it stays the same for as long
// as the object exists.
std::int64_t dependentObjectId(std::string_view name);

// Creates the catalog tables in a new database file. Throws StorageError.
void initCatalog(Connection& connection);

// Writes TABLE (id assigned here) to the catalog and creates its row table
// and key indexes, inside the caller's transaction. Returns the id. Throws
// StorageError.
std::int64_t createTable(Connection& connection, TableInfo table);

// Removes TABLE's rows, definition, indexes and foreign keys, inside the
// caller's transaction. Throws StorageError.
void dropTable(Connection& connection, const TableInfo& table);

// Stores TRIGGER on TABLE, inside the caller's transaction. Throws
// StorageError.
void createTrigger(Connection& connection, const TableInfo& table, const TriggerInfo& trigger);
// Removes trigger NAME, inside the caller's transaction.
void dropTrigger(Connection& connection, std::string_view name);
// Enables or disables trigger NAME of TABLE (every trigger of TABLE when
// NAME is empty), inside the caller's transaction.
void setTriggerEnabled(Connection& connection, const TableInfo& table, std::string_view name, bool enabled);
// The changes of a table's definition below, each inside the caller's
// transaction; they throw StorageError. The caller checks names and data.
// COLUMN becomes the last column of TABLE; existing rows hold NULL in it.
void addColumn(Connection& connection, const TableInfo& table, const ColumnInfo& column);
// Column ORDINAL of TABLE becomes COLUMN, its stored values VALUES (by
// rowid, in COLUMN's type).
void alterColumn(Connection& connection, const TableInfo& table, int ordinal, const ColumnInfo& column,
                 const std::vector<std::pair<std::int64_t, Value>>& values);
// KEY (with its index) on TABLE; an index made by CREATE INDEX too.
void addKey(Connection& connection, const TableInfo& table, const KeyInfo& key);
// Removes INDEX, made by CREATE INDEX, of TABLE.
void dropIndex(Connection& connection, const TableInfo& table, const KeyInfo& index);
void addForeignKey(Connection& connection, const ForeignKeyInfo& key);
void addCheck(Connection& connection, const TableInfo& table, const CheckInfo& check);
// Removes the key, foreign key, CHECK or DEFAULT named NAME (and its index).
void dropConstraint(Connection& connection, std::string_view name);
// Turns the foreign key NAME on or off, and records whether its rows were
// checked.
void setForeignKeyState(Connection& connection, std::string_view name, bool enabled, bool trusted);
// The same for the CHECK constraint NAME.
void setCheckState(Connection& connection, std::string_view name, bool enabled, bool trusted);

// The identity value last written for table TABLE_ID, nothing before the
// first.
std::optional<std::int64_t> storedIdentity(Connection& connection, std::int64_t tableId);
void storeIdentity(Connection& connection, std::int64_t tableId, std::optional<std::int64_t> value);

// The database's timestamp (rowversion) value last written.
std::int64_t storedTimestamp(Connection& connection);
void storeTimestamp(Connection& connection, std::int64_t value);

}  // namespace orvo::sandbox::sql
