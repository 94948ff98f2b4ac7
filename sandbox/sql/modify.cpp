/*
 * Compiles INSERT, UPDATE and DELETE statements into plans and runs them, together with TRUNCATE
 * TABLE, against tables kept through a SQLite connection. The compile methods resolve the target,
 * match column lists and bind every expression, so impossible conversions fail before any row is
 * touched. The execute methods take an exclusive lock on the table and open a statement
 * transaction. They work out each row's values through assign, defaultValue and identityValue,
 * write them with prepared statements, and only then check unique keys, foreign keys and held keys
 * and fire triggers before committing. Identity counters live per database in a map guarded by its
 * counter mutex and are loaded from storage the first time a table's counter is needed.
 */
#include <algorithm>
#include <exception>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/sql/scope_exit.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// Linear search; the lists it sees are the column ordinals of one statement.
bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// 206/257 when an expression of type FROM can never go into a column of
// type TO; a NULL literal goes anywhere.
void checkAssignable(const BoundExpr& value, const SqlType& to) {
    // NULL fits any column type, so only its nullability matters, and assign checks that for each
    // row.
    if (value.kind == ExprKind::Null) return;
    // checkConversion returns the error to throw, if any; because this runs at compile time, a
    // statement with an impossible conversion fails before any row is written.
    if (auto error = checkConversion(value.type, to, ConversionMode::Assignment)) throw SqlException(*error);
}

// A string literal already holds text of the database's code page (an N''
// literal any text), and its type's length is that text's length there: a
// column of its kind that is at least as long takes it unchanged, as the
// conversion would give it.
bool takesAsIs(const BoundExpr& value, const SqlType& to) {
    // Example: 'abc' is a varchar(3) literal. Into a varchar(10) column 3 <= 10 holds, so its
    // constant is stored as is, while into varchar(2) it takes the normal assign path. A
    // max-length column takes any literal of its kind; a max-length literal only goes into a max
    // column.
    const bool plain = value.kind == ExprKind::String && to.id == TypeId::VarChar;
    const bool unicode = value.kind == ExprKind::NString && to.id == TypeId::NVarChar;
    if (!plain && !unicode) return false;
    return isMaxType(to) || (!isMaxType(value.type) && value.type.length <= to.length);
}

// Both names are compared case-insensitively with sameName; the table's owner plays no part.
bool identityInsertOn(const SessionSettings& settings, const std::string& database, const TableInfo& table) {
    return sameName(settings.identityInsertDatabase, database) && sameName(settings.identityInsertTable, table.name);
}

// Deletes ROWIDS, the rows a failed INSERT inside the open transaction
// added: all it changed there, since the counters it drew stay drawn.
// Throws StorageError when that fails or the failure already ended the
// transaction.
void takeBack(Connection& conn, const TableInfo& table, const std::vector<std::int64_t>& rowids) {
    // Checked before the empty case, so a failure that ended the transaction is reported even when
    // no row was added.
    if (!conn.inTransaction()) throw StorageError("the transaction ended with the failure");
    if (rowids.empty()) return;
    // One prepared DELETE serves every row: the reset before each bind clears the previous step,
    // and the final reset releases the statement.
    Prepared& remove = conn.prepare(table.deleteSql);
    for (std::int64_t rowid : rowids) {
        remove.reset();
        remove.bind(1, rowid);
        remove.step();
    }
    remove.reset();
}

