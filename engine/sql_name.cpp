#include "engine/sql_name.h"

#include <algorithm>
#include <iterator>

#include "core/db/ascii.h"
#include "core/db/failure.h"
#include "core/texts.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo::engine {
namespace {

// SQL Server's reserved keywords: a name spelled like one is bracketed.
constexpr std::string_view kReserved[] = {"ADD",
                                          "ALL",
                                          "ALTER",
                                          "AND",
                                          "ANY",
                                          "AS",
                                          "ASC",
                                          "AUTHORIZATION",
                                          "BACKUP",
                                          "BEGIN",
                                          "BETWEEN",
                                          "BREAK",
                                          "BROWSE",
                                          "BULK",
                                          "BY",
                                          "CASCADE",
                                          "CASE",
                                          "CHECK",
                                          "CHECKPOINT",
                                          "CLOSE",
                                          "CLUSTERED",
                                          "COALESCE",
                                          "COLLATE",
                                          "COLUMN",
                                          "COMMIT",
                                          "COMPUTE",
                                          "CONSTRAINT",
                                          "CONTAINS",
                                          "CONTAINSTABLE",
                                          "CONTINUE",
                                          "CONVERT",
                                          "CREATE",
                                          "CROSS",
                                          "CURRENT",
                                          "CURRENT_DATE",
                                          "CURRENT_TIME",
                                          "CURRENT_TIMESTAMP",
                                          "CURRENT_USER",
                                          "CURSOR",
                                          "DATABASE",
                                          "DBCC",
                                          "DEALLOCATE",
                                          "DECLARE",
                                          "DEFAULT",
                                          "DELETE",
                                          "DENY",
                                          "DESC",
                                          "DISK",
                                          "DISTINCT",
                                          "DISTRIBUTED",
                                          "DOUBLE",
                                          "DROP",
                                          "DUMP",
                                          "ELSE",
                                          "END",
                                          "ERRLVL",
                                          "ESCAPE",
                                          "EXCEPT",
                                          "EXEC",
                                          "EXECUTE",
                                          "EXISTS",
                                          "EXIT",
                                          "EXTERNAL",
                                          "FETCH",
                                          "FILE",
                                          "FILLFACTOR",
                                          "FOR",
                                          "FOREIGN",
                                          "FREETEXT",
                                          "FREETEXTTABLE",
                                          "FROM",
                                          "FULL",
                                          "FUNCTION",
                                          "GOTO",
                                          "GRANT",
                                          "GROUP",
                                          "HAVING",
                                          "HOLDLOCK",
                                          "IDENTITY",
                                          "IDENTITY_INSERT",
                                          "IDENTITYCOL",
                                          "IF",
                                          "IN",
                                          "INDEX",
                                          "INNER",
                                          "INSERT",
                                          "INTERSECT",
                                          "INTO",
                                          "IS",
                                          "JOIN",
                                          "KEY",
                                          "KILL",
                                          "LEFT",
                                          "LIKE",
                                          "LINENO",
                                          "LOAD",
                                          "MERGE",
                                          "NATIONAL",
                                          "NOCHECK",
                                          "NONCLUSTERED",
                                          "NOT",
                                          "NULL",
                                          "NULLIF",
                                          "OF",
                                          "OFF",
                                          "OFFSETS",
                                          "ON",
                                          "OPEN",
                                          "OPENDATASOURCE",
                                          "OPENQUERY",
                                          "OPENROWSET",
                                          "OPENXML",
                                          "OPTION",
                                          "OR",
                                          "ORDER",
                                          "OUTER",
                                          "OVER",
                                          "PERCENT",
                                          "PIVOT",
                                          "PLAN",
                                          "PRECISION",
                                          "PRIMARY",
                                          "PRINT",
                                          "PROC",
                                          "PROCEDURE",
                                          "PUBLIC",
                                          "RAISERROR",
                                          "READ",
                                          "READTEXT",
                                          "RECONFIGURE",
                                          "REFERENCES",
                                          "REPLICATION",
                                          "RESTORE",
                                          "RESTRICT",
                                          "RETURN",
                                          "REVERT",
                                          "REVOKE",
                                          "RIGHT",
                                          "ROLLBACK",
                                          "ROWCOUNT",
                                          "ROWGUIDCOL",
                                          "RULE",
                                          "SAVE",
                                          "SCHEMA",
                                          "SECURITYAUDIT",
                                          "SELECT",
                                          "SEMANTICKEYPHRASETABLE",
                                          "SESSION_USER",
                                          "SET",
                                          "SETUSER",
                                          "SHUTDOWN",
                                          "SOME",
                                          "STATISTICS",
                                          "SYSTEM_USER",
                                          "TABLE",
                                          "TABLESAMPLE",
                                          "TEXTSIZE",
                                          "THEN",
                                          "TO",
                                          "TOP",
                                          "TRAN",
                                          "TRANSACTION",
                                          "TRIGGER",
                                          "TRUNCATE",
                                          "TRY_CONVERT",
                                          "TSEQUAL",
                                          "UNION",
                                          "UNIQUE",
                                          "UNPIVOT",
                                          "UPDATE",
                                          "UPDATETEXT",
                                          "USE",
                                          "USER",
                                          "VALUES",
                                          "VARYING",
                                          "VIEW",
                                          "WAITFOR",
                                          "WHEN",
                                          "WHERE",
                                          "WHILE",
                                          "WITH",
                                          "WRITETEXT",
                                          "GO"};

// The runtime's "invalid procedure call or argument".
constexpr std::int32_t kInvalidArgument = 5;

// SQL Server's longest identifier, in characters.
constexpr std::size_t kMaxLength = 128;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The characters of a name in the catalogue's bare form: letters (any
// character beyond ASCII counts as one), digits and _ @ # $, not starting
// with a digit, @, # or $ (a variable or a temporary table).
bool isBareName(std::string_view text) {
    if (text.empty() || !(isAsciiLetter(text[0]) || text[0] == '_' || isNonAscii(text[0]))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiLetter(c) || isDigit(c) || isNonAscii(c) || c == '_' || c == '@' || c == '#' || c == '$';
    });
}

