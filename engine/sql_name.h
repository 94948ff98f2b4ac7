// Names of tables and columns as the catalogue gives them and as the
// engine writes them: the catalogue's text is data, so it becomes a name
// only when it parses as one, and it is written so that the server reads
// back exactly that name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::engine {

// A table named in the catalogue: its owner (empty when none is given) and
// its name, both without brackets.
struct TableName {
    std::string owner;
    std::string name;
};

// TEXT (blanks around it ignored) as an identifier: a regular one
// (t_Item, 币别表) or one in brackets with "]" doubled inside ([t_Cur]]x],
// [币别 表]). Nothing when it is none: empty, unbalanced brackets, a
// character that a bare name cannot hold, a control character, more than
// 128 characters.
std::optional<std::string> parseIdentifier(std::string_view text);

// TEXT as a table name: an identifier, or an owner and an identifier
// joined by a dot (dbo.t_Currency, [dbo].[t_Cur'rency]). Nothing when it
// is neither.
std::optional<TableName> parseTableName(std::string_view text);

// TEXT parsed as parseTableName and parseIdentifier do; Failure 5 (invalid
// argument) naming TEXT when it is no name.
TableName tableNameOf(std::string_view text);
std::string columnNameOf(std::string_view text);

// NAME as it stands in a statement: bare when the server reads it bare as
// the same name (a regular identifier that is no reserved word), else in
// brackets with every "]" doubled.
std::string sqlName(std::string_view name);
// "owner.name" (each part as above), or the name alone.
std::string sqlName(const TableName& table);

// NAMES (as written in a statement) joined by SEPARATOR: a column list.
std::string joinedNames(const std::vector<std::string>& names, const char* separator = ",");

}  // namespace orvo::engine