// Turns a captured failure into text for the undo error; anything that is not a std::exception
// gets a fixed text.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// A failed INSERT that could not be taken back would leave half a
// statement in the transaction: the whole transaction goes instead, and the
// client is told after the statement's own error.
void undoInsert(Session::State& session, Connection& conn, const TableInfo& table,
                const std::vector<std::int64_t>& rowids, const std::exception_ptr& failure) {
    // On success the caller's rethrow delivers the statement's error alone.
    try {
        takeBack(conn, table, rowids);
        return;
    } catch (...) {
        // Captures the undo failure's text while it is still the current exception, before the
        // next try blocks replace it.
        const SqlException undoFailed = errors::undoFailed(describe(std::current_exception()));
        try {
            // Rolls back the whole transaction; a StorageError from it is swallowed because the
            // rollback has then already happened.
            session.endTransaction(false);
        } catch (const StorageError&) {
            // SQLite rolled the transaction back itself already.
        }
        // Rethrows the statement's own failure to learn its type. An SqlException is sent on
        // followed by the undo error, with transaction scope; any other failure is replaced by the
        // undo error alone.
        try {
            std::rethrow_exception(failure);
        } catch (const SqlException& error) {
            SqlException both = error.then(undoFailed);
            both.scope = ErrorScope::Transaction;
            throw both;
        } catch (...) {
            throw undoFailed;
        }
    }
}

}  // namespace

// Resolves the target, picks the target column ordinals and binds every VALUES expression,
// checking counts and convertibility. DEFAULT VALUES leaves the targets empty and plans one empty
// row, so execution fills every column from defaults, identity and timestamp.
InsertPlan Executor::compile(const InsertStmt& s) {
    InsertPlan plan;
    plan.table = resolveTarget(s.table);
    const TableInfo& table = *plan.table;
    if (!s.columns.empty()) {
        for (const std::string& name : s.columns) {
            // Lists usually follow the table's order.
            const int ordinal =
                table.findColumn(name, plan.targets.empty() ? 0 : static_cast<std::size_t>(plan.targets.back()) + 1);
            if (ordinal < 0) throw errors::invalidColumn(name);
            // A repeated column is reported by the table's spelling of its name, whatever was
            // written.
            if (contains(plan.targets, ordinal))
                throw errors::columnListedTwice(table.columns[static_cast<std::size_t>(ordinal)].name);
            plan.targets.push_back(ordinal);
        }
    } else if (!s.defaultValues) {
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            if (!table.columns[c].identity && table.columns[c].type.id != TypeId::Timestamp)
                plan.targets.push_back(static_cast<int>(c));
    }
    const ExprContext context = exprContext();
    // The binder gets no sources, so VALUES expressions are bound without any table in scope.
    const std::vector<Source> none;
    Binder binder(none, context);
    if (s.defaultValues) plan.rows.emplace_back();
    if (s.select) {
        plan.select = compile(*s.select);
        const std::size_t items = plan.select->items.size();
        // Without a column list any count mismatch gives the generic error; with one, the error
        // says which way the count is off.
        if (items != plan.targets.size()) {
            if (s.columns.empty()) throw errors::valueCountMismatch();
            throw items < plan.targets.size() ? errors::selectTooFew() : errors::selectTooMany();
        }
        for (std::size_t i = 0; i < items; ++i)
            checkAssignable(plan.select->items[i], table.columns[static_cast<std::size_t>(plan.targets[i])].type);
    }
    // Each row's width is checked on its own, so the first row of a different width fails the
    // whole statement.
    for (const std::vector<ExprPtr>& row : s.rows) {
        if (row.size() != plan.targets.size()) {
            if (s.columns.empty()) throw errors::valueCountMismatch();
            throw row.size() > plan.targets.size() ? errors::tooManyValues() : errors::tooFewValues();
        }
        std::vector<std::optional<BoundExpr>> bound;
        bound.reserve(row.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            // A null expression is a DEFAULT keyword in the row; it stays an empty optional and
            // execution evaluates the column's default.
            if (!row[i]) {
                bound.emplace_back();
                continue;
            }
            BoundExpr value = binder.scalar(*row[i]);
            checkAssignable(value, table.columns[static_cast<std::size_t>(plan.targets[i])].type);
            bound.emplace_back(std::move(value));
        }
        plan.rows.push_back(std::move(bound));
    }
    return plan;
}

// Converts a value computed as TYPE into the column's type. NULL skips conversion and only checks
// nullability, with UPDATE choosing the wording of the error.
Value Executor::assign(const TableInfo& table, int column, const Value& value, const SqlType& type, bool update,
                       const ExprContext& context) {
    const ColumnInfo& info = table.columns[static_cast<std::size_t>(column)];
    if (isNull(value)) {
        if (!info.nullable) throw errors::nullNotAllowed(info.name, qualifiedName(table), update);
        return value;
    }
    return convertOrThrow(value, type, info.type, ConversionMode::Assignment, context);
}

