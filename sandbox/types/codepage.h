// Text encodings: UTF-8 inside the sandbox, UTF-16LE on the wire, a Windows
// code page for char-family data.
#pragma once

#include <string>
#include <string_view>

namespace orvo::sandbox {

// UTF-8 to the bytes of CODEPAGE (936, 1252, ...). A character that the code
// page cannot hold becomes '?', as SQL Server stores it.
std::string toCodePage(std::string_view utf8, int codePage);

// Bytes of CODEPAGE to UTF-8. An invalid byte sequence becomes U+FFFD.
std::string fromCodePage(std::string_view bytes, int codePage);

// Length in bytes of UTF8 once held in CODEPAGE (what char(n) and varchar(n)
// count).
std::size_t codePageLength(std::string_view utf8, int codePage);

// The sandbox's one UTF-8 decoder: decodes the code point at the front of
// IN (not empty) and consumes it. A malformed or cut sequence yields U+FFFD
// and consumes one byte; an overlong form, a surrogate or a code point
// beyond U+10FFFF yields U+FFFD and consumes its whole sequence.
char32_t nextCodePoint(std::string_view& in);

// Appends code point CP to OUT in UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// UTF-8 <-> UTF-16LE bytes as TDS carries them. Invalid input becomes
// U+FFFD.
std::string utf8ToUtf16le(std::string_view utf8);
std::string utf16leToUtf8(std::string_view utf16le);

// One UTF-16 code unit as UTF-8. A surrogate half, which UTF-8 cannot hold
// alone, gets the three-byte form of its value, so that two halves joined
// by concatenation can be paired again by joinSurrogates.
std::string utf8OfUnit(char16_t unit);

// Pairs a high surrogate half that ends at SEAM in UTF8 with a low half
// that starts there into the one character they stand for.
void joinSurrogates(std::string& utf8, std::size_t seam);

}  // namespace orvo::sandbox
