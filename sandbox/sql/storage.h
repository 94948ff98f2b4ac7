// SQLite as the sandbox's row store: one connection per session and
// database, prepared statements kept per connection, values encoded so that
// SQLite equality (and its indexes) agrees with T-SQL equality for values of
// one column type.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sandbox/types/collation.h"
#include "sandbox/types/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvo::sandbox::sql {

// Name of the SQLite collation that char-family columns are declared with:
// the database's collation through compareText.
inline constexpr std::string_view kTextCollation = "orvo_text";

// A failure of SQLite itself (not a T-SQL error): I/O, corruption, misuse.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Prepared;

// One SQLite connection (WAL, busy timeout) with its statement cache. Owned
// by one session; used by one thread at a time.
class Connection {
public:
    // Opens or creates FILE; registers kTextCollation for COLLATION (which
    // must outlive the connection). Throws StorageError.
    Connection(const std::filesystem::path& file, const Collation& collation);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs SQL (one or more statements, no results). Throws StorageError.
    void exec(std::string_view sql);

    // The prepared statement for SQL, reset and with bindings cleared;
    // prepared once per connection. Throws StorageError.
    Prepared& prepare(const std::string& sql);

    // Forgets every cached statement (after DDL changed the tables).
    void clearCache();

    bool inTransaction() const;
    // SQLite's schema cookie: changes with every CREATE or DROP of a table.
    std::int64_t schemaCookie();
    std::int64_t lastRowId() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> cache_;
};

// A prepared statement; binding indexes count from 1, columns from 0.
class Prepared {
public:
    Prepared(sqlite3* db, const std::string& sql);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    void reset();
    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bindText(int index, std::string_view value);
    // VALUE encoded as its column stores it.
    void bindValue(int index, const Value& value);

    // Advances; true while a row is there. Throws StorageError.
    bool step();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    // Column COLUMN decoded as a value of TYPE.
    Value value(int column, const SqlType& type) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Statement transaction: the whole statement is undone unless commit() is
// called. A savepoint inside an open transaction, else a transaction of its
// own (IMMEDIATE for writers, so that concurrent writers queue on the busy
// timeout instead of failing on upgrade).
class StatementTransaction {
public:
    StatementTransaction(Connection& connection, bool write);
    ~StatementTransaction();
    StatementTransaction(const StatementTransaction&) = delete;
    StatementTransaction& operator=(const StatementTransaction&) = delete;
    void commit();

private:
    Connection& connection_;
    bool savepoint_ = false;
    bool done_ = false;
};

// "name" quoted for SQLite.
std::string quoteIdentifier(std::string_view name);

}  // namespace orvo::sandbox::sql
