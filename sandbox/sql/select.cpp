#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/compare.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

template <class T>
T orThrow(Result<T> result) {
    if (!result) throw SqlException(result.error());
    return std::move(result).value();
}

std::string exposedName(const Source& source) { return source.alias.empty() ? source.table->name : source.alias; }

// True when A and B are the same expression, as GROUP BY matches the
// expressions of a select list with its own.
bool sameExpr(const BoundExpr& a, const BoundExpr& b) {
    if (a.kind != b.kind || a.source != b.source || a.column != b.column || a.op != b.op || a.function != b.function ||
        a.builtin != b.builtin || a.negated != b.negated || !(a.type == b.type) || !(a.constant == b.constant) ||
        a.subquery || b.subquery || a.args.size() != b.args.size())
        return false;
    for (std::size_t i = 0; i < a.args.size(); ++i)
        if (!sameExpr(a.args[i], b.args[i])) return false;
    return true;
}

// The first reference to a column of the sources from OWN on that is
// neither inside an aggregate nor inside an expression of GROUP_BY, if any
// (the columns of an outer query are constant).
const BoundExpr* ungroupedColumn(const BoundExpr& e, std::size_t own, const std::vector<BoundExpr>& groupBy) {
    if (e.aggregate >= 0) return nullptr;
    if (std::any_of(groupBy.begin(), groupBy.end(), [&](const BoundExpr& key) { return sameExpr(e, key); }))
        return nullptr;
    if (e.kind == ExprKind::Column && e.source >= static_cast<int>(own)) return &e;
    for (const BoundExpr& a : e.args)
        if (const BoundExpr* c = ungroupedColumn(a, own, groupBy)) return c;
    return nullptr;
}

// ORDER BY's ITEM with its direction, and the select-list item it names
// when it is a position among ITEMS (108 beyond them).
SelectPlan::Order orderOf(const OrderItem& item, std::size_t items) {
    SelectPlan::Order order;
    order.descending = item.descending;
    if (item.expr->kind != ExprKind::Integer) return order;
    const std::int64_t position = std::stoll(item.expr->text);
    if (position < 1 || position > static_cast<std::int64_t>(items)) throw errors::orderByPosition(position);
    order.item = static_cast<int>(position - 1);
    return order;
}

// Adds the columns of COLUMNS that PLAN does not list yet to its outer
// references.
void addOuterReferences(SelectPlan& plan, const std::vector<BoundExpr>& columns) {
    for (const BoundExpr& column : columns)
        if (std::none_of(plan.outerReferences.begin(), plan.outerReferences.end(),
                         [&](const BoundExpr& k) { return k.source == column.source && k.column == column.column; }))
            plan.outerReferences.push_back(column);
}

bool isOuterJoined(const SelectPlan& plan, std::size_t source) { return plan.joins[source] == JoinKind::Left; }

// Both conditions, either of them, or none.
std::optional<BoundExpr> conjunction(const std::optional<BoundExpr>& a, const std::optional<BoundExpr>& b) {
    if (!a || !b) return a ? a : b;
    BoundExpr both;
    both.kind = ExprKind::And;
    both.args = {*a, *b};
    return both;
}

// "alias.column" of a column reference, as messages name it.
std::string qualifiedColumn(const std::vector<Source>& sources, const BoundExpr& column) {
    const Source& source = sources[static_cast<std::size_t>(column.source)];
    return exposedName(source) + "." + source.table->columns[static_cast<std::size_t>(column.column)].name;
}

// The highest source an expression reads a column of; -1 for none, and
// past every source for aggregates.
int lastSource(const BoundExpr& e) {
    if (e.aggregate >= 0) return std::numeric_limits<int>::max();
    int last = e.kind == ExprKind::Column ? e.source : -1;
    for (const BoundExpr& a : e.args) last = std::max(last, lastSource(a));
    return last;
}

