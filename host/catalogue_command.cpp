#include <optional>

#include "catalogue/catalogue.h"
#include "core/orvo_bie.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/session.h"
#include "host/texts.h"

namespace orvo::host {

// Says on standard error where the catalogue came from when it is not
// simply the source's own, so that standard output holds only listings and
// item results.
std::optional<db::Recordset> openCatalogue(bool dryRun) {
    CatalogueOrigin origin;
    std::optional<db::Recordset> rows = OpenCatalogue(!dryRun, &origin);
    if (!rows) return rows;
    switch (origin.kind) {
    case CatalogueOrigin::Kind::Stored:
        if (dryRun) err(texts::kDryRunStoredCatalogue);
        break;
    case CatalogueOrigin::Kind::Installed: err(texts::kCatalogueInstalled); break;
    case CatalogueOrigin::Kind::Replaced: {
        std::string items;
        for (const std::string& item : origin.olderItems) items += (items.empty() ? "" : texts::kItemSeparator) + item;
        err(texts::kCatalogueReplaced + (items.empty() ? std::string(texts::kNoOlderItems) : items) + "\n");
        break;
    }
    case CatalogueOrigin::Kind::Defaults:
        err(origin.olderLayout ? texts::kDryRunOlderCatalogue : texts::kDryRunMissingCatalogue);
        break;
    }
    return rows;
}

int runCatalogue(const Arguments& arguments) {
    OrvoBIE& state = OrvoBIE::shared();
    Session session(arguments);
    if (const std::optional<int> ended = session.claimAppFolder()) return *ended;
    if (!session.openSource(arguments.source)) return exit_status::kUsage;

    std::optional<db::Recordset> rows = openCatalogue(false);
    if (!rows) {
        err(texts::kCatalogueFailed);
        return exit_status::kFailed;
    }
    LoadBaseItems(*rows);
    out(texts::kCatalogueHeader);
    for (const BaseItemInfo& item : state.BaseItems) {
        const std::string tables = item.FSlave.empty() ? item.FMaster : item.FMaster + "," + item.FSlave;
        out(std::to_string(item.FInterID) + "\t" + item.FName + "\t" +
            (item.FSysFlag != 0 ? texts::kSystemKind : texts::kUserKind) + "\t" + tables + "\t" + item.FBaseNeed +
            "\n");
    }
    return exit_status::kDone;
}

}  // namespace orvo::host
