#include <algorithm>

#include "core/db/ascii.h"
#include "core/orvo_bie.h"
#include "engine/item_check.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"

namespace orvo {
namespace {

constexpr std::string_view kGuardWhere = " Where ";
// Guards evaluated in one request.
constexpr std::size_t kGuardsPerRequest = 100;

// The search condition of GUARD ("If not Exists(Select * From T Where c)"
// and its line end); empty for an empty guard.
std::string conditionOf(std::string_view guard) {
    const std::size_t where = guard.find(kGuardWhere);
    const std::size_t close = guard.rfind(')');
    if (where == std::string_view::npos || close == std::string_view::npos || close < where) return {};
    return std::string(guard.substr(where + kGuardWhere.size(), close - where - kGuardWhere.size()));
}

// How many of CONDITIONS find a row of TABLE on CONNECTION, by the
// server's own comparison: each one a scalar count in one select list.
// An empty condition finds nothing.
std::int64_t matching(db::Connection& connection, const std::string& table,
                      const std::vector<std::string>& conditions) {
    std::int64_t found = 0;
    for (std::size_t start = 0; start < conditions.size(); start += kGuardsPerRequest) {
        std::string select;
        const std::size_t end = std::min(conditions.size(), start + kGuardsPerRequest);
        for (std::size_t i = start; i < end; ++i) {
            const std::string& condition = conditions[i];
            select +=
                (select.empty() ? "Select " : ",") +
                (condition.empty() ? std::string("0") : "(Select Count(*) From " + table + " Where " + condition + ")");
        }
        const db::Recordset counts = connection.Execute(select);
        for (std::size_t i = 0; i < end - start; ++i) found += counts.Fields(i).Value().toDouble() > 0 ? 1 : 0;
    }
    return found;
}

}  // namespace

// The counts come from the servers themselves: the Delete's rows by a
// count with its filter, the guards' skips by each guard's own condition
// on the target, the rows lost by the target rows' guards on the source.
// In verify mode the guards meet a table the Delete has emptied (within
// its filter), so they skip rows only where the target keeps rows outside
// the filter.
void OrvoBIEAction::previewTable(const std::string& tableName, const std::string& whereClause,
                                 const std::string& userKeys, const std::vector<std::string>& guards,
                                 std::int64_t rows) {
    if (item_ == nullptr) return;
    const TransferOptions& options = OrvoBIE::shared().Options;
    db::Connection& target = engine::targetConnection();
    engine::TableOutcome& counts = item_->table(tableName);
    const bool deletes = options.ReplaceMode || options.VerifyMode;
    const std::string filter = engine::filterOf(whereClause);
    if (deletes)
        counts.deleted = static_cast<std::int64_t>(
            target.Execute("Select Count(*) From " + tableName + whereClause).Fields(0).Value().toDouble());
    // After the Delete the guards meet only the target's rows outside the
    // filter (none without one).
    if (!guards.empty() && (!deletes || !filter.empty())) {
        std::vector<std::string> conditions;
        for (const std::string& guard : guards) {
            const std::string condition = conditionOf(guard);
            conditions.push_back(condition.empty() || !deletes ? condition
                                                               : "(" + condition + ") And Not (" + filter + ")");
        }
        counts.skipped = matching(target, tableName, conditions);
    }
    counts.inserted = rows - counts.skipped;
    if (!deletes) return;
    // The target's rows within the filter, each by its own guard against
    // the source. A target row that no guard can be written for counts as
    // lost; its refusal does not touch the item, whose script is written.
    db::Recordset targetRows = target.Execute("Select * From " + tableName + whereClause);
    std::vector<std::string> conditions;
    const bool incomplete = scriptIncomplete_;
    const std::string reason = item_->reason;
    for (; !targetRows.Eof(); targetRows.MoveNext())
        conditions.push_back(conditionOf(RenderExistsGuard(targetRows, tableName, userKeys)));
    scriptIncomplete_ = incomplete;
    item_->reason = reason;
    counts.onlyTarget =
        static_cast<std::int64_t>(conditions.size()) - matching(engine::sourceConnection(), tableName, conditions);
}

}  // namespace orvo
