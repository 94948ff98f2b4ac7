// The component's one public class: the host creates it and calls Show or
// ShowByDefault. An object holds no state of its own; both operations work
// on the shared state. Both run on the host's user-interface thread (a
// QApplication must exist) and return only when the wizard, and the
// progress dialog that its Finish opens, have closed.
#pragma once

#include <string>

#include "core/db/variant.h"
#include "face/export.h"

class ORVO_FACE_API OrvoBaseIEpFace {
public:
    // Opens the wizard with new, closed connections, so that it starts with
    // the introduction or the source step. A failure while the wizard loads
    // is thrown to the caller.
    void Show();

    // Opens SourceConn with SSOURCECN and TargetConn with SDESTCN, both
    // passed unchanged, then the wizard, which starts at the transfer
    // options. Under the hourglass until the wizard shows. A failure (a
    // string that does not open) is shown as one message with its details
    // and the information icon, and the wizard is not shown; the target is
    // not tried when the source fails, and a source that opened stays open.
    // The result is empty in every case.
    orvo::db::Variant ShowByDefault(const std::string& sSourceCn, const std::string& sDestCn);
};
