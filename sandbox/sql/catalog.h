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
};

struct KeyInfo {
    std::string name;
    bool primary = true;
    bool clustered = true;
    std::vector<int> columns;  // ordinals into TableInfo::columns
};

struct TableInfo {
    std::int64_t id = 0;
    std::string name;
    std::string owner = "dbo";
    std::vector<ColumnInfo> columns;
    std::vector<KeyInfo> keys;
    std::optional<int> identityColumn;
    std::int64_t identitySeed = 1;
    std::int64_t identityStep = 1;

    // Ordinal of the column NAME (case-insensitive), or -1.
    int findColumn(std::string_view name) const;
    // SQLite table that holds the rows; its columns are c0, c1, ...
    std::string storageName() const { return "r" + std::to_string(id); }
};

class Catalog {
public:
    // The table NAME (case-insensitive), or null.
    std::shared_ptr<const TableInfo> find(std::string_view name) const;
    // True when NAME is taken by a table or a constraint.
    bool objectExists(std::string_view name) const;
    // The table whose id is ID, or null.
    std::shared_ptr<const TableInfo> findById(std::int64_t id) const;

    // Reads every table of the database behind CONNECTION. Throws
    // StorageError.
    static std::shared_ptr<const Catalog> load(Connection& connection);

    // The schema cookie of the database when this catalog was read.
    std::int64_t cookie() const { return cookie_; }

private:
    std::map<std::string, std::shared_ptr<const TableInfo>> tables_;  // by folded name
    std::map<std::string, std::int64_t> objects_;                     // folded names of tables and keys
    std::int64_t cookie_ = 0;
};

// Creates the catalog tables in a new database file. Throws StorageError.
void initCatalog(Connection& connection);

// Writes TABLE (id assigned here) to the catalog and creates its row table
// and key indexes, inside the caller's transaction. Returns the id. Throws
// StorageError.
std::int64_t createTable(Connection& connection, TableInfo table);

// Removes TABLE's rows, definition and indexes, inside the caller's
// transaction. Throws StorageError.
void dropTable(Connection& connection, const TableInfo& table);

// The identity value handed out last for TABLE, nothing before the first.
std::optional<std::int64_t> currentIdentity(Connection& connection, const TableInfo& table);
void setCurrentIdentity(Connection& connection, const TableInfo& table, std::optional<std::int64_t> value);

// The database's next timestamp (rowversion) value, 8 bytes big-endian,
// inside the caller's transaction.
Bytes nextTimestamp(Connection& connection);

}  // namespace orvo::sandbox::sql
