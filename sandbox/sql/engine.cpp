/*
 * Keeps the data folder's databases in a registry table in master and in a shared map of entries,
 * and holds the per-session state that runs over them. CREATE and DROP DATABASE first claim the
 * folded name under the engine mutex, then do their file and registry work outside it. A create
 * adds the database to the map last; a drop removes it from the map first. A session counts itself
 * as a user of its entry, opens its own connection to each database on first use, and reads the
 * catalog either from a transaction-private copy or from a cache keyed by schema version. Identity
 * and timestamp counters are drawn in memory and written to storage just before a commit.
 */
#include "sandbox/sql/engine.h"

#include <algorithm>
#include <cassert>
#include <ctime>

#include "sandbox/sql/engine_state.h"
#include "sandbox/sql/errors.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/sql/scope_exit.h"

namespace orvo::sandbox::sql {

namespace {

// One row per database, keyed by the folded name, so two names that fold alike cannot both be
// registered.
constexpr const char* kRegistrySchema =
    "CREATE TABLE IF NOT EXISTS orvo_databases(folded TEXT PRIMARY KEY, name TEXT NOT NULL, "
    "collation TEXT NOT NULL, file TEXT NOT NULL, created INTEGER)";

// SQL Server numbers master 1 and the user databases from 5, after tempdb,
// model and msdb.
std::int64_t databaseId(std::int64_t rowid) { return rowid == 1 ? 1 : rowid + 3; }

// File name of database NAME: readable for plain names, hex otherwise, so
// that any T-SQL name maps to a valid and distinct file name.
std::string fileNameFor(const std::string& name) {
    // Folding first means names that differ only in case map to the same file, just as they map to
    // the same key in the map.
    const std::string folded = foldName(name);
    // An empty folded name is not plain, so it takes the hex path and becomes "x_.sqlite".
    bool plain = !folded.empty();
    for (unsigned char c : folded) plain = plain && (std::isalnum(c) || c == '_');
    if (plain) return folded + ".sqlite";
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "x_";
    // Each byte becomes two lowercase hex digits, high nibble first. For example, the bytes 0x61
    // 0x20 0x62 give "x_612062.sqlite".
    for (unsigned char c : folded) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + ".sqlite";
}

std::shared_ptr<DatabaseEntry> makeEntry(std::string name, std::filesystem::path file, const Collation& collation,
                                         std::int64_t rowid, std::int64_t created) {
    auto entry = std::make_shared<DatabaseEntry>();
    entry->dbid = databaseId(rowid);
    entry->created = created;
    entry->name = std::move(name);
    entry->file = std::move(file);
    entry->collation = collation;
    return entry;
}

// Besides the file itself, this removes the -wal and -shm companions that SQLite may leave beside
// it. Errors are ignored, so files that are already missing are not a failure.
void removeFiles(const std::filesystem::path& file) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix, ignored);
}

}  // namespace

#ifndef NDEBUG
namespace {
// The ranked mutexes this thread holds, in the order taken.
thread_local std::vector<const RankedMutex*> heldMutexes;
}  // namespace
#endif

// The rank check runs before blocking, so an out-of-order lock is caught even when no other thread
// would have made it deadlock. The mutex is recorded only once it is really held.
void RankedMutex::lock() {
#ifndef NDEBUG
    for (const RankedMutex* held : heldMutexes) assert(held->rank_ < rank_ && "lock order violated");
#endif
    mutex_.lock();
#ifndef NDEBUG
    heldMutexes.push_back(this);
#endif
}

void RankedMutex::unlock() {
#ifndef NDEBUG
    // Unlocking does not have to follow reverse lock order; this removes whichever entry is this
    // mutex.
    heldMutexes.erase(std::find(heldMutexes.begin(), heldMutexes.end(), this));
#endif
    mutex_.unlock();
}

void RankedMutex::assertNotHeld() const {
#ifndef NDEBUG
    assert(std::find(heldMutexes.begin(), heldMutexes.end(), this) == heldMutexes.end() && "file work under a lock");
#endif
}

// A cached catalog whose catalogVersion no longer matches is reloaded on its next use.
void schemaChanged(DatabaseEntry& database) { database.schemaVersion.fetch_add(1); }

