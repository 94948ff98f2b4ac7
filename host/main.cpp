// orvobaseie: the component's headless command line. The forms will add
// the launcher's part (the wizard through Show and ShowByDefault) here.
#include <clocale>
#include <string>
#include <vector>

#include "core/text_file.h"
#include "host/arguments.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/texts.h"

namespace {

// The component writes its text files in the locale's code set. Under the
// plain C locale no Chinese name could be written at all, so UTF-8 stands
// in for it.
void chooseLocale() {
    std::setlocale(LC_ALL, "");
    if (orvo::ansiCodeSet() == "ANSI_X3.4-1968") std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvo::host;
    registerSecrets(argc, argv);
    chooseLocale();
    Arguments arguments;
    try {
        arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc), inputIsTerminal());
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    switch (arguments.command) {
    case Command::Transfer: return runTransfer(arguments);
    case Command::Catalogue: return runCatalogue(arguments);
    case Command::Help: break;
    }
    out(texts::kUsage);
    return exit_status::kDone;
}
