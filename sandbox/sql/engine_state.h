// State behind Engine and Session, shared by the engine's source files.
//
// Lock order. Every mutex of the engine has a rank; a thread takes a mutex
// only while it holds none of the same or a higher rank, so no two threads
// can wait for each other:
//
//   1 Engine::Impl::registryMutex   master's registry rows (orvo_databases)
//   2 Engine::Impl::mutex           the map of databases and the names in work
//   3 DatabaseEntry::counterMutex   identity and timestamp counters (a value
//                                   drawn may need the catalog: rank 4 under it)
//   4 DatabaseEntry::cacheMutex     the shared catalog of one database
//   5 LockManager::mutex_           the table locks of every session
//
// Table locks (LockManager) are a different kind: a session waits for them
// as SQL Server's waits, holding none of the mutexes above while it waits.
//
// No file work under the engine mutex (rank 2): creating, dropping and
// checkpointing files happens outside it, so a login (which takes it to find
// its database) never waits for the disk or for SQLite's busy timeout. The
// registry's SQLite writes happen under rank 1 alone. Debug builds check both
// rules as locks are taken (RankedMutex).
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sandbox/sql/catalog.h"
#include "sandbox/sql/engine.h"
#include "sandbox/sql/parser.h"
#include "sandbox/sql/storage.h"
#include "sandbox/types/collation.h"
#include "sandbox/types/datetime.h"

namespace orvo::sandbox::sql {

// A mutex with its place in the lock order above. In debug builds taking it
// asserts that the thread holds no mutex of the same or a higher rank, and
// assertNotHeld() that the thread does not hold it; release builds keep
// nothing but the mutex.
class RankedMutex {
public:
    explicit RankedMutex(int rank) : rank_(rank) {}
    void lock();
    void unlock();
    void assertNotHeld() const;

private:
    std::mutex mutex_;
    [[maybe_unused]] int rank_;
};

// What a table lock is on: table TABLE (its object id) of DATABASE, or with
// table kStorageWriter the database's storage itself, which one session at a
// time may write (SQLite has one writer per file): a transaction takes it
// with its first write and keeps it to its end.
struct LockResource {
    static constexpr std::int64_t kStorageWriter = 0;
    const void* database = nullptr;
    std::int64_t table = kStorageWriter;
    auto operator<=>(const LockResource&) const = default;
};

enum class LockMode : std::uint8_t { Shared, Exclusive };

// Taking the lock would close a cycle of sessions waiting for each other.
class Deadlocked : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The table locks of every session, as SQL Server's lock manager grants
// them at table grain: shared locks go together, an exclusive one goes
// alone. Thread-safe.
class LockManager {
public:
    // Grants OWNER MODE on RESOURCE; a lock OWNER holds already is kept, a
    // shared one raised to exclusive when asked. Waits while other owners
    // hold a lock that conflicts: TIMEOUTMS at most (-1: without end, 0: not
    // at all), then throws LockTimedOut; CANCELLED set stops the wait the
    // same way. Throws Deadlocked, granting nothing, when the wait would
    // close a cycle of waiting owners (the requester is the victim). True
    // when it had to wait.
    bool acquire(const void* owner, const LockResource& resource, LockMode mode, std::int64_t timeoutMs,
                 const std::atomic<bool>& cancelled);
    // Drops OWNER's lock on RESOURCE and wakes the waiters.
    void release(const void* owner, const LockResource& resource);

private:
    bool grantable(const void* owner, const LockResource& resource, LockMode mode) const;
    bool closesCycle(const void* owner, const LockResource& resource, LockMode mode) const;

    RankedMutex mutex_{5};
    std::condition_variable_any released_;
    std::map<LockResource, std::map<const void*, LockMode>> held_;  // holders by resource
    struct Wait {
        LockResource resource;
        LockMode mode;
    };
    std::map<const void*, Wait> waiting_;  // by owner
};

// One database of the data folder as every session sees it.
struct DatabaseEntry {
    std::string name;
    std::filesystem::path file;
    Collation collation;
    std::int64_t dbid = 0;     // as sysdatabases numbers it: master 1, the others from 5
    std::int64_t created = 0;  // Unix time

