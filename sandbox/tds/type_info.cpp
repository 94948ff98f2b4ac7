#include "sandbox/tds/type_info.h"

#include "sandbox/tds/error.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::tds::wire {

namespace {

constexpr std::int32_t kMaxShortLength = 8000;
constexpr std::uint32_t kLobMaxLength = 0x7FFFFFFF;
constexpr std::uint32_t kNTextMaxLength = 0x7FFFFFFE;

std::uint8_t decimalLength(std::uint8_t precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

// Declared length of a short-length type, checked against what the wire's
// ushort and SQL Server allow.
std::uint32_t shortLength(const ColumnInfo& column, std::int32_t bytesPerUnit) {
    const std::int32_t units = column.type.length;
    if (units == kMaxTypeLength && !isFixedLength(column.type.id)) return kPlpLength;
    if (units < 1 || units > kMaxShortLength / bytesPerUnit) {
        badValue(column, "length " + std::to_string(units) + " cannot be sent");
    }
    return static_cast<std::uint32_t>(units * bytesPerUnit);
}

// Bytes of a time of day in units of the column's scale.
std::uint32_t timeLength(const ColumnInfo& column) {
    const int scale = column.type.scale;
    if (scale > 7) badValue(column, "scale " + std::to_string(scale));
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

}  // namespace

[[noreturn]] void badValue(const ColumnInfo& column, const std::string& what) {
    throw TdsError(TdsErrc::BadValue, "column '" + column.name + "': " + what);
}

WireShape shapeOf(const ColumnInfo& column) {
    switch (column.type.id) {
    case TypeId::TinyInt: return {kIntN, 1};
    case TypeId::SmallInt: return {kIntN, 2};
    case TypeId::Int: return {kIntN, 4};
    case TypeId::BigInt: return {kIntN, 8};
    case TypeId::Bit: return {kBitN, 1};
    case TypeId::Real: return {kFltN, 4};
    case TypeId::Float: return {kFltN, 8};
    case TypeId::SmallMoney: return {kMoneyN, 4};
    case TypeId::Money: return {kMoneyN, 8};
    case TypeId::Decimal:
    case TypeId::Numeric:
        if (column.type.precision < 1 || column.type.precision > 38 || column.type.scale > column.type.precision) {
            badValue(column, "precision " + std::to_string(column.type.precision) + ", scale " +
                                 std::to_string(column.type.scale));
        }
        return {column.type.id == TypeId::Decimal ? kDecimalN : kNumericN, decimalLength(column.type.precision)};
    case TypeId::SmallDateTime: return {kDateTimeN, 4};
    case TypeId::DateTime: return {kDateTimeN, 8};
    case TypeId::Char: return {kBigChar, shortLength(column, 1)};
    case TypeId::VarChar: return {kBigVarChar, shortLength(column, 1)};
    case TypeId::NChar: return {kNChar, shortLength(column, 2)};
    case TypeId::NVarChar: return {kNVarChar, shortLength(column, 2)};
    case TypeId::Binary: return {kBigBinary, shortLength(column, 1)};
    case TypeId::VarBinary: return {kBigVarBinary, shortLength(column, 1)};
    case TypeId::Timestamp: return {kBigBinary, 8};
    case TypeId::Text: return {kText, kLobMaxLength};
    case TypeId::NText: return {kNText, kNTextMaxLength};
    case TypeId::Image: return {kImage, kLobMaxLength};
    case TypeId::UniqueIdentifier: return {kGuid, 16};
    case TypeId::Xml: return {kXml, kPlpLength};
    case TypeId::Date: return {kDateN, 3};
    case TypeId::Time: return {kTimeN, timeLength(column)};
    case TypeId::DateTime2: return {kDateTime2N, timeLength(column) + 3};
    case TypeId::DateTimeOffset: return {kDateTimeOffsetN, timeLength(column) + 5};
    }
    badValue(column, "unknown type");
}

bool isMoment(WireType t) { return t >= kDateN && t <= kDateTimeOffsetN; }
bool isLob(WireType t) { return t == kText || t == kNText || t == kImage; }
bool hasCollation(WireType t) {
    return t == kBigChar || t == kBigVarChar || t == kNChar || t == kNVarChar || t == kText || t == kNText;
}
bool isShortLength(WireType t) { return hasCollation(t) ? !isLob(t) : t == kBigBinary || t == kBigVarBinary; }

}  // namespace orvo::sandbox::tds::wire