bool isReserved(std::string_view name) {
    return std::any_of(std::begin(kReserved), std::end(kReserved),
                       [&](std::string_view word) { return db::equalsIgnoringCase(word, name); });
}

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool acceptable(std::string_view name) {
    return !name.empty() && characters(name) <= kMaxLength &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Reads one identifier from the front of TEXT, which it shortens past it;
// nothing when none stands there.
std::optional<std::string> takeIdentifier(std::string_view& text) {
    if (!text.empty() && text.front() == '[') {
        std::string name;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] != ']') {
                name += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == ']') {
                name += ']';
                ++i;
            } else {
                text.remove_prefix(i + 1);
                if (!acceptable(name)) return std::nullopt;
                return name;
            }
        }
        return std::nullopt;
    }
    const std::size_t end = std::min(text.find('.'), text.size());
    const std::string_view name = text.substr(0, end);
    if (!isBareName(name) || !acceptable(name)) return std::nullopt;
    text.remove_prefix(end);
    return std::string(name);
}

Failure notAName(const char* what, std::string_view text) {
    return Failure(kInvalidArgument, what + std::string(text), orvo::texts::kRuntimeSource);
}

}  // namespace

std::optional<std::string> parseIdentifier(std::string_view text) {
    text = db::trimSpaces(text);
    std::optional<std::string> name = takeIdentifier(text);
    if (!name || !text.empty()) return std::nullopt;
    return name;
}

std::optional<TableName> parseTableName(std::string_view text) {
    text = db::trimSpaces(text);
    std::optional<std::string> first = takeIdentifier(text);
    if (!first) return std::nullopt;
    if (text.empty()) return TableName{{}, std::move(*first)};
    if (text.front() != '.') return std::nullopt;
    text.remove_prefix(1);
    std::optional<std::string> second = takeIdentifier(text);
    if (!second || !text.empty()) return std::nullopt;
    return TableName{std::move(*first), std::move(*second)};
}

TableName tableNameOf(std::string_view text) {
    if (std::optional<TableName> table = parseTableName(text)) return std::move(*table);
    throw notAName(engine::texts::kNotTableName, text);
}

std::string columnNameOf(std::string_view text) {
    if (std::optional<std::string> column = parseIdentifier(text)) return std::move(*column);
    throw notAName(engine::texts::kNotColumnName, text);
}

std::string sqlName(std::string_view name) {
    const bool bare =
        !name.empty() && std::none_of(name.begin(), name.end(), isNonAscii) && isBareName(name) && !isReserved(name);
    if (bare) return std::string(name);
    std::string quoted = "[";
    for (const char c : name) {
        quoted += c;
        if (c == ']') quoted += ']';
    }
    return quoted + "]";
}

std::string sqlName(const TableName& table) {
    return table.owner.empty() ? sqlName(table.name) : sqlName(table.owner) + "." + sqlName(table.name);
}

std::string joinedNames(const std::vector<std::string>& names, const char* separator) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

}  // namespace orvo::engine
