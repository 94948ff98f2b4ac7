/*
 * Checks a catalogue item's table names, identity columns and filters before any statement is
 * built from them, and turns the first fault found into a refusal message. itemRefusal walks the
 * master's three texts and then each slave's, as slaveTables splits the comma-separated lists.
 * Names go to parseTableName and parseIdentifier. Filters go to filterFault, a single
 * left-to-right scan that skips quoted parts and refuses separators, comments, control characters,
 * unbalanced nesting and statement words. Small helpers also build and take apart a where clause
 * and turn an item name into a file name.
 */
#include "engine/item_check.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/db/ascii.h"
#include "core/routines.h"
#include "core/texts.h"
#include "engine/sql_name.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo::engine {
namespace {

// Words that begin or make a statement other than a read; none of them has
// a place in a search condition.
constexpr std::string_view kStatementWords[] = {
    "ALTER",       "BACKUP",         "BEGIN",       "BREAK",      "BULK",       "CHECKPOINT", "CLOSE",     "COMMIT",
    "CONTINUE",    "CREATE",         "CURSOR",      "DBCC",       "DEALLOCATE", "DECLARE",    "DELETE",    "DENY",
    "DISABLE",     "DROP",           "DUMP",        "ENABLE",     "EXEC",       "EXECUTE",    "FETCH",     "GO",
    "GOTO",        "GRANT",          "IF",          "INSERT",     "INTO",       "KILL",       "LOAD",      "MERGE",
    "OPEN",        "OPENDATASOURCE", "OPENQUERY",   "OPENROWSET", "OPENXML",    "PRINT",      "RAISERROR", "READTEXT",
    "RECONFIGURE", "RESTORE",        "RETURN",      "REVERT",     "REVOKE",     "ROLLBACK",   "SAVE",      "SET",
    "SHUTDOWN",    "TRAN",           "TRANSACTION", "TRUNCATE",   "UPDATE",     "UPDATETEXT", "USE",       "WAITFOR",
    "WHILE",       "WRITETEXT"};

// A word runs over letters, digits, _, @, #, $ and any byte from 0x80 up, so a keyword is never
// found inside a longer name: UPDATED or xDROP is read as one word and is not refused.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@' || c == '#' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Whole words are compared ignoring case against the list above; SELECT is not in the list,
// because filterFault checks it apart, by depth.
bool isStatementWord(std::string_view word) {
    return std::any_of(std::begin(kStatementWords), std::end(kStatementWords),
                       [&](std::string_view w) { return db::equalsIgnoringCase(w, word); });
}

// The position after the quoted part that starts at TEXT[AT] and ends with
// CLOSE (doubled inside: itself); npos when it does not end.
std::size_t skipQuoted(std::string_view text, std::size_t at, char close) {
    // Starts one past the opening mark and steps over a doubled closing mark as one character: for
    // 'a''b' x with AT 0, the quotes at 2 and 3 pair up and the result is 6, just past the closing
    // quote.
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != close) continue;
        if (i + 1 < text.size() && text[i + 1] == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

// The message holds the item name, its FInterID, the catalogue column, the fault and the offending
// text itself, then a line break and the note that nothing ran.
std::string refusal(const BaseItemInfo& item, const char* column, const std::string& fault, std::string_view text) {
    return engine::texts::kRefusedItem + item.FName + engine::texts::kRefusedItemId + std::to_string(item.FInterID) +
           engine::texts::kRefusedColumn + column + fault + std::string(text) + orvo::texts::kCrLf +
           engine::texts::kNothingRun;
}

std::optional<std::string> tableFault(const BaseItemInfo& item, const char* column, std::string_view table) {
    if (parseTableName(table)) return std::nullopt;
    return refusal(item, column, engine::texts::kNotTableName, table);
}

// A blank key column means "no counter".
std::optional<std::string> keyFault(const BaseItemInfo& item, const char* column, std::string_view key) {
    // A key that is empty or only spaces passes before any parsing; anything else must parse as
    // one identifier.
    if (db::trimSpaces(key).empty() || parseIdentifier(key)) return std::nullopt;
    return refusal(item, column, engine::texts::kNotColumnName, key);
}

std::optional<std::string> conditionFault(const BaseItemInfo& item, const char* column, std::string_view condition) {
    const std::optional<std::string> fault = filterFault(condition);
    if (!fault) return std::nullopt;
    return refusal(item, column, engine::texts::kNotConditionHead + *fault + engine::texts::kNotConditionTail,
                   condition);
}

}  // namespace

std::optional<std::string> filterFault(std::string_view condition) {
    int depth = 0;
    for (std::size_t i = 0; i < condition.size();) {
        const char c = condition[i];
        // This check comes before the quote test, so a control character outside a literal is
        // refused here; inside a quoted part, the scan below refuses those below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return engine::texts::kFaultControl;
        // Single quotes, double quotes and brackets open a quoted part whose contents are not
        // scanned for words or punctuation, so a literal such as 'drop; x' passes.
        if (c == '\'' || c == '"' || c == '[') {
            const std::size_t end = skipQuoted(condition, i, c == '[' ? ']' : c);
            if (end == std::string_view::npos)
                return c == '[' ? engine::texts::kFaultBrackets : engine::texts::kFaultQuotes;
            if (std::any_of(condition.begin() + static_cast<std::ptrdiff_t>(i),
                            condition.begin() + static_cast<std::ptrdiff_t>(end),
                            [](char q) { return static_cast<unsigned char>(q) < 0x20; }))
                return engine::texts::kFaultControl;
            i = end;
            continue;
        }
        // Quoted parts are skipped whole, so a ']' met here has no opening bracket.
        if (c == ']') return engine::texts::kFaultBrackets;
        if (c == ';') return engine::texts::kFaultSeparator;
        if (condition.substr(i, 2) == "--" || condition.substr(i, 2) == "/*" || condition.substr(i, 2) == "*/")
            return engine::texts::kFaultComment;
        if (c == '(') ++depth;
        // A ')' before its '(' fails at once; depth still above 0 fails after the scan.
        if (c == ')' && --depth < 0) return engine::texts::kFaultParentheses;
        if (isWordCharacter(c)) {
            std::size_t end = i;
            while (end < condition.size() && isWordCharacter(condition[end])) ++end;
            // Example: in a in (Select b From t), Select stands at depth 1 and passes, while
            // Select at depth 0 is refused.
            const std::string_view word = condition.substr(i, end - i);
            // A SELECT at the top level would start a statement of its own.
            if (isStatementWord(word) || (depth == 0 && db::equalsIgnoringCase(word, "SELECT")))
                return engine::texts::kFaultKeyword + std::string(word);
            // The whole word is stepped over, so its tail is never read as a word of its own.
            i = end;
            continue;
        }
        ++i;
    }
    if (depth != 0) return engine::texts::kFaultParentheses;
    return std::nullopt;
}

// The first fault wins, in this order: master table, master filter, master key, then table, filter
// and key of each slave in list order. The master filter is trimmed first; the slave parts go in
// as slaveTables gives them.
std::optional<std::string> itemRefusal(const BaseItemInfo& item) {
    if (auto fault = tableFault(item, "FMaster", item.FMaster)) return fault;
    if (auto fault = conditionFault(item, "FMasterAction", db::trimSpaces(item.FMasterAction))) return fault;
    if (auto fault = keyFault(item, "FMasterIdtKey", item.FMasterIdtKey)) return fault;
    for (const SlaveTable& slave : slaveTables(item)) {
        if (auto fault = tableFault(item, "FSlave", slave.table)) return fault;
        if (auto fault = conditionFault(item, "FSlaveAction", slave.condition)) return fault;
        if (auto fault = keyFault(item, "FSlaveIdtKey", slave.identityKey)) return fault;
    }
    return std::nullopt;
}

std::vector<SlaveTable> slaveTables(const BaseItemInfo& item) {
    std::string tables(db::trimSpaces(item.FSlave));
    std::string conditions(db::trimSpaces(item.FSlaveAction));
    std::string identityKeys(db::trimSpaces(item.FSlaveIdtKey));
    std::string userKeys(db::trimSpaces(item.FSlaveUserKey));
    std::vector<SlaveTable> slaves;
    // All four lists are popped in step, one entry per slave. The loop runs only while FSlave has
    // entries, so entries of the other lists beyond FSlave's count are never read.
    while (!tables.empty())
        slaves.push_back(
            {PopListItem(tables), PopListItem(conditions), PopListItem(identityKeys), PopListItem(userKeys)});
    return slaves;
}

std::string scriptFileStem(std::string_view name) {
    std::string stem(db::trimSpaces(name));
    // Example: " a/b\c " becomes "a_b_c".
    for (char& c : stem)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return stem;
}

std::string whereClause(const std::string& condition) {
    // A blank condition comes back as it is, spaces included; it is not emptied.
    return db::trimSpaces(condition).empty() ? condition : " Where " + condition;
}

std::string filterOf(const std::string& whereClause) {
    constexpr std::string_view kWhere = " Where ";
    // The prefix test is exact and case-sensitive: whereClause("FID>3") gives " Where FID>3" and
    // this gives back FID>3, while " WHERE FID>3" gives empty.
    return whereClause.starts_with(kWhere) ? whereClause.substr(kWhere.size()) : std::string();
}

}  // namespace orvo::engine
