// UTF-8, the component's text: its one decoder, and the encodings that the
// wide ODBC calls (UTF-16) and the text itself need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvo::db {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at TEXT[I] (I < size) and advances I past it. The
// policy for invalid input: a lead byte that starts no sequence, a sequence
// cut short or broken by a byte that does not continue it yields U+FFFD and
// consumes one byte; an overlong form, a surrogate or a code point beyond
// U+10FFFF yields U+FFFD and consumes its whole sequence. Never throws.
char32_t decodeUtf8(std::string_view text, std::size_t& i);

void appendUtf8(std::string& out, char32_t code);

// CODE as one UTF-16 code unit, or two (a surrogate pair) above U+FFFF.
template <class String>
void appendUtf16(String& out, char32_t code) {
    using Unit = typename String::value_type;
    if (code < 0x10000) {
        out += static_cast<Unit>(code);
        return;
    }
    out += static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
    out += static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
}

}  // namespace orvo::db
