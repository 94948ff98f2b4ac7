/*
 * Keeps the SQL catalog of tables, columns, keys, indexes, triggers, foreign keys, CHECK
 * constraints and identity and timestamp state in SQLite tables named orvo_*, and stores each user
 * table in a SQLite table whose columns are named c0, c1 and so on by ordinal. Catalog::load reads
 * every catalog table inside one transaction into an immutable Catalog keyed by folded names,
 * builds each table's storage SQL, and records the schema cookie it saw. The DDL functions write
 * catalog rows together with the matching SQLite DDL. Those that change only catalog rows call
 * touchSchema so the cookie moves and older snapshots can be told apart. initCatalog must run
 * before load, and orvo_checks is created on demand by the functions that touch it.
 */
#include "sandbox/sql/catalog.h"

#include <sstream>

#include "sandbox/sql/lexer.h"
#include "sandbox/sql/parser.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// Splits a comma list from the catalog back into ordinals, so "1,3" gives {1, 3} and an empty
// string gives an empty vector. std::stoi throws std::invalid_argument on a part that is not a
// number.
std::vector<int> parseOrdinals(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) out.push_back(std::stoi(part));
    return out;
}

// The inverse of parseOrdinals: {1, 3} gives "1,3" and an empty vector gives "".
std::string joinOrdinals(const std::vector<int>& ordinals) {
    std::string out;
    for (int o : ordinals) out += (out.empty() ? "" : ",") + std::to_string(o);
    return out;
}

// Turns ordinals into storage column names for index DDL, so {0, 2} gives "c0, c2".
std::string columnList(const std::vector<int>& ordinals) {
    std::string out;
    for (int o : ordinals) out += (out.empty() ? "c" : ", c") + std::to_string(o);
    return out;
}

// The SQLite column NAME that holds the values of COLUMN.
std::string storageColumn(std::string name, const ColumnInfo& column) {
    // Only string types get the collation, so SQLite comparisons and indexes on text follow
    // kTextCollation while other types keep SQLite's default ordering.
    if (isStringType(column.type.id)) name += " COLLATE " + std::string(kTextCollation);
    return name;
}

// Storage columns are named by ordinal, never by the user's column name, so ordinal 3 is always
// "c3".
std::string storageColumnName(std::size_t ordinal) { return "c" + std::to_string(ordinal); }

// Binds COLUMN's type and NULL-ability, as orvo_columns holds them in
// order, from parameter FIRST on.
void bindColumnType(Prepared& statement, int first, const ColumnInfo& column) {
    // Binds five consecutive parameters (type id, length, precision, scale, nullable) in the order
    // orvo_columns holds them, which both the INSERT here and the UPDATE in alterColumn rely on.
    statement.bind(first, static_cast<std::int64_t>(column.type.id));
    statement.bind(first + 1, column.type.length);
    statement.bind(first + 2, column.type.precision);
    statement.bind(first + 3, column.type.scale);
    statement.bind(first + 4, column.nullable);
}

