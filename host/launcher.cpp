#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "face/orvo_base_ie.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

// The component's folders relative to the program's: the build tree's
// component folder, then the install layout's (e.g. /usr/bin/orvobaseie
// with /usr/lib/x86_64-linux-gnu/OrvoBaseIE/).
void* loadComponent(std::string& failure) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    for (const char* folder : {"../component", ORVO_INSTALLED_COMPONENT_DIR}) {
        const std::filesystem::path library =
            (program.parent_path() / folder / "libOrvoBaseImpExp.so").lexically_normal();
        if (void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        failure += std::string("\n  ") + dlerror();
    }
    return nullptr;
}

}  // namespace

// The library stays loaded: the application object it may have made lives
// until the process ends.
int runLauncher(const Arguments& arguments) {
    std::string failure;
    void* component = loadComponent(failure);
    if (component == nullptr) {
        err(texts::kComponentMissing + failure + "\n");
        return exit_status::kFailed;
    }
    int result = ORVOBASEIE_FAILED;
    if (arguments.source.empty()) {
        if (auto show = reinterpret_cast<OrvoBaseIE_ShowFunction>(dlsym(component, "OrvoBaseIE_Show"))) result = show();
    } else if (auto showByDefault =
                   reinterpret_cast<OrvoBaseIE_ShowByDefaultFunction>(dlsym(component, "OrvoBaseIE_ShowByDefault"))) {
        result = showByDefault(arguments.source.c_str(), arguments.target.c_str());
    }
    if (result == ORVOBASEIE_DONE) return exit_status::kDone;
    err(result == ORVOBASEIE_NO_DISPLAY ? texts::kNoDisplay : texts::kWizardFailed);
    return exit_status::kFailed;
}

}  // namespace orvo::host
