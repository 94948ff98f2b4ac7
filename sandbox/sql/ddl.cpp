/*
 * Runs the DDL and session statements: CREATE and DROP TABLE, CREATE and DROP DATABASE, USE and
 * SET. CREATE TABLE builds a TableInfo in memory first, through makeColumn, makeKey,
 * makeForeignKey and makeCheck, and claims each constraint and default name against the catalog
 * snapshot and the statement itself. Only then does it write the table inside a statement
 * transaction, with schemaChanged called before the write and again after commit. Unnamed
 * constraints and defaults get names built from the table and column names plus hex digits hashed
 * from folded names. SET statements change fields of the session's settings, and every statement
 * ends with done(std::nullopt).
 */
#include <charconv>
#include <functional>
#include <set>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/sql/parser.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// DIGITS hex digits that stand for SEED.
std::string hexDigits(const std::string& seed, int digits) {
    // Digits are taken from the low 4 bits of the std::hash value, least significant first, with
    // one shift per digit; once the hash has been shifted out, any further digits are '0'.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::uint64_t h = std::hash<std::string>{}(seed);
    std::string out;
    for (int i = 0; i < digits; ++i, h >>= 4) out += hex[h & 15];
    return out;
}

// A DEFAULT's name as SQL Server 2000 makes one up: DF__, the table's and
// the column's first letters and 8 hex digits.
std::string generatedDefaultName(const std::string& table, const std::string& column) {
    // The table name is cut to 9 characters and the column to 5, and the digits hash the folded
    // names, so table Orders with column Qty gives DF__Orders__Qty__ plus 8 digits for any
    // spelling case.
    return "DF__" + table.substr(0, 9) + "__" + column.substr(0, 5) + "__" +
           hexDigits(foldName(table) + "." + foldName(column), 8);
}

// Only the integer types and DECIMAL or NUMERIC with scale 0 can be IDENTITY; DECIMAL(10,2), for
// example, is refused.
bool identityCapable(const SqlType& type) {
    switch (type.id) {
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::BigInt: return true;
    case TypeId::Decimal:
    case TypeId::Numeric: return type.scale == 0;
    default: return false;
    }
}

}  // namespace

// A constraint name as SQL Server makes one up: the kind, the table's and
// the column's first letters and hex digits.
std::string generatedConstraintName(ConstraintKind kind, const std::string& table, const std::string& column,
                                    std::size_t ordinal) {
    // The seed joins the folded table name with the constraint's position among the statement's
    // constraints, so two unnamed constraints of one table hash differently.
    const std::string seed = foldName(table) + "#" + std::to_string(ordinal);
    switch (kind) {
    // Keys take 16 hex digits and never a column part.
    case ConstraintKind::PrimaryKey: return "PK__" + table.substr(0, 8) + "__" + hexDigits(seed, 16);
    case ConstraintKind::Unique: return "UQ__" + table.substr(0, 8) + "__" + hexDigits(seed, 16);
    case ConstraintKind::ForeignKey:
    case ConstraintKind::Check: break;
    }
    const std::string prefix = kind == ConstraintKind::Check ? "CK__" : "FK__";
    // A table-level CHECK or FOREIGN KEY has no column part; a column constraint adds up to 8
    // characters of the column and folds the column into the hash seed.
    if (column.empty()) return prefix + table.substr(0, 8) + "__" + hexDigits(seed, 8);
    return prefix + table.substr(0, 8) + "__" + column.substr(0, 8) + "__" +
           hexDigits(seed + "#" + foldName(column), 8);
}