void insertColumnRow(Connection& connection, std::int64_t tableId, std::size_t ordinal, const ColumnInfo& column) {
    // The eleven parameters follow orvo_columns' column order. default_sql and default_name are
    // bound only when the column has a default expression, and load reads a NULL default_sql as no
    // default.
    Prepared& insert = connection.prepare("INSERT INTO orvo_columns VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, tableId);
    insert.bind(2, static_cast<std::int64_t>(ordinal));
    insert.bindText(3, column.name);
    bindColumnType(insert, 4, column);
    insert.bind(9, column.identity);
    if (column.defaultExpr) {
        insert.bindText(10, column.defaultSql);
        insert.bindText(11, column.defaultName);
    }
    insert.step();
}

// The index of a key, and the one that finds a foreign key's referencing
// rows when a referenced row goes.
std::string keyIndexName(std::string_view name) { return quoteIdentifier("key_" + foldName(name)); }
// Key indexes get a "key_" prefix and foreign-key indexes an "fk_" prefix, both over the folded
// name, so names that fold alike share one SQLite index name.
std::string foreignIndexName(std::string_view name) { return quoteIdentifier("fk_" + foldName(name)); }

// CHECK constraints came after the other catalog tables: a database made
// before them gets the table with its first CHECK constraint, and reads
// none until then.
constexpr const char* kChecksSchema =
    "CREATE TABLE IF NOT EXISTS orvo_checks(folded TEXT PRIMARY KEY, name TEXT NOT NULL, "
    "table_id INTEGER NOT NULL, condition TEXT NOT NULL, column_ordinal INTEGER NOT NULL, "
    "enabled INTEGER NOT NULL, trusted INTEGER NOT NULL)";

// Checks sqlite_master so that load can skip CHECK constraints in a database that has no
// orvo_checks table. The reset leaves the cached statement ready for its next use.
bool hasChecksTable(Connection& connection) {
    Prepared& found = connection.prepare("SELECT 1 FROM sqlite_master WHERE name = 'orvo_checks'");
    const bool exists = found.step();
    found.reset();
    return exists;
}

// The name a key is kept under: its own for a constraint, which names an
// object of the database; an index's, which is named within its table,
// with the table's id before it.
std::string storedKeyName(const TableInfo& table, const KeyInfo& key) {
    // For example, an index named IX_A on table id 7 is stored as "7." followed by the folded
    // "IX_A", so two tables can each have an index of that name without clashing on orvo_keys'
    // primary key.
    return key.index ? std::to_string(table.id) + "." + foldName(key.name) : foldName(key.name);
}

// What orvo_keys.is_primary holds: 1 for a primary key, 0 for a UNIQUE
// constraint, and for CREATE INDEX's, 2 unique or 3 not.
std::int64_t keyKind(const KeyInfo& key) {
    // load decodes the same numbers: 2 and 3 mark an index, 1 marks a primary key, and only 3 is
    // not unique.
    if (key.index) return key.unique ? 2 : 3;
    return key.primary ? 1 : 0;
}

// Foreign keys live in catalog rows only; creating and dropping a scratch
// table moves SQLite's schema cookie, which is how sessions (and a
// transaction's own catalog) learn that the catalog changed.
void touchSchema(Connection& connection) { connection.exec("CREATE TABLE orvo_touch(x); DROP TABLE orvo_touch;"); }

// Turns constraint NAME of catalog table STORE on or off.
void setConstraintState(Connection& connection, std::string_view store, std::string_view name, bool enabled,
                        bool trusted) {
    // The store name is spliced into the SQL text, while the flags and folded name are bound.
    // touchSchema then runs even when no row matched, because only catalog rows change here and no
    // SQLite DDL would otherwise move the cookie.
    Prepared& update =
        connection.prepare("UPDATE " + std::string(store) + " SET enabled = ?, trusted = ? WHERE folded = ?");
    update.bind(1, enabled);
    update.bind(2, trusted);
    update.bindText(3, foldName(name));
    update.step();
    touchSchema(connection);
}

}  // namespace

