// ASCII text rules the whole component shares: letter-case comparison, as
// SQL Server and ODBC compare names and keys, and trimming.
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

// TEXT without the characters of SET at either end.
inline std::string_view trimmedOf(std::string_view text, std::string_view set) {
    const auto begin = text.find_first_not_of(set);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(set) - begin + 1);
}

// TEXT without spaces at either end; tabs and line breaks are kept, as the
// script runner and the catalogue's fields are trimmed.
inline std::string_view trimSpaces(std::string_view text) { return trimmedOf(text, " "); }

// TEXT without spaces and tabs at either end, as connection strings and
// lists that a user types are read.
inline std::string_view trimBlanks(std::string_view text) { return trimmedOf(text, " \t"); }

}  // namespace orvo::db
