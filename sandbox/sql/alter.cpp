// ALTER TABLE: columns and constraints added, constraints dropped, foreign
// keys switched off and on. Each runs in one statement transaction, so a
// failure or a later ROLLBACK undoes it whole.
#include <set>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

bool hasRows(Connection& connection, const TableInfo& table) {
    Prepared& any = connection.prepare("SELECT 1 FROM " + table.storageName() + " LIMIT 1");
    const bool found = any.step();
    any.reset();
    return found;
}

}  // namespace

void Executor::execute(const AlterTableStmt& s) {
    std::shared_ptr<const TableInfo> table;
    try {
        table = resolveTarget(s.table);
    } catch (const SqlException& error) {
        if (error.number != 208) throw;
        throw errors::alterMissingTable(s.table.name);
    }
    Connection& conn = connection();
    StatementTransaction transaction(conn, true);
    verifyCatalog();
    schemaChanged(*session_.current);
    switch (s.action) {
    case AlterTableStmt::Action::Add: alterAdd(s, *table); break;
    case AlterTableStmt::Action::DropConstraint: alterDropConstraints(s, *table); break;
    case AlterTableStmt::Action::CheckConstraint:
    case AlterTableStmt::Action::NocheckConstraint: alterCheckConstraints(s, *table); break;
    case AlterTableStmt::Action::AlterColumn: alterColumnType(s, table); break;
    }
    transaction.commit();
    schemaChanged(*session_.current);
    compiledWith_.reset();
    done(std::nullopt);
}

// New columns take NULL in existing rows, or their DEFAULT when they are
// NOT NULL; new foreign keys check the rows unless WITH NOCHECK.
void Executor::alterAdd(const AlterTableStmt& s, const TableInfo& table) {
    Connection& conn = connection();
    TableInfo altered = table;
    const bool filled = hasRows(conn, table);
    for (const ColumnDef& def : s.columns) {
        if (altered.findColumn(def.name) >= 0) throw errors::duplicateColumn(def.name, table.name);
        ColumnInfo column = makeColumn(def, altered.columns.size(), table.name);
        if (column.identity || column.type.id == TypeId::Timestamp)
            throw errors::unsupported("ALTER TABLE ADD of identity and timestamp columns");
        if (filled && !column.nullable && !column.defaultExpr) throw errors::columnNotAddable(def.name, table.name);
        addColumn(conn, altered, column);
        altered.columns.push_back(std::move(column));
        const int ordinal = static_cast<int>(altered.columns.size() - 1);
        if (filled && !altered.columns.back().nullable) {
            Prepared& fill =
                conn.prepare("UPDATE " + altered.storageName() + " SET c" + std::to_string(ordinal) + " = ?");
            fill.bindValue(1, defaultValue(altered, ordinal, false));
            fill.step();
        }
    }
    const std::shared_ptr<const Catalog> current = catalog();
    std::set<std::string> names;
    auto claimName = [&](const std::string& name) {
        if (current->objectExists(name) || !names.insert(foldName(name)).second)
            throw errors::constraintNotCreated(errors::objectExists(name));
    };
    const std::size_t existing = table.keys.size() + table.foreignKeys.size() + table.checks.size();
    for (std::size_t k = 0; k < s.constraints.size(); ++k) {
        const KeyConstraintDef& def = s.constraints[k];
        if (def.kind == ConstraintKind::ForeignKey) {
            ForeignKeyInfo key = makeForeignKey(altered, def, existing + k);
            claimName(key.name);
            key.trusted = s.withCheck.value_or(true);
            if (key.trusted) checkAllReferences(key);
            addForeignKey(conn, key);
            altered.foreignKeys.push_back(std::move(key));
        } else if (def.kind == ConstraintKind::Check) {
            CheckInfo check = makeCheck(altered, def, existing + k);
            claimName(check.name);
            check.trusted = s.withCheck.value_or(true);
            if (check.trusted) checkAllRows(std::make_shared<const TableInfo>(altered), check);
            addCheck(conn, altered, check);
            altered.checks.push_back(std::move(check));
        } else {
            KeyInfo key = makeKey(altered, def, existing + k, [&](int column) {
                return altered.columns[static_cast<std::size_t>(column)].nullable;
            });
            claimName(key.name);
            if (const auto value = duplicateKeyValue(conn, altered, key, exprContext()))
                throw errors::constraintNotCreated(
                    errors::duplicateKeyFound(altered.owner + "." + altered.name, key.name, *value));
            addKey(conn, altered, key);
            altered.keys.push_back(std::move(key));
        }
    }
}

void Executor::alterDropConstraints(const AlterTableStmt& s, const TableInfo& table) {
    Connection& conn = connection();
    for (const std::string& name : s.names) {
        const std::string folded = foldName(name);
        const auto key = std::find_if(table.keys.begin(), table.keys.end(),
                                      [&](const KeyInfo& k) { return foldName(k.name) == folded; });
        const bool foreign = std::any_of(table.foreignKeys.begin(), table.foreignKeys.end(),
                                         [&](const ForeignKeyInfo& k) { return foldName(k.name) == folded; });
        const bool byDefault = std::any_of(table.columns.begin(), table.columns.end(), [&](const ColumnInfo& c) {
            return !c.defaultName.empty() && foldName(c.defaultName) == folded;
        });
        const bool check = std::any_of(table.checks.begin(), table.checks.end(),
                                       [&](const CheckInfo& c) { return foldName(c.name) == folded; });
        if (key == table.keys.end() && !foreign && !byDefault && !check) throw errors::notAConstraint(name);
        if (key != table.keys.end()) {
            for (const ForeignKeyInfo& reference : table.referencedBy) {
                if (reference.referencedColumns != key->columns &&
                    !std::is_permutation(reference.referencedColumns.begin(), reference.referencedColumns.end(),
                                         key->columns.begin(), key->columns.end()))
                    continue;
                const auto holder = reference.tableId == table.id ? nullptr : catalog()->findById(reference.tableId);
                throw errors::keyReferenced(key->name, holder ? holder->name : table.name, reference.name);
            }
        }
        dropConstraint(conn, name);
    }
}

