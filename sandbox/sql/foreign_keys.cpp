// FOREIGN KEY constraints: their definition and their enforcement (NO
// ACTION), which runs after the statement's rows are written.
#include <algorithm>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// Compares the two column lists as sorted copies, so order does not matter: {2, 1} equals {1, 2},
// but {1, 1} does not equal {1}.
bool sameColumns(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> x = a, y = b;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// An empty CHANGED counts as every column changed. Otherwise it is true when any key column
// appears in CHANGED: columns {3} with changed {1, 3} gives true, and with changed {1} gives
// false, so the key is skipped.
bool touches(const std::vector<int>& columns, const std::vector<int>& changed) {
    return changed.empty() || std::any_of(columns.begin(), columns.end(), [&](int c) {
               return std::find(changed.begin(), changed.end(), c) != changed.end();
           });
}

// The referencing rows of KEY (aliased a) that hold a whole value.
std::string heldByAll(const ForeignKeyInfo& key) {
    // Key columns {2, 4} give " AND a.c2 IS NOT NULL AND a.c4 IS NOT NULL". A row with any NULL in
    // its key is therefore never reported as an orphan.
    std::string sql;
    for (int c : key.columns) sql += " AND a.c" + std::to_string(c) + " IS NOT NULL";
    return sql;
}

// NOT EXISTS a row of REFERENCED (aliased b) with the value of row a.
std::string noReferencedRow(const ForeignKeyInfo& key, const TableInfo& referenced) {
    // "WHERE 1" lets every condition be appended with " AND". Columns are paired by position, so
    // this relies on columns and referencedColumns having equal sizes, which makeForeignKey
    // checks.
    std::string sql = " AND NOT EXISTS (SELECT 1 FROM " + referenced.storageName() + " AS b WHERE 1";
    for (std::size_t i = 0; i < key.columns.size(); ++i)
        sql += " AND b.c" + std::to_string(key.referencedColumns[i]) + " = a.c" + std::to_string(key.columns[i]);
    return sql + ")";
}

// Rows of TABLE whose COLUMNS equal the bound values ?1, ?2, ...
std::string rowsHolding(const TableInfo& table, const std::vector<int>& columns) {
    // Placeholders are numbered from 1 in the order of COLUMNS, matching the bindValue(i + 1)
    // calls in checkHeldKeys. LIMIT 1 is enough because only existence is read.
    std::string sql = "SELECT 1 FROM " + table.storageName() + " WHERE 1";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += " AND c" + std::to_string(columns[i]) + " = ?" + std::to_string(i + 1);
    return sql + " LIMIT 1";
}

// Resetting after the single step lets the same prepared statement be rebound and stepped again,
// as checkReferences does for each rowid.
bool found(Prepared& query) {
    const bool any = query.step();
    query.reset();
    return any;
}

}  // namespace

// Column names become ordinals on both sides, and an unnamed constraint gets a generated name from
// its first column and ORDINAL. The referenced columns default to the primary key's. The key is
// rejected unless the counts match, each pair has the same type, and the referenced columns form
// one of the referenced table's keys.
ForeignKeyInfo Executor::makeForeignKey(const TableInfo& table, const KeyConstraintDef& def, std::size_t ordinal) {
    ForeignKeyInfo key;
    key.name = def.name.empty()
                   ? generatedConstraintName(ConstraintKind::ForeignKey, table.name, def.columns[0], ordinal)
                   : def.name;
    key.tableId = table.id;
    for (const std::string& name : def.columns) {
        const int column = table.findColumn(name);
        if (column < 0) throw errors::foreignKeyColumn(key.name, name, table.name, false);
        key.columns.push_back(column);
    }
    if (!def.references.database.empty() && foldName(def.references.database) != foldName(session_.current->name))
        throw errors::unsupported("names of another database");
    // A reference to the table being defined is matched by folded name and resolved to TABLE
    // itself instead of being looked up in the catalog.
    const bool self = foldName(def.references.name) == foldName(table.name);
    std::shared_ptr<const TableInfo> found = self ? nullptr : catalog()->find(def.references.name);
    if (!self && !found) throw errors::foreignKeyTable(key.name, def.references.name);
    const TableInfo& referenced = self ? table : *found;
    key.referencedTableId = referenced.id;
    const auto primary =
        std::find_if(referenced.keys.begin(), referenced.keys.end(), [](const KeyInfo& k) { return k.primary; });
    // Without explicit referenced columns the primary key's columns are taken, and the loop below
    // then adds nothing.
    if (def.referencedColumns.empty()) {
        if (primary == referenced.keys.end())
            throw errors::noCandidateKey(referenced.owner + "." + referenced.name, key.name);
        key.referencedColumns = primary->columns;
    }
    for (const std::string& name : def.referencedColumns) {
        const int column = referenced.findColumn(name);
        if (column < 0) throw errors::foreignKeyColumn(key.name, name, referenced.name, true);
        key.referencedColumns.push_back(column);
    }
    // The count is checked before the type loop, which indexes both lists by the same i.
    if (key.columns.size() != key.referencedColumns.size()) throw errors::foreignKeyColumnCount(table.name);
    for (std::size_t i = 0; i < key.columns.size(); ++i) {
        const ColumnInfo& from = table.columns[static_cast<std::size_t>(key.columns[i])];
        const ColumnInfo& to = referenced.columns[static_cast<std::size_t>(key.referencedColumns[i])];
        // Only the type id is compared, plus precision and scale for exact numerics. So
        // decimal(10,2) against decimal(10,3) is refused, while lengths of other types are not
        // compared.
        const bool sameType = from.type.id == to.type.id &&
                              (!isExactNumeric(from.type.id) ||
                               (from.type.precision == to.type.precision && from.type.scale == to.type.scale));
        if (!sameType)
            throw errors::foreignKeyType(referenced.name + "." + to.name, table.name + "." + from.name, key.name);
    }
    // The referenced columns must be exactly the columns of some key of the referenced table,
    // primary or not, in any order.
    if (std::none_of(referenced.keys.begin(), referenced.keys.end(),
                     [&](const KeyInfo& k) { return sameColumns(k.columns, key.referencedColumns); }))
        throw errors::noCandidateKey(referenced.owner + "." + referenced.name, key.name);
    return key;
}

