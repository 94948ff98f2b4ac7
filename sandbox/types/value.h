// SQL Server data types and values as the sandbox holds them.
//
// A Value is always paired with the SqlType of the column, parameter or
// expression it belongs to; the Value alone does not say whether a string is
// char or nchar, or whether an integer is a bit or a bigint.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace orvo::sandbox {

enum class TypeId : std::uint8_t {
    Int,
    SmallInt,
    TinyInt,
    BigInt,
    Bit,
    Real,
    Float,
    Money,
    SmallMoney,
    Decimal,
    Numeric,
    DateTime,
    SmallDateTime,
    Char,
    VarChar,
    Text,
    NChar,
    NVarChar,
    NText,
    Binary,
    VarBinary,
    Image,
    Timestamp,
    UniqueIdentifier,
    // Kept after the older types: catalogs store these codes.
    Date,
    Time,
    DateTime2,
    DateTimeOffset,
    Xml,
};

// length: bytes for char/varchar/binary/varbinary, characters for
// nchar/nvarchar; 0 where the type has no declared length.
// precision/scale: decimal and numeric; scale alone: the digits of a second
// that time, datetime2 and datetimeoffset keep (0..7).
struct SqlType {
    TypeId id = TypeId::Int;
    std::int32_t length = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;

    friend bool operator==(const SqlType&, const SqlType&) = default;
};

// money and smallmoney: the amount in units of 1/10000.
struct Money {
    std::int64_t units = 0;
    friend bool operator==(const Money&, const Money&) = default;
};

// decimal and numeric: unscaled * 10^-scale, |unscaled| < 10^38.
struct Decimal {
    __int128 unscaled = 0;
    std::uint8_t scale = 0;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

// datetime and smalldatetime: days since 1900-01-01 (negative before it)
// and ticks of 1/300 second since midnight (smalldatetime: whole minutes).
struct DateTime {
    std::int32_t days = 0;
    std::uint32_t ticks = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// date, time, datetime2 and datetimeoffset: the local date as days since
// 0001-01-01 and the local time of day in 100 ns units, with the offset
// from UTC in minutes (datetimeoffset; 0 for the others). date holds no
// time and time no date.
struct Moment {
    std::int32_t days = 0;
    std::int64_t time = 0;
    std::int16_t offset = 0;
    friend bool operator==(const Moment&, const Moment&) = default;
};

// binary, varbinary, image, timestamp, uniqueidentifier (16 bytes, in the
// wire's byte order).
struct Bytes {
    std::string data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// Text of char/varchar/text, nchar/nvarchar/ntext and xml values, in UTF-8. A
// char-family value holds only characters of its database's code page.
struct Text {
    std::string utf8;
    friend bool operator==(const Text&, const Text&) = default;
};

struct Null {
    friend bool operator==(const Null&, const Null&) = default;
};

// Integers of every width and bit (0 or 1) are held as int64; real and float
// as double.
using Value = std::variant<Null, std::int64_t, double, Money, Decimal, DateTime, Bytes, Text, Moment>;

inline bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }

}  // namespace orvo::sandbox
