// SQLite as the sandbox's row store: one connection per session and
// database, prepared statements kept per connection, values encoded so that
// SQLite equality (and its indexes) agrees with T-SQL equality for values of
// one column type.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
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

// The database's write lock stayed with another session for longer than
// the lock time-out allowed (or the wait was cancelled).
class LockTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Prepared;

// One SQLite connection (WAL) with its statement cache. Owned by one
// session; used by one thread at a time.
//
// Locking: a database is one SQLite file, so its write lock is the whole
// database's. The sessions' own locks (table locks, and the storage writer
// lock that a session takes through the write gate before SQLite's) decide
// who writes when; SQLite's lock is then free whenever a session asks for
// it, and the engine's own connections (the registry, checkpoints) wait for
// it as long as SET LOCK_TIMEOUT allows (-1, the default: without end; 0:
// not at all), then LockTimedOut; a cancelled session stops waiting at once.
class Connection {
public:
    // Opens or creates FILE; registers kTextCollation for COLLATION (which
    // must outlive the connection). Throws StorageError.
    Connection(const std::filesystem::path& file, const Collation& collation);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs SQL (one or more statements, no results). Throws StorageError,
    // LockTimedOut.
    void exec(std::string_view sql);

    // The transaction steps that statements take by the thousand, each
    // through a statement prepared once per connection. Throws StorageError,
    // LockTimedOut.
    enum class Step : std::uint8_t {
        Begin,             // BEGIN
        BeginImmediate,    // BEGIN IMMEDIATE
        Commit,            // COMMIT
        Rollback,          // ROLLBACK
        Savepoint,         // SAVEPOINT orvo_statement
        Release,           // RELEASE orvo_statement
        RollbackSavepoint  // ROLLBACK TO orvo_statement
    };
    void run(Step step);

    // The prepared statement for SQL, reset and with bindings cleared;
    // prepared once per connection. Throws StorageError.
    Prepared& prepare(const std::string& sql);

    // Forgets every cached statement (after DDL changed the tables).
    void clearCache();

    // How long a wait for the write lock may last, in milliseconds (-1:
    // without end), and the flag that ends it early (may be null; must
    // outlive the connection).
    void setLockWait(std::int64_t timeoutMs, const std::atomic<bool>* cancelled);

    // GATE runs before every statement transaction that writes (it may
    // wait for a lock, or begin the connection's transaction); none by
    // default.
    void setWriteGate(std::function<void(Connection&)> gate) { writeGate_ = std::move(gate); }
    void passWriteGate() {
        if (writeGate_) writeGate_(*this);
    }

    bool inTransaction() const;
    // SQLite's schema cookie: changes with every CREATE or DROP of a table.
    // Inside a transaction only this connection's own statements move it, and
    // those that can (exec(), a step that ends or undoes work) make it read
    // anew; otherwise the value read last holds.
    std::int64_t schemaCookie();
    std::int64_t lastRowId() const;
    // Rows the last INSERT, UPDATE or DELETE run through SQLite changed.
    std::int64_t changes() const;

    // Counters handed out in memory on this connection and not yet written
    // to its database (identity values by table id, the timestamp): the
    // engine writes them with the connection's next commit.
    struct DrawnCounters {
        std::set<std::int64_t> identities;
        bool timestamp = false;
        bool empty() const { return identities.empty() && !timestamp; }
    };
    DrawnCounters drawn;

    sqlite3* handle() const { return db_; }

private:
    static int onBusy(void* connection, int count);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Prepared>> cache_;
    std::unique_ptr<Prepared> steps_[7];  // by Step, prepared on first use
    std::optional<std::int64_t> cookie_;  // read inside the open transaction
    std::int64_t lockTimeoutMs_ = 30000;  // the engine's own connections: 30 s
    const std::atomic<bool>* cancelled_ = nullptr;
    std::chrono::steady_clock::time_point busySince_;
    std::function<void(Connection&)> writeGate_;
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
    // bindValue without copying text and bytes: VALUE must stay as it is
    // until the statement is reset.
    void bindValueInPlace(int index, const Value& value);

    // Advances; true while a row is there. Throws StorageError, LockTimedOut.
    bool step();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    // Column COLUMN decoded as a value of TYPE.
    Value value(int column, const SqlType& type) const;

private:
    // KEEP: SQLite's SQLITE_TRANSIENT (copy) or SQLITE_STATIC.
    void bindValue(int index, const Value& value, void (*keep)(void*));

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Statement transaction: the whole statement is undone unless commit() is
// called. A savepoint inside an open transaction (none for a reader, which
// has nothing to undo there), else a transaction of its own (IMMEDIATE for
// writers, so that concurrent writers queue on the busy timeout instead of
// failing on upgrade).
class StatementTransaction {
public:
    StatementTransaction(Connection& connection, bool write);
    ~StatementTransaction();
    StatementTransaction(const StatementTransaction&) = delete;
    StatementTransaction& operator=(const StatementTransaction&) = delete;
    void commit();
    // True while open and not a savepoint inside the connection's own
    // transaction: its commit ends the SQLite transaction.
    bool ownsTransaction() const { return !savepoint_ && !done_; }

private:
    Connection& connection_;
    bool savepoint_ = false;
    bool done_ = false;
};

// "name" quoted for SQLite.
std::string quoteIdentifier(std::string_view name);

}  // namespace orvo::sandbox::sql
