// Splits T-SQL batch text into tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::sandbox::sql {

enum class TokenKind : std::uint8_t {
    Word,      // identifier or keyword, bracketed or not
    String,    // '...' (text without quotes, '' undoubled)
    NString,   // N'...'
    Integer,   // digits only
    Decimal,   // digits with a point
    Float,     // with an exponent
    Binary,    // 0x... (text: the hex digits)
    Variable,  // @name
    Symbol,    // ( ) , . ; * + - / % = < > <= >= <> != !< !>
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;        // as written, except for strings, binary and brackets
    bool bracketed = false;  // Word written as [name] or "name"
    std::int32_t line = 1;
    std::uint32_t begin = 0;  // offsets of the token in the batch text
    std::uint32_t end = 0;

    bool isSymbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
};

// What went wrong while tokenising: SQL Server's error number and text.
struct LexError {
    std::int32_t number = 0;
    std::string text;
    std::int32_t line = 1;
    std::uint8_t state = 1;
};

// Tokenises BATCH; the last token is End. On an unterminated string, comment
// or bracket, or a name or variable longer than 128 characters, returns false
// and fills ERROR.
bool tokenize(std::string_view batch, std::vector<Token>& tokens, LexError& error);

// ASCII-folded copy of a name or keyword, for case-insensitive lookups.
std::string foldName(std::string_view name);

// foldName(A) == foldName(B), without the copies.
bool sameName(std::string_view a, std::string_view b);

// Bytes of the first CHARACTERS characters of UTF-8 TEXT (all of it when
// shorter).
std::size_t utf8Prefix(std::string_view text, std::size_t characters);

// True when WORD (any case) is a T-SQL reserved keyword.
bool isReservedKeyword(std::string_view word);

}  // namespace orvo::sandbox::sql
