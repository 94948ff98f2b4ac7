#include "core/orvo_bie.h"
#include "core/routines.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/texts.h"

namespace orvo {

// A table the existence guard skipped rows of cannot be proved: which of
// its rows were skipped is not known. It stays "not checked".
bool OrvoBIEAction::ProveTables(const std::function<std::vector<std::size_t>(const std::string&)>& failedRows) {
    for (const engine::TableProof& proof : proofs_) {
        engine::TableOutcome* counts = item_ != nullptr ? &item_->table(proof.table) : nullptr;
        if (counts != nullptr && counts->skipped > 0) continue;
        std::optional<std::string> why;
        try {
            why = engine::disproof(proof, failedRows(proof.table), engine::targetConnection(),
                                   engine::sourceConnection());
        } catch (const Failure& failure) {
            why = engine::texts::kProofTable + proof.table + engine::texts::kProofUnreadable;
            OrvoBIE::shared().Pending.set(failure);
        }
        if (!why) {
            if (counts != nullptr) counts->proof = engine::TableOutcome::Proof::Proved;
            continue;
        }
        if (counts != nullptr) counts->proof = engine::TableOutcome::Proof::Failed;
        if (item_ != nullptr) item_->reason = engine::texts::kWhyProof + *why;
        ShowMessage(*why + engine::texts::kProofFailed, ui::style::Information);
        return false;
    }
    return true;
}

}  // namespace orvo