// Tries the hint position first, then falls back to a linear scan with sameName. A hint that is
// out of range is simply skipped, and a name that is absent gives -1.
int TableInfo::findColumn(std::string_view name, std::size_t hint) const {
    if (hint < columns.size() && sameName(columns[hint].name, name)) return static_cast<int>(hint);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Looks a table up by folded name and returns nullptr when it is missing.
std::shared_ptr<const TableInfo> Catalog::find(std::string_view name) const {
    auto it = tables_.find(foldName(name));
    return it == tables_.end() ? nullptr : it->second;
}

// objects_ holds every named object that load registers: tables, named defaults, keys, triggers,
// foreign keys and CHECK constraints. CREATE INDEX indexes are not in it.
bool Catalog::objectExists(std::string_view name) const { return objects_.count(foldName(name)) > 0; }

// Tables answer with their stored id. Other named objects have no row id, so they get the hash id
// from dependentObjectId.
std::optional<std::int64_t> Catalog::objectId(std::string_view name) const {
    if (auto table = find(name)) return table->id;
    if (objectExists(name)) return dependentObjectId(name);
    return std::nullopt;
}

// Recognises a table id directly. For any other id it recomputes the hash of every non-table
// object, so the cost is linear in the number of objects.
bool Catalog::isObjectId(std::int64_t id) const {
    if (findById(id)) return true;
    for (const auto& [folded, tableId] : objects_)
        if (!tables_.count(folded) && dependentObjectId(folded) == id) return true;
    return false;
}

// Maps a trigger name to the id of its table, then to that table. This is nullptr when the trigger
// or the table is missing.
std::shared_ptr<const TableInfo> Catalog::triggerTable(std::string_view name) const {
    auto it = triggers_.find(foldName(name));
    return it == triggers_.end() ? nullptr : findById(it->second);
}

// Hashes the folded name with 32-bit FNV-1a and reduces it modulo 0x7FFFFFFF minus 2^28, then adds
// 2^28. The result always lies in [268435456, 2147483646], so it stays a positive 31-bit id.
std::int64_t dependentObjectId(std::string_view name) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : foldName(name)) h = (h ^ c) * 16777619u;
    constexpr std::int64_t base = 1 << 28;
    return base + static_cast<std::int64_t>(h % static_cast<std::uint32_t>(0x7FFFFFFF - base));
}

// A linear scan over all tables, with nullptr when no table has the id.
std::shared_ptr<const TableInfo> Catalog::findById(std::int64_t id) const {
    for (const auto& [name, table] : tables_)
        if (table->id == id) return table;
    return nullptr;
}

// Can run on every open: IF NOT EXISTS keeps existing tables, and INSERT OR IGNORE seeds dbts with
// 2000 only the first time, so a stored value survives.
void initCatalog(Connection& connection) {
    connection.exec(
        "CREATE TABLE IF NOT EXISTS orvo_tables(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
        "folded TEXT NOT NULL UNIQUE, owner TEXT NOT NULL, seed INTEGER, step INTEGER, current INTEGER, "
        "created INTEGER);"
        "CREATE TABLE IF NOT EXISTS orvo_columns(table_id INTEGER NOT NULL, ordinal INTEGER NOT NULL, "
        "name TEXT NOT NULL, type INTEGER NOT NULL, length INTEGER NOT NULL, precision INTEGER NOT NULL, "
        "scale INTEGER NOT NULL, nullable INTEGER NOT NULL, is_identity INTEGER NOT NULL, default_sql TEXT, "
        "default_name TEXT, PRIMARY KEY(table_id, ordinal));"
        "CREATE TABLE IF NOT EXISTS orvo_keys(folded TEXT PRIMARY KEY, name TEXT NOT NULL, "
        "table_id INTEGER NOT NULL, is_primary INTEGER NOT NULL, clustered INTEGER NOT NULL, "
        "columns TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS orvo_triggers(folded TEXT PRIMARY KEY, name TEXT NOT NULL, "
        "table_id INTEGER NOT NULL, events INTEGER NOT NULL, enabled INTEGER NOT NULL, body TEXT NOT NULL, "
        "created INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS orvo_foreign_keys(folded TEXT PRIMARY KEY, name TEXT NOT NULL, "
        "table_id INTEGER NOT NULL, columns TEXT NOT NULL, referenced_id INTEGER NOT NULL, "
        "referenced_columns TEXT NOT NULL, enabled INTEGER NOT NULL, trusted INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS orvo_state(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO orvo_state VALUES ('dbts', 2000);");
    connection.exec(kChecksSchema);
}