Bytes nextTimestamp(Connection& connection, DatabaseEntry& database) {
    std::uint64_t value = 0;
    {
        std::lock_guard lock(database.counterMutex);
        // The counter is loaded under counterMutex, so two connections cannot both load it and
        // hand out the same value.
        if (!database.timestamp) database.timestamp = storedTimestamp(connection);
        // The counter is incremented before it is read: a stored 7 hands out 8.
        value = static_cast<std::uint64_t>(++*database.timestamp);
    }
    // Setting this flag makes writeDrawnCounters store the timestamp at commit.
    connection.drawn.timestamp = true;
    Bytes bytes;
    // The value is written big-endian: 0x0102 gives six zero bytes, then 0x01 and 0x02.
    for (int shift = 56; shift >= 0; shift -= 8) bytes.data += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// What gets stored is the in-memory value as it stands now, which may be past what this connection
// drew if other connections drew later.
void writeDrawnCounters(Connection& connection, DatabaseEntry& database) {
    if (connection.drawn.empty()) return;
    {
        std::lock_guard lock(database.counterMutex);
        for (const std::int64_t table : connection.drawn.identities)
            if (const auto it = database.identities.find(table); it != database.identities.end())
                storeIdentity(connection, table, it->second);
        if (connection.drawn.timestamp && database.timestamp) storeTimestamp(connection, *database.timestamp);
    }
    // The flags are cleared only after every write has succeeded. If a store throws, they stay set
    // and the next commit writes them again.
    connection.drawn = {};
}

// The constructor creates the folder and master, makes sure the registry and master's own row
// exist, and loads every registered database into the map.
Engine::Impl::Impl(std::filesystem::path dataFolder) : folder(std::move(dataFolder)) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path masterFile = folder / "master.sqlite";
    master = std::make_unique<Connection>(masterFile, defaultCollation());
    initCatalog(*master);
    master->exec(kRegistrySchema);
    // OR IGNORE keeps later starts from failing on master's primary key.
    master->exec("INSERT OR IGNORE INTO orvo_databases VALUES ('master', 'master', '" + defaultCollation().name +
                 "', 'master.sqlite', strftime('%s', 'now'))");
    Prepared& all = master->prepare("SELECT name, collation, file, rowid, created FROM orvo_databases");
    while (all.step()) {
        // A collation name that is not known falls back to the default. A NULL created value
        // becomes 0.
        const Collation collation = findCollation(all.text(1)).value_or(defaultCollation());
        databases[foldName(all.text(0))] =
            makeEntry(all.text(0), folder / all.text(2), collation, all.integer(3), all.isNull(4) ? 0 : all.integer(4));
    }
}

std::shared_ptr<DatabaseEntry> Engine::Impl::acquire(const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = databases.find(foldName(name));
    if (it == databases.end()) return nullptr;
    // The user is counted under the engine mutex, so the count cannot change between
    // dropDatabase's check of users and its removal of the entry.
    it->second->users.fetch_add(1);
    return it->second;
}

void Engine::Impl::claimName(std::unique_lock<RankedMutex>& lock, const std::string& folded) {
    // The wait releases the mutex while asleep and checks the predicate again on waking. On return
    // the mutex is held and the name is free.
    nameReleased.wait(lock, [&] { return !namesInWork.count(folded); });
    namesInWork.insert(folded);
}

void Engine::Impl::releaseName(const std::string& folded) {
    {
        std::lock_guard lock(mutex);
        namesInWork.erase(folded);
    }
    // The notify happens after the mutex is released. It wakes all waiters, since each may be
    // waiting for a different name.
    nameReleased.notify_all();
}

// The name is claimed under the engine mutex; the file is made and the
// registry row written without it, and the database appears in the map
// last, complete.
void Engine::Impl::createDatabase(const std::string& name, const Collation& collation) {
    const std::string folded = foldName(name);
    {
        std::unique_lock lock(mutex);
        claimName(lock, folded);
        if (databases.count(folded)) {
            // The lock is released first because releaseName takes the same non-recursive mutex.
            lock.unlock();
            releaseName(folded);
            throw errors::databaseExists(name);
        }
    }
    // From here on, the claim is released on every exit, including a throw from file or registry
    // work.
    const ScopeExit release([&] { releaseName(folded); });
    mutex.assertNotHeld();
    const std::string fileName = fileNameFor(name);
    const std::filesystem::path file = folder / fileName;
    // Leftover files under the same file name are removed before a fresh one is made.
    removeFiles(file);
    {
        // The scope closes the connection before the registry row is written.
        Connection connection(file, collation);
        initCatalog(connection);
    }
    const std::int64_t created = std::time(nullptr);
    std::int64_t rowid = 0;
    {
        std::lock_guard registry(registryMutex);
        Prepared& insert = master->prepare("INSERT INTO orvo_databases VALUES (?, ?, ?, ?, ?)");
        insert.bindText(1, folded);
        insert.bindText(2, name);
        insert.bindText(3, collation.name);
        insert.bindText(4, fileName);
        insert.bind(5, created);
        insert.step();
        // The row id is read while registryMutex is still held, so no other insert on master can
        // come in between.
        rowid = master->lastRowId();
    }
    // If the insert above throws, the map never gets the entry.
    std::lock_guard lock(mutex);
    databases[folded] = makeEntry(name, file, collation, rowid, created);
}

