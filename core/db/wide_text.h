// UTF-8 (the component's text) <-> SQLWCHAR strings (UTF-16, what the wide
// ODBC API takes).
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

namespace orvo::db {

using WideString = std::basic_string<SQLWCHAR>;

// Invalid input becomes U+FFFD; never throws except on allocation.
WideString toWide(std::string_view utf8);
std::string fromWide(const SQLWCHAR* text, std::size_t length);
inline std::string fromWide(const WideString& text) { return fromWide(text.data(), text.size()); }

}  // namespace orvo::db
