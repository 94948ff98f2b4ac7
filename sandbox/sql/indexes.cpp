// CREATE INDEX and DROP INDEX. An index belongs to its table (two tables
// may each have one of a name) and is no object of its own; a unique one
// is enforced like a UNIQUE constraint, with 2601 instead of 2627.
#include <algorithm>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// This is the owner.name form used in the index error messages.
std::string dottedName(const TableInfo& table) { return table.owner + "." + table.name; }

// The key or index of TABLE named NAME (case-insensitive), or null.
const KeyInfo* findIndex(const TableInfo& table, std::string_view name) {
    // Keys are searched before indexes, so a name is taken whether a constraint or an index
    // already holds it.
    for (const std::vector<KeyInfo>* list : {&table.keys, &table.indexes})
        for (const KeyInfo& key : *list)
            if (sameName(key.name, name)) return &key;
    return nullptr;
}

}  // namespace

std::optional<std::string> duplicateKeyValue(Connection& connection, const TableInfo& table, const KeyInfo& key,
                                             const ExprContext& context) {
    std::string columns;
    // Storage columns are named c plus their ordinal: key columns {0, 2} give "c0, c2".
    for (int c : key.columns) columns += (columns.empty() ? "c" : ", c") + std::to_string(c);
    // This finds the first group of key values held by more than one row. Under GROUP BY, NULLs
    // group together, so two NULL keys count as a duplicate.
    Prepared& duplicate = connection.prepare("SELECT " + columns + " FROM " + table.storageName() + " GROUP BY " +
                                             columns + " HAVING count(*) > 1 LIMIT 1");
    if (!duplicate.step()) {
        // The statement is reset on both paths, so a later step starts afresh.
        duplicate.reset();
        return std::nullopt;
    }
    std::string value;
    const SqlType text{TypeId::NVarChar, 4000};
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        const SqlType& type = table.columns[static_cast<std::size_t>(key.columns[i])].type;
        const Value v = duplicate.value(static_cast<int>(i), type);
        value += i ? ", " : "";
        // Each key value is rendered as nvarchar(4000), with NULL shown as <NULL>, and the values
        // are joined by ", " for the 1505 message.
        value += isNull(v) ? "<NULL>"
                           : std::get<Text>(convertOrThrow(v, type, text, ConversionMode::Explicit, context)).utf8;
    }
    duplicate.reset();
    return value;
}

// The index is checked against the rows the table holds (1505 for a
// unique one over duplicates) and stored with them in one statement
// transaction.
void Executor::execute(const CreateIndexStmt& s) {
    // Only the current database can be named.
    if (!s.table.database.empty() && !sameName(s.table.database, session_.current->name))
        throw errors::unsupported("names of another database");
    const auto table = catalog()->find(s.table.name);
    if (!table) throw errors::objectNotFound(s.table.name);
    KeyInfo index;
    index.name = s.name;
    index.primary = false;
    index.index = true;
    index.unique = s.unique;
    index.clustered = s.clustered.value_or(false);
    for (const std::string& name : s.columns) {
        const int ordinal = table->findColumn(name);
        if (ordinal < 0) throw errors::keyColumnMissing(name, table->name);
        const ColumnInfo& column = table->columns[static_cast<std::size_t>(ordinal)];
        if (isLongType(column.type) || column.type.id == TypeId::Xml)
            throw errors::invalidKeyColumn(column.name, table->name);
        if (std::find(index.columns.begin(), index.columns.end(), ordinal) != index.columns.end())
            throw errors::columnListedTwiceInIndex(name);
        index.columns.push_back(ordinal);
    }
    // The name clash is checked after the column checks, so column errors are reported first.
    if (findIndex(*table, s.name)) throw errors::indexExists(s.name, dottedName(*table));
    // A table may have one clustered key or index in all, whether it is a constraint or an index.
    if (index.clustered)
        for (const std::vector<KeyInfo>* list : {&table->keys, &table->indexes})
            for (const KeyInfo& other : *list)
                if (other.clustered) throw errors::secondClusteredIndex(dottedName(*table), other.name);
    changeCatalog([&](Connection& conn) {
        // The duplicate scan runs inside the same changeCatalog call as addKey, so a failure
        // throws before the index is added.
        if (index.unique)
            if (const auto value = duplicateKeyValue(conn, *table, index, exprContext()))
                throw errors::duplicateKeyFound(dottedName(*table), index.name, *value);
        addKey(conn, *table, index);
    });
    compiledWith_.reset();
    done(std::nullopt);
}

void Executor::execute(const DropIndexStmt& s) {
    for (const auto& [tableName, name] : s.indexes) {
        const std::string written = tableName.name + "." + name;
        const auto table = catalog()->find(tableName.name);
        const KeyInfo* index = table ? findIndex(*table, name) : nullptr;
        if (!index) throw errors::cannotDropIndex(written);
        // Keys that back PRIMARY KEY or UNIQUE constraints cannot be dropped this way; the primary
        // flag chooses the message.
        if (!index->index) throw errors::constraintIndex(written, index->primary);
        // Each index is dropped in its own changeCatalog call, so indexes earlier in the list stay
        // dropped when a later one fails.
        changeCatalog([&](Connection& conn) { dropIndex(conn, *table, *index); });
        compiledWith_.reset();
    }
    done(std::nullopt);
}

}  // namespace orvo::sandbox::sql