// The value to seek column COLUMN (of TYPE) with so that SQLite equality
// finds exactly the rows where COLUMN = CONSTANT holds in T-SQL, or nothing
// when the comparison does not happen in the column's own type.
std::optional<Value> seekValue(const SqlType& type, const Value& constant, const SqlType& constantType,
                               const ExprContext& context) {
    if (isStringType(type.id) && isStringType(constantType.id)) return constant;
    auto compared = comparisonType(type, constantType);
    if (!compared || compared.value().id != type.id) return std::nullopt;
    auto converted = convert(constant, constantType, type, ConversionMode::Explicit, context.settings);
    if (!converted) return std::nullopt;
    auto same = compareValues({converted.value(), type}, {constant, constantType}, context.collation, context.settings);
    if (!same || same.value() != 0) return std::nullopt;
    return converted.value();
}

// True when WHERE joins source INDEX to the sources before it by an
// equality that seekValue can turn into a key of INDEX's column type.
bool joinSeekable(const BoundExpr* where, std::size_t index) {
    for (const SeekTerm& term : seekTerms(where, index, true)) {
        if (lastSource(*term.other) < 0) continue;
        const SqlType& column = term.column->type;
        const SqlType& other = term.other->type;
        if (isStringType(column.id) && isStringType(other.id)) return true;
        auto compared = comparisonType(column, other);
        if (compared && compared.value().id == column.id) return true;
    }
    return false;
}

}  // namespace

std::vector<SeekTerm> seekTerms(const BoundExpr* where, std::size_t index, bool outer) {
    std::vector<SeekTerm> terms;
    std::vector<const BoundExpr*> pending;
    if (where) pending.push_back(where);
    while (!pending.empty()) {
        const BoundExpr* e = pending.back();
        pending.pop_back();
        if (e->kind == ExprKind::And) {
            pending.push_back(&e->args[1]);
            pending.push_back(&e->args[0]);
            continue;
        }
        if (e->kind != ExprKind::Compare || e->op != "=") continue;
        for (std::size_t side = 0; side < 2; ++side) {
            const BoundExpr& column = e->args[side];
            const BoundExpr& other = e->args[1 - side];
            const int reads = lastSource(other);
            const bool usable = reads < 0 || (outer && reads < static_cast<int>(index));
            if (column.kind == ExprKind::Column && column.source == static_cast<int>(index) && usable)
                terms.push_back({&column, &other});
        }
    }
    return terms;
}