// The database leaves the map under the engine mutex (no session can
// acquire it after that); its registry row and files go without it, the
// name staying claimed until they are gone. When the registry row cannot be
// deleted, the database is put back and the error goes on.
void Engine::Impl::dropDatabase(const std::string& name) {
    const std::string folded = foldName(name);
    std::shared_ptr<DatabaseEntry> entry;
    {
        std::unique_lock lock(mutex);
        // Claimed first: the claim may wait, and the map may change meanwhile.
        claimName(lock, folded);
        // Like the duplicate case in createDatabase, this unlocks before releasing the claim, then
        // throws a copy of the error.
        const auto refuse = [&](const SqlException& error) {
            lock.unlock();
            releaseName(folded);
            throw error;
        };
        auto it = databases.find(folded);
        if (it == databases.end()) refuse(errors::cannotDropDatabase(name));
        if (folded == "master") refuse(errors::systemDatabase(name));
        if (it->second->users.load() > 0) refuse(errors::databaseInUse(it->second->name));
        entry = it->second;
        // The entry is marked before it leaves the map, so anyone still holding the shared pointer
        // can see it is gone.
        entry->dropped = true;
        databases.erase(it);
    }
    const ScopeExit release([&] { releaseName(folded); });
    mutex.assertNotHeld();
    try {
        std::lock_guard registry(registryMutex);
        Prepared& remove = master->prepare("DELETE FROM orvo_databases WHERE folded = ?");
        remove.bindText(1, folded);
        remove.step();
    } catch (...) {
        // Still registered: the database stays.
        std::lock_guard lock(mutex);
        entry->dropped = false;
        // Putting the entry back under the same key cannot clash with anything, because the name
        // stays claimed and no create of it could have run meanwhile.
        databases[folded] = entry;
        throw;
    }
    // The files go only once the registry row is gone, while the name is still claimed.
    removeFiles(entry->file);
}

