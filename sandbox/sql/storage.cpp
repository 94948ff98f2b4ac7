/*
 * Wraps SQLite for the sandbox's storage. A Connection opens one database file, registers the text
 * collation, caches prepared statements by their SQL and runs fixed transaction-control steps.
 * Prepared binds the sandbox's typed Values to SQLite storage classes and reads them back
 * according to a column's declared type. StatementTransaction runs one statement inside a new
 * transaction, or inside a savepoint when a transaction is already open, and undoes it in its
 * destructor unless commit() ran first. Lock waits go through a busy handler that honours the
 * timeout and cancellation flag given to setLockWait, and failures become StorageError or
 * LockTimedOut.
 */
#include "sandbox/sql/storage.h"

#include <sqlite3.h>

#include <limits>
#include <thread>

#include "sandbox/sql/scope_exit.h"
#include "sandbox/types/compare.h"
#include "sandbox/types/datetime.h"

namespace orvo::sandbox::sql {

namespace {

// Extended result codes are masked down to the primary code, so any BUSY variant, such as the busy
// handler giving up, becomes LockTimedOut and callers can tell a lock wait apart from other
// errors. With no handle, the message falls back to out of memory.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    if (db && (sqlite3_errcode(db) & 0xFF) == SQLITE_BUSY) throw LockTimedOut(sqlite3_errmsg(db));
    throw StorageError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// SQLite passes the Collation pointer registered in the constructor as the first argument. The
// texts are byte ranges and are not null-terminated, which is why each one gets an explicit
// length.
int compareCollated(void* collation, int lengthA, const void* a, int lengthB, const void* b) {
    return compareText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
                       std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)),
                       *static_cast<const Collation*>(collation));
}

// Digits are produced least significant first and inserted at the front. Negating in unsigned
// arithmetic keeps the most negative value from overflowing. For example, -120 gives u = 120, then
// "0", "20", "120", and the result is "-120".
std::string int128Text(__int128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string digits;
    while (u) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Reverses int128Text: an optional leading minus, then each character taken as a decimal digit,
// with the magnitude negated at the end.
__int128 int128FromText(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    __int128 v = 0;
    for (char c : text.substr(negative ? 1 : 0)) v = v * 10 + (c - '0');
    return negative ? -v : v;
}

// A 64-bit copy, so that multiplying a day count by it is done in 64-bit arithmetic.
constexpr std::int64_t kTicksPerDay64 = kTicksPerDay;

// A date, time, datetime2 or datetimeoffset as 14 bytes: days, time of day
// and offset, big-endian.
std::string momentBytes(const Moment& m) {
    std::string out;
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Each field is cast to an unsigned type of its own width first, so negative values keep their
    // bit pattern and come back through the signed casts in momentFromBytes. For example, days =
    // -1 is stored as FF FF FF FF.
    put(static_cast<std::uint32_t>(m.days), 4);
    put(static_cast<std::uint64_t>(m.time), 8);
    put(static_cast<std::uint16_t>(m.offset), 2);
    return out;
}

Moment momentFromBytes(std::string_view b) {
    auto get = [&](std::size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
        return v;
    };
    // Any other length is rejected before get runs, because get indexes the bytes without bounds
    // checks.
    if (b.size() != 14) throw StorageError("a stored date or time of " + std::to_string(b.size()) + " bytes");
    return Moment{static_cast<std::int32_t>(get(0, 4)), static_cast<std::int64_t>(get(4, 8)),
                  static_cast<std::int16_t>(get(12, 2))};
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, const Collation& collation) {
    // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection mutex, so calls on one Connection must not
    // overlap.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails. The message is read before
        // sqlite3_close frees that handle.
        std::string message = "cannot open " + file.string() + ": " + sqlite3_errmsg(db_);
        sqlite3_close(db_);
        throw StorageError(message);
    }
    // The busy handler gets this object as its context, so it reads this Connection's timeout and
    // cancellation flag.
    sqlite3_busy_handler(db_, onBusy, this);
    // SQLite keeps the Collation pointer and is given no destructor for it, so the Collation must
    // outlive the connection.
    if (sqlite3_create_collation_v2(db_, std::string(kTextCollation).c_str(), SQLITE_UTF8,
                                    const_cast<Collation*>(&collation), compareCollated, nullptr) != SQLITE_OK) {
        sqlite3_close(db_);
        throw StorageError("cannot register the text collation");
    }
    // The sandbox's files are test data: a crash of the process loses
    // nothing (the WAL is in the OS's cache), and skipping fsync keeps
    // single-row batches cheap; only a power loss could cost the last ones.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA foreign_keys=OFF;");
}

