#include "core/db/ado_type.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace orvo::db {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::int32_t clampSize(std::uint64_t size) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// SQL_SS_VARIANT of the SQL Server drivers' sqlncli.h, and ADO's
// adVariant, the kind that a sql_variant column has.
constexpr int kSqlVariant = -150;
constexpr int kSqlTimestampOffset = -155;  // SQL_SS_TIMESTAMPOFFSET
constexpr int kVariantKind = 12;

struct Kind {
    int type;
    std::int32_t definedSize;   // 0: the column's own size
    std::uint8_t precision;     // 0: the column's own precision
    std::uint8_t numericScale;  // 0 with precision 0: the column's own scale
    FetchAs fetch;
    bool fixed;
    bool isLong;
};

// SQL Server's types, reached through FreeTDS's descriptions. FreeTDS 1.3
// describes money as SQL_DECIMAL "money" of size 19 and smallmoney as the
// same with size 10, timestamp as SQL_BINARY "timestamp", smalldatetime as
// SQL_TYPE_TIMESTAMP "datetime" of size 16 (datetime: 23).
Kind kindOf(const OdbcColumn& c) {
    const std::string name = lower(c.typeName);
    if (name == "money" || name == "smallmoney") {
        return c.columnSize <= 10 ? Kind{adCurrency, 4, 10, 255, FetchAs::Decimal, true, false}
                                  : Kind{adCurrency, 8, 19, 255, FetchAs::Decimal, true, false};
    }
    if (name == "timestamp" || name == "rowversion") return {adBinary, 8, 255, 255, FetchAs::Binary, true, false};
    // A sql_variant's value comes as text without its base type, which an
    // INSERT could not restore: a kind of its own that the engine refuses.
    if (name == "sql_variant" || c.sqlType == kSqlVariant)
        return {kVariantKind, 0, 255, 255, FetchAs::WideText, false, false};
    if (c.sqlType == SQL_TYPE_TIMESTAMP && c.columnSize == 16)
        return {adDBTimeStamp, 16, 16, 0, FetchAs::DateTime, true, false};
    switch (c.sqlType) {
    case SQL_SMALLINT: return {adSmallInt, 2, 5, 255, FetchAs::Integer, true, false};
    case SQL_INTEGER: return {adInteger, 4, 10, 255, FetchAs::Integer, true, false};
    case SQL_TINYINT:
        return {c.isUnsigned || name == "tinyint" ? adUnsignedTinyInt : adTinyInt,
                1,
                3,
                255,
                FetchAs::Integer,
                true,
                false};
    case SQL_BIGINT: return {adBigInt, 8, 19, 255, FetchAs::Integer, true, false};
    case SQL_BIT: return {adBoolean, 2, 255, 255, FetchAs::Bit, true, false};
    case SQL_REAL: return {adSingle, 4, 7, 255, FetchAs::Single, true, false};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {adDouble, 8, 15, 255, FetchAs::Double, true, false};
    case SQL_DECIMAL:
    case SQL_NUMERIC: return {adNumeric, 19, 0, 0, FetchAs::Decimal, true, false};
    // A date read as text would lose its century: FreeTDS writes the year
    // without leading zeros (0001-01-01 as 1-01-01, which reads back as
    // 2001). Read as a timestamp, it is written in full.
    case SQL_TYPE_DATE: return {adDBDate, 6, 10, 0, FetchAs::DateTime, true, false};
    case kSqlTimestampOffset: return {adVarWChar, 0, 255, 255, FetchAs::OffsetText, false, false};
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: return {adDBTimeStamp, 16, 23, 3, FetchAs::DateTime, true, false};
    case SQL_CHAR: return {adChar, 0, 255, 255, FetchAs::NarrowText, true, false};
    case SQL_VARCHAR: return {adVarChar, 0, 255, 255, FetchAs::NarrowText, false, false};
    case SQL_LONGVARCHAR: return {adLongVarChar, 0, 255, 255, FetchAs::NarrowText, false, true};
    case SQL_WCHAR: return {adWChar, 0, 255, 255, FetchAs::WideText, true, false};
    case SQL_WVARCHAR: return {adVarWChar, 0, 255, 255, FetchAs::WideText, false, false};
    case SQL_WLONGVARCHAR: return {adLongVarWChar, 0, 255, 255, FetchAs::WideText, false, true};
    case SQL_BINARY: return {adBinary, 0, 255, 255, FetchAs::Binary, true, false};
    case SQL_VARBINARY: return {adVarBinary, 0, 255, 255, FetchAs::Binary, false, false};
    case SQL_LONGVARBINARY: return {adLongVarBinary, 0, 255, 255, FetchAs::Binary, false, true};
    case SQL_GUID: return {adGUID, 16, 255, 255, FetchAs::Guid, true, false};
    default: return {adVarWChar, 0, 255, 255, FetchAs::WideText, false, false};
    }
}

}  // namespace

ColumnInfo describe(const OdbcColumn& column) {
    const Kind kind = kindOf(column);
    ColumnInfo info;
    info.name = column.name;
    info.type = kind.type;
    info.fetch = kind.fetch;
    info.definedSize = kind.definedSize != 0 ? kind.definedSize : clampSize(column.columnSize);
    const bool ownPrecision = kind.precision == 0;
    info.precision =
        ownPrecision ? static_cast<std::uint8_t>(std::min<std::uint64_t>(column.columnSize, 255)) : kind.precision;
    info.numericScale =
        ownPrecision ? static_cast<std::uint8_t>(std::clamp(column.decimalDigits, 0, 255)) : kind.numericScale;
    if (kind.fixed) info.attributes |= adFldFixed;
    if (kind.isLong) info.attributes |= adFldLong;
    if (column.nullable) info.attributes |= adFldIsNullable | adFldMayBeNull;
    if (lower(column.typeName) == "timestamp") info.attributes |= adFldRowVersion;
    return info;
}

}  // namespace orvo::db
