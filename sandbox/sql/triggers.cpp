// Triggers: CREATE and DROP TRIGGER, ALTER TABLE ... ENABLE|DISABLE TRIGGER,
// and running them after the statements that fire them.
#include <algorithm>
#include <functional>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/sql/scope_exit.h"
#include "sandbox/sql/system_views.h"

namespace orvo::sandbox::sql {

namespace {

void refuseOtherDatabase(const ObjectName& name, const std::string& current) {
    if (!name.database.empty() && foldName(name.database) != foldName(current))
        throw errors::unsupported("names of another database");
}

}  // namespace

void Executor::changeCatalog(const std::function<void(Connection&)>& change) {
    Connection& conn = connection();
    StatementTransaction transaction(conn, true);
    verifyCatalog();
    schemaChanged(*session_.current);
    change(conn);
    transaction.commit();
    schemaChanged(*session_.current);
    if (session_.tranCount > 0) session_.tranCatalog.reset();
}

void Executor::execute(const CreateTriggerStmt& s) {
    refuseOtherDatabase(s.name, session_.current->name);
    refuseOtherDatabase(s.table, session_.current->name);
    const auto existing = catalog();
    const auto table = existing->find(s.table.name);
    if (!table) throw errors::invalidForOperation(s.table.name);
    if (existing->objectExists(s.name.name) || isSystemViewName(s.name.name)) throw errors::objectExists(s.name.name);
    TriggerInfo trigger;
    trigger.name = s.name.name;
    trigger.events = s.events;
    trigger.body = s.body;
    changeCatalog([&](Connection& conn) { createTrigger(conn, *table, trigger); });
    done(std::nullopt);
}

void Executor::execute(const DropTriggerStmt& s) {
    for (const ObjectName& name : s.names) {
        refuseOtherDatabase(name, session_.current->name);
        if (!catalog()->triggerTable(name.name)) throw errors::cannotDropTrigger(name.name);
        changeCatalog([&](Connection& conn) { dropTrigger(conn, name.name); });
        compiledWith_.reset();
    }
    done(std::nullopt);
}

void Executor::execute(const TriggerStateStmt& s) {
    refuseOtherDatabase(s.table, session_.current->name);
    const auto existing = catalog();
    const auto table = existing->find(s.table.name);
    if (!table) throw errors::alterMissingTable(s.table.name);
    for (const std::string& name : s.triggers) {
        const auto owner = existing->triggerTable(name);
        if (!owner || owner->id != table->id) throw errors::triggerNotOnTable(name, table->name);
    }
    changeCatalog([&](Connection& conn) {
        if (s.triggers.empty()) setTriggerEnabled(conn, *table, {}, s.enable);
        for (const std::string& name : s.triggers) setTriggerEnabled(conn, *table, name, s.enable);
    });
    done(std::nullopt);
}

bool Executor::hasTriggers(const TableInfo& table, TriggerEvent event) {
    return std::any_of(table.triggers.begin(), table.triggers.end(),
                       [&](const TriggerInfo& t) { return t.enabled && (t.events & event); });
}

// A trigger runs as a procedure does: variables of its own, its statements
// compiled when it starts. SQL Server runs triggers with XACT_ABORT on, so
// any error in one ends the batch and rolls back the transaction.
void Executor::fireTriggers(const TableInfo& table, TriggerEvent event, const std::vector<std::vector<Value>>& inserted,
                            const std::vector<std::vector<Value>>& deleted) {
    for (const TriggerInfo& trigger : table.triggers) {
        if (!trigger.enabled || !(trigger.events & event)) continue;
        // Without RECURSIVE_TRIGGERS a trigger's own statements do not fire
        // it again; through other tables' triggers they do.
        if (!triggers_.empty() && foldName(triggers_.back().name) == foldName(trigger.name)) continue;
        if (nestingLevel() >= kMaxNesting) throw errors::nestingLimit();
        Variables callers;
        std::swap(callers, variables_);
        const auto compiled = compiledWith_;
        // A TRY around the firing statement catches the trigger's errors as
        // that statement's; a TRY inside the trigger catches them there.
        const std::size_t tryBlocks = std::exchange(tryBlocks_, 0);
        triggers_.push_back({trigger.name, &table, &inserted, &deleted});
        const ScopeExit restore([&] {
            triggers_.pop_back();
            std::swap(variables_, callers);
            compiledWith_ = compiled;
            tryBlocks_ = tryBlocks;
        });
        // @@ROWCOUNT starts as the firing statement's count.
        session_.lastRowCount = static_cast<std::int64_t>(std::max(inserted.size(), deleted.size()));
        const PlanScope plans(*this);
        try {
            precompile(*trigger.statements);
            for (const Statement& statement : *trigger.statements) run(statement);
        } catch (SqlException& error) {
            error.scope = ErrorScope::Transaction;
            throw;
        }
    }
}

std::shared_ptr<const TableInfo> Executor::logicalTable(const ObjectName& name) const {
    if (triggers_.empty() || !name.database.empty() || !name.owner.empty()) return nullptr;
    const std::string folded = foldName(name.name);
    if (folded != "inserted" && folded != "deleted") return nullptr;
    auto table = std::make_shared<TableInfo>(*triggers_.back().table);
    table->name = name.name;
    table->keys.clear();
    table->triggers.clear();
    table->view = folded == "inserted" ? SystemView::Inserted : SystemView::Deleted;
    return table;
}

std::vector<StoredRow> Executor::viewRows(const TableInfo& table) {
    std::vector<std::vector<Value>> rows;
    if (table.view == SystemView::Inserted || table.view == SystemView::Deleted) {
        rows = table.view == SystemView::Inserted ? *triggers_.back().inserted : *triggers_.back().deleted;
    } else {
        std::vector<DatabaseListing> databases;
        if (table.view == SystemView::Databases) {
            std::lock_guard lock(session_.engine.mutex);
            for (const auto& [folded, entry] : session_.engine.databases)
                databases.push_back({entry->name, entry->dbid, entry->created, entry->file.string()});
        }
        rows = systemViewRows(table.view, *catalog(), session_.current->collation, databases);
    }
    std::vector<StoredRow> stored;
    stored.reserve(rows.size());
    for (std::vector<Value>& row : rows) {
        checkCancelled();
        stored.push_back({0, std::move(row)});
    }
    return stored;
}

}  // namespace orvo::sandbox::sql
