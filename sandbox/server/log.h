// The server's log: one line per event on stderr (stdout carries only the
// "listening on" and "browser on" lines).
#pragma once

namespace orvo::sandbox::server {

// printf-style; adds the prefix and the newline, and writes control
// characters of the text out as escapes (a line of the log is one line).
// Thread-safe.
[[gnu::format(printf, 1, 2)]] void log(const char* format, ...);

}  // namespace orvo::sandbox::server