// Without a default expression, NULL is the default when the column allows it. Otherwise the
// expression is bound and evaluated afresh at each call, then goes through assign like a value
// written in the statement, so it is converted and null-checked the same way.
Value Executor::defaultValue(const TableInfo& table, int column, bool update) {
    const ColumnInfo& info = table.columns[static_cast<std::size_t>(column)];
    if (!info.defaultExpr) {
        if (!info.nullable) throw errors::nullNotAllowed(info.name, qualifiedName(table), update);
        return Null{};
    }
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    Binder binder(none, context);
    const BoundExpr e = binder.scalar(*info.defaultExpr);
    return assign(table, column, evaluate(e, RowContext{}, context), e.type, update, context);
}

// Draws the next identity value, or records an explicit one, under the database's counter mutex;
// storedIdentity is read only the first time a table's counter is needed.
Value Executor::identityValue(const TableInfo& table, const Value* explicitValue) {
    Connection& conn = connection();
    DatabaseEntry& database = *session_.current;
    std::lock_guard lock(database.counterMutex);
    auto it = database.identities.find(table.id);
    if (it == database.identities.end())
        it = database.identities.emplace(table.id, storedIdentity(conn, table.id)).first;
    std::optional<std::int64_t>& current = it->second;
    if (explicitValue) {
        // An explicit value arrives either as a 64-bit integer or as a Decimal, whose unscaled
        // integer is taken.
        const auto* integer = std::get_if<std::int64_t>(explicitValue);
        const std::int64_t v =
            integer ? *integer : static_cast<std::int64_t>(std::get<Decimal>(*explicitValue).unscaled);
        // An explicit value moves the counter only forward in the step's direction. With step 1
        // and counter 10, an explicit 5 leaves it at 10, while 20 sets it to 20; with a negative
        // step only lower values move it.
        if (!current || (table.identityStep > 0 ? v > *current : v < *current)) current = v;
        // Marks the counter as drawn on this connection and sets the value read back as the
        // session's last identity.
        conn.drawn.identities.insert(table.id);
        session_.lastIdentity = v;
        return *explicitValue;
    }
    // A counter never used starts at the seed, otherwise it adds the step: seed 100 with step 5
    // gives 100, 105, 110.
    const std::int64_t next = current ? *current + table.identityStep : table.identitySeed;
    const ColumnInfo& column = table.columns[static_cast<std::size_t>(*table.identityColumn)];
    // Converted before the counter moves, so a value that does not fit the column's type throws
    // with the counter unchanged.
    Value value = convertOrThrow(next, SqlType{TypeId::BigInt}, column.type, ConversionMode::Assignment, exprContext());
    current = next;
    conn.drawn.identities.insert(table.id);
    session_.lastIdentity = next;
    return value;
}

// Clears a table's identity counter in memory and in storage. It returns the former state (whether
// it had been loaded, its value and the current savepoint serial) so the counter can be restored;
// inside a user transaction the reset is also queued on the session.
Session::State::IdentityReset Executor::resetIdentity(const TableInfo& table, bool inTransaction) {
    DatabaseEntry& database = *session_.current;
    std::lock_guard lock(database.counterMutex);
    const auto it = database.identities.find(table.id);
    const bool loaded = it != database.identities.end();
    Session::State::IdentityReset reset{session_.current, table.id, loaded, loaded ? it->second : std::nullopt,
                                        session_.savepointSerial};
    if (inTransaction) session_.identityResets.push_back(reset);
    database.identities[table.id] = std::nullopt;
    storeIdentity(connection(), table.id, std::nullopt);
    return reset;
}