// For two columns this gives "INSERT INTO S(c0, c1) VALUES (?, ?)" and "SELECT rowid, c0, c1 FROM
// S". With no columns the select is just "SELECT rowid FROM S". The S here stands for the table's
// storageName.
void buildStorageSql(TableInfo& table) {
    const std::string storage = table.storageName();
    // Columns by name: ALTER COLUMN may move a column's storage to the end.
    std::string columns;
    std::string values;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        columns += (c ? ", " : "") + storageColumnName(c);
        values += c ? ", ?" : "?";
    }
    table.insertSql = "INSERT INTO " + storage + "(" + columns + ") VALUES (" + values + ")";
    table.selectSql = "SELECT rowid" + std::string(columns.empty() ? "" : ", ") + columns;
    table.selectSql += " FROM " + storage;
    table.deleteSql = "DELETE FROM " + storage + " WHERE rowid = ?";
    for (std::vector<KeyInfo>* list : {&table.keys, &table.indexes})
        for (KeyInfo& key : *list) {
            // Self-joins the storage table and counts the rows a whose key columns match row b,
            // given by rowid. IS makes NULLs compare equal, and the count includes b itself. For
            // key columns {0, 2} this appends " AND a.c0 IS b.c0 AND a.c2 IS b.c2".
            key.duplicateSql = "SELECT count(*) FROM " + storage + " AS a, " + storage + " AS b WHERE b.rowid = ?";
            for (int c : key.columns)
                key.duplicateSql += " AND a.c" + std::to_string(c) + " IS b.c" + std::to_string(c);
        }
}

