// State behind Engine and Session, shared by the engine's source files.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/sql/catalog.h"
#include "sandbox/sql/engine.h"
#include "sandbox/sql/parser.h"
#include "sandbox/sql/storage.h"
#include "sandbox/types/collation.h"
#include "sandbox/types/datetime.h"

namespace orvo::sandbox::sql {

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

    std::mutex cacheMutex;
    std::shared_ptr<const Catalog> catalog;
    std::uint64_t catalogVersion = 0;

    // The counters as handed out last: identity values by table id, and
    // the timestamp (rowversion). SQL Server takes neither back when the
    // statement or transaction that drew a value fails, so they live here,
    // loaded from the database on first use; a connection's commit writes
    // those it drew (Connection::drawn), not each value as it is drawn.
    std::mutex counterMutex;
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
struct SessionSettings {
    bool nocount = false;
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
    // StorageError. Thread-safe.
    void createDatabase(const std::string& name, const Collation& collation);

    // Drops database NAME and deletes its files. Throws SqlException
    // (3701, 3702, 3708). Thread-safe.
    void dropDatabase(const std::string& name);

    // Checkpoints every database file.
    void checkpointAll();

    std::filesystem::path folder;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<DatabaseEntry>> databases;  // by folded name
    std::unique_ptr<Connection> master;                               // registry writes, under mutex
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

    Engine::Impl& engine;
    std::string login;
    std::shared_ptr<DatabaseEntry> current;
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