// For each enabled key of TABLE whose columns the statement touched, one query per written rowid
// looks for a row that holds a whole key value with no matching parent row. The first such row
// throws.
void Executor::checkReferences(const TableInfo& table, const std::vector<std::int64_t>& rowids,
                               const std::vector<int>& changed, std::string_view statement) {
    for (const ForeignKeyInfo& key : table.foreignKeys) {
        if (!key.enabled || !touches(key.columns, changed)) continue;
        // For a self-reference, referenced stays null and the parent rows come from TABLE itself.
        // The null is also what passes the self flag (!referenced) to the error.
        const auto referenced =
            key.referencedTableId == table.id ? nullptr : catalog()->findById(key.referencedTableId);
        const TableInfo& parent = referenced ? *referenced : table;
        Prepared& orphan = connection().prepare("SELECT 1 FROM " + table.storageName() + " AS a WHERE a.rowid = ?" +
                                                heldByAll(key) + noReferencedRow(key, parent));
        for (std::int64_t rowid : rowids) {
            checkCancelled();
            orphan.bind(1, rowid);
            if (!found(orphan)) continue;
            // The column name is reported only for a single-column key and is empty otherwise.
            const std::string column = key.referencedColumns.size() == 1
                                           ? parent.columns[static_cast<std::size_t>(key.referencedColumns[0])].name
                                           : std::string();
            throw errors::foreignKeyConflict(statement, errors::ConflictSide::ForeignKey, !referenced, key.name,
                                             session_.current->name, parent.owner + "." + parent.name, column);
        }
    }
}

// Collects, for each enabled key that references TABLE and whose referenced columns were touched,
// the key value of each given row. Values containing a NULL are dropped, because rows with a NULL
// key are never checked (see heldByAll).
std::vector<Executor::HeldKey> Executor::heldKeys(const TableInfo& table, const std::vector<StoredRow>& rows,
                                                  const std::vector<int>& changed) {
    std::vector<HeldKey> held;
    for (const ForeignKeyInfo& key : table.referencedBy) {
        if (!key.enabled || !touches(key.referencedColumns, changed)) continue;
        for (const StoredRow& row : rows) {
            HeldKey value{&key, {}};
            for (int c : key.referencedColumns) value.values.push_back(row.values[static_cast<std::size_t>(c)]);
            if (std::none_of(value.values.begin(), value.values.end(), [](const Value& v) { return isNull(v); }))
                held.push_back(std::move(value));
        }
    }
    return held;
}

// A held value passes if some row of TABLE still holds it after the write, for example an
// unchanged update or a duplicate. Otherwise it conflicts only if a referencing row holds it.
// Deleting parent 5 while a child has 5 and no other parent row holds 5 throws here.
void Executor::checkHeldKeys(const TableInfo& table, const std::vector<HeldKey>& held, std::string_view statement) {
    for (const HeldKey& value : held) {
        checkCancelled();
        const ForeignKeyInfo& key = *value.key;
        Prepared& kept = connection().prepare(rowsHolding(table, key.referencedColumns));
        for (std::size_t i = 0; i < value.values.size(); ++i) kept.bindValue(static_cast<int>(i + 1), value.values[i]);
        if (found(kept)) continue;
        const auto referencing = key.tableId == table.id ? nullptr : catalog()->findById(key.tableId);
        const TableInfo& child = referencing ? *referencing : table;
        Prepared& holder = connection().prepare(rowsHolding(child, key.columns));
        for (std::size_t i = 0; i < value.values.size(); ++i)
            holder.bindValue(static_cast<int>(i + 1), value.values[i]);
        if (!found(holder)) continue;
        const std::string column =
            key.columns.size() == 1 ? child.columns[static_cast<std::size_t>(key.columns[0])].name : std::string();
        throw errors::foreignKeyConflict(statement, errors::ConflictSide::Reference, !referencing, key.name,
                                         session_.current->name, child.owner + "." + child.name, column);
    }
}

// Scans the whole referencing table rather than given rows, stopping at the first orphan. It
// reports the conflict as an ALTER TABLE, and the self flag comes from comparing the two table
// ids.
void Executor::checkAllReferences(const ForeignKeyInfo& key) {
    const auto table = catalog()->findById(key.tableId);
    const auto referenced = catalog()->findById(key.referencedTableId);
    Prepared& orphan = connection().prepare("SELECT 1 FROM " + table->storageName() + " AS a WHERE 1" + heldByAll(key) +
                                            noReferencedRow(key, *referenced) + " LIMIT 1");
    if (!found(orphan)) return;
    const std::string column = key.referencedColumns.size() == 1
                                   ? referenced->columns[static_cast<std::size_t>(key.referencedColumns[0])].name
                                   : std::string();
    throw errors::foreignKeyConflict("ALTER TABLE", errors::ConflictSide::ForeignKey,
                                     key.tableId == key.referencedTableId, key.name, session_.current->name,
                                     referenced->owner + "." + referenced->name, column);
}

}  // namespace orvo::sandbox::sql