ColumnInfo Executor::makeColumn(const ColumnDef& def, std::size_t ordinal, const std::string& table) {
    // Collations are compared folded, so a COLLATE clause naming the database's own collation in
    // any case is accepted.
    if (!def.collation.empty() && foldName(def.collation) != foldName(session_.current->collation.name))
        throw errors::unsupported("column collations other than the database's");
    const std::vector<std::int64_t> args(def.type.args.begin(), def.type.args.end());
    // The ordinal is 1-based here, as type errors report it.
    const TypeContext where{TypeSite::Column, def.name, static_cast<std::int32_t>(ordinal + 1), def.type.line};
    Result<SqlType> type = makeType(def.type.name, args, where);
    if (!type) throw SqlException(type.error());
    ColumnInfo column;
    column.name = def.name;
    column.type = type.value();
    // With neither NULL nor NOT NULL written, a column is nullable unless its type is timestamp.
    column.nullable = def.nullable.value_or(column.type.id != TypeId::Timestamp);
    if (def.identity) {
        // An identity column that is written NULL is refused, and an identity column is NOT NULL
        // even when nothing is written.
        if (!identityCapable(column.type) || def.nullable.value_or(false)) throw errors::identityType(def.name);
        column.identity = true;
        column.nullable = false;
    }
    if (def.defaultExpr) {
        ExprContext context = exprContext();
        context.subqueries = nullptr;  // a DEFAULT is a scalar expression
        const std::vector<Source> none;
        Binder binder(none, context);
        const BoundExpr value = binder.scalar(*def.defaultExpr);
        // A NULL literal fits any column, so only a typed default is checked for assignment to the
        // column's type.
        if (value.kind != ExprKind::Null)
            if (auto error = checkConversion(value.type, column.type, ConversionMode::Assignment))
                throw SqlException(*error);
        column.defaultSql = def.defaultSql;
        // The default is kept as its text and parsed again; the binding above served only to check
        // the type.
        column.defaultExpr = parseExpression(def.defaultSql);
        column.defaultName = def.defaultName.empty() ? generatedDefaultName(table, def.name) : def.defaultName;
    }
    return column;
}

KeyInfo Executor::makeKey(TableInfo& table, const KeyConstraintDef& def, std::size_t ordinal,
                          const std::function<bool(int)>& writtenNullable) {
    const bool primary = def.kind == ConstraintKind::PrimaryKey;
    KeyInfo key;
    key.primary = primary;
    // PRIMARY KEY is clustered and UNIQUE is nonclustered unless the statement says otherwise.
    key.clustered = def.clustered.value_or(primary);
    key.name = def.name.empty() ? generatedConstraintName(def.kind, table.name, {}, ordinal) : def.name;
    // This also catches a second PRIMARY KEY of the same CREATE TABLE, since earlier keys are
    // already in TABLE.
    if (primary && std::any_of(table.keys.begin(), table.keys.end(), [](const KeyInfo& x) { return x.primary; }))
        throw errors::multiplePrimaryKeys(table.name);
    for (const std::string& name : def.columns) {
        const int column = table.findColumn(name);
        if (column < 0) throw errors::keyColumnMissing(name, table.name);
        if (primary) {
            // Only a column written as NULL is refused; one with no nullability written becomes
            // NOT NULL here, which changes TABLE's column.
            if (writtenNullable(column)) throw errors::nullableKey(name, table.name);
            table.columns[static_cast<std::size_t>(column)].nullable = false;
        }
        key.columns.push_back(column);
    }
    return key;
}

