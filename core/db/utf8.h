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

// CODE as one UTF-16 code unit, or two (a surrogate pair) above U+FFFF,
// written at AT; returns the end.
template <class Unit>
Unit* putUtf16(Unit* at, char32_t code) {
    if (code < 0x10000) {
        *at++ = static_cast<Unit>(code);
        return at;
    }
    *at++ = static_cast<Unit>(0xD800 + ((code - 0x10000) >> 10));
    *at++ = static_cast<Unit>(0xDC00 + ((code - 0x10000) & 0x3FF));
    return at;
}

template <class String>
void appendUtf16(String& out, char32_t code) {
    typename String::value_type units[2];
    out.append(units, putUtf16(units, code));
}

}  // namespace orvo::db