Connection::~Connection() {
    // Every cached and step statement is finalized before closing, because sqlite3_close returns
    // SQLITE_BUSY and leaves the database open while unfinalized statements remain.
    cache_.clear();
    for (auto& step : steps_) step.reset();
    sqlite3_close(db_);
}

void Connection::exec(std::string_view sql) {
    // Arbitrary SQL may change the schema, so the cached schema cookie is dropped.
    cookie_.reset();
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        if ((rc & 0xFF) == SQLITE_BUSY) throw LockTimedOut(text);
        throw StorageError(text + " in: " + std::string(sql));
    }
}

// A negative timeout waits without limit, and a null flag is never checked. The flag is not owned
// and must stay alive for as long as waits can happen.
void Connection::setLockWait(std::int64_t timeoutMs, const std::atomic<bool>* cancelled) {
    lockTimeoutMs_ = timeoutMs;
    cancelled_ = cancelled;
}

// SQLite's busy handler: 0 gives up (SQLITE_BUSY), anything else tries
// again. Short sleeps first, so that a lock held for one statement costs
// little.
int Connection::onBusy(void* connection, int count) {
    Connection& self = *static_cast<Connection*>(connection);
    const auto now = std::chrono::steady_clock::now();
    // SQLite passes count 0 on the first call of each wait, so the elapsed time is measured from
    // that call.
    if (count == 0) self.busySince_ = now;
    if (self.cancelled_ && self.cancelled_->load()) return 0;
    if (self.lockTimeoutMs_ >= 0 && now - self.busySince_ >= std::chrono::milliseconds(self.lockTimeoutMs_)) return 0;
    // The first 20 retries sleep 200 µs each, about 4 ms in all, and later retries sleep 2 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(count < 20 ? 200 : 2000));
    return 1;
}

// Statements are keyed by their exact SQL text and owned by the cache. The returned reference
// lasts until clearCache or destruction. Resetting on every fetch drops rows and bindings left
// from the previous use.
Prepared& Connection::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) it = cache_.emplace(sql, std::make_unique<Prepared>(db_, sql)).first;
    it->second->reset();
    return *it->second;
}

void Connection::run(Step step) {
    // The array is indexed by the Step value, so its order must follow the enum's.
    static constexpr const char* kSql[] = {"BEGIN",
                                           "BEGIN IMMEDIATE",
                                           "COMMIT",
                                           "ROLLBACK",
                                           "SAVEPOINT orvo_statement",
                                           "RELEASE orvo_statement",
                                           "ROLLBACK TO orvo_statement"};
    const auto index = static_cast<std::size_t>(step);
    std::unique_ptr<Prepared>& prepared = steps_[index];
    // Each step's statement is prepared the first time it is used and then kept.
    if (!prepared) prepared = std::make_unique<Prepared>(db_, kSql[index]);
    // Beginning, ending and undoing may each leave another schema behind.
    if (step != Step::Savepoint && step != Step::Release) cookie_.reset();
    // Reset even when it fails: a statement left busy would keep a later
    // COMMIT from ending the transaction.
    Prepared& statement = *prepared;
    const ScopeExit reset([&statement] { statement.reset(); });
    statement.step();
}