void Executor::execute(const CreateTableStmt& s) {
    if (!s.table.database.empty() && foldName(s.table.database) != foldName(session_.current->name))
        throw errors::unsupported("names of another database");
    if (s.table.name.starts_with("#")) throw errors::unsupported("temporary tables");
    const auto existing = catalog();
    // Existence is judged against the catalog snapshot taken here; claimName checks constraint
    // names against the same snapshot.
    if (existing->objectExists(s.table.name)) throw errors::objectExists(s.table.name);
    TableInfo table;
    table.name = s.table.name;
    table.owner = s.table.owner.empty() ? "dbo" : s.table.owner;
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
        const ColumnDef& def = s.columns[i];
        // Column names are compared case-insensitively against the columns added before this one.
        if (table.findColumn(def.name) >= 0) throw errors::duplicateColumn(def.name, table.name);
        ColumnInfo column = makeColumn(def, i, table.name);
        if (def.identity) {
            if (table.identityColumn) throw errors::multipleIdentity(table.name);
            // The ordinal equals the position in TABLE's columns, since each column is appended in
            // the loop's order.
            table.identityColumn = static_cast<int>(i);
            table.identitySeed = def.identity->first;
            table.identityStep = def.identity->second;
        }
        table.columns.push_back(std::move(column));
    }
    std::set<std::string> names;
    // A name is refused when it exists in the database, was already claimed by this statement, or
    // equals the table's name, all compared folded.
    auto claimName = [&](const std::string& name) {
        if (existing->objectExists(name) || !names.insert(foldName(name)).second ||
            foldName(name) == foldName(table.name))
            throw errors::objectExists(name);
    };
    // Default names are claimed first, then keys, foreign keys and checks, so a clash reports the
    // later of two objects.
    for (const ColumnInfo& column : table.columns)
        if (!column.defaultName.empty()) claimName(column.defaultName);
    const auto writtenNullable = [&](int column) {
        // Only an explicit NULL counts here; with nothing written this reads false, so makeKey may
        // make the column NOT NULL.
        return s.columns[static_cast<std::size_t>(column)].nullable.value_or(false);
    };
    // Keys first: a foreign key of the table may reference one of them.
    for (std::size_t k = 0; k < s.constraints.size(); ++k) {
        const ConstraintKind kind = s.constraints[k].kind;
        if (kind == ConstraintKind::ForeignKey || kind == ConstraintKind::Check) continue;
        KeyInfo key = makeKey(table, s.constraints[k], k, writtenNullable);
        claimName(key.name);
        table.keys.push_back(std::move(key));
    }
    for (std::size_t k = 0; k < s.constraints.size(); ++k) {
        if (s.constraints[k].kind != ConstraintKind::ForeignKey) continue;
        ForeignKeyInfo key = makeForeignKey(table, s.constraints[k], k);
        claimName(key.name);
        table.foreignKeys.push_back(std::move(key));
    }
    // Checks come last, bound against TABLE with every column in place.
    for (std::size_t k = 0; k < s.constraints.size(); ++k) {
        if (s.constraints[k].kind != ConstraintKind::Check) continue;
        CheckInfo check = makeCheck(table, s.constraints[k], k);
        claimName(check.name);
        table.checks.push_back(std::move(check));
    }
    Connection& conn = connection();
    // verifyCatalog runs inside the write transaction, before the catalog is changed.
    StatementTransaction transaction(conn, true);
    verifyCatalog();
    schemaChanged(*session_.current);
    const std::int64_t id = createTable(conn, std::move(table));
    {
        // A table created in a transaction that was rolled back leaves its
        // id free for the next one; its counter must not carry over.
        DatabaseEntry& database = *session_.current;
        std::lock_guard lock(database.counterMutex);
        database.identities.erase(id);
    }
    transaction.commit();
    schemaChanged(*session_.current);
    done(std::nullopt);
}

void Executor::execute(const DropTableStmt& s) {
    for (const ObjectName& name : s.tables) {
        const std::string written = name.owner.empty() ? name.name : name.owner + "." + name.name;
        std::shared_ptr<const TableInfo> table;
        try {
            table = resolveTable(name);
        } catch (const SqlException& error) {
            // Only the not-found error (208) becomes the cannot-drop error naming the table as
            // written; any other error passes through unchanged.
            if (error.number != 208) throw;
            throw errors::cannotDropTable(written);
        }
        if (table->view != SystemView::None) throw errors::cannotDropTable(name.name);
        // A foreign key of another table blocks the drop, while a table's foreign key to itself
        // does not.
        for (const ForeignKeyInfo& key : table->referencedBy)
            if (key.tableId != table->id) throw errors::referencedTable(written);
        Connection& conn = connection();
        StatementTransaction transaction(conn, true);
        verifyCatalog();
        schemaChanged(*session_.current);
        dropTable(conn, *table);
        transaction.commit();
        schemaChanged(*session_.current);
        compiledWith_.reset();
        SessionSettings& settings = session_.settings;
        // An IDENTITY_INSERT left on for the dropped table in this database is cleared, so it does
        // not carry over to a later table of the same name.
        if (foldName(settings.identityInsertDatabase) == foldName(session_.current->name) &&
            foldName(settings.identityInsertTable) == foldName(table->name))
            settings.identityInsertTable.clear();
    }
    done(std::nullopt);
}

void Executor::execute(const CreateDatabaseStmt& s) {
    // Both database statements are refused while the session holds an open transaction.
    if (session_.tranCount > 0) throw errors::notInTransaction("CREATE DATABASE");
    Collation collation = defaultCollation();
    if (!s.collation.empty()) {
        auto found = findCollation(s.collation);
        if (!found) throw errors::invalidCollation(s.collation);
        collation = *found;
    }
    session_.engine.createDatabase(s.name, collation);
    done(std::nullopt);
}

void Executor::execute(const DropDatabaseStmt& s) {
    if (session_.tranCount > 0) throw errors::notInTransaction("DROP DATABASE");
    for (const std::string& name : s.names) {
        // The session forgets its connection to each dropped database except master before the
        // engine drops it.
        if (foldName(name) != "master") session_.connections.erase(foldName(name));
        session_.engine.dropDatabase(name);
    }
    done(std::nullopt);
}

