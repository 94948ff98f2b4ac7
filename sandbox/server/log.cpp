#include "sandbox/server/log.h"

#include <cstdarg>
#include <cstdio>

namespace orvo::sandbox::server {

void log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "orvo-sandbox: %s\n", line);
}

}  // namespace orvo::sandbox::server