    // Bumped around every DDL commit; a cached catalog of another version
    // is stale.
    std::atomic<std::uint64_t> schemaVersion{1};
    std::atomic<int> users{0};  // sessions whose current database this is
    std::atomic<bool> dropped{false};

    RankedMutex cacheMutex{4};
    std::shared_ptr<const Catalog> catalog;
    std::uint64_t catalogVersion = 0;

    // The counters as handed out last: identity values by table id, and
    // the timestamp (rowversion). SQL Server takes neither back when the
    // statement or transaction that drew a value fails, so they live here,
    // loaded from the database on first use; a connection's commit writes
    // those it drew (Connection::drawn), not each value as it is drawn.
    RankedMutex counterMutex{3};
    std::map<std::int64_t, std::optional<std::int64_t>> identities;
    std::optional<std::int64_t> timestamp;
};

// The next timestamp value of DATABASE, 8 bytes big-endian, drawn on
// CONNECTION (one of DATABASE's).
Bytes nextTimestamp(Connection& connection, DatabaseEntry& database);

// Writes the counters of DATABASE that CONNECTION drew since they were last
// written, as they stand now; inside the transaction, right before its
// commit. Throws StorageError: the commit must not happen then.
void writeDrawnCounters(Connection& connection, DatabaseEntry& database);

// Per-session settings (SET ...).
enum class IsolationLevel : std::uint8_t { ReadUncommitted, ReadCommitted, RepeatableRead, Serializable, Snapshot };

struct SessionSettings {
    bool nocount = false;
    // SET TRANSACTION ISOLATION LEVEL: REPEATABLE READ and SERIALIZABLE
    // keep read locks to the end of the transaction; READ UNCOMMITTED and
    // SNAPSHOT read without them (SNAPSHOT reads the last committed rows).
    IsolationLevel isolation = IsolationLevel::ReadCommitted;
    bool xactAbort = false;           // SET XACT_ABORT
    std::int64_t lockTimeoutMs = -1;  // SET LOCK_TIMEOUT: -1 waits without end
    DateFormat dateFormat = DateFormat::Mdy;
    std::string language = "us_english";  // SET LANGUAGE
    // SET IDENTITY_INSERT: the database and table it is ON for.
    std::string identityInsertDatabase;
    std::string identityInsertTable;
};

}  // namespace orvo::sandbox::sql

namespace orvo::sandbox::sql {

struct Engine::Impl {
    explicit Impl(std::filesystem::path folder);

    // The database NAME (case-insensitive) with one more user, or null.
    // Counting the user under the engine's lock keeps DROP DATABASE from
    // deleting a database that a session is about to use.
    std::shared_ptr<DatabaseEntry> acquire(const std::string& name);

    // Creates database NAME with COLLATION. Throws SqlException (1801) or
    // StorageError. Thread-safe; waits while NAME is being dropped.
    void createDatabase(const std::string& name, const Collation& collation);

    // Drops database NAME and deletes its files. Throws SqlException
    // (3701, 3702, 3708). Thread-safe.
    void dropDatabase(const std::string& name);

    // Checkpoints every database file.
    void checkpointAll();

    // Marks NAME (folded) as in work, once no other creation or drop of it
    // is; under mutex (LOCK).
    void claimName(std::unique_lock<RankedMutex>& lock, const std::string& folded);
    void releaseName(const std::string& folded);

    std::filesystem::path folder;
    LockManager locks;
    std::atomic<std::int32_t> nextSessionId{51};  // SQL Server's first user session id
    RankedMutex registryMutex{1};
    std::unique_ptr<Connection> master;  // registry writes, under registryMutex
    RankedMutex mutex{2};
    std::map<std::string, std::shared_ptr<DatabaseEntry>> databases;  // by folded name
    // Names whose files are being created or removed, and the signal that
    // one of them is done.
    std::set<std::string> namesInWork;
    std::condition_variable_any nameReleased;
};

struct Session::State {
    State(Engine::Impl& engine, std::string login, std::shared_ptr<DatabaseEntry> current);
    ~State();

    // This session's connection to DATABASE, opened on first use (and again
    // when the database was dropped and created anew). Throws StorageError.
    Connection& connection(const std::shared_ptr<DatabaseEntry>& database);

