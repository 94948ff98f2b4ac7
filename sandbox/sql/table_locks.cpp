// Table locks between sessions: the lock manager, and what a session holds
// and for how long.
#include <sqlite3.h>

#include <chrono>

#include "sandbox/sql/engine_state.h"
#include "sandbox/sql/errors.h"
#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"

namespace orvo::sandbox::sql {

namespace {

bool conflicts(LockMode held, LockMode wanted) { return held == LockMode::Exclusive || wanted == LockMode::Exclusive; }

// How often a waiter looks at its cancel flag.
constexpr auto kCancelCheck = std::chrono::milliseconds(50);

}  // namespace

bool LockManager::grantable(const void* owner, const LockResource& resource, LockMode mode) const {
    const auto it = held_.find(resource);
    if (it == held_.end()) return true;
    for (const auto& [holder, heldMode] : it->second)
        if (holder != owner && conflicts(heldMode, mode)) return false;
    return true;
}

// Whether OWNER waiting for MODE on RESOURCE would wait, through the owners
// that block it and those they wait for in turn, for itself.
bool LockManager::closesCycle(const void* owner, const LockResource& resource, LockMode mode) const {
    struct Edge {
        const void* waiter;
        Wait wait;
    };
    std::vector<Edge> pending{{owner, {resource, mode}}};
    std::set<const void*> seen{owner};
    while (!pending.empty()) {
        const Edge edge = pending.back();
        pending.pop_back();
        const auto it = held_.find(edge.wait.resource);
        if (it == held_.end()) continue;
        for (const auto& [holder, heldMode] : it->second) {
            if (holder == edge.waiter || !conflicts(heldMode, edge.wait.mode)) continue;
            if (holder == owner) return true;
            if (!seen.insert(holder).second) continue;
            if (const auto w = waiting_.find(holder); w != waiting_.end()) pending.push_back({holder, w->second});
        }
    }
    return false;
}

bool LockManager::acquire(const void* owner, const LockResource& resource, LockMode mode, std::int64_t timeoutMs,
                          const std::atomic<bool>& cancelled) {
    std::unique_lock lock(mutex_);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeoutMs, 0));
    bool waited = false;
    while (!grantable(owner, resource, mode)) {
        waited = true;
        if (closesCycle(owner, resource, mode)) throw Deadlocked("deadlock");
        if (cancelled.load() || (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline))
            throw LockTimedOut("lock request timed out");
        waiting_[owner] = {resource, mode};
        released_.wait_for(lock, kCancelCheck);
        waiting_.erase(owner);
    }
    LockMode& granted = held_[resource].try_emplace(owner, mode).first->second;
    if (mode == LockMode::Exclusive) granted = mode;
    return waited;
}

void LockManager::release(const void* owner, const LockResource& resource) {
    {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(resource);
        if (it == held_.end()) return;
        it->second.erase(owner);
        if (it->second.empty()) held_.erase(it);
    }
    released_.notify_all();
}

void Session::State::lock(const DatabaseEntry& database, std::int64_t table, LockMode mode, bool hold) {
    const bool keepReads =
        settings.isolation == IsolationLevel::RepeatableRead || settings.isolation == IsolationLevel::Serializable;
    const bool toTransactionEnd = tranCount > 0 && (mode == LockMode::Exclusive || keepReads || hold);
    const LockResource resource{&database, table};
    bool waited = false;
    try {
        waited = engine.locks.acquire(this, resource, mode, settings.lockTimeoutMs, cancelled);
    } catch (const Deadlocked&) {
        throw SqlException(1205,
                           "Transaction (Process ID " + std::to_string(id) +
                               ") was deadlocked on lock resources with another process and has been chosen as the "
                               "deadlock victim. Rerun the transaction.",
                           ErrorScope::Transaction, 13, 51);
    }
    bool& kept = locks[resource];
    kept = kept || toTransactionEnd;
    // A reader's snapshot begins before its locks are taken; a session
    // that writes holds the storage writer lock, so nothing it reads
    // can have changed while it waited.
    const auto open = connections.find(foldName(database.name));
    if (waited && open != connections.end() && open->second.connection &&
        sqlite3_txn_state(open->second.connection->handle(), "main") == SQLITE_TXN_READ)
        throw StaleCatalog{};
}

void Session::State::releaseStatementLocks() {
    for (auto it = locks.begin(); it != locks.end();) {
        if (it->second) {
            ++it;
            continue;
        }
        engine.locks.release(this, it->first);
        it = locks.erase(it);
    }
}

void Session::State::releaseAllLocks() {
    for (const auto& [resource, kept] : locks) engine.locks.release(this, resource);
    locks.clear();
}

void Session::State::beforeWrite(const DatabaseEntry& database, Connection& connection) {
    lock(database, LockResource::kStorageWriter, LockMode::Exclusive);
    if (tranCount > 0 && tranDatabase.get() == &database && !connection.inTransaction())
        connection.run(Connection::Step::BeginImmediate);
}

}  // namespace orvo::sandbox::sql
