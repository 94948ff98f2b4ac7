// ASCII letter-case comparison, as SQL Server and ODBC compare names and
// keys.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orvo::db {

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace orvo::db