// fetch is given the WHERE condition, but every fetched row is tested again here. Only rows where
// it is True stay, so rows where it is Unknown because of NULL are dropped like False ones.
std::vector<StoredRow> Executor::matchingRows(const std::vector<Source>& sources,
                                              const std::optional<BoundExpr>& where) {
    const ExprContext context = exprContext();
    std::vector<StoredRow> rows = fetch(sources, 0, where ? &*where : nullptr);
    if (!where) return rows;
    // A one-table row context whose single slot points at the row under test.
    std::vector<const std::vector<Value>*> current(1);
    const RowContext row{&current, nullptr};
    std::erase_if(rows, [&](const StoredRow& stored) {
        checkCancelled();
        current[0] = &stored.values;
        return test(*where, row, context) != Truth::True;
    });
    return rows;
}

// For each unique key and unique index, counts how many rows share each given row's key; a count
// above one is a duplicate. An empty CHANGED means every key is checked, as for INSERT; otherwise
// keys with none of the changed columns are skipped.
void Executor::checkKeys(const TableInfo& table, const std::vector<std::int64_t>& rowids,
                         const std::vector<int>& changed) {
    for (const std::vector<KeyInfo>* list : {&table.keys, &table.indexes})
        for (const KeyInfo& key : *list) {
            if (!key.unique || (!changed.empty() && std::none_of(key.columns.begin(), key.columns.end(),
                                                                 [&](int c) { return contains(changed, c); })))
                continue;
            Prepared& count = connection().prepare(key.duplicateSql);
            for (std::int64_t rowid : rowids) {
                count.reset();
                count.bind(1, rowid);
                count.step();
                if (count.integer(0) > 1) {
                    // Reset before throwing so the counting statement does not stay active.
                    count.reset();
                    const std::string object = table.owner + "." + table.name;
                    if (key.index) throw errors::duplicateIndexKey(key.name, object);
                    throw errors::duplicateKey(key.primary, key.name, object);
                }
            }
            count.reset();
        }
}

