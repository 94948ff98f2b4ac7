// Field kinds (the ADO DataTypeEnum codes that callers compare with) and
// how an ODBC column description maps onto a kind and its sizes.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::db {

enum DataType : int {
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adChapter = 136,
    adVarNumeric = 139,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// Field attribute bits.
enum FieldAttribute : int {
    adFldFixed = 0x10,
    adFldIsNullable = 0x20,
    adFldMayBeNull = 0x40,
    adFldLong = 0x80,
    adFldRowVersion = 0x200,
};

// How a column's values are read from the driver.
// OffsetText: a datetimeoffset as text, its year completed to four digits
// (the driver's text drops leading zeros; the offset has no C struct).
enum class FetchAs { Integer, Bit, Single, Double, Decimal, NarrowText, WideText, OffsetText, Binary, DateTime, Guid };

// Everything known about a column before any row is read.
struct ColumnInfo {
    std::string name;
    int type = 0;                  // DataType
    std::int32_t definedSize = 0;  // bytes, or characters for the text kinds
    std::uint8_t precision = 255;  // 255: not a numeric kind
    std::uint8_t numericScale = 255;
    std::int32_t attributes = 0;
    FetchAs fetch = FetchAs::NarrowText;
};

// The ODBC description of one result column as SQLDescribeColW and
// SQLColAttributeW give it.
struct OdbcColumn {
    std::string name;
    int sqlType = 0;       // SQL_INTEGER, SQL_WVARCHAR, ...
    std::string typeName;  // SQL_DESC_TYPE_NAME: "money", "timestamp", ...
    std::uint64_t columnSize = 0;
    int decimalDigits = 0;
    bool nullable = true;
    bool isUnsigned = false;
};

// The kind, sizes and attributes of the SQL Server column that ODBC
// describes as COLUMN. Pure; never throws.
ColumnInfo describe(const OdbcColumn& column);

}  // namespace orvo::db