void Executor::execute(const UseStmt& s) {
    auto target = session_.engine.acquire(s.name);
    if (!target) throw errors::unknownDatabase(s.name);
    // The transaction is one SQLite transaction of one database file.
    if (session_.tranCount > 0 && target != session_.current) {
        // acquire counted this session as a user of TARGET, so the count is given back before the
        // refusal.
        target->users.fetch_sub(1);
        throw errors::unsupported("USE of another database inside a transaction");
    }
    const std::string from = session_.current->name;
    session_.setCurrent(target);
    sink_.databaseChanged(from, target->name, target->collation);
    ServerMessage changed;
    changed.number = 5701;
    changed.severity = 0;
    changed.text = "Changed database context to '" + target->name + "'.";
    sink_.message(changed);
    done(std::nullopt);
}

// The text of SET DATEFORMAT's or SET LANGUAGE's argument: a word, a
// string or a variable's value.
std::string Executor::setValue(const SetStmt& s) const {
    // Without a variable the written text is used as it is; a NULL variable gives the empty
    // string.
    if (!s.variable) return s.value;
    const auto found = variables_.find(foldName(s.value));
    if (found == variables_.end()) throw errors::undeclaredVariable(s.value);
    const Variable& v = found->second;
    return isNull(v.value) ? std::string() : valueText(v.value, v.type, session_.current->collation.codePage);
}

namespace {

// The level SET TRANSACTION ISOLATION LEVEL names (folded words).
IsolationLevel isolationLevel(const std::string& words) {
    // The words are compared exactly, so the caller passes them folded and single-spaced.
    static constexpr std::pair<std::string_view, IsolationLevel> levels[] = {
        {"read uncommitted", IsolationLevel::ReadUncommitted},
        {"read committed", IsolationLevel::ReadCommitted},
        {"repeatable read", IsolationLevel::RepeatableRead},
        {"serializable", IsolationLevel::Serializable},
        {"snapshot", IsolationLevel::Snapshot},
    };
    for (const auto& [name, level] : levels)
        if (name == words) return level;
    throw errors::syntax(words);
}

}  // namespace

void Executor::execute(const SetStmt& s) {
    SessionSettings& settings = session_.settings;
    if (s.option == "nocount") {
        settings.nocount = s.on;
    } else if (s.option == "dateformat") {
        const std::string written = setValue(s);
        const auto format = parseDateFormat(written);
        if (!format) throw errors::invalidDateFormat(written);
        settings.dateFormat = *format;
    } else if (s.option == "language") {
        const Language* language = findLanguage(setValue(s));
        // setValue is read again only to name the language in the error.
        if (!language) throw errors::unsupported("SET LANGUAGE " + setValue(s));
        settings.dateFormat = language->dateFormat;
        settings.language = std::string(language->name);
        ServerMessage changed;
        changed.number = 5703;
        changed.severity = 0;
        changed.text = "Changed language setting to " + settings.language + ".";
        sink_.message(changed);
    } else if (s.option == "xact_abort") {
        settings.xactAbort = s.on;
    } else if (s.option == "transaction") {
        settings.isolation = isolationLevel(s.value);
    } else if (s.option == "lock_timeout") {
        const std::string written = setValue(s);
        std::int64_t timeout = 0;
        // The whole text must be a decimal integer, so trailing characters make a syntax error.
        const auto [end, ec] = std::from_chars(written.data(), written.data() + written.size(), timeout);
        if (ec != std::errc() || end != written.data() + written.size()) throw errors::syntax(written);
        // Any negative timeout is stored as -1; SET LOCK_TIMEOUT -5, for example, stores -1.
        settings.lockTimeoutMs = timeout < 0 ? -1 : timeout;
    } else if (s.option == "identity_insert") {
        const auto table = resolveTable(s.table);
        if (!table->identityColumn) throw errors::noIdentity(table->name);
        // The setting counts as held by another table when it is on for a different database or a
        // different table name.
        const bool onForOther = !settings.identityInsertTable.empty() &&
                                (foldName(settings.identityInsertDatabase) != foldName(session_.current->name) ||
                                 foldName(settings.identityInsertTable) != foldName(table->name));
        if (s.on && onForOther)
            throw errors::identityInsertElsewhere(
                settings.identityInsertDatabase + ".dbo." + settings.identityInsertTable, table->name);
        if (s.on) {
            settings.identityInsertDatabase = session_.current->name;
            settings.identityInsertTable = table->name;
        } else if (!onForOther) {
            settings.identityInsertTable.clear();
        }
    }
    done(std::nullopt);
}

}  // namespace orvo::sandbox::sql