// NOCHECK turns the foreign keys and CHECK constraints off; CHECK turns
// them on, and WITH CHECK first checks every row against them.
void Executor::alterCheckConstraints(const AlterTableStmt& s, const TableInfo& table) {
    const bool enable = s.action == AlterTableStmt::Action::CheckConstraint;
    const bool validate = enable && s.withCheck.value_or(false);
    std::vector<const ForeignKeyInfo*> keys;
    std::vector<const CheckInfo*> checks;
    if (s.all) {
        for (const ForeignKeyInfo& key : table.foreignKeys) keys.push_back(&key);
        for (const CheckInfo& check : table.checks) checks.push_back(&check);
    }
    for (const std::string& name : s.names) {
        const auto named = [&](const auto& c) { return foldName(c.name) == foldName(name); };
        const auto key = std::find_if(table.foreignKeys.begin(), table.foreignKeys.end(), named);
        const auto check = std::find_if(table.checks.begin(), table.checks.end(), named);
        if (key != table.foreignKeys.end())
            keys.push_back(&*key);
        else if (check != table.checks.end())
            checks.push_back(&*check);
        else
            throw std::any_of(table.keys.begin(), table.keys.end(), named) ? errors::notToggleable(name)
                                                                           : errors::constraintMissing(name);
    }
    for (const ForeignKeyInfo* key : keys) {
        if (validate) checkAllReferences(*key);
        setForeignKeyState(connection(), key->name, enable, enable && (validate || key->trusted));
    }
    const auto current = catalog()->find(table.name);
    for (const CheckInfo* check : checks) {
        if (validate) checkAllRows(current, *check);
        setCheckState(connection(), check->name, enable, enable && (validate || check->trusted));
    }
}

// The column's values are converted as an assignment converts them (8152
// for a value that no longer fits, 515 for a NULL where NOT NULL is asked
// for); without NULL or NOT NULL the column allows NULL, as SQL Server's
// default for new columns has it.
void Executor::alterColumnType(const AlterTableStmt& s, const std::shared_ptr<const TableInfo>& table) {
    const ColumnDef& def = s.columns.front();
    const int ordinal = table->findColumn(def.name);
    if (ordinal < 0) throw errors::alterColumnMissing(def.name, table->name);
    const ColumnInfo& old = table->columns[static_cast<std::size_t>(ordinal)];
    ColumnInfo column = makeColumn(def, static_cast<std::size_t>(ordinal), table->name);
    if (old.identity || old.type.id == TypeId::Timestamp || column.type.id == TypeId::Timestamp)
        throw errors::unsupported("ALTER COLUMN of identity and timestamp columns");
    column.name = old.name;
    if (const std::string dependent = dependentObject(table, ordinal, column); !dependent.empty())
        throw errors::columnDependency(dependent, def.name);
    if (auto refused = checkConversion(old.type, column.type, ConversionMode::Assignment)) throw SqlException(*refused);
    const ExprContext context = exprContext();
    std::vector<std::pair<std::int64_t, Value>> values;
    readStored(*table, std::nullopt, [&](StoredRow& row) {
        const Value& v = row.values[static_cast<std::size_t>(ordinal)];
        if (isNull(v) && !column.nullable) throw errors::nullNotAllowed(column.name, qualifiedName(*table), true);
        values.emplace_back(row.rowid, convertOrThrow(v, old.type, column.type, ConversionMode::Assignment, context));
        return true;
    });
    alterColumn(connection(), *table, ordinal, column, values);
}

// SQL Server lets a key or index column change only into a longer string
// or binary of the same varying type, NULL-ability kept; any other
// constraint and a DEFAULT hold the column as it is.
std::string Executor::dependentObject(const std::shared_ptr<const TableInfo>& table, int ordinal,
                                      const ColumnInfo& column) {
    const ColumnInfo& old = table->columns[static_cast<std::size_t>(ordinal)];
    const bool varying =
        old.type.id == TypeId::VarChar || old.type.id == TypeId::NVarChar || old.type.id == TypeId::VarBinary;
    const bool widened = varying && column.type.id == old.type.id && !isMaxType(old.type) && !isMaxType(column.type) &&
                         column.type.length >= old.type.length && column.nullable == old.nullable;
    const auto holds = [&](const std::vector<int>& columns) {
        return std::find(columns.begin(), columns.end(), ordinal) != columns.end();
    };
    for (const std::vector<KeyInfo>* list : {&table->keys, &table->indexes})
        for (const KeyInfo& key : *list)
            if (holds(key.columns) && !widened) return key.name;
    for (const ForeignKeyInfo& key : table->foreignKeys)
        if (holds(key.columns)) return key.name;
    for (const ForeignKeyInfo& key : table->referencedBy)
        if (key.referencedTableId == table->id && holds(key.referencedColumns)) return key.name;
    if (std::string check = checkReading(table, ordinal); !check.empty()) return check;
    return old.defaultName;
}

}  // namespace orvo::sandbox::sql
