#include "sandbox/types/sqltype.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

namespace orvo::sandbox {
namespace {

enum class Args { None, Length, NLength, PrecisionScale, FloatBits, SecondDigits };

struct TypeSpelling {
    std::string_view spelling;
    TypeId id;
    Args args;
};

constexpr std::array kSpellings{
    TypeSpelling{"int", TypeId::Int, Args::None},
    TypeSpelling{"integer", TypeId::Int, Args::None},
    TypeSpelling{"smallint", TypeId::SmallInt, Args::None},
    TypeSpelling{"tinyint", TypeId::TinyInt, Args::None},
    TypeSpelling{"bigint", TypeId::BigInt, Args::None},
    TypeSpelling{"bit", TypeId::Bit, Args::None},
    TypeSpelling{"real", TypeId::Real, Args::None},
    TypeSpelling{"float", TypeId::Float, Args::FloatBits},
    TypeSpelling{"double precision", TypeId::Float, Args::None},
    TypeSpelling{"money", TypeId::Money, Args::None},
    TypeSpelling{"smallmoney", TypeId::SmallMoney, Args::None},
    TypeSpelling{"decimal", TypeId::Decimal, Args::PrecisionScale},
    TypeSpelling{"dec", TypeId::Decimal, Args::PrecisionScale},
    TypeSpelling{"numeric", TypeId::Numeric, Args::PrecisionScale},
    TypeSpelling{"datetime", TypeId::DateTime, Args::None},
    TypeSpelling{"smalldatetime", TypeId::SmallDateTime, Args::None},
    TypeSpelling{"char", TypeId::Char, Args::Length},
    TypeSpelling{"character", TypeId::Char, Args::Length},
    TypeSpelling{"varchar", TypeId::VarChar, Args::Length},
    TypeSpelling{"char varying", TypeId::VarChar, Args::Length},
    TypeSpelling{"character varying", TypeId::VarChar, Args::Length},
    TypeSpelling{"text", TypeId::Text, Args::None},
    TypeSpelling{"nchar", TypeId::NChar, Args::NLength},
    TypeSpelling{"national char", TypeId::NChar, Args::NLength},
    TypeSpelling{"national character", TypeId::NChar, Args::NLength},
    TypeSpelling{"nvarchar", TypeId::NVarChar, Args::NLength},
    TypeSpelling{"national char varying", TypeId::NVarChar, Args::NLength},
    TypeSpelling{"national character varying", TypeId::NVarChar, Args::NLength},
    TypeSpelling{"ntext", TypeId::NText, Args::None},
    TypeSpelling{"national text", TypeId::NText, Args::None},
    TypeSpelling{"binary", TypeId::Binary, Args::Length},
    TypeSpelling{"varbinary", TypeId::VarBinary, Args::Length},
    TypeSpelling{"binary varying", TypeId::VarBinary, Args::Length},
    TypeSpelling{"image", TypeId::Image, Args::None},
    TypeSpelling{"timestamp", TypeId::Timestamp, Args::None},
    TypeSpelling{"rowversion", TypeId::Timestamp, Args::None},
    TypeSpelling{"uniqueidentifier", TypeId::UniqueIdentifier, Args::None},
    TypeSpelling{"date", TypeId::Date, Args::None},
    TypeSpelling{"time", TypeId::Time, Args::SecondDigits},
    TypeSpelling{"datetime2", TypeId::DateTime2, Args::SecondDigits},
    TypeSpelling{"datetimeoffset", TypeId::DateTimeOffset, Args::SecondDigits},
    TypeSpelling{"xml", TypeId::Xml, Args::None},
};

constexpr std::int64_t kMaxLength = 8000;
constexpr std::int64_t kMaxNLength = 4000;
constexpr std::int64_t kMaxPrecision = 38;
constexpr std::int64_t kMaxFloatBits = 53;
constexpr std::int64_t kMaxSecondDigits = 7;

// Lower case with runs of blanks folded to one and outer blanks and
// brackets dropped: "National  CHAR" -> "national char".
std::string normalizeName(std::string_view name) {
    std::string out;
    bool blank = false;
    for (char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = !out.empty();
            continue;
        }
        if (c == '[' || c == ']') continue;
        if (blank) out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

SqlError sizeError(std::int32_t number, std::uint8_t severity, std::int64_t size, std::string_view typeText,
                   const TypeContext& context, std::string_view limit) {
    std::string what = context.site == TypeSite::Column     ? "column '" + context.name + "'"
                       : context.site == TypeSite::Variable ? "type '" + std::string(typeText) + "'"
                                                            : "convert specification '" + std::string(typeText) + "'";
    std::uint8_t state = context.site == TypeSite::Column ? 2 : 3;
    return SqlError{number, severity, state,
                    "The size (" + std::to_string(size) + ") given to the " + what + " exceeds the maximum allowed" +
                        std::string(limit) + "."};
}

SqlError invalidLength(std::int64_t value, const TypeContext& context) {
    return SqlError{1001, 15, 1,
                    "Line " + std::to_string(context.line) + ": Length or precision specification " +
                        std::to_string(value) + " is invalid."};
}

SqlError precisionTooLarge(std::int64_t precision, std::int64_t maximum, const TypeContext& context) {
    return SqlError{2750, 16, 1,
                    "Column or parameter #" + std::to_string(context.ordinal) + ": Specified column precision " +
                        std::to_string(precision) + " is greater than the maximum precision of " +
                        std::to_string(maximum) + "."};
}

SqlError scaleTooLarge(std::int64_t scale, std::int64_t precision, const TypeContext& context) {
    if (context.site == TypeSite::Column)
        return SqlError{183, 15, 1,
                        "The scale (" + std::to_string(scale) + ") for column '" + context.name +
                            "' must be within the range 0 to " + std::to_string(precision) + "."};
    return SqlError{192, 15, 1, "The scale must be less than or equal to the precision."};
}

SqlError unknownType(std::string_view name, const TypeContext& context) {
    if (context.site == TypeSite::Convert)
        return SqlError{243, 16, 1, "Type " + std::string(name) + " is not a defined system type."};
    return SqlError{2715, 16, 6,
                    "Column, parameter, or variable #" + std::to_string(context.ordinal) + ": Cannot find data type " +
                        std::string(name) + "."};
}

Result<SqlType> lengthType(TypeId id, std::span<const std::int64_t> args, std::int64_t maximum,
                           const TypeContext& context) {
    std::int64_t length = args.empty() ? 1 : args[0];
    if (length == kMaxTypeLength && !isFixedLength(id)) return SqlType{id, kMaxTypeLength, 0, 0};
    if (length <= 0) return invalidLength(length, context);
    if (length > kMaxLength) return sizeError(131, 15, length, typeName(id), context, " for any data type (8000)");
    if (length > maximum) return sizeError(2717, 16, length, typeName(id), context, " (4000)");
    return SqlType{id, static_cast<std::int32_t>(length), 0, 0};
}

Result<SqlType> decimalType(TypeId id, std::span<const std::int64_t> args, const TypeContext& context) {
    std::int64_t precision = args.empty() ? 18 : args[0];
    std::int64_t scale = args.size() < 2 ? 0 : args[1];
    if (precision <= 0) return invalidLength(precision, context);
    if (precision > kMaxPrecision) return precisionTooLarge(precision, kMaxPrecision, context);
    if (scale < 0 || scale > precision) return scaleTooLarge(scale, precision, context);
    return SqlType{id, 0, static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(scale)};
}

Result<SqlType> floatType(std::span<const std::int64_t> args, const TypeContext& context) {
    std::int64_t bits = args.empty() ? kMaxFloatBits : args[0];
    if (bits <= 0) return invalidLength(bits, context);
    if (bits > kMaxFloatBits) return precisionTooLarge(bits, kMaxFloatBits, context);
    return SqlType{bits <= 24 ? TypeId::Real : TypeId::Float, 0, 0, 0};
}

// time, datetime2, datetimeoffset: 7 digits of a second unless given.
Result<SqlType> secondDigitsType(TypeId id, std::span<const std::int64_t> args, const TypeContext& context) {
    std::int64_t digits = args.empty() ? kMaxSecondDigits : args[0];
    if (digits < 0 || digits > kMaxSecondDigits)
        return SqlError{
            1002, 16, 1,
            "Line " + std::to_string(context.line) + ": Specified scale " + std::to_string(digits) + " is invalid."};
    return SqlType{id, 0, 0, static_cast<std::uint8_t>(digits)};
}

std::size_t maxArgs(Args args) {
    switch (args) {
    case Args::None: return 0;
    case Args::PrecisionScale: return 2;
    default: return 1;
    }
}

}  // namespace

Result<SqlType> makeType(std::string_view name, std::span<const std::int64_t> args, const TypeContext& context) {
    std::string key = normalizeName(name);
    if (key == "sysname" && args.empty()) return SqlType{TypeId::NVarChar, 128, 0, 0};
    auto spelling =
        std::find_if(kSpellings.begin(), kSpellings.end(), [&](const TypeSpelling& s) { return s.spelling == key; });
    if (spelling == kSpellings.end()) return unknownType(name, context);
    if (args.size() > maxArgs(spelling->args)) {
        return SqlError{2716, 16, 1,
                        "Column, parameter, or variable #" + std::to_string(context.ordinal) +
                            ": Cannot specify a column width on data type " + std::string(name) + "."};
    }
    switch (spelling->args) {
    case Args::None: return SqlType{spelling->id, 0, 0, 0};
    case Args::Length: return lengthType(spelling->id, args, kMaxLength, context);
    case Args::NLength: return lengthType(spelling->id, args, kMaxNLength, context);
    case Args::PrecisionScale: return decimalType(spelling->id, args, context);
    case Args::FloatBits: return floatType(args, context);
    case Args::SecondDigits: return secondDigitsType(spelling->id, args, context);
    }
    return unknownType(name, context);
}

Result<SqlType> parseType(std::string_view text, const TypeContext& context) {
    std::size_t open = text.find('(');
    std::string_view name = text.substr(0, open);
    std::vector<std::int64_t> args;
    if (open != std::string_view::npos) {
        std::size_t close = text.rfind(')');
        if (close == std::string_view::npos || close < open || normalizeName(text.substr(close + 1)) != "")
            return unknownType(text, context);
        std::string_view inner = text.substr(open + 1, close - open - 1);
        while (true) {
            std::size_t comma = inner.find(',');
            std::string item = normalizeName(inner.substr(0, comma));
            std::int64_t n = 0;
            if (item == "max") item = std::to_string(kMaxTypeLength);
            auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
            if (item.empty() || ec != std::errc() || end != item.data() + item.size())
                return unknownType(text, context);
            args.push_back(n);
            if (comma == std::string_view::npos) break;
            inner.remove_prefix(comma + 1);
        }
    }
    return makeType(name, args, context);
}

std::string_view typeName(TypeId id) {
    switch (id) {
    case TypeId::Int: return "int";
    case TypeId::SmallInt: return "smallint";
    case TypeId::TinyInt: return "tinyint";
    case TypeId::BigInt: return "bigint";
    case TypeId::Bit: return "bit";
    case TypeId::Real: return "real";
    case TypeId::Float: return "float";
    case TypeId::Money: return "money";
    case TypeId::SmallMoney: return "smallmoney";
    case TypeId::Decimal: return "decimal";
    case TypeId::Numeric: return "numeric";
    case TypeId::DateTime: return "datetime";
    case TypeId::SmallDateTime: return "smalldatetime";
    case TypeId::Char: return "char";
    case TypeId::VarChar: return "varchar";
    case TypeId::Text: return "text";
    case TypeId::NChar: return "nchar";
    case TypeId::NVarChar: return "nvarchar";
    case TypeId::NText: return "ntext";
    case TypeId::Binary: return "binary";
    case TypeId::VarBinary: return "varbinary";
    case TypeId::Image: return "image";
    case TypeId::Timestamp: return "timestamp";
    case TypeId::UniqueIdentifier: return "uniqueidentifier";
    case TypeId::Date: return "date";
    case TypeId::Time: return "time";
    case TypeId::DateTime2: return "datetime2";
    case TypeId::DateTimeOffset: return "datetimeoffset";
    case TypeId::Xml: return "xml";
    }
    return "?";
}

std::string typeDeclaration(const SqlType& type) {
    std::string name(typeName(type.id));
    switch (type.id) {
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::Binary:
    case TypeId::VarBinary:
        return name + "(" + (isMaxType(type) ? std::string("max") : std::to_string(type.length)) + ")";
    case TypeId::Decimal:
    case TypeId::Numeric: return name + "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) + ")";
    case TypeId::Time:
    case TypeId::DateTime2:
    case TypeId::DateTimeOffset: return name + "(" + std::to_string(type.scale) + ")";
    default: return name;
    }
}

int typePrecedence(TypeId id) {
    // Lowest first, as SQL Server orders them.
    static constexpr std::array kOrder{
        TypeId::Binary,
        TypeId::VarBinary,
        TypeId::Char,
        TypeId::VarChar,
        TypeId::NChar,
        TypeId::NVarChar,
        TypeId::UniqueIdentifier,
        TypeId::Timestamp,
        TypeId::Image,
        TypeId::Text,
        TypeId::NText,
        TypeId::Bit,
        TypeId::TinyInt,
        TypeId::SmallInt,
        TypeId::Int,
        TypeId::BigInt,
        TypeId::SmallMoney,
        TypeId::Money,
        TypeId::Numeric,
        TypeId::Decimal,
        TypeId::Real,
        TypeId::Float,
        TypeId::Time,
        TypeId::Date,
        TypeId::SmallDateTime,
        TypeId::DateTime,
        TypeId::DateTime2,
        TypeId::DateTimeOffset,
        TypeId::Xml,
    };
    if (id == TypeId::Numeric) id = TypeId::Decimal;  // the same rank
    return static_cast<int>(std::find(kOrder.begin(), kOrder.end(), id) - kOrder.begin());
}

bool isCharType(TypeId id) { return id == TypeId::Char || id == TypeId::VarChar || id == TypeId::Text; }
bool isNCharType(TypeId id) { return id == TypeId::NChar || id == TypeId::NVarChar || id == TypeId::NText; }
bool isBinaryType(TypeId id) {
    return id == TypeId::Binary || id == TypeId::VarBinary || id == TypeId::Image || id == TypeId::Timestamp;
}
bool isIntegerType(TypeId id) {
    return id == TypeId::TinyInt || id == TypeId::SmallInt || id == TypeId::Int || id == TypeId::BigInt ||
           id == TypeId::Bit;
}
bool isExactNumeric(TypeId id) {
    return isIntegerType(id) || id == TypeId::Decimal || id == TypeId::Numeric || id == TypeId::Money ||
           id == TypeId::SmallMoney;
}
bool isNumericType(TypeId id) { return isExactNumeric(id) || id == TypeId::Real || id == TypeId::Float; }
bool isDateTimeType(TypeId id) { return id == TypeId::DateTime || id == TypeId::SmallDateTime; }
bool isMomentType(TypeId id) {
    return id == TypeId::Date || id == TypeId::Time || id == TypeId::DateTime2 || id == TypeId::DateTimeOffset;
}
bool isLobType(TypeId id) { return id == TypeId::Text || id == TypeId::NText || id == TypeId::Image; }
bool isFixedLength(TypeId id) { return id == TypeId::Char || id == TypeId::NChar || id == TypeId::Binary; }

std::int64_t integerMin(TypeId id) {
    switch (id) {
    case TypeId::TinyInt:
    case TypeId::Bit: return 0;
    case TypeId::SmallInt: return -32768;
    case TypeId::Int: return -2147483648LL;
    default: return INT64_MIN;
    }
}

std::int64_t integerMax(TypeId id) {
    switch (id) {
    case TypeId::Bit: return 1;
    case TypeId::TinyInt: return 255;
    case TypeId::SmallInt: return 32767;
    case TypeId::Int: return 2147483647LL;
    default: return INT64_MAX;
    }
}

SqlType asDecimalType(const SqlType& type) {
    auto decimal = [](int p, int s) {
        return SqlType{TypeId::Decimal, 0, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(s)};
    };
    switch (type.id) {
    case TypeId::Bit: return decimal(1, 0);
    case TypeId::TinyInt: return decimal(3, 0);
    case TypeId::SmallInt: return decimal(5, 0);
    case TypeId::Int: return decimal(10, 0);
    case TypeId::BigInt: return decimal(19, 0);
    case TypeId::SmallMoney: return decimal(10, 4);
    case TypeId::Money: return decimal(19, 4);
    default: return type;
    }
}

}  // namespace orvo::sandbox