// Inserts every planned row, checks keys and references over all of them, fires INSERT triggers
// and commits; on failure in an open transaction it deletes the rows it added.
void Executor::execute(const InsertStmt& s) {
    const InsertPlan plan = planFor(s);
    const TableInfo& table = *plan.table;
    const ExprContext context = exprContext();
    // An identity column may be given only while IDENTITY_INSERT is on for this table, and must be
    // given while it is.
    const bool identityGiven = table.identityColumn && contains(plan.targets, *table.identityColumn);
    const bool identityInsert = identityInsertOn(session_.settings, session_.current->name, table);
    if (identityGiven && !identityInsert) throw errors::explicitIdentity(table.name);
    if (table.identityColumn && identityInsert && !identityGiven) throw errors::identityRequired(table.name);
    for (int target : plan.targets)
        if (table.columns[static_cast<std::size_t>(target)].type.id == TypeId::Timestamp)
            throw errors::timestampInsert();

    // The exclusive lock comes before any read or write of the table.
    session_.lock(*session_.current, table.id, LockMode::Exclusive);
    Connection& conn = connection();
    const bool triggered = hasTriggers(table, kOnInsert);
    // Inside the open transaction a savepoint would make SQLite copy every
    // page the statement changes to its statement journal, one file write
    // per page and statement. Without triggers an INSERT only adds rows (its
    // counters stay drawn whatever happens), so deleting them undoes it too.
    const bool undoable =
        !triggered && session_.tranCount > 0 && session_.tranDatabase == session_.current && conn.inTransaction();
    std::optional<StatementTransaction> transaction;
    // Otherwise the statement runs in its own StatementTransaction, committed at the end.
    if (!undoable) transaction.emplace(conn, true);
    verifyCatalog();
    std::vector<std::int64_t> rowids;
    std::vector<std::vector<Value>> inserted;
    const std::vector<BoundCheck> checks = boundChecks({{plan.table, {}}}, context);
    // Each new row: VALUE_AT(i) gives the value for plan.targets[i].
    auto insertRow = [&](const auto& valueAt) {
        checkCancelled();
        // VALUES holds every column by ordinal and GIVEN marks those the statement supplied. The
        // rest are filled in ordinal order, so an identity is drawn before the defaults of later
        // columns are evaluated.
        std::vector<Value> values(table.columns.size());
        std::vector<bool> given(table.columns.size());
        for (std::size_t i = 0; i < plan.targets.size(); ++i) {
            const int target = plan.targets[i];
            given[static_cast<std::size_t>(target)] = true;
            values[static_cast<std::size_t>(target)] = valueAt(i);
        }
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const ColumnInfo& column = table.columns[c];
            if (column.type.id == TypeId::Timestamp) {
                // Timestamps are always generated; no target can be a timestamp column, as checked
                // above.
                values[c] = nextTimestamp(conn, *session_.current);
            } else if (column.identity) {
                values[c] = identityValue(table, given[c] ? &values[c] : nullptr);
            } else if (!given[c]) {
                values[c] = defaultValue(table, static_cast<int>(c), false);
            }
        }
        // Constraints are checked on the complete row before it is written.
        checkRow(table, checks, values, "INSERT", context);
        Prepared& insert = conn.prepare(table.insertSql);
        // The row's texts are bound where they lie, so the statement lets go
        // of them before they go.
        const ScopeExit unbind([&insert] { insert.reset(); });
        for (std::size_t c = 0; c < values.size(); ++c) insert.bindValueInPlace(static_cast<int>(c + 1), values[c]);
        insert.step();
        // Kept for the key and reference checks and for deleting the rows again on failure.
        rowids.push_back(conn.lastRowId());
        // Full rows are kept only when triggers need them.
        if (triggered) inserted.push_back(std::move(values));
    };
    try {
        for (const auto& row : plan.rows) {
            insertRow([&](std::size_t i) {
                const int target = plan.targets[i];
                // Per target: DEFAULT gives the column default, a literal that fits as is gives
                // its constant, and anything else is evaluated and converted.
                if (!row[i]) return defaultValue(table, target, false);
                if (takesAsIs(*row[i], table.columns[static_cast<std::size_t>(target)].type)) return row[i]->constant;
                return assign(table, target, evaluate(*row[i], RowContext{}, context), row[i]->type, false, context);
            });
        }
        if (plan.select) {
            for (const std::vector<Value>& selected : query(*plan.select)) {
                insertRow([&](std::size_t i) {
                    return assign(table, plan.targets[i], selected[i], plan.select->columns[i].type, false, context);
                });
            }
        }
        // Keys and references are checked after every row is in, so duplicates among the
        // statement's own rows are caught too.
        checkKeys(table, rowids, {});
        checkReferences(table, rowids, {}, "INSERT");
        fireTriggers(table, kOnInsert, inserted, {});
    } catch (...) {
        // Only the undoable path deletes its rows here; undoInsert returns normally when that
        // worked, and the original failure is then rethrown.
        if (undoable) undoInsert(session_, conn, table, rowids, std::current_exception());
        throw;
    }
    // Commits only the statement's own transaction; the count reported is the number of rows
    // inserted.
    if (transaction) commit(*transaction);
    done(static_cast<std::int64_t>(rowids.size()));
}

// Binds each SET value against the target table, refusing unknown, identity, timestamp and
// repeated columns, then binds WHERE; a null value stands for DEFAULT.
UpdatePlan Executor::compile(const UpdateStmt& s) {
    UpdatePlan plan;
    plan.sources.push_back({resolveTarget(s.table), {}});
    const TableInfo& table = *plan.sources[0].table;
    const ExprContext context = exprContext();
    Binder binder(plan.sources, context);
    for (const Assignment& a : s.sets) {
        const int ordinal = table.findColumn(a.column);
        if (ordinal < 0) throw errors::invalidColumn(a.column);
        const ColumnInfo& column = table.columns[static_cast<std::size_t>(ordinal)];
        if (column.identity) throw errors::identityUpdate(column.name);
        if (column.type.id == TypeId::Timestamp) throw errors::timestampUpdate();
        for (const auto& existing : plan.sets)
            if (existing.first == ordinal) throw errors::columnListedTwice(column.name);
        std::optional<BoundExpr> value;
        if (a.value) {
            value = binder.scalar(*a.value);
            checkAssignable(*value, column.type);
        }
        plan.sets.emplace_back(ordinal, std::move(value));
    }
    if (s.where) plan.where = binder.predicate(*s.where);
    return plan;
}

