// SQL Server type names: parsing them as T-SQL writes them, printing them as
// SQL Server names them in messages, and the properties conversions and
// operators need.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sandbox/types/error.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox {

// Where a type is written; it decides which of SQL Server's messages a bad
// type name or size gets.
enum class TypeSite {
    Column,    // CREATE/ALTER TABLE column definition: name = column name
    Variable,  // DECLARE or procedure parameter: name = variable name
    Convert,   // CAST/CONVERT target
};

struct TypeContext {
    TypeSite site = TypeSite::Convert;
    std::string name;          // column or variable name, for the message
    std::int32_t ordinal = 1;  // position of the column or parameter, from 1
    std::int32_t line = 1;     // batch line, for messages that carry it
};

// The length of varchar(max), nvarchar(max) and varbinary(max), as an
// argument of makeType and in SqlType::length.
inline constexpr std::int32_t kMaxTypeLength = -1;

// The type NAME with ARGS as T-SQL writes them: "int", "varchar" {50},
// "decimal" {18, 2}, "float" {24} (= real), "character varying" {10},
// "dec", "integer", "double precision", "national char" {5}, ... NAME is
// case-insensitive, inner blanks are single. Missing arguments take SQL
// Server's defaults: char/varchar/nchar/nvarchar/binary/varbinary = 1,
// decimal/numeric = (18, 0), float = float(53), time/datetime2/
// datetimeoffset = 7 digits of a second (1002 beyond 7). A length of kMaxTypeLength
// makes varchar(max), nvarchar(max), varbinary(max). Errors: unknown name (243 at
// Convert, 2715 elsewhere), length 0 (1001), lengths above 8000 (131) or
// above 4000 for nchar/nvarchar (2717), precision above 38 (2750; above 53
// for float), scale above precision (192, 183 for a column), arguments given
// to a type that takes none (2716).
Result<SqlType> makeType(std::string_view name, std::span<const std::int64_t> args, const TypeContext& context = {});

// makeType over a whole type text: "varchar(50)", "decimal ( 18 , 2 )",
// "nvarchar(4000)", "varbinary(max)". Text that is not NAME[(n[,m])] is an unknown type.
Result<SqlType> parseType(std::string_view text, const TypeContext& context = {});

// SQL Server's name of the type alone, as messages use it: "int",
// "varchar", "numeric" is kept apart from "decimal".
std::string_view typeName(TypeId id);

// The full declaration as SQL Server prints it: "varchar(50)",
// "decimal(18,2)", "nchar(10)", "int", "float".
std::string typeDeclaration(const SqlType& type);

// Data type precedence: the operand of lower precedence converts to the
// type of higher precedence. Larger is higher.
int typePrecedence(TypeId id);

bool isCharType(TypeId id);   // char, varchar, text
bool isNCharType(TypeId id);  // nchar, nvarchar, ntext
inline bool isStringType(TypeId id) { return isCharType(id) || isNCharType(id); }
bool isBinaryType(TypeId id);    // binary, varbinary, image, timestamp
bool isIntegerType(TypeId id);   // tinyint, smallint, int, bigint, bit
bool isExactNumeric(TypeId id);  // integers, bit, decimal, numeric, money, smallmoney
bool isNumericType(TypeId id);   // exact numerics, real, float
bool isDateTimeType(TypeId id);  // datetime, smalldatetime
bool isMomentType(TypeId id);    // date, time, datetime2, datetimeoffset
bool isLobType(TypeId id);       // text, ntext, image
bool isFixedLength(TypeId id);   // char, nchar, binary: padded on assignment
// varchar(max), nvarchar(max), varbinary(max).
inline bool isMaxType(const SqlType& t) { return t.length == kMaxTypeLength; }
// text, ntext, image and the (max) types: values of any length.
inline bool isLongType(const SqlType& t) { return isLobType(t.id) || isMaxType(t); }

// Integer bounds of tinyint, smallint, int, bigint and bit.
std::int64_t integerMin(TypeId id);
std::int64_t integerMax(TypeId id);

// Precision and scale an exact numeric takes part in decimal arithmetic
// with: int = (10,0), bigint = (19,0), money = (19,4), decimal = its own.
SqlType asDecimalType(const SqlType& type);

}  // namespace orvo::sandbox