SelectPlan Executor::compile(const SelectStmt& s, const std::vector<Source>& outer,
                             const std::vector<std::size_t>& outerScopes) {
    const bool existence = std::exchange(existenceOnly_, false);
    SelectPlan plan;
    const bool assigns = !s.items.front().variable.empty();
    for (const SelectItem& item : s.items)
        if (item.variable.empty() == assigns) throw errors::assignmentWithRetrieval();
    plan.sources = outer;
    plan.ownSources = outer.size();
    plan.joins.resize(outer.size());
    for (const TableRef& ref : s.from) {
        plan.sources.push_back({resolveTable(ref.name), ref.alias, ref.lockHint});
        plan.joins.push_back(ref.join);
        const std::string exposed = exposedName(plan.sources.back());
        for (std::size_t i = plan.ownSources; i + 1 < plan.sources.size(); ++i)
            if (foldName(exposedName(plan.sources[i])) == foldName(exposed))
                throw ref.alias.empty() ? errors::sameExposedName(exposed) : errors::correlationNameTwice(exposed);
    }
    std::vector<std::size_t> scopes = outerScopes;
    scopes.push_back(plan.ownSources);
    const ExprContext context = exprContext();
    // An ON condition sees the tables up to its own, from the last comma.
    plan.on.resize(plan.sources.size());
    std::size_t joinedFrom = plan.ownSources;
    std::vector<BoundExpr> outerReferences;
    const auto collect = [&](const Binder& b) {
        outerReferences.insert(outerReferences.end(), b.outerReferences.begin(), b.outerReferences.end());
        plan.subqueries = plan.subqueries || b.boundSubquery;
    };
    for (std::size_t i = 0; i < s.from.size(); ++i) {
        const std::size_t source = plan.ownSources + i;
        if (s.from[i].join == JoinKind::Comma) joinedFrom = source;
        if (!s.from[i].on) continue;
        const std::vector<Source> visible(plan.sources.begin(),
                                          plan.sources.begin() + static_cast<std::ptrdiff_t>(source + 1));
        Binder onBinder(visible, context, scopes);
        onBinder.hiddenFrom = plan.ownSources;
        onBinder.hiddenTo = joinedFrom;
        plan.on[source] = onBinder.predicate(*s.from[i].on);
        collect(onBinder);
    }
    Binder binder(plan.sources, context, scopes);
    binder.allowAggregates = true;
    std::vector<int> planItemOf;  // index in plan.items of each written item (a star: its first column)
    // Whether rows come does not depend on a select list of stars, which
    // then only has to name tables of the query.
    const bool onlyExistence = existence && s.orderBy.empty() &&
                               std::all_of(s.items.begin(), s.items.end(), [](const SelectItem& i) { return i.star; });
    for (const SelectItem& item : s.items) {
        planItemOf.push_back(static_cast<int>(plan.items.size()));
        if (item.star) {
            if (plan.sources.empty()) throw errors::noStarWithoutFrom();
            bool matched = false;
            for (std::size_t i = plan.ownSources; i < plan.sources.size(); ++i) {
                if (!item.starQualifier.empty() &&
                    foldName(exposedName(plan.sources[i])) != foldName(item.starQualifier))
                    continue;
                matched = true;
                if (onlyExistence) continue;
                const TableInfo& table = *plan.sources[i].table;
                const bool outerJoined = isOuterJoined(plan, i);
                plan.items.reserve(plan.items.size() + table.columns.size());
                plan.columns.reserve(plan.columns.size() + table.columns.size());
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    plan.items.push_back(columnReference(plan.sources, static_cast<int>(i), static_cast<int>(c)));
                    const ColumnInfo& info = table.columns[c];
                    plan.columns.push_back(
                        {info.name, info.type, info.nullable || outerJoined, info.identity, table.name});
                }
            }
            if (!matched) throw errors::invalidColumnPrefix(item.starQualifier);
            continue;
        }
        BoundExpr b = binder.scalar(*item.expr);
        Column column;
        column.name = !item.alias.empty() ? item.alias : item.expr->kind == ExprKind::Column ? item.expr->text : "";
        column.type = b.type;
        column.nullable = b.nullable || b.kind == ExprKind::Subquery;
        if (b.kind == ExprKind::Column) {
            column.nullable = column.nullable || isOuterJoined(plan, static_cast<std::size_t>(b.source));
            const TableInfo& table = *plan.sources[static_cast<std::size_t>(b.source)].table;
            column.identity = table.columns[static_cast<std::size_t>(b.column)].identity;
            column.table = table.name;
        }
        plan.columns.push_back(std::move(column));
        plan.items.push_back(std::move(b));
    }
    if (!s.groupBy.empty()) {
        Binder groupBinder(plan.sources, context, scopes);
        for (const ExprPtr& key : s.groupBy) {
            try {
                plan.groupBy.push_back(groupBinder.scalar(*key));
            } catch (const SqlException& error) {
                if (error.number == 147) throw errors::aggregateInGroupBy();
                throw;
            }
        }
        if (groupBinder.boundSubquery) throw errors::aggregateInGroupBy();
        collect(groupBinder);
    }
    if (s.having) plan.having = binder.predicate(*s.having);
    plan.aggregated = !binder.aggregates.empty() || !plan.groupBy.empty() || plan.having;
    if (plan.aggregated) {
        for (const BoundExpr& item : plan.items) {
            if (const BoundExpr* c = ungroupedColumn(item, plan.ownSources, plan.groupBy))
                throw errors::aggregateMix(qualifiedColumn(plan.sources, *c));
        }
        if (plan.having)
            if (const BoundExpr* c = ungroupedColumn(*plan.having, plan.ownSources, plan.groupBy))
                throw errors::havingNotAggregated(qualifiedColumn(plan.sources, *c));
    }
    if (s.where) {
        Binder whereBinder(plan.sources, context, scopes);
        plan.where = whereBinder.predicate(*s.where);
        collect(whereBinder);
    }
    // A UNION's ORDER BY orders the rows of all its queries (compileUnion).
    static const std::vector<OrderItem> unordered;
    for (const OrderItem& item : s.unions.empty() ? s.orderBy : unordered) {
        SelectPlan::Order order = orderOf(item, plan.items.size());
        const Expr& e = *item.expr;
        if (order.item < 0 && e.kind == ExprKind::Column && e.qualifier.empty()) {
            for (std::size_t i = 0; i < s.items.size() && order.item < 0; ++i)
                if (!s.items[i].alias.empty() && foldName(s.items[i].alias) == foldName(e.text))
                    order.item = planItemOf[i];
        }
        if (order.item < 0) order.expr = binder.scalar(e);
        if (order.expr && plan.aggregated)
            if (const BoundExpr* c = ungroupedColumn(*order.expr, plan.ownSources, plan.groupBy))
                throw errors::orderByNotAggregated(qualifiedColumn(plan.sources, *c));
        plan.order.push_back(std::move(order));
    }
    collect(binder);
    addOuterReferences(plan, outerReferences);
    plan.seeks.resize(plan.sources.size());
    for (std::size_t i = plan.ownSources; i < plan.sources.size(); ++i)
        plan.seeks[i] = conjunction(plan.where, plan.on[i]);
    plan.aggregates = binder.aggregates;
    plan.top = s.top;
    if (!s.unions.empty()) compileUnion(s, plan, outer, outerScopes);
    return plan;
}

