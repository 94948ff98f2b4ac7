#include "sandbox/server/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace orvo::sandbox::server {
namespace {

// TEXT with every control character written out (\n, \r, \t, \\, \xNN), so
// that what a client sent (a login name, a database name) cannot break or
// forge a line of the log. Bytes from 0x80 up pass: UTF-8 stays readable.
std::string escaped(const char* text) {
    std::string out;
    for (const char* at = text; *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

}  // namespace

void log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "orvo-sandbox: %s\n", escaped(line).c_str());
}

}  // namespace orvo::sandbox::server