std::shared_ptr<const Catalog> Catalog::load(Connection& connection) {
    // One snapshot for all three catalog tables, or a concurrent DDL commit
    // could fall between them.
    StatementTransaction snapshot(connection, false);
    auto catalog = std::make_shared<Catalog>();
    // The cookie is read inside the same snapshot as the rows, so it describes exactly the catalog
    // that is loaded.
    catalog->cookie_ = connection.schemaCookie();
    std::map<std::int64_t, std::shared_ptr<TableInfo>> byId;
    Prepared& tables = connection.prepare("SELECT id, name, owner, seed, step, created FROM orvo_tables");
    while (tables.step()) {
        auto table = std::make_shared<TableInfo>();
        table->id = tables.integer(0);
        table->name = tables.text(1);
        table->owner = tables.text(2);
        table->identitySeed = tables.integer(3);
        table->identityStep = tables.integer(4);
        // A NULL created time reads as 0.
        table->created = tables.isNull(5) ? 0 : tables.integer(5);
        byId[table->id] = table;
    }
    // Ordering by table_id and ordinal makes each push_back position equal the column's ordinal,
    // which identityColumn and the c<ordinal> storage names depend on.
    Prepared& columns = connection.prepare(
        "SELECT table_id, name, type, length, precision, scale, nullable, is_identity, default_sql, default_name "
        "FROM orvo_columns ORDER BY table_id, ordinal");
    while (columns.step()) {
        // byId.at throws std::out_of_range if a column row names a table that orvo_tables lacks.
        // The same holds for the keys, triggers, foreign keys and checks below.
        TableInfo& table = *byId.at(columns.integer(0));
        ColumnInfo column;
        column.name = columns.text(1);
        column.type.id = static_cast<TypeId>(columns.integer(2));
        column.type.length = static_cast<std::int32_t>(columns.integer(3));
        column.type.precision = static_cast<std::uint8_t>(columns.integer(4));
        column.type.scale = static_cast<std::uint8_t>(columns.integer(5));
        column.nullable = columns.integer(6) != 0;
        column.identity = columns.integer(7) != 0;
        if (!columns.isNull(8)) {
            column.defaultSql = columns.text(8);
            column.defaultExpr = parseExpression(column.defaultSql);
            column.defaultName = columns.isNull(9) ? std::string() : columns.text(9);
            // A named default is registered as an object of its table, so objectExists and
            // dropConstraint can find it.
            if (!column.defaultName.empty()) catalog->objects_[foldName(column.defaultName)] = table.id;
        }
        if (column.identity) table.identityColumn = static_cast<int>(table.columns.size());
        table.columns.push_back(std::move(column));
    }
    Prepared& keys =
        connection.prepare("SELECT table_id, name, is_primary, clustered, columns FROM orvo_keys ORDER BY rowid");
    while (keys.step()) {
        const std::int64_t kind = keys.integer(2);
        // The {} is left for buildStorageSql, which fills each key's duplicate-check SQL after all
        // keys and indexes are loaded.
        KeyInfo key{keys.text(1), kind == 1, keys.integer(3) != 0, parseOrdinals(keys.text(4)), {},
                    kind >= 2,    kind != 3};
        TableInfo& table = *byId.at(keys.integer(0));
        if (key.index) {
            table.indexes.push_back(std::move(key));
            continue;
        }
        catalog->objects_[foldName(key.name)] = table.id;
        table.keys.push_back(std::move(key));
    }
    Prepared& triggers =
        connection.prepare("SELECT table_id, name, events, enabled, body, created FROM orvo_triggers ORDER BY rowid");
    while (triggers.step()) {
        TriggerInfo trigger;
        trigger.name = triggers.text(1);
        trigger.events = static_cast<std::uint8_t>(triggers.integer(2));
        trigger.enabled = triggers.integer(3) != 0;
        trigger.body = triggers.text(4);
        // Trigger bodies are parsed once at load and shared as an immutable statement list.
        trigger.statements = std::make_shared<const std::vector<Statement>>(parseBatch(trigger.body));
        trigger.created = triggers.integer(5);
        catalog->objects_[foldName(trigger.name)] = triggers.integer(0);
        catalog->triggers_[foldName(trigger.name)] = triggers.integer(0);
        byId.at(triggers.integer(0))->triggers.push_back(std::move(trigger));
    }
    Prepared& foreign = connection.prepare(
        "SELECT name, table_id, columns, referenced_id, referenced_columns, enabled, trusted "
        "FROM orvo_foreign_keys ORDER BY rowid");
    while (foreign.step()) {
        ForeignKeyInfo key{foreign.text(0),
                           foreign.integer(1),
                           parseOrdinals(foreign.text(2)),
                           foreign.integer(3),
                           parseOrdinals(foreign.text(4)),
                           foreign.integer(5) != 0,
                           foreign.integer(6) != 0};
        catalog->objects_[foldName(key.name)] = key.tableId;
        // The key is copied into the referenced table's referencedBy before it is moved into its
        // own table's list. A self-referencing key lands in both lists of the same table.
        byId.at(key.referencedTableId)->referencedBy.push_back(key);
        byId.at(key.tableId)->foreignKeys.push_back(std::move(key));
    }
    if (hasChecksTable(connection)) {
        Prepared& checks = connection.prepare(
            "SELECT table_id, name, condition, column_ordinal, enabled, trusted FROM orvo_checks ORDER BY rowid");
        while (checks.step()) {
            CheckInfo check{checks.text(1),
                            checks.text(2),
                            parseCondition(checks.text(2)),
                            static_cast<int>(checks.integer(3)),
                            checks.integer(4) != 0,
                            checks.integer(5) != 0};
            catalog->objects_[foldName(check.name)] = checks.integer(0);
            byId.at(checks.integer(0))->checks.push_back(std::move(check));
        }
    }
    // Storage SQL is built only now, after every key and index has been attached. Because byId is
    // a std::map, tables are registered in id order.
    for (auto& [id, table] : byId) {
        buildStorageSql(*table);
        catalog->objects_[foldName(table->name)] = id;
        catalog->tables_[foldName(table->name)] = table;
    }
    // Ends the read snapshot, and the returned catalog is never modified afterwards.
    snapshot.commit();
    return catalog;
}