// The union's columns take the type of each query's (a bare NULL has none
// of its own); its ORDER BY names select-list items of the first query, by
// position, alias or column name.
void Executor::compileUnion(const SelectStmt& s, SelectPlan& plan, const std::vector<Source>& outer,
                            const std::vector<std::size_t>& scopes) {
    std::vector<bool> typed(plan.items.size());
    for (std::size_t i = 0; i < plan.items.size(); ++i) typed[i] = plan.items[i].kind != ExprKind::Null;
    for (const UnionMember& member : s.unions) {
        auto part = std::make_shared<SelectPlan>(compile(*member.select, outer, scopes));
        if (part->items.size() != plan.items.size()) throw errors::unionColumnCount();
        for (std::size_t i = 0; i < plan.items.size(); ++i) {
            Column& column = plan.columns[i];
            column.nullable = column.nullable || part->columns[i].nullable;
            column.identity = false;
            if (part->items[i].kind == ExprKind::Null) continue;
            const SqlType& type = part->columns[i].type;
            column.type = typed[i] ? orThrow(unionType(column.type, type)) : type;
            typed[i] = true;
        }
        addOuterReferences(plan, part->outerReferences);
        plan.subqueries = plan.subqueries || part->subqueries;
        plan.unions.push_back({member.all, std::move(part)});
    }
    for (const OrderItem& item : s.orderBy) {
        SelectPlan::Order order = orderOf(item, plan.items.size());
        const Expr& e = *item.expr;
        if (order.item < 0 && e.kind == ExprKind::Column) {
            for (std::size_t i = 0; i < plan.columns.size() && order.item < 0; ++i)
                if (foldName(plan.columns[i].name) == foldName(e.text)) order.item = static_cast<int>(i);
        }
        if (order.item < 0) throw errors::unionOrderBy();
        plan.unionOrder.push_back(std::move(order));
    }
}

bool Executor::seekFor(std::size_t index, const BoundExpr* where, const RowContext* outer,
                       std::optional<std::pair<int, Value>>& seek) {
    const ExprContext context = exprContext();
    for (const SeekTerm& term : seekTerms(where, index, outer != nullptr)) {
        try {
            const Value key = evaluate(*term.other, outer ? *outer : RowContext{}, context);
            if (isNull(key)) return false;
            if (auto v = seekValue(term.column->type, key, term.other->type, context)) {
                seek.emplace(term.column->column, *v);
                break;
            }
        } catch (const SqlException&) {
            // The full WHERE raises the error when the rows are tested.
        }
    }
    return true;
}

