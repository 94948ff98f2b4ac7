#include <memory>

#include "catalogue/catalogue.h"
#include "catalogue/installation_script.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"
#include "core/run_script.h"

namespace orvo {

// A script that could not be written whole is not run: its first batch
// drops the old table, and a part of the rows would stand as the whole
// catalogue. Left missing instead, the table makes OpenCatalogue's select
// fail, and that is reported.
void InstallCatalogue() {
    OrvoBIE& state = OrvoBIE::shared();
    const std::filesystem::path path = InstallationScriptPath();
    bool written = false;
    guarded([&] {
        writeInstallationScript(path);
        written = true;
    });
    if (written && state.SourceConn) {
        guarded([&] {
            RunScript(*state.SourceConn, std::make_unique<TextReader>(path), state.SourceInfo.Database, false, nullptr);
        });
    }
    guarded([&] { deleteFile(path); });
}

}  // namespace orvo