// The table is taken by value, so the id assigned here stays local and is returned. The current
// identity starts NULL, which storedIdentity reports as no value, and created holds Unix seconds
// from strftime.
std::int64_t createTable(Connection& connection, TableInfo table) {
    Prepared& insertTable = connection.prepare(
        "INSERT INTO orvo_tables(name, folded, owner, seed, step, current, created) "
        "VALUES (?, ?, ?, ?, ?, NULL, strftime('%s', 'now'))");
    insertTable.bindText(1, table.name);
    insertTable.bindText(2, foldName(table.name));
    insertTable.bindText(3, table.owner);
    insertTable.bind(4, table.identitySeed);
    insertTable.bind(5, table.identityStep);
    insertTable.step();
    // The catalog row goes in first so its AUTOINCREMENT id is known before the storage name and
    // the column rows are built.
    table.id = connection.lastRowId();

    std::string ddl = "CREATE TABLE " + table.storageName() + "(";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        insertColumnRow(connection, table.id, i, table.columns[i]);
        ddl += (i ? ", " : "") + storageColumn(storageColumnName(i), table.columns[i]);
    }
    connection.exec(ddl + ")");
    // Keys, foreign keys and checks are added only after the storage table exists, because addKey
    // and addForeignKey create SQLite indexes on it.
    for (const KeyInfo& key : table.keys) addKey(connection, table, key);
    for (ForeignKeyInfo key : table.foreignKeys) {
        key.tableId = table.id;
        // A referenced id of 0 means the key refers to the table being created, whose id was
        // unknown until now.
        if (key.referencedTableId == 0) key.referencedTableId = table.id;
        addForeignKey(connection, key);
    }
    for (const CheckInfo& check : table.checks) addCheck(connection, table, check);
    return table.id;
}

void addColumn(Connection& connection, const TableInfo& table, const ColumnInfo& column) {
    // table is the definition before the change, so its column count is the new column's ordinal.
    // The ALTER TABLE itself moves SQLite's schema cookie.
    insertColumnRow(connection, table.id, table.columns.size(), column);
    connection.exec("ALTER TABLE " + table.storageName() + " ADD COLUMN " +
                    storageColumn(storageColumnName(table.columns.size()), column));
}

// Values are written in place where the storage column's collation stays;
// otherwise they go to a new storage column that takes the old one's place
// (such a column is in no index: only a longer string of the same type may
// change in one).
void alterColumn(Connection& connection, const TableInfo& table, int ordinal, const ColumnInfo& column,
                 const std::vector<std::pair<std::int64_t, Value>>& values) {
    const ColumnInfo& old = table.columns[static_cast<std::size_t>(ordinal)];
    const std::string name = storageColumnName(static_cast<std::size_t>(ordinal));
    // Collation is attached only to string types, so a change across string and non-string needs a
    // fresh storage column. For example, altering ordinal 2 from int to varchar adds c2_altered
    // with the collation, fills it, drops c2 and renames c2_altered to c2, which now sits last in
    // SQLite's column order.
    const bool inPlace = isStringType(old.type.id) == isStringType(column.type.id);
    const std::string target = inPlace ? name : name + "_altered";
    if (!inPlace)
        connection.exec("ALTER TABLE " + table.storageName() + " ADD COLUMN " + storageColumn(target, column));
    Prepared& update = connection.prepare("UPDATE " + table.storageName() + " SET " + target + " = ? WHERE rowid = ?");
    // Each pair gives a rowid and the value to store for it. The reset after each step lets the
    // one cached statement run again for the next row.
    for (const auto& [rowid, value] : values) {
        update.bindValue(1, value);
        update.bind(2, rowid);
        update.step();
        update.reset();
    }
    if (!inPlace) {
        connection.exec("ALTER TABLE " + table.storageName() + " DROP COLUMN " + name);
        connection.exec("ALTER TABLE " + table.storageName() + " RENAME COLUMN " + target + " TO " + name);
    }
    Prepared& define = connection.prepare(
        "UPDATE orvo_columns SET type = ?, length = ?, precision = ?, scale = ?, nullable = ? "
        "WHERE table_id = ? AND ordinal = ?");
    bindColumnType(define, 1, column);
    define.bind(6, table.id);
    define.bind(7, static_cast<std::int64_t>(ordinal));
    define.step();
    // The in-place path runs no SQLite DDL, so the cookie must be moved explicitly for the changed
    // orvo_columns row to be noticed.
    touchSchema(connection);
}

