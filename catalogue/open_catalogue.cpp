#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/texts.h"
#include "core/db/db_error.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/texts.h"
#include "core/ui/message_service.h"

namespace orvo {
namespace {

std::string probeStatement() {
    std::string probe;
    for (const char* line : catalogue::texts::kProbeLines) probe += std::string(line) + texts::kCrLf;
    return probe;
}

}  // namespace

std::optional<db::Recordset> OpenCatalogue() {
    OrvoBIE& state = OrvoBIE::shared();
    try {
        if (!state.SourceConn) throw db::errors::objectClosed("Connection");
        const db::Recordset probe = state.SourceConn->Execute(probeStatement());
        if (probe.Bof()) InstallCatalogue();
        db::Recordset rows = state.SourceConn->Execute(catalogue::texts::kSelectRows);
        if (const std::optional<std::string> refusal = CatalogueRefusal(rows)) {
            ShowMessage(*refusal, ui::style::Information);
            return std::nullopt;
        }
        return rows;
    } catch (const Failure& failure) {
        ReportFailure(failure);
        return std::nullopt;
    }
}

}  // namespace orvo
