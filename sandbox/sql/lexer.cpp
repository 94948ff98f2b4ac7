/*
 * Splits a T-SQL batch into tokens, each with a kind, its text, its starting line and its byte
 * offsets. A Scanner cursor counts lines as it moves, and skipSpace consumes blanks and nested
 * comments before each token. The first character then chooses the reader: strings, bracketed or
 * quoted names, binaries, numbers, variables, words or symbols. A batch read to its end always
 * ends with an empty token whose begin equals its end. Errors 113, 105 and 103 stop tokenizing
 * through LexError. ASCII-only name folding and comparison, a UTF-8 prefix measure and the
 * reserved-word test are here as well.
 */
#include "sandbox/sql/lexer.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "sandbox/sql/errors.h"

namespace orvo::sandbox::sql {

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ASCII only, whatever the locale: names are ASCII letters or any non-ASCII
// character.
bool isWordStart(unsigned char c) { return isAsciiLetter(c) || c == '_' || c == '#' || c >= 0x80; }
bool isWordPart(unsigned char c) {
    return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

// Cursor over the batch text that keeps the line number.
struct Scanner {
    std::string_view text;
    std::size_t pos = 0;
    std::int32_t line = 1;

    bool atEnd() const { return pos >= text.size(); }
    // Reading past the end gives '\0', which no reader accepts, so callers can look ahead freely.
    char peek(std::size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
    char take() {
        // Only take() counts lines, so every reader that may cross a newline must step with it.
        char c = text[pos++];
        if (c == '\n') ++line;
        return c;
    }
    // Moves past the run of characters that PART accepts; none of them is
    // a line break.
    template <class Part>
    void skipRun(Part part) {
        while (pos < text.size() && part(static_cast<unsigned char>(text[pos]))) ++pos;
    }
};

// Reads up to CLOSE, where a doubled CLOSE stands for itself. False when the
// text ends first.
bool readQuoted(Scanner& s, char close, std::string& out) {
    // For example, after the opening quote of 'it''s', the loop reads "it", meets a doubled quote
    // and adds one quote, then reads "s" and stops at the single closing quote, giving "it's".
    while (!s.atEnd()) {
        // The run up to the next CLOSE in one piece, counting its lines.
        const std::size_t found = s.text.find(close, s.pos);
        const std::size_t end = found == std::string_view::npos ? s.text.size() : found;
        const std::string_view run = s.text.substr(s.pos, end - s.pos);
        out += run;
        // A run is copied in one piece, so its newlines are counted here instead of through
        // take().
        s.line += static_cast<std::int32_t>(std::count(run.begin(), run.end(), '\n'));
        s.pos = end;
        if (s.atEnd()) return false;
        s.take();
        // A CLOSE not followed by another CLOSE ends the text; it has been consumed, and OUT does
        // not contain it.
        if (s.peek() != close) return true;
        s.take();
        out += close;
    }
    return false;
}

// Skips blanks and comments. False (ERROR filled) on an unterminated /* */.
bool skipSpace(Scanner& s, LexError& error) {
    for (;;) {
        char c = s.peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            s.take();
        } else if (c == '-' && s.peek(1) == '-') {
            while (!s.atEnd() && s.peek() != '\n') s.take();
        } else if (c == '/' && s.peek(1) == '*') {
            // T-SQL block comments nest.
            const std::int32_t startLine = s.line;
            s.take();
            s.take();
            int depth = 1;
            while (depth > 0) {
                if (s.atEnd()) {
                    // The error is reported at the line where the outermost comment opened, not
                    // where the text ended.
                    error = {113, "Missing end comment mark '*/'.", startLine};
                    return false;
                }
                if (s.peek() == '/' && s.peek(1) == '*') {
                    s.take();
                    s.take();
                    ++depth;
                } else if (s.peek() == '*' && s.peek(1) == '/') {
                    s.take();
                    s.take();
                    --depth;
                } else {
                    s.take();
                }
            }
        } else {
            return true;
        }
    }
}

void readNumber(Scanner& s, Token& token) {
    token.kind = TokenKind::Integer;
    s.skipRun(isDigit);
    // A trailing dot still makes a Decimal: "1." is Decimal, and ".5" reaches here because the
    // caller accepts a dot before a digit.
    if (s.peek() == '.') {
        token.kind = TokenKind::Decimal;
        s.take();
        s.skipRun(isDigit);
    }
    // The exponent is taken only when digits follow it, so "1e" stays Integer "1", and "e" starts
    // the next token as a word.
    if ((s.peek() == 'e' || s.peek() == 'E') &&
        (isDigit(s.peek(1)) || ((s.peek(1) == '+' || s.peek(1) == '-') && isDigit(s.peek(2))))) {
        token.kind = TokenKind::Float;
        s.take();
        if (s.peek() == '+' || s.peek() == '-') s.take();
        s.skipRun(isDigit);
    }
}

void readSymbol(Scanner& s, Token& token) {
    static constexpr std::array<std::string_view, 6> pairs = {"<=", ">=", "<>", "!=", "!<", "!>"};
    const char first = s.peek();
    const std::string_view two = s.text.substr(s.pos, 2);
    // At the last character, substr gives one character, which matches no pair, so a lone '<'
    // stays a one-character symbol.
    if ((first == '<' || first == '>' || first == '!') && std::find(pairs.begin(), pairs.end(), two) != pairs.end()) {
        s.take();
        s.take();
        token.text = std::string(two);
    } else {
        token.text = std::string(1, s.take());
    }
    token.kind = TokenKind::Symbol;
}

LexError unclosed(std::string_view content, std::int32_t line) {
    // The message quotes everything read since the opening mark.
    return {105, "Unclosed quotation mark after the character string '" + std::string(content) + "'.", line};
}

// SQL Server's names and variables hold at most 128 characters; a longer
// one fails the batch with 103.
bool tooLong(const Token& token, LexError& error) {
    static constexpr std::size_t kMaxNameLength = 128;
    if (token.kind != TokenKind::Word && token.kind != TokenKind::Variable) return false;
    // This counts characters, not bytes, and a variable's text includes its '@'; a bracketed name
    // is measured without its brackets.
    if (utf8Prefix(token.text, kMaxNameLength) == token.text.size()) return false;
    const SqlException e = errors::identifierTooLong(token.text, kMaxNameLength);
    error = {e.number, e.text, token.line, e.state};
    return true;
}

}  // namespace

bool tokenize(std::string_view batch, std::vector<Token>& tokens, LexError& error) {
    Scanner s{batch};
    tokens.clear();
    // A token takes a few characters: growing the vector token by token
    // cost a tenth of a grouped INSERT's time. Bounded, so that a huge
    // batch reserves no more than a few megabytes ahead.
    tokens.reserve(std::min<std::size_t>(batch.size() / 3 + 1, 1u << 16));
    for (;;) {
        // On failure, TOKENS keeps the tokens read so far, including the unfinished one.
        if (!skipSpace(s, error)) return false;
        Token& token = tokens.emplace_back();
        token.line = s.line;
        token.begin = static_cast<std::uint32_t>(s.pos);
        // The final empty token marks the end of the batch; its kind is whatever emplace_back
        // left.
        if (s.atEnd()) {
            token.end = token.begin;
            return true;
        }
        const char c = s.peek();
        // An N or n right before a quote makes a Unicode string literal; the prefix is skipped and
        // is not part of the text.
        if (c == '\'' || ((c == 'N' || c == 'n') && s.peek(1) == '\'')) {
            token.kind = c == '\'' ? TokenKind::String : TokenKind::NString;
            if (c != '\'') s.take();
            s.take();
            if (!readQuoted(s, '\'', token.text)) {
                error = unclosed(token.text, token.line);
                return false;
            }
        } else if (c == '[' || c == '"') {
            token.kind = TokenKind::Word;
            // The text holds the name without its delimiters, with doubled closers undone: [a]]b]
            // gives a]b.
            token.bracketed = true;
            s.take();
            if (!readQuoted(s, c == '[' ? ']' : '"', token.text)) {
                error = unclosed(token.text, token.line);
                return false;
            }
        } else if (c == '0' && (s.peek(1) == 'x' || s.peek(1) == 'X')) {
            token.kind = TokenKind::Binary;
            s.take();
            // Only the hex digits go into the text; "0x" alone gives an empty Binary token.
            s.take();
            while (std::isxdigit(static_cast<unsigned char>(s.peek()))) token.text += s.take();
        } else if (isDigit(c) || (c == '.' && isDigit(s.peek(1)))) {
            readNumber(s, token);
            // Numbers keep their text exactly as written, taken from the batch.
            token.text = std::string(batch.substr(token.begin, s.pos - token.begin));
        } else if (c == '@') {
            token.kind = TokenKind::Variable;
            s.take();
            // Word parts include '@', so @@ROWCOUNT is one Variable token.
            s.skipRun(isWordPart);
            token.text = std::string(batch.substr(token.begin, s.pos - token.begin));
        } else if (isWordStart(static_cast<unsigned char>(c))) {
            token.kind = TokenKind::Word;
            s.skipRun(isWordPart);
            token.text = std::string(batch.substr(token.begin, s.pos - token.begin));
        } else {
            readSymbol(s, token);
        }
        token.end = static_cast<std::uint32_t>(s.pos);
        if (tooLong(token, error)) return false;
    }
}

std::string foldName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    // Names of different byte lengths never match, because folding keeps the length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::size_t utf8Prefix(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        const bool lead = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        // Only lead bytes, those not of the form 10xxxxxx, count as characters. For "añb" and
        // CHARACTERS 2, the loop stops at 'b' and returns 3, the bytes of "añ".
        if (lead && seen++ == characters) break;
    }
    // When the text holds no more than CHARACTERS characters, its whole size is returned.
    return end;
}

