#include "core/routines.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/texts.h"

namespace orvo {

// Turns the source's NULL department accounts into 0 before any script is
// written. A failure shows only its details; the run goes on.
void OrvoBIEAction::FixDepartmentAccounts() {
    try {
        engine::sourceConnection().Execute(engine::texts::kFixDepartmentAccounts);
    } catch (const Failure& failure) {
        reportFailure(failure);
    }
}

// Sets every target supplier's and customer's FStatus to the target's
// auxiliary entry 'ZT01' of type 310. A failure shows the batch.
void OrvoBIEAction::ResetPartnerStatus() {
    try {
        engine::targetConnection().Execute(engine::texts::kResetPartnerStatus);
    } catch (const Failure& failure) {
        reportFailure(failure, std::string(engine::texts::kRunningBatch) + engine::texts::kResetPartnerStatus +
                                   engine::texts::kFailedAt);
    }
}

}  // namespace orvo