void Connection::clearCache() {
    cache_.clear();
    cookie_.reset();
}

std::int64_t Connection::schemaCookie() {
    // The cookie is reused only while a transaction is open. Outside one, every call asks SQLite
    // again, and exec, clearCache and every begin, commit or rollback drop it.
    if (cookie_ && inTransaction()) return *cookie_;
    Prepared& p = prepare("PRAGMA schema_version");
    p.step();
    const std::int64_t cookie = p.integer(0);
    p.reset();
    if (inTransaction())
        cookie_ = cookie;
    else
        cookie_.reset();
    return cookie;
}

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::lastRowId() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Prepared::Prepared(sqlite3* db, const std::string& sql) : db_(db) {
    // SQLITE_PREPARE_PERSISTENT matches the statements' long life in the cache. A failure goes
    // through fail, so a busy prepare also throws LockTimedOut.
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) !=
        SQLITE_OK)
        fail(db, "prepare " + sql);
}

Prepared::~Prepared() { sqlite3_finalize(stmt_); }

void Prepared::reset() {
    // Clearing the bindings as well as resetting means a reused statement carries no parameter
    // over from an earlier use; unbound parameters read as NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Prepared::bindNull(int index) { sqlite3_bind_null(stmt_, index); }

void Prepared::bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }

void Prepared::bindText(int index, std::string_view value) {
    // With SQLITE_TRANSIENT, SQLite makes its own copy, so the view may die right after the call.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void Prepared::bindValue(int index, const Value& value) { bindValue(index, value, SQLITE_TRANSIENT); }

// With SQLITE_STATIC, SQLite keeps pointers into the Text or Bytes value, so that value must stay
// alive and unchanged until the statement is reset or rebound. Other kinds are copied or bound by
// value.
void Prepared::bindValueInPlace(int index, const Value& value) { bindValue(index, value, SQLITE_STATIC); }

void Prepared::bindValue(int index, const Value& value, void (*keep)(void*)) {
    struct Binder {
        Prepared& p;
        int i;
        void (*keep)(void*);
        void operator()(const Null&) { p.bindNull(i); }
        void operator()(std::int64_t v) { p.bind(i, v); }
        void operator()(double v) { sqlite3_bind_double(p.stmt_, i, v); }
        // Money is stored as its integer units.
        void operator()(const Money& v) { p.bind(i, v.units); }
        void operator()(const Decimal& v) {
            // The unscaled integer is stored on its own, with no scale. When it fits in 64 bits it
            // is stored as an integer, otherwise as decimal text. value() takes the scale from the
            // column type, so 123.45 at scale 2 is stored as 12345.
            if (v.unscaled >= std::numeric_limits<std::int64_t>::min() &&
                v.unscaled <= std::numeric_limits<std::int64_t>::max())
                p.bind(i, static_cast<std::int64_t>(v.unscaled));
            else
                p.bindText(i, int128Text(v.unscaled));
        }
        // Stored as a single integer: days * ticks per day + ticks.
        void operator()(const DateTime& v) { p.bind(i, v.days * kTicksPerDay64 + v.ticks); }
        void operator()(const Bytes& v) {
            sqlite3_bind_blob(p.stmt_, i, v.data.data(), static_cast<int>(v.data.size()), keep);
        }
        void operator()(const Text& v) {
            sqlite3_bind_text(p.stmt_, i, v.utf8.data(), static_cast<int>(v.utf8.size()), keep);
        }
        void operator()(const Moment& v) {
            // The bytes live in a local string, so this case always uses SQLITE_TRANSIENT,
            // whatever keep says.
            const std::string bytes = momentBytes(v);
            sqlite3_bind_blob(p.stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
    };
    std::visit(Binder{*this, index, keep}, value);
}

bool Prepared::step() {
    // Returns true for a row and false when done, and throws on anything else. The statement is
    // not reset here; run resets it through ScopeExit, and prepare resets it on the next fetch.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

bool Prepared::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Prepared::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Prepared::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A null pointer, for a NULL value, gives an empty string. The byte count is read after
    // sqlite3_column_text, so it matches the text that call returned.
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

Value Prepared::value(int column, const SqlType& type) const {
    // A NULL column becomes Null whatever the type, and a type id not listed below also falls
    // through to Null.
    if (isNull(column)) return Null{};
    switch (type.id) {
    case TypeId::Int:
    case TypeId::SmallInt:
    case TypeId::TinyInt:
    case TypeId::BigInt:
    case TypeId::Bit: return integer(column);
    case TypeId::Real:
    case TypeId::Float: return sqlite3_column_double(stmt_, column);
    case TypeId::Money:
    case TypeId::SmallMoney: return Money{integer(column)};
    case TypeId::Decimal:
    case TypeId::Numeric:
        // Reads either form bindValue writes for decimals: an INTEGER storage class, or decimal
        // text for values beyond 64 bits.
        if (sqlite3_column_type(stmt_, column) == SQLITE_INTEGER) return Decimal{integer(column), type.scale};
        return Decimal{int128FromText(text(column)), type.scale};
    case TypeId::DateTime:
    case TypeId::SmallDateTime: {
        const std::int64_t stamp = integer(column);
        // C++ division truncates toward zero, so a negative remainder is moved into the previous
        // day. With T ticks per day, a stamp of -1 gives days 0 and ticks -1, which becomes days
        // -1 and ticks T - 1.
        std::int64_t days = stamp / kTicksPerDay64;
        std::int64_t ticks = stamp % kTicksPerDay64;
        if (ticks < 0) {
            ticks += kTicksPerDay64;
            --days;
        }
        return DateTime{static_cast<std::int32_t>(days), static_cast<std::uint32_t>(ticks)};
    }
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::Text:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::NText:
    case TypeId::Xml: return Text{text(column)};
    case TypeId::Date:
    case TypeId::Time:
    case TypeId::DateTime2:
    case TypeId::DateTimeOffset: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return momentFromBytes(
            std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))));
    }
    case TypeId::Binary:
    case TypeId::VarBinary:
    case TypeId::Image:
    case TypeId::Timestamp:
    case TypeId::UniqueIdentifier: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return Bytes{std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))};
    }
    }
    return Null{};
}

