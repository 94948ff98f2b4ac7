#include "sandbox/server/options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvo::sandbox::server {
namespace {

// The whole of TEXT as a number in [MIN, MAX].
template <typename Number>
bool parseNumber(const std::string& text, Number min, Number max, Number& number) {
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < static_cast<unsigned long long>(min) ||
        value > static_cast<unsigned long long>(max))
        return false;
    number = static_cast<Number>(value);
    return true;
}

// Adds the login NAME:PASSWORD in TEXT to LOGINS; the reason when it is not
// one. SOURCE names where TEXT came from.
std::optional<UsageError> addLogin(const std::string& text, const std::string& source, std::vector<Login>& logins) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return UsageError{source + " wants NAME:PASSWORD lines, got a line without a name"};
    logins.push_back({text.substr(0, colon), text.substr(colon + 1)});
    return std::nullopt;
}

// Adds each non-empty line of TEXT (a CR before the LF is dropped) as a login.
std::optional<UsageError> addLoginLines(const std::string& text, const std::string& source,
                                        std::vector<Login>& logins) {
    std::istringstream lines(text);
    const std::size_t before = logins.size();
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (auto error = addLogin(line, source, logins)) return error;
    }
    if (logins.size() == before) return UsageError{source + " holds no login"};
    return std::nullopt;
}

// The text of the login file PATH, or why it may not be used: it must be a
// regular file that neither its group nor others may read or write, since it
// holds passwords.
std::variant<std::string, UsageError> readLoginFile(const std::string& path) {
    const std::string source = "login file '" + path + "'";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return UsageError{"cannot read " + source + ": " + std::strerror(errno)};
    if (!S_ISREG(status.st_mode)) return UsageError{source + " is not a regular file"};
    if ((status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
        return UsageError{source +
                          " may be read or written by its group or others; "
                          "make it its owner's only (chmod 600)"};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return UsageError{"cannot read " + source};
    return text.str();
}

std::optional<UsageError> addLoginSource(const std::string& option, const std::string& value, Options& options) {
    if (option == "--login") {
        options.passwordOnCommandLine = true;
        if (auto error = addLogin(value, "--login", options.logins))
            return UsageError{"--login wants NAME:PASSWORD, got '" + value + "'"};
        return std::nullopt;
    }
    if (option == "--login-file") {
        auto text = readLoginFile(value);
        if (auto* error = std::get_if<UsageError>(&text)) return *error;
        return addLoginLines(std::get<std::string>(text), "login file '" + value + "'", options.logins);
    }
    const char* variable = std::getenv(value.c_str());
    if (variable == nullptr) return UsageError{"environment variable " + value + " is not set"};
    return addLoginLines(variable, "environment variable " + value, options.logins);
}

}  // namespace

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args) {
    static const std::vector<std::string> known = {"--data",
                                                   "--port",
                                                   "--browser-port",
                                                   "--login",
                                                   "--login-file",
                                                   "--login-env",
                                                   "--login-timeout",
                                                   "--max-connections",
                                                   "--test-hold-after-statements"};
    Options options;
    bool haveData = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (std::find(known.begin(), known.end(), arg) == known.end())
            return UsageError{"unknown argument '" + arg + "'"};
        if (i + 1 == args.size()) return UsageError{arg + " needs a value"};
        const std::string& value = args[++i];
        if (arg == "--data") {
            if (value.empty()) return UsageError{"--data needs a folder"};
            options.data = value;
            haveData = true;
        } else if (arg == "--port") {
            if (!parseNumber<std::uint16_t>(value, 0, 65535, options.port))
                return UsageError{"bad port '" + value + "'"};
        } else if (arg == "--browser-port") {
            if (!parseNumber<std::uint16_t>(value, 0, 65535, options.browserPort.emplace()))
                return UsageError{"bad browser port '" + value + "'"};
        } else if (arg == "--login-timeout") {
            if (!parseNumber(value, 1, 86400, options.loginTimeoutSeconds))
                return UsageError{"bad login timeout '" + value + "'"};
        } else if (arg == "--max-connections") {
            if (!parseNumber<std::size_t>(value, 1, 100000, options.maxConnections))
                return UsageError{"bad connection limit '" + value + "'"};
        } else if (arg == "--test-hold-after-statements") {
            if (!parseNumber(value, 1u, 1000000u, options.holdAfterStatements.emplace()))
                return UsageError{"bad statement count '" + value + "'"};
        } else if (auto error = addLoginSource(arg, value, options)) {
            return *error;
        }
    }
    if (!haveData) return UsageError{"--data is required"};
    if (options.logins.empty())
        return UsageError{"at least one login is required (--login-file, --login-env or --login)"};
    return options;
}

std::string usage(const std::string& program) {
    return "usage: " + program +
           " --data DIR [--port N] [--browser-port N]\n"
           "       (--login-file FILE | --login-env VARIABLE | --login NAME:PASSWORD)...\n"
           "       [--login-timeout SECONDS] [--max-connections N]\n"
           "  --data DIR    folder of the database files (created when missing)\n"
           "  --port N      TCP port on 127.0.0.1; 0 or none: an ephemeral port\n"
           "  --browser-port N\n"
           "                also answer SQL Server Browser requests on UDP 127.0.0.1:N\n"
           "                (0: an ephemeral port, printed as 'browser on 127.0.0.1:PORT')\n"
           "  --login-file FILE\n"
           "                logins the server accepts, one NAME:PASSWORD a line; the file\n"
           "                must not be readable or writable by its group or others\n"
           "  --login-env VARIABLE\n"
           "                logins from the environment variable, one NAME:PASSWORD a line\n"
           "  --login NAME:PASSWORD\n"
           "                a login from the command line (warns: every local user sees the\n"
           "                password in the process list)\n"
           "                At least one login is required; the options may be repeated.\n"
           "  --login-timeout SECONDS\n"
           "                a client must log in, and finish each message it begins, within\n"
           "                this time (default 30)\n"
           "  --max-connections N\n"
           "                clients served at once (default 256); more are refused with\n"
           "                error 17809\n"
           "  --test-hold-after-statements N\n"
           "                for tests: after the Nth statement of a batch, log 'holding a\n"
           "                batch after N statements' and wait until the batch is cancelled\n"
           "                or its connection ends\n"
           "Prints 'listening on 127.0.0.1:PORT' once ready; stops on SIGTERM or SIGINT.\n";
}

}  // namespace orvo::sandbox::server
