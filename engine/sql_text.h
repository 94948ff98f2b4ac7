// Small pieces of T-SQL text that several parts of the script share.
#pragma once

#include <string>
#include <string_view>

namespace orvo::engine {

// Appends TEXT to OUT with every single quote written twice: what goes
// between the quotes of a string literal.
inline void appendQuoteDoubled(std::string& out, std::string_view text) {
    for (auto quote = text.find('\''); quote != std::string_view::npos; quote = text.find('\'')) {
        out.append(text.substr(0, quote + 1));
        out += '\'';
        text.remove_prefix(quote + 1);
    }
    out.append(text);
}

inline std::string quoteDoubled(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    appendQuoteDoubled(out, text);
    return out;
}

}  // namespace orvo::engine