// Computes every matched row's new values before writing any, so SET expressions always see the
// row as it was. It then writes row by row, checks keys, references and held keys, fires triggers
// and commits.
void Executor::execute(const UpdateStmt& s) {
    const UpdatePlan plan = planFor(s);
    const TableInfo& table = *plan.sources[0].table;
    const ExprContext context = exprContext();
    session_.lock(*session_.current, table.id, LockMode::Exclusive);
    Connection& conn = connection();
    StatementTransaction transaction(conn, true);
    verifyCatalog();
    std::vector<int> changed;
    // Stored columns are named c plus the ordinal: setting ordinals 2 and 5 on a table whose
    // timestamp is ordinal 3 gives UPDATE <storage name> SET c2 = ?, c5 = ?, c3 = ? WHERE rowid =
    // ?.
    std::string sql = "UPDATE " + table.storageName() + " SET ";
    for (const auto& set : plan.sets) {
        sql += (changed.empty() ? "c" : ", c") + std::to_string(set.first) + " = ?";
        changed.push_back(set.first);
    }
    std::optional<int> timestampColumn;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        if (table.columns[c].type.id == TypeId::Timestamp) timestampColumn = static_cast<int>(c);
    if (timestampColumn) sql += ", c" + std::to_string(*timestampColumn) + " = ?";
    sql += " WHERE rowid = ?";

    std::vector<std::pair<std::int64_t, std::vector<Value>>> updates;
    std::vector<const std::vector<Value>*> current(1);
    const RowContext row{&current, nullptr};
    const bool triggered = hasTriggers(table, kOnUpdate);
    std::vector<std::vector<Value>> inserted;
    std::vector<std::vector<Value>> deleted;
    // Matching rows and the keys others hold on them are gathered before any row changes.
    const std::vector<StoredRow> matched = matchingRows(plan.sources, plan.where);
    const std::vector<HeldKey> held = heldKeys(table, matched, changed);
    const std::vector<BoundCheck> checks = boundChecks(plan.sources, context);
    for (const StoredRow& stored : matched) {
        current[0] = &stored.values;
        std::vector<Value> values;
        // Values follow plan.sets, the order of the SQL's placeholders.
        for (const auto& [ordinal, value] : plan.sets)
            values.push_back(value ? assign(table, ordinal, evaluate(*value, row, context), value->type, true, context)
                                   : defaultValue(table, ordinal, true));
        // The full new row is built only when checks or triggers need it.
        if (triggered || !checks.empty()) {
            std::vector<Value> changedRow = stored.values;
            for (std::size_t i = 0; i < values.size(); ++i)
                changedRow[static_cast<std::size_t>(plan.sets[i].first)] = values[i];
            checkRow(table, checks, changedRow, "UPDATE", context);
            if (triggered) {
                deleted.push_back(stored.values);
                inserted.push_back(std::move(changedRow));
            }
        }
        updates.emplace_back(stored.rowid, std::move(values));
    }
    std::vector<std::int64_t> rowids;
    // Each row gets its own timestamp. INSERTED[r] lines up with UPDATES[r] because, with
    // triggers, both are pushed once per matched row.
    for (std::size_t r = 0; r < updates.size(); ++r) {
        const auto& [rowid, values] = updates[r];
        Prepared& update = conn.prepare(sql);
        int index = 1;
        for (const Value& v : values) update.bindValue(index++, v);
        if (timestampColumn) {
            Bytes stamp = nextTimestamp(conn, *session_.current);
            update.bindValue(index++, stamp);
            if (triggered) inserted[r][static_cast<std::size_t>(*timestampColumn)] = std::move(stamp);
        }
        update.bind(index, rowid);
        update.step();
        rowids.push_back(rowid);
    }
    // Checks come after every write, so rows that collide only midway through the statement do not
    // fail it.
    checkKeys(table, rowids, changed);
    checkReferences(table, rowids, changed, "UPDATE");
    checkHeldKeys(table, held, "UPDATE");
    fireTriggers(table, kOnUpdate, inserted, deleted);
    commit(transaction);
    done(static_cast<std::int64_t>(rowids.size()));
}