void addKey(Connection& connection, const TableInfo& table, const KeyInfo& key) {
    // The stored name becomes both the orvo_keys primary key and the SQLite index name. The index
    // is a plain CREATE INDEX even for unique keys, so SQLite does not enforce uniqueness here.
    const std::string stored = storedKeyName(table, key);
    Prepared& insert = connection.prepare("INSERT INTO orvo_keys VALUES (?, ?, ?, ?, ?, ?)");
    insert.bindText(1, stored);
    insert.bindText(2, key.name);
    insert.bind(3, table.id);
    insert.bind(4, keyKind(key));
    insert.bind(5, key.clustered);
    insert.bindText(6, joinOrdinals(key.columns));
    insert.step();
    connection.exec("CREATE INDEX " + keyIndexName(stored) + " ON " + table.storageName() + "(" +
                    columnList(key.columns) + ")");
}

void dropIndex(Connection& connection, const TableInfo& table, const KeyInfo& index) {
    // Must compute the same stored name as addKey, table-id prefix included. IF EXISTS makes a
    // missing SQLite index harmless.
    const std::string stored = storedKeyName(table, index);
    Prepared& remove = connection.prepare("DELETE FROM orvo_keys WHERE folded = ?");
    remove.bindText(1, stored);
    remove.step();
    connection.exec("DROP INDEX IF EXISTS " + keyIndexName(stored));
}

