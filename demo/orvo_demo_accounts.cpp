// orvo-demo-accounts DATA: the demo's two account sets on a sandbox of
// their own. Starts orvo-sandbox over the folder DATA with a random sa
// password on an ephemeral port, loads the sample source set into
// OrvoSource and the sample target set into OrvoTarget, writes the two
// connection strings to standard output (source first, one a line), and
// then waits until its standard input ends; the sandbox stops with it,
// also when it is killed. Exit status 1 when the sandbox does not start or
// a set does not load (the reason on standard error), 2 for wrong usage.
#include <iostream>
#include <string>

#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

int main(int argc, char** argv) {
    using namespace orvo::test;
    if (argc != 2) {
        std::cerr << "usage: orvo-demo-accounts DATA\n";
        return 2;
    }
    try {
        odbcEnvironment();
        SandboxProcess sandbox(argv[1], randomPassword());
        loadAccountSet(sandbox, "OrvoSource", AccountSet::Source);
        loadAccountSet(sandbox, "OrvoTarget", AccountSet::Target);
        std::cout << sandbox.connectionString("OrvoSource") << '\n'
                  << sandbox.connectionString("OrvoTarget") << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
        }
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "orvo-demo-accounts: " << failure.what() << '\n';
        return 1;
    }
}