// Only WHERE needs binding; without one the plan has no condition and every row matches.
DeletePlan Executor::compile(const DeleteStmt& s) {
    DeletePlan plan;
    plan.sources.push_back({resolveTarget(s.table), {}});
    if (s.where) {
        const ExprContext context = exprContext();
        Binder binder(plan.sources, context);
        plan.where = binder.predicate(*s.where);
    }
    return plan;
}

// Deletes the matching rows one by one after gathering them, checks the keys other tables held on
// them, fires DELETE triggers and commits.
void Executor::execute(const DeleteStmt& s) {
    const DeletePlan plan = planFor(s);
    const TableInfo& table = *plan.sources[0].table;
    session_.lock(*session_.current, table.id, LockMode::Exclusive);
    Connection& conn = connection();
    StatementTransaction transaction(conn, true);
    verifyCatalog();
    const bool triggered = hasTriggers(table, kOnDelete);
    // Every row goes and nothing needs to see one (no trigger, no key of
    // another table holding them): SQLite empties the table in one step.
    if (!plan.where && !triggered &&
        std::none_of(table.referencedBy.begin(), table.referencedBy.end(),
                     [](const ForeignKeyInfo& key) { return key.enabled; })) {
        conn.exec("DELETE FROM " + table.storageName());
        // conn.changes gives the number of rows the one DELETE removed.
        const std::int64_t count = conn.changes();
        commit(transaction);
        done(count);
        return;
    }
    std::vector<std::vector<Value>> deleted;
    // All rows to delete, and the keys other tables hold on them, are gathered before the first
    // delete.
    const std::vector<StoredRow> doomed = matchingRows(plan.sources, plan.where);
    const std::vector<HeldKey> held = heldKeys(table, doomed, {});
    Prepared& remove = conn.prepare(table.deleteSql);
    for (const StoredRow& row : doomed) {
        // Deleted rows are kept only for triggers.
        if (triggered) deleted.push_back(row.values);
        remove.reset();
        remove.bind(1, row.rowid);
        remove.step();
    }
    remove.reset();
    checkHeldKeys(table, held, "DELETE");
    fireTriggers(table, kOnDelete, {}, deleted);
    commit(transaction);
    done(static_cast<std::int64_t>(doomed.size()));
}

// Empties a table in one DELETE and resets its identity counter, restoring the counter if the
// commit fails.
void Executor::execute(const TruncateStmt& s) {
    std::shared_ptr<const TableInfo> table;
    try {
        table = resolveTarget(s.table);
    } catch (const SqlException& error) {
        // Only error 208 is reworded for TRUNCATE; any other error passes unchanged.
        if (error.number != 208) throw;
        throw errors::cannotFindObject(s.table.name);
    }
    // Any foreign key that names the table refuses TRUNCATE, whether enabled or not.
    if (!table->referencedBy.empty()) throw errors::truncateReferenced(table->name);
    session_.lock(*session_.current, table->id, LockMode::Exclusive);
    Connection& conn = connection();
    StatementTransaction transaction(conn, true);
    verifyCatalog();
    conn.exec("DELETE FROM " + table->storageName());
    // When the statement transaction does not own the SQLite transaction, a user transaction is
    // open, and the reset must be undoable along with it.
    const bool inTransaction = !transaction.ownsTransaction();
    const Session::State::IdentityReset reset = resetIdentity(*table, inTransaction);
    try {
        commit(transaction);
    } catch (...) {
        // The rows stay: so does their counter.
        if (inTransaction) session_.identityResets.pop_back();
        // Restores the counter's former state; the queued reset popped above was this statement's,
        // the last one pushed.
        Session::State::undo(reset);
        throw;
    }
    // TRUNCATE reports no row count.
    done(std::nullopt);
}

}  // namespace orvo::sandbox::sql