void addForeignKey(Connection& connection, const ForeignKeyInfo& key) {
    // Columns and referenced columns are stored as comma lists. The index is created on the
    // referencing columns of storage table "r" followed by the referencing table's id.
    Prepared& insert = connection.prepare("INSERT INTO orvo_foreign_keys VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bindText(1, foldName(key.name));
    insert.bindText(2, key.name);
    insert.bind(3, key.tableId);
    insert.bindText(4, joinOrdinals(key.columns));
    insert.bind(5, key.referencedTableId);
    insert.bindText(6, joinOrdinals(key.referencedColumns));
    insert.bind(7, key.enabled);
    insert.bind(8, key.trusted);
    insert.step();
    connection.exec("CREATE INDEX " + foreignIndexName(key.name) + " ON r" + std::to_string(key.tableId) + "(" +
                    columnList(key.columns) + ")");
}

void addCheck(Connection& connection, const TableInfo& table, const CheckInfo& check) {
    // Creates orvo_checks first, since it may not exist yet, then touches the schema because only
    // a catalog row is added.
    connection.exec(kChecksSchema);
    Prepared& insert = connection.prepare("INSERT INTO orvo_checks VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bindText(1, foldName(check.name));
    insert.bindText(2, check.name);
    insert.bind(3, table.id);
    insert.bindText(4, check.sql);
    insert.bind(5, static_cast<std::int64_t>(check.column));
    insert.bind(6, check.enabled);
    insert.bind(7, check.trusted);
    insert.step();
    touchSchema(connection);
}

// Sets both the enabled and trusted flags of the CHECK constraint with the folded name.
void setCheckState(Connection& connection, std::string_view name, bool enabled, bool trusted) {
    setConstraintState(connection, "orvo_checks", name, enabled, trusted);
}

void dropConstraint(Connection& connection, std::string_view name) {
    // The name may be a key, a foreign key, a CHECK constraint or a named default, so every store
    // is cleared of it. orvo_checks is created first so its DELETE cannot fail, and both possible
    // SQLite indexes are dropped with IF EXISTS.
    connection.exec(kChecksSchema);
    for (const char* sql : {"DELETE FROM orvo_keys WHERE folded = ?", "DELETE FROM orvo_foreign_keys WHERE folded = ?",
                            "DELETE FROM orvo_checks WHERE folded = ?"}) {
        Prepared& remove = connection.prepare(sql);
        remove.bindText(1, foldName(name));
        remove.step();
    }
    // NOCASE folds ASCII letters only, as foldName does.
    Prepared& noDefault = connection.prepare(
        "UPDATE orvo_columns SET default_sql = NULL, default_name = NULL WHERE default_name = ? COLLATE NOCASE");
    noDefault.bindText(1, name);
    noDefault.step();
    connection.exec("DROP INDEX IF EXISTS " + keyIndexName(name));
    connection.exec("DROP INDEX IF EXISTS " + foreignIndexName(name));
}

// Sets both the enabled and trusted flags of the foreign key with the folded name.
void setForeignKeyState(Connection& connection, std::string_view name, bool enabled, bool trusted) {
    setConstraintState(connection, "orvo_foreign_keys", name, enabled, trusted);
}

void dropTable(Connection& connection, const TableInfo& table) {
    // Dropping the storage table also drops the SQLite indexes on it, including the foreign-key
    // indexes. The rows that the table owns are then removed from each catalog table.
    connection.exec("DROP TABLE " + table.storageName());
    connection.exec(kChecksSchema);
    for (const char* sql :
         {"DELETE FROM orvo_triggers WHERE table_id = ?", "DELETE FROM orvo_keys WHERE table_id = ?",
          "DELETE FROM orvo_checks WHERE table_id = ?", "DELETE FROM orvo_columns WHERE table_id = ?",
          "DELETE FROM orvo_foreign_keys WHERE table_id = ?", "DELETE FROM orvo_tables WHERE id = ?"}) {
        Prepared& p = connection.prepare(sql);
        p.bind(1, table.id);
        p.step();
    }
}

void createTrigger(Connection& connection, const TableInfo& table, const TriggerInfo& trigger) {
    // Stores the body as text, and load parses it. The creation time is Unix seconds.
    Prepared& insert = connection.prepare("INSERT INTO orvo_triggers VALUES (?, ?, ?, ?, ?, ?, strftime('%s', 'now'))");
    insert.bindText(1, foldName(trigger.name));
    insert.bindText(2, trigger.name);
    insert.bind(3, table.id);
    insert.bind(4, trigger.events);
    insert.bind(5, trigger.enabled);
    insert.bindText(6, trigger.body);
    insert.step();
}

void dropTrigger(Connection& connection, std::string_view name) {
    // A name that matches no trigger deletes nothing.
    Prepared& remove = connection.prepare("DELETE FROM orvo_triggers WHERE folded = ?");
    remove.bindText(1, foldName(name));
    remove.step();
}

void setTriggerEnabled(Connection& connection, const TableInfo& table, std::string_view name, bool enabled) {
    // The folded name is bound twice. A name whose folded form is empty matches every trigger of
    // the table, and any other name matches only that trigger of the table.
    Prepared& update =
        connection.prepare("UPDATE orvo_triggers SET enabled = ? WHERE table_id = ? AND (? = '' OR folded = ?)");
    update.bind(1, enabled);
    update.bind(2, table.id);
    update.bindText(3, foldName(name));
    update.bindText(4, foldName(name));
    update.step();
}

// Returns nullopt both when no row has the id and when current is NULL, which is how createTable
// leaves it.
std::optional<std::int64_t> storedIdentity(Connection& connection, std::int64_t tableId) {
    Prepared& p = connection.prepare("SELECT current FROM orvo_tables WHERE id = ?");
    p.bind(1, tableId);
    std::optional<std::int64_t> current;
    if (p.step() && !p.isNull(0)) current = p.integer(0);
    p.reset();
    return current;
}

// Writes the table's current identity value, and storedIdentity reads it back.
void storeIdentity(Connection& connection, std::int64_t tableId, std::optional<std::int64_t> value) {
    Prepared& p = connection.prepare("UPDATE orvo_tables SET current = ? WHERE id = ?");
    if (value) p.bind(1, *value);
    p.bind(2, tableId);
    p.step();
}

std::int64_t storedTimestamp(Connection& connection) {
    // The step result goes unchecked, so this relies on the dbts row that initCatalog inserts.
    Prepared& read = connection.prepare("SELECT value FROM orvo_state WHERE name = 'dbts'");
    read.step();
    const std::int64_t stored = read.integer(0);
    read.reset();
    return stored;
}

void storeTimestamp(Connection& connection, std::int64_t value) {
    // Overwrites the single dbts row that initCatalog seeds and storedTimestamp reads.
    Prepared& update = connection.prepare("UPDATE orvo_state SET value = ? WHERE name = 'dbts'");
    update.bind(1, value);
    update.step();
}

}  // namespace orvo::sandbox::sql
