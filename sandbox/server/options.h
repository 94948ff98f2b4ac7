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
    std::uint16_t port = 0;      // 0: an ephemeral port
    std::vector<Login> logins;   // at least one: there is no built-in login
    std::optional<std::uint16_t> browserPort;  // UDP; none: no browser, 0: ephemeral
};

// What is wrong with a command line, for the usage message.
struct UsageError {
    std::string reason;
};

// Parses ARGS (without the program name). Every --login is NAME:PASSWORD
// with a non-empty name; the password may be empty, and may itself hold ':'.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

// The usage text, ending in a newline.
std::string usage(const std::string& program);

}  // namespace orvo::sandbox::server
