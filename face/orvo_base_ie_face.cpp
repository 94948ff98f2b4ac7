#include "face/orvo_base_ie_face.h"

#include <optional>

#include "core/orvo_bie.h"
#include "core/routines.h"
#include "qtui/form_services.h"
#include "qtui/qt_translations.h"
#include "qtui/wait_pointer.h"
#include "wizard/frm_wizard.h"

// Qt's own texts (the file dialog, the text boxes' menus) are put into
// Chinese first, unless the host has translated them already.
void OrvoBaseIEpFace::Show() {
    orvo::qtui::installQtChinese();
    orvo::qtui::ScopedFormServices services;
    frmWizard wizard;
    wizard.exec();
}

// The pointer is back to the default before any message or the wizard
// shows.
orvo::db::Variant OrvoBaseIEpFace::ShowByDefault(const std::string& sSourceCn, const std::string& sDestCn) {
    orvo::qtui::installQtChinese();
    orvo::qtui::ScopedFormServices services;
    std::optional<orvo::qtui::ScopedWaitPointer> wait(std::in_place);
    try {
        frmWizard wizard;
        orvo::OrvoBIE& state = orvo::OrvoBIE::shared();
        state.SourceConn->Open(sSourceCn, "", "", -1);
        state.TargetConn->Open(sDestCn, "", "", -1);
        wait.reset();
        wizard.exec();
    } catch (const orvo::Failure& failure) {
        wait.reset();
        orvo::reportFailure(failure);
    }
    return {};
}