// READ UNCOMMITTED, SNAPSHOT and NOLOCK read the last committed rows
// without waiting for anyone's locks.
void Executor::lockForReading(const Source& source) {
    const IsolationLevel level = session_.settings.isolation;
    if (source.lockHint == LockHint::NoLock || level == IsolationLevel::ReadUncommitted ||
        level == IsolationLevel::Snapshot)
        return;
    session_.lock(*session_.current, source.table->id, LockMode::Shared, source.lockHint == LockHint::HoldLock);
}

void Executor::readStored(const TableInfo& table, const std::optional<std::pair<int, Value>>& seek,
                          const std::function<bool(StoredRow&)>& each) {
    Prepared& query = connection().prepare(seek ? table.selectSql + " WHERE c" + std::to_string(seek->first) + " = ?"
                                                : table.selectSql);
    // Reset however the reading ends: a statement left busy would keep the
    // transaction from ending.
    const ScopeExit reset([&query] { query.reset(); });
    if (seek) query.bindValue(1, seek->second);
    while (query.step()) {
        checkCancelled();
        StoredRow row;
        row.rowid = query.integer(0);
        row.values.reserve(table.columns.size());
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            row.values.push_back(query.value(static_cast<int>(c + 1), table.columns[c].type));
        if (!each(row)) return;
    }
}

