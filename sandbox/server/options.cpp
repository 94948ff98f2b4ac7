#include "sandbox/server/options.h"

#include <charconv>

namespace orvo::sandbox::server {
namespace {

bool parsePort(const std::string& text, std::uint16_t& port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool haveData = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--data" && arg != "--port" && arg != "--browser-port" && arg != "--login")
            return UsageError{"unknown argument '" + arg + "'"};
        if (i + 1 == args.size())
            return UsageError{arg + " needs a value"};
        const std::string& value = args[++i];
        if (arg == "--data") {
            if (value.empty())
                return UsageError{"--data needs a folder"};
            options.data = value;
            haveData = true;
        } else if (arg == "--port") {
            if (!parsePort(value, options.port))
                return UsageError{"bad port '" + value + "'"};
        } else if (arg == "--browser-port") {
            if (!parsePort(value, options.browserPort.emplace()))
                return UsageError{"bad browser port '" + value + "'"};
        } else {
            const auto colon = value.find(':');
            if (colon == std::string::npos || colon == 0)
                return UsageError{"--login wants NAME:PASSWORD, got '" + value + "'"};
            options.logins.push_back({value.substr(0, colon), value.substr(colon + 1)});
        }
    }
    if (!haveData)
        return UsageError{"--data is required"};
    if (options.logins.empty())
        return UsageError{"at least one --login is required"};
    return options;
}

std::string usage(const std::string& program) {
    return "usage: " + program +
           " --data DIR [--port N] [--browser-port N] --login NAME:PASSWORD\n"
           "       [--login NAME:PASSWORD]...\n"
           "  --data DIR    folder of the database files (created when missing)\n"
           "  --port N      TCP port on 127.0.0.1; 0 or none: an ephemeral port\n"
           "  --browser-port N\n"
           "                also answer SQL Server Browser requests on UDP 127.0.0.1:N\n"
           "                (0: an ephemeral port, printed as 'browser on 127.0.0.1:PORT')\n"
           "  --login N:P   a login the server accepts; at least one is required\n"
           "Prints 'listening on 127.0.0.1:PORT' once ready; stops on SIGTERM or SIGINT.\n";
}

}  // namespace orvo::sandbox::server