bool isReservedKeyword(std::string_view word) {
    // T-SQL's reserved words (the subset a client of the sandbox can meet),
    // sorted for the binary search.
    static constexpr auto words = std::to_array<std::string_view>({"add",        "all",
                                                                   "alter",      "and",
                                                                   "any",        "as",
                                                                   "asc",        "authorization",
                                                                   "backup",     "begin",
                                                                   "between",    "break",
                                                                   "by",         "cascade",
                                                                   "case",       "check",
                                                                   "checkpoint", "close",
                                                                   "clustered",  "coalesce",
                                                                   "collate",    "column",
                                                                   "commit",     "constraint",
                                                                   "continue",   "convert",
                                                                   "create",     "cross",
                                                                   "current",    "cursor",
                                                                   "database",   "deallocate",
                                                                   "declare",    "default",
                                                                   "delete",     "deny",
                                                                   "desc",       "distinct",
                                                                   "drop",       "else",
                                                                   "end",        "escape",
                                                                   "except",     "exec",
                                                                   "execute",    "exists",
                                                                   "fetch",      "for",
                                                                   "foreign",    "from",
                                                                   "full",       "function",
                                                                   "goto",       "grant",
                                                                   "group",      "having",
                                                                   "identity",   "identity_insert",
                                                                   "if",         "in",
                                                                   "index",      "inner",
                                                                   "insert",     "intersect",
                                                                   "into",       "is",
                                                                   "join",       "key",
                                                                   "left",       "like",
                                                                   "nocheck",    "nonclustered",
                                                                   "not",        "null",
                                                                   "of",         "on",
                                                                   "open",       "or",
                                                                   "order",      "outer",
                                                                   "primary",    "print",
                                                                   "proc",       "procedure",
                                                                   "raiserror",  "references",
                                                                   "return",     "right",
                                                                   "rollback",   "save",
                                                                   "select",     "set",
                                                                   "table",      "then",
                                                                   "to",         "top",
                                                                   "tran",       "transaction",
                                                                   "trigger",    "truncate",
                                                                   "union",      "unique",
                                                                   "update",     "use",
                                                                   "values",     "view",
                                                                   "when",       "where",
                                                                   "while",      "with"});
    // The check runs at compile time, because std::binary_search gives wrong answers on unsorted
    // input.
    static_assert(std::is_sorted(words.begin(), words.end()));
    constexpr std::size_t longest = 15;  // identity_insert
    // A word longer than 15 characters can match no entry, and returning here also keeps the stack
    // buffer below from overflowing.
    if (word.size() > longest) return false;
    char folded[longest];
    for (std::size_t i = 0; i < word.size(); ++i)
        folded[i] = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    // The word is folded into the stack buffer, then looked up with a binary search.
    return std::binary_search(words.begin(), words.end(), std::string_view(folded, word.size()));
}

}  // namespace orvo::sandbox::sql