std::vector<StoredRow> Executor::fetch(const std::vector<Source>& sources, std::size_t index, const BoundExpr* where,
                                       const RowContext* outer) {
    std::optional<std::pair<int, Value>> seek;
    if (!seekFor(index, where, outer, seek)) return {};
    if (sources[index].table->view != SystemView::None) return keptViewRows(sources[index].table, seek);
    lockForReading(sources[index]);
    std::vector<StoredRow> rows;
    readStored(*sources[index].table, seek, [&rows](StoredRow& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// A view has no index: a join or a correlated subquery would build it
// anew for every row of the rows before it. It is built once per statement
// instead, and its rows are matched to an integer key (the object ids the
// catalog views are joined on) here; the WHERE still tests every row.
std::vector<StoredRow> Executor::keptViewRows(const std::shared_ptr<const TableInfo>& table,
                                              const std::optional<std::pair<int, Value>>& seek) {
    auto& kept = views_[table.get()];
    if (!kept.rows) kept = {table, std::make_shared<const std::vector<StoredRow>>(viewRows(*table))};
    const std::shared_ptr<const std::vector<StoredRow>> rows = kept.rows;
    const auto* key = seek ? std::get_if<std::int64_t>(&seek->second) : nullptr;
    if (!key) return *rows;
    std::vector<StoredRow> matching;
    for (const StoredRow& row : *rows) {
        const auto* value = std::get_if<std::int64_t>(&row.values[static_cast<std::size_t>(seek->first)]);
        if (!value || *value == *key) matching.push_back(row);
    }
    return matching;
}

namespace {

// Distinct plain columns of the plan's one source, in the select list.
bool plainColumns(const SelectPlan& plan) {
    if (plan.sources.size() != 1 || plan.ownSources != 0 || plan.aggregated || !plan.order.empty()) return false;
    std::vector<bool> taken(plan.sources[0].table->columns.size());
    for (const BoundExpr& item : plan.items) {
        if (item.kind != ExprKind::Column || item.aggregate >= 0 || item.source != 0) return false;
        if (taken[static_cast<std::size_t>(item.column)]) return false;
        taken[static_cast<std::size_t>(item.column)] = true;
    }
    return true;
}

// The select list of a plainColumns PLAN, taken out of the stored row.
std::vector<Value> takeColumns(const SelectPlan& plan, std::vector<Value>& stored) {
    std::vector<Value> values;
    values.reserve(plan.items.size());
    for (const BoundExpr& item : plan.items) values.push_back(std::move(stored[static_cast<std::size_t>(item.column)]));
    return values;
}

}  // namespace

// Columns of one stored table, filtered at most, are sent as they are read
// (the sink sends whole packets on the way), so that the client reads a
// large table while it is still being read here. Nothing else reads the
// connection meanwhile: no subquery, no view.
bool Executor::streamed(const SelectStmt& s, const SelectPlan& plan) {
    if (!s.items.front().variable.empty() || plan.subqueries || !plan.unions.empty() || !plainColumns(plan))
        return false;
    if (plan.sources[0].table->view != SystemView::None) return false;
    // Locked before its snapshot begins, so that a wait for the lock never
    // makes the statement start again after its columns were sent.
    lockForReading(plan.sources[0]);
    std::optional<StatementTransaction> transaction;
    openReading(transaction, true);
    const ExprContext context = exprContext();
    std::optional<std::pair<int, Value>> seek;
    const bool any = seekFor(0, plan.seeks[0] ? &*plan.seeks[0] : nullptr, nullptr, seek);
    const std::int64_t limit = plan.top ? *plan.top : std::numeric_limits<std::int64_t>::max();
    std::vector<const std::vector<Value>*> current(1);
    const RowContext row{&current, nullptr};
    std::int64_t count = 0;
    sink_.beginRows(plan.columns);
    if (any && limit > 0) {
        readStored(*plan.sources[0].table, seek, [&](StoredRow& stored) {
            current[0] = &stored.values;
            if (plan.where && test(*plan.where, row, context) != Truth::True) return true;
            sink_.row(takeColumns(plan, stored.values));
            return ++count < limit;
        });
    }
    if (transaction) transaction->commit();
    sink_.endRows();
    done(count);
    return true;
}

void Executor::execute(const SelectStmt& s) {
    const SelectPlan plan = planFor(s);
    if (streamed(s, plan)) return;
    std::optional<StatementTransaction> transaction;
    openReading(transaction, !plan.sources.empty() || plan.subqueries);
    ResultSet result;
    result.rows = query(plan);
    if (transaction) transaction->commit();
    if (!s.items.front().variable.empty()) return assignFromRows(s, plan, result.rows);
    result.columns = plan.columns;
    sink_.resultSet(result);
    done(static_cast<std::int64_t>(result.rows.size()));
}

void Executor::openReading(std::optional<StatementTransaction>& transaction, bool reads) {
    if (!reads) return;
    transaction.emplace(connection(), false);
    verifyCatalog();
}

// The rows of every query in turn, converted to the union's column types;
// UNION without ALL keeps one of equal rows among those so far (sorted, as
// SQL Server's sort for it leaves them), then ORDER BY sorts them all.
Rows Executor::query(const SelectPlan& plan, const RowContext* outer, std::size_t limit) {
    if (plan.unions.empty()) return queryOwn(plan, outer, limit);
    const ExprContext context = exprContext();
    const auto rowLess = [&](const std::vector<Value>& a, const std::vector<Value>& b, const auto& order) {
        for (const SelectPlan::Order& o : order) {
            const auto k = static_cast<std::size_t>(o.item);
            if (const int c = compareForOrder(a[k], b[k], plan.columns[k].type, context); c != 0)
                return o.descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::vector<SelectPlan::Order> everyColumn(plan.columns.size());
    for (std::size_t i = 0; i < everyColumn.size(); ++i) everyColumn[i].item = static_cast<int>(i);
    const auto same = [&](const std::vector<Value>& a, const std::vector<Value>& b) {
        return !rowLess(a, b, everyColumn) && !rowLess(b, a, everyColumn);
    };
    Rows rows;
    const auto add = [&](const SelectPlan& part) {
        for (std::vector<Value>& r : queryOwn(part, outer, std::numeric_limits<std::size_t>::max())) {
            for (std::size_t i = 0; i < r.size(); ++i)
                r[i] =
                    convertOrThrow(r[i], part.items[i].type, plan.columns[i].type, ConversionMode::Implicit, context);
            rows.push_back(std::move(r));
        }
    };
    add(plan);
    for (const SelectPlan::UnionPart& part : plan.unions) {
        add(*part.plan);
        if (part.all) continue;
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const auto& a, const auto& b) { return rowLess(a, b, everyColumn); });
        rows.erase(std::unique(rows.begin(), rows.end(), same), rows.end());
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto& a, const auto& b) { return rowLess(a, b, plan.unionOrder); });
    if (rows.size() > limit) rows.resize(limit);
    return rows;
}

Rows Executor::queryOwn(const SelectPlan& plan, const RowContext* outer, std::size_t limit) {
    const ExprContext context = exprContext();
    const std::size_t own = plan.ownSources;
    std::vector<const std::vector<Value>*> current(plan.sources.size());
    if (outer && outer->row) std::copy_n(outer->row->begin(), own, current.begin());
    const RowContext row{&current, nullptr};
    // A source whose key comes from the rows before it (the outer query's
    // included) is read per row of those through its index; the others
    // are read once.
    const auto seek = [&](std::size_t i) { return plan.seeks[i] ? &*plan.seeks[i] : nullptr; };
    std::vector<bool> perRow(plan.sources.size());
    std::vector<std::vector<StoredRow>> data(plan.sources.size());
    for (std::size_t i = own; i < plan.sources.size(); ++i) {
        perRow[i] = i > 0 && joinSeekable(seek(i), i);
        if (!perRow[i]) data[i] = fetch(plan.sources, i, seek(i));
    }
    // Without ordering or aggregates the rows can stop at the limit.
    if (plan.aggregated || !plan.order.empty())
        limit = std::numeric_limits<std::size_t>::max();
    else if (plan.top)
        limit = std::min(limit, static_cast<std::size_t>(std::max<std::int64_t>(*plan.top, 0)));

    struct OutRow {
        std::vector<Value> values;
        std::vector<Value> keys;
    };
    std::vector<OutRow> out;
    std::vector<Accumulator> accumulators(plan.aggregates.size());
    // GROUP BY's groups by their key values, in the keys' order: each with
    // its accumulators and one of its rows, which its grouped columns read
    // (they hold the same values in every row of it).
    struct Group {
        std::vector<std::optional<std::vector<Value>>> row;
        std::vector<Accumulator> accumulators;
    };
    const auto keyLess = [&](const std::vector<Value>& a, const std::vector<Value>& b) {
        for (std::size_t k = 0; k < a.size(); ++k)
            if (const int c = compareForOrder(a[k], b[k], plan.groupBy[k].type, context); c != 0) return c < 0;
        return false;
    };
    std::map<std::vector<Value>, Group, decltype(keyLess)> groups(keyLess);
    // The accumulators of the current row's group.
    const auto groupOf = [&]() -> std::vector<Accumulator>& {
        if (plan.groupBy.empty()) return accumulators;
        std::vector<Value> key;
        key.reserve(plan.groupBy.size());
        for (const BoundExpr& g : plan.groupBy) key.push_back(evaluate(g, row, context));
        auto [found, fresh] = groups.try_emplace(std::move(key));
        if (fresh) {
            found->second.accumulators.resize(plan.aggregates.size());
            for (const std::vector<Value>* r : current)
                found->second.row.push_back(r ? std::optional<std::vector<Value>>(*r) : std::nullopt);
        }
        return found->second.accumulators;
    };
    // A plain list of distinct columns of the one table read whole takes
    // the values over from the fetched row, which nothing reads again, so a
    // whole table is not copied value by value.
    const bool takeOver = plainColumns(plan) && !perRow[0];
    auto produce = [&](const RowContext& at) {
        OutRow r;
        r.values.reserve(plan.items.size());
        for (const BoundExpr& item : plan.items) r.values.push_back(evaluate(item, at, context));
        for (const SelectPlan::Order& o : plan.order)
            if (o.expr) r.keys.push_back(evaluate(*o.expr, at, context));
        out.push_back(std::move(r));
    };
    // Joins the sources from DEPTH on to the current row; false once the
    // limit is reached. A LEFT JOIN source without a matching row joins
    // as a row of NULLs.
    auto visit = [&](auto& self, std::size_t depth) -> bool {
        if (depth == data.size()) {
            checkCancelled();
            if (plan.where && test(*plan.where, row, context) != Truth::True) return true;
            if (!plan.aggregated) {
                produce(row);
                return out.size() < limit;
            }
            std::vector<Accumulator>& group = groupOf();
            for (std::size_t k = 0; k < plan.aggregates.size(); ++k)
                accumulate(plan.aggregates[k], group[k], row, context);
            return true;
        }
        const std::vector<StoredRow> joined =
            perRow[depth] ? fetch(plan.sources, depth, seek(depth), &row) : std::vector<StoredRow>{};
        const std::optional<BoundExpr>& on = plan.on[depth];
        bool matched = false;
        for (const StoredRow& r : perRow[depth] ? joined : data[depth]) {
            current[depth] = &r.values;
            if (on && test(*on, row, context) != Truth::True) continue;
            matched = true;
            if (!self(self, depth + 1)) return false;
        }
        current[depth] = nullptr;
        if (!matched && plan.joins[depth] == JoinKind::Left) return self(self, depth + 1);
        return true;
    };
    if (limit > 0 && takeOver) {
        for (StoredRow& stored : data[0]) {
            checkCancelled();
            current[0] = &stored.values;
            if (plan.where && test(*plan.where, row, context) != Truth::True) continue;
            out.push_back({takeColumns(plan, stored.values), {}});
            if (out.size() >= limit) break;
        }
    } else if (limit > 0) {
        visit(visit, own);
    }
    if (plan.aggregated) {
        // One row per group that HAVING keeps; without GROUP BY the whole
        // set is one group, rows or none.
        const auto finish = [&](const std::vector<const std::vector<Value>*>& at,
                                const std::vector<Accumulator>& group) {
            std::vector<Value> results;
            for (std::size_t k = 0; k < plan.aggregates.size(); ++k)
                results.push_back(aggregateResult(plan.aggregates[k], group[k], context));
            const RowContext grouped{&at, &results};
            if (!plan.having || test(*plan.having, grouped, context) == Truth::True) produce(grouped);
        };
        if (plan.groupBy.empty()) finish(current, accumulators);
        for (const auto& [key, group] : groups) {
            std::vector<const std::vector<Value>*> at;
            for (const auto& r : group.row) at.push_back(r ? &*r : nullptr);
            finish(at, group.accumulators);
        }
    }

    if (!plan.order.empty()) {
        std::stable_sort(out.begin(), out.end(), [&](const OutRow& a, const OutRow& b) {
            std::size_t key = 0;
            for (const SelectPlan::Order& o : plan.order) {
                const bool byItem = o.item >= 0;
                const std::size_t k = byItem ? static_cast<std::size_t>(o.item) : key++;
                const Value& x = byItem ? a.values[k] : a.keys[k];
                const Value& y = byItem ? b.values[k] : b.keys[k];
                const SqlType& type = byItem ? plan.items[k].type : o.expr->type;
                const int c = compareForOrder(x, y, type, context);
                if (c != 0) return o.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    if (plan.top && static_cast<std::int64_t>(out.size()) > *plan.top)
        out.resize(static_cast<std::size_t>(std::max<std::int64_t>(*plan.top, 0)));
    Rows rows;
    rows.reserve(out.size());
    for (OutRow& r : out) rows.push_back(std::move(r.values));
    return rows;
}

CompiledSubquery ExecutorSubqueries::compile(const SelectStmt& s, const std::vector<Source>& outer,
                                             const std::vector<std::size_t>& scopes) const {
    auto plan = std::make_shared<SelectPlan>(executor_.compile(s, outer, scopes));
    CompiledSubquery compiled;
    compiled.columns = plan->items.size();
    compiled.type = plan->columns.front().type;
    compiled.outerReferences = plan->outerReferences;
    compiled.plan = std::move(plan);
    return compiled;
}

std::shared_ptr<const Rows> ExecutorSubqueries::rows(const SelectPlan& plan, const RowContext& outer, std::size_t limit,
                                                     bool sorted) const {
    const auto run = [&] {
        Rows rows = executor_.query(plan, &outer, limit);
        if (sorted) {
            const ExprContext context = executor_.exprContext();
            std::stable_sort(rows.begin(), rows.end(), [&](const std::vector<Value>& a, const std::vector<Value>& b) {
                return compareForOrder(a.front(), b.front(), plan.columns.front().type, context) < 0;
            });
        }
        return std::make_shared<const Rows>(std::move(rows));
    };
    if (!plan.outerReferences.empty()) return run();
    std::shared_ptr<const Rows>& kept = kept_[{&plan, limit, sorted}];
    if (!kept) kept = run();
    return kept;
}

}  // namespace orvo::sandbox::sql
