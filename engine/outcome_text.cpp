#include "engine/outcome_text.h"

#include <cstdio>

#include "engine/texts.h"

namespace orvo::engine {

std::string statusText(const ItemOutcome& item) {
    switch (item.status) {
    case ItemStatus::Done: return texts::kTransferDone;
    case ItemStatus::RolledBack: return texts::kTransferRolledBack;
    case ItemStatus::Refused: return texts::kTransferRefused;
    case ItemStatus::Scripted: return texts::kTransferScripted;
    case ItemStatus::Partial: break;
    }
    std::string parts;
    const auto add = [&](std::int64_t count, const char* what) {
        if (count == 0) return;
        parts += (parts.empty() ? "" : "，") + std::to_string(count) + what;
    };
    add(item.rowsFailed(), texts::kRowsFailed);
    add(item.columnsLeftOut(), texts::kColumnsLeftOut);
    add(static_cast<std::int64_t>(item.failedStatements.size()), texts::kStatementsFailed);
    add(static_cast<std::int64_t>(item.untrustedKeys.size()), texts::kKeysUntrusted);
    return texts::kTransferPartial + parts;
}

std::string countsText(const ItemOutcome& outcome) {
    std::int64_t deleted = 0, inserted = 0, skipped = 0, failed = 0, onlyTarget = 0;
    for (const TableOutcome& table : outcome.tables) {
        deleted += table.deleted;
        inserted += table.inserted;
        skipped += table.skipped;
        failed += table.failed;
        onlyTarget += table.onlyTarget;
    }
    if (outcome.status == ItemStatus::Scripted)
        return texts::kWouldDelete + std::to_string(deleted) + texts::kInserted + std::to_string(inserted) +
               texts::kSkipped + std::to_string(skipped) + texts::kOnlyTargetLost + std::to_string(onlyTarget);
    if (!outcome.committed()) return texts::kNothingKept;
    return texts::kDeleted + std::to_string(deleted) + texts::kInserted + std::to_string(inserted) + texts::kSkipped +
           std::to_string(skipped) + texts::kFailedRows + std::to_string(failed);
}

std::string summaryText(const RunOutcome& outcome) {
    const RunTotals totals = totalsOf(outcome);
    return texts::kSummaryItems + std::to_string(outcome.items.size()) + texts::kSummaryDone +
           std::to_string(totals.done + totals.scripted) + texts::kSummaryPartial + std::to_string(totals.partial) +
           texts::kSummaryRolledBack + std::to_string(totals.rolledBack) + texts::kSummaryRefused +
           std::to_string(totals.refused) + texts::kSummaryTime +
           durationText(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.ended - outcome.started));
}

std::string progressText(int position, int items, std::int64_t rows, std::chrono::milliseconds elapsed) {
    return texts::kRunItem + std::to_string(position) + "/" + std::to_string(items) + texts::kRunRows +
           std::to_string(rows) + texts::kRunTime + durationText(elapsed);
}

std::string durationText(std::chrono::milliseconds duration) {
    const long long ms = duration.count() < 0 ? 0 : duration.count();
    char buffer[48];
    if (ms < 10000) {
        std::snprintf(buffer, sizeof buffer, "%lld.%lld 秒", ms / 1000, ms % 1000 / 100);
    } else if (ms < 60000) {
        std::snprintf(buffer, sizeof buffer, "%lld 秒", ms / 1000);
    } else if (ms < 3600000) {
        std::snprintf(buffer, sizeof buffer, "%lld 分 %02lld 秒", ms / 60000, ms / 1000 % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld 小时 %02lld 分 %02lld 秒", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60);
    }
    return buffer;
}

}  // namespace orvo::engine