StatementTransaction::StatementTransaction(Connection& connection, bool write) : connection_(connection) {
    using Step = Connection::Step;
    if (write) connection.passWriteGate();
    // Inside an open transaction a savepoint is used. Otherwise writers take the write lock at
    // once with BEGIN IMMEDIATE, and readers use a plain BEGIN.
    savepoint_ = connection.inTransaction();
    // A reader inside the open transaction sees its rows already and
    // leaves nothing to undo.
    if (savepoint_ && !write) {
        done_ = true;
        return;
    }
    connection.run(savepoint_ ? Step::Savepoint : write ? Step::BeginImmediate : Step::Begin);
}

StatementTransaction::~StatementTransaction() {
    using Step = Connection::Step;
    if (done_) return;
    try {
        if (savepoint_) {
            // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE is needed to
            // remove it from the outer transaction.
            connection_.run(Step::RollbackSavepoint);
            connection_.run(Step::Release);
        } else {
            connection_.run(Step::Rollback);
        }
    } catch (const StorageError&) {
        // SQLite may have rolled the transaction back itself (I/O error);
        // nothing is left to undo then.
    }
}

// done_ is set only after run succeeds, so if the COMMIT or RELEASE throws, the destructor still
// tries to roll back. RELEASE merges the statement's work into the outer transaction, which stays
// open.
void StatementTransaction::commit() {
    if (done_) return;
    connection_.run(savepoint_ ? Connection::Step::Release : Connection::Step::Commit);
    done_ = true;
}

// Wraps the name in double quotes and doubles each embedded quote, so a"b becomes "a""b".
std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace orvo::sandbox::sql
