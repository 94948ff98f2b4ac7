#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>

#include "catalogue/catalogue.h"
#include "core/orvo_bie.h"
#include "engine/compare.h"
#include "engine/item_check.h"
#include "engine/shared_connections.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/selection.h"
#include "host/session.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

using Json = nlohmann::ordered_json;

std::string countsLine(const engine::TableComparison& table) {
    if (!table.error.empty()) return texts::kCompareUnreadable + table.error;
    return texts::kOnlySource + std::to_string(table.onlySource) + texts::kOnlyTarget +
           std::to_string(table.onlyTarget) + texts::kDifferent + std::to_string(table.different) + texts::kIdentical +
           std::to_string(table.identical);
}

Json reportOf(const std::vector<engine::ItemComparison>& items, bool same) {
    Json list = Json::array();
    for (const engine::ItemComparison& item : items) {
        Json tables = Json::array();
        for (const engine::TableComparison& t : item.tables)
            tables.push_back({{"table", t.table},
                              {"onlySource", t.onlySource},
                              {"onlyTarget", t.onlyTarget},
                              {"different", t.different},
                              {"identical", t.identical},
                              {"differences", t.differences},
                              {"error", t.error.empty() ? Json(nullptr) : Json(t.error)}});
        list.push_back({{"element", item.element}, {"name", item.name}, {"same", item.same()}, {"tables", tables}});
    }
    const OrvoBIE& state = OrvoBIE::shared();
    return {{"schema", "orvobaseie-compare-report/1"},
            {"program", {{"name", "orvobaseie"}, {"version", ORVO_PROGRAM_VERSION}}},
            {"source", {{"server", state.SourceInfo.Server}, {"database", state.SourceInfo.Database}}},
            {"target", {{"server", state.TargetInfo.Server}, {"database", state.TargetInfo.Database}}},
            {"same", same},
            {"items", list}};
}

}  // namespace

int runCompare(const Arguments& arguments) {
    OrvoBIE& state = OrvoBIE::shared();
    if (arguments.report == "-") keepOutputFor();
    Session session(arguments);
    if (!session.openSource(arguments.source) || !session.openTarget(arguments.target)) return exit_status::kUsage;
    // The catalogue as the source holds it, or the default rows in memory:
    // a comparison changes nothing.
    std::optional<db::Recordset> rows = OpenCatalogue(false);
    if (!rows) {
        err(texts::kCatalogueFailed);
        return exit_status::kFailed;
    }
    LoadBaseItems(*rows);
    try {
        selectItems(state.BaseItems, arguments.choice, arguments.items);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }

    std::vector<engine::ItemComparison> items;
    bool same = true;
    for (int i = 1; i <= state.BaseItems.count(); ++i) {
        const BaseItemInfo& item = state.BaseItems(i);
        if (item.Selected == 0) continue;
        // A row whose names or filters are no names and filters reaches no
        // statement, here as in a transfer.
        if (const std::optional<std::string> refusal = engine::itemRefusal(item)) {
            err(*refusal + "\n");
            same = false;
            continue;
        }
        items.push_back(engine::compareItem(item, i, engine::sourceConnection(), engine::targetConnection()));
        for (const engine::TableComparison& table : items.back().tables) {
            out(item.FName + "\t" + table.table + "\t" + countsLine(table) + "\n");
            for (const std::string& difference : table.differences) out(texts::kDifferenceHead + difference + "\n");
        }
        same = same && items.back().same();
    }
    out(same ? texts::kCompareSame : texts::kCompareDiffer);
    if (arguments.report) {
        const std::string json = reportOf(items, same).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        if (*arguments.report == "-") {
            outDocument(json);
        } else {
            std::ofstream file(*arguments.report, std::ios::binary | std::ios::trunc);
            file << json;
            if (!file) err(texts::kReportFailed + *arguments.report + "\n");
        }
    }
    return same ? exit_status::kDone : exit_status::kFailed;
}

}  // namespace orvo::host