    // The tables of DATABASE as last committed; cached across sessions until
    // the next DDL. Throws StorageError.
    std::shared_ptr<const Catalog> catalog(const std::shared_ptr<DatabaseEntry>& database);

    // Makes DATABASE (acquired for this session) current, releasing the
    // previous one.
    void setCurrent(std::shared_ptr<DatabaseEntry> database);

    // Takes MODE on table TABLE (or LockResource::kStorageWriter) of
    // DATABASE for this session, waiting as SET LOCK_TIMEOUT allows. Held to
    // the end of the statement, or of the open transaction when it is an
    // exclusive lock or the isolation level keeps read locks. Throws
    // LockTimedOut, SqlException 1205 when chosen as a deadlock victim, and
    // StaleCatalog (run the statement again) when it waited while the
    // statement read a snapshot of DATABASE that the lock's holder may have
    // changed since.
    // HOLD keeps it to the end of the transaction whatever the level.
    void lock(const DatabaseEntry& database, std::int64_t table, LockMode mode, bool hold = false);
    // Drops the locks held to the end of the statement.
    void releaseStatementLocks();
    // Drops every lock (the transaction ended, or the session).
    void releaseAllLocks();
    // Before a statement writes DATABASE through CONNECTION: the storage
    // writer lock, and inside a transaction on DATABASE the storage's own
    // transaction, begun now since BEGIN TRAN takes no lock.
    void beforeWrite(const DatabaseEntry& database, Connection& connection);

    Engine::Impl& engine;
    const std::int32_t id;  // the session id SQL Server's messages show
    std::string login;
    std::shared_ptr<DatabaseEntry> current;
    std::map<LockResource, bool> locks;  // held, and whether to the end of the transaction
    SessionSettings settings;
    std::optional<std::int64_t> lastIdentity;  // the identity value inserted last
    std::int64_t lastRowCount = 0;             // rows of the last statement
    std::int32_t lastError = 0;                // @@ERROR: the last statement's error number
    std::atomic<bool> cancelled{false};
    StatementCache statements;  // the shapes of the statements it ran

    // BEGIN TRAN nesting; the transaction is open on TRAN_DATABASE's
    // connection. A catalog read inside it may hold the session's own
    // uncommitted DDL, so it is kept here, never in the shared cache.
    std::int64_t tranCount = 0;
    std::shared_ptr<DatabaseEntry> tranDatabase;
    std::shared_ptr<const Catalog> tranCatalog;
    std::string tranName;  // the outermost BEGIN TRAN's name, empty without one

    // SAVE TRAN's savepoints, oldest first: each a SQLite savepoint of the
    // transaction under a name of the sandbox's own, since SQLite compares
    // savepoint names without case and T-SQL with it.
    struct Savepoint {
        std::string name;
        std::string storageName;
        std::uint64_t serial = 0;  // savepointSerial when it was made
    };
    std::vector<Savepoint> savepoints;
    std::uint64_t savepointSerial = 0;

    // Identity counters that TRUNCATE TABLE reset inside the transaction, as
    // they were before, oldest first: a rollback of the TRUNCATE brings its
    // rows back, and the counter must go back with them.
    struct IdentityReset {
        std::shared_ptr<DatabaseEntry> database;
        std::int64_t table = 0;
        bool loaded = false;                 // the counter was in memory
        std::optional<std::int64_t> before;  // its value then
        std::uint64_t after = 0;             // savepointSerial at the reset
    };
    std::vector<IdentityReset> identityResets;
    // Puts back the counters reset since savepoint serial FROM was made (0:
    // all of them), newest first.
    void undoIdentityResets(std::uint64_t from);
    static void undo(const IdentityReset& reset);

    // Ends the transaction: COMMIT or ROLLBACK on its connection; every
    // session then reloads the catalog. Throws StorageError.
    void endTransaction(bool commit);

    struct OpenDatabase {
        std::shared_ptr<DatabaseEntry> entry;
        std::unique_ptr<Connection> connection;
    };
    std::map<std::string, OpenDatabase> connections;  // by folded name
};

// Marks the end of DDL on DATABASE: every session reloads its catalog.
void schemaChanged(DatabaseEntry& database);

}  // namespace orvo::sandbox::sql
