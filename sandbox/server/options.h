// The command line of orvo-sandbox.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvo::sandbox::server {

struct Login {
    std::string name;
    std::string password;
};

struct Options {
    std::filesystem::path data;
    std::uint16_t port = 0;                    // 0: an ephemeral port
    std::vector<Login> logins;                 // at least one: there is no built-in login
    std::optional<std::uint16_t> browserPort;  // UDP; none: no browser, 0: ephemeral
    bool passwordOnCommandLine = false;        // some login came from --login
    int loginTimeoutSeconds = 30;              // to log in, and to finish a message begun
    std::size_t maxConnections = 256;
    // Test only: after this many statements of a batch, log that the batch
    // is held and wait until it is cancelled or its connection ends, so that
    // a test acts in the middle of a batch for certain.
    std::optional<unsigned> holdAfterStatements;
};

// What is wrong with a command line, for the usage message.
struct UsageError {
    std::string reason;
};

// Parses ARGS (without the program name). Logins come from --login
// NAME:PASSWORD, --login-file FILE and --login-env VARIABLE (one NAME:PASSWORD
// a line; empty lines are skipped); the name is not empty, the password may
// be, and may itself hold ':'. A login file that its group or others may read
// or write is refused. Reads the files and variables named; never throws.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

// The usage text, ending in a newline.
std::string usage(const std::string& program);

}  // namespace orvo::sandbox::server