void Engine::Impl::checkpointAll() {
    std::vector<std::shared_ptr<DatabaseEntry>> all;
    {
        std::lock_guard lock(mutex);
        // The entries are copied out under the mutex. Each checkpoint then runs without it, on a
        // connection opened just for that checkpoint.
        for (const auto& [folded, entry] : databases) all.push_back(entry);
    }
    mutex.assertNotHeld();
    for (const auto& entry : all) {
        Connection connection(entry->file, entry->collation);
        connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
}

Session::State::State(Engine::Impl& engine, std::string login, std::shared_ptr<DatabaseEntry> current)
    : engine(engine), id(engine.nextSessionId.fetch_add(1)), login(std::move(login)) {
    setCurrent(std::move(current));
}

// A client that leaves inside a transaction has it rolled back.
Session::State::~State() {
    if (tranCount > 0) {
        try {
            endTransaction(false);
        } catch (const StorageError&) {
            // Closing the connection rolls back what is left.
        }
    }
    releaseAllLocks();
    // This balances the user counted by acquire, or by the last setCurrent.
    if (current) current->users.fetch_sub(1);
}

void Session::State::undo(const IdentityReset& reset) {
    std::lock_guard lock(reset.database->counterMutex);
    // If the counter was not in memory, erasing it makes the next draw load it from storage again.
    if (reset.loaded)
        reset.database->identities[reset.table] = reset.before;
    else
        reset.database->identities.erase(reset.table);
}

void Session::State::undoIdentityResets(std::uint64_t from) {
    // Resets are undone newest first, for every reset made at or after serial FROM. FROM 0 undoes
    // all of them.
    while (!identityResets.empty() && identityResets.back().after >= from) {
        undo(identityResets.back());
        identityResets.pop_back();
    }
}

void Session::State::endTransaction(bool commit) {
    // Should writing the counters fail, the transaction stays as it is.
    if (commit) {
        // If this throws, nothing below runs: tranCount, tranDatabase and the savepoints are left
        // as they were.
        writeDrawnCounters(connection(tranDatabase), *tranDatabase);
        identityResets.clear();
    } else {
        undoIdentityResets(0);
    }
    // The entry is moved out so it stays alive after tranDatabase is emptied.
    const std::shared_ptr<DatabaseEntry> database = std::move(tranDatabase);
    tranCount = 0;
    tranCatalog.reset();
    tranName.clear();
    savepoints.clear();
    // A transaction that wrote nothing never began in the storage.
    Connection& conn = connection(database);
    // Locks are released even when COMMIT or ROLLBACK throws; in that case schemaChanged is not
    // reached.
    const ScopeExit release([this] { releaseAllLocks(); });
    if (conn.inTransaction()) conn.exec(commit ? "COMMIT" : "ROLLBACK");
    schemaChanged(*database);
}

void Session::State::setCurrent(std::shared_ptr<DatabaseEntry> database) {
    if (current) current->users.fetch_sub(1);
    current = std::move(database);
}

Connection& Session::State::connection(const std::shared_ptr<DatabaseEntry>& database) {
    // Connections are keyed by folded name but checked against the entry pointer. A database that
    // was dropped and then created again therefore gets a new connection, and the old one is
    // closed first.
    OpenDatabase& open = connections[foldName(database->name)];
    if (open.entry != database || !open.connection) {
        open.connection.reset();
        open.connection = std::make_unique<Connection>(database->file, database->collation);
        open.connection->setWriteGate(
            [this, entry = database.get()](Connection& writer) { beforeWrite(*entry, writer); });
        open.entry = database;
    }
    // The lock wait is set again on every call, so a changed SET LOCK_TIMEOUT takes effect on the
    // next use.
    open.connection->setLockWait(settings.lockTimeoutMs, &cancelled);
    return *open.connection;
}

std::shared_ptr<const Catalog> Session::State::catalog(const std::shared_ptr<DatabaseEntry>& database) {
    // Inside this session's transaction on DATABASE, a private catalog is reloaded whenever the
    // storage's schema cookie has moved.
    if (tranCount > 0 && database == tranDatabase) {
        Connection& conn = connection(database);
        if (!tranCatalog || tranCatalog->cookie() != conn.schemaCookie()) {
            conn.clearCache();
            tranCatalog = Catalog::load(conn);
        }
        return tranCatalog;
    }
    // The version is read before loading. If DDL lands during the load, the catalog is stored
    // under the older version and will be reloaded.
    const std::uint64_t version = database->schemaVersion.load();
    {
        std::lock_guard lock(database->cacheMutex);
        if (database->catalog && database->catalogVersion == version) return database->catalog;
    }
    Connection& conn = connection(database);
    conn.clearCache();
    auto loaded = Catalog::load(conn);
    std::lock_guard lock(database->cacheMutex);
    // A newer catalog already in the cache is not replaced. If the cache is at 4 and this load was
    // for 3, the cache keeps 4 and the caller still gets the version-3 catalog.
    if (database->catalogVersion <= version) {
        database->catalog = loaded;
        database->catalogVersion = version;
    }
    return loaded;
}

Session::Session(std::unique_ptr<State> state) : state_(std::move(state)) {}

Session::~Session() = default;

// This only sets the flag; the running batch checks it.
void Session::cancel() { state_->cancelled = true; }

const std::string& Session::database() const { return state_->current->name; }

const Collation& Session::collation() const { return state_->current->collation; }

Engine::Engine(std::filesystem::path dataFolder) : impl_(std::make_unique<Impl>(std::move(dataFolder))) {}

Engine::~Engine() = default;

OpenResult Engine::openSession(const std::string& login, const std::string& database) {
    // When no database is given, the session opens in master. The error text uses the name exactly
    // as given.
    auto entry = impl_->acquire(database.empty() ? "master" : database);
    if (!entry) {
        ServerMessage error;
        error.number = 4060;
        error.severity = 11;
        error.text = "Cannot open database \"" + database + "\" requested by the login. The login failed.";
        return {nullptr, error};
    }
    // Session's constructor is private to Engine, so make_unique cannot reach it.
    return {std::unique_ptr<Session>(new Session(std::make_unique<Session::State>(*impl_, login, entry))),
            std::nullopt};
}

void Engine::shutdown() { impl_->checkpointAll(); }

}  // namespace orvo::sandbox::sql
