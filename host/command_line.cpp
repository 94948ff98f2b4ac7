#include <iostream>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {

int runCommandLine(int argc, char** argv) {
    registerSecrets(argc, argv);
    Arguments arguments;
    try {
        arguments = parseArguments(std::vector<std::string>(argv + 1, argv + argc), inputIsTerminal());
        readConnectionStrings(arguments, std::cin);
    } catch (const UsageError& error) {
        return usageError(error.what());
    }
    registerSecret(arguments.source);
    registerSecret(arguments.target);
    if (passwordOnCommandLine(arguments)) err(texts::kPasswordVisible);
    switch (arguments.command) {
    case Command::Transfer: return runTransfer(arguments);
    case Command::Catalogue: return runCatalogue(arguments);
    case Command::Compare: return runCompare(arguments);
    case Command::Wizard: return runLauncher(arguments);
    case Command::Version:
        outFixed(std::string("orvobaseie ") + ORVO_PROGRAM_VERSION + "\n");
        return exit_status::kDone;
    case Command::Help: break;
    }
    outFixed(texts::kUsage);
    return exit_status::kDone;
}

}  // namespace orvo::host
