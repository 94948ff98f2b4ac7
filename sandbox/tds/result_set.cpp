#include "sandbox/tds/result_set.h"

#include <bit>
#include <limits>
#include <vector>

#include "sandbox/tds/error.h"
#include "sandbox/tds/tokens.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::tds {

namespace {

enum WireType : std::uint8_t {
    kImage = 0x22,
    kText = 0x23,
    kGuid = 0x24,
    kIntN = 0x26,
    kNText = 0x63,
    kBitN = 0x68,
    kDecimalN = 0x6A,
    kNumericN = 0x6C,
    kFltN = 0x6D,
    kMoneyN = 0x6E,
    kDateTimeN = 0x6F,
    kBigVarBinary = 0xA5,
    kBigVarChar = 0xA7,
    kBigBinary = 0xAD,
    kBigChar = 0xAF,
    kNVarChar = 0xE7,
    kNChar = 0xEF,
};

constexpr std::uint32_t kTimestampUserType = 0x50;
constexpr std::uint16_t kNullShortLength = 0xFFFF;
constexpr std::int32_t kMaxShortLength = 8000;
constexpr std::uint32_t kLobMaxLength = 0x7FFFFFFF;
constexpr std::uint32_t kNTextMaxLength = 0x7FFFFFFE;
constexpr std::uint32_t kTicksPerMinute = 60 * 300;
// Text pointer and timestamp of a non-NULL text/ntext/image value; clients
// only carry them back for text-pointer operations, which the sandbox refuses.
constexpr std::uint8_t kTextPointerSize = 16;
constexpr std::string_view kTextPointer = "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01";
constexpr std::string_view kTextTimestamp{"\0\0\0\0\0\0\0\0", 8};

// How a sandbox type travels: its wire type and the length its TYPE_INFO
// states (value bytes for the BYTELEN types, maximum bytes otherwise).
struct WireShape {
    WireType type;
    std::uint32_t length;
};

[[noreturn]] void badValue(const ColumnInfo& column, const std::string& what) {
    throw TdsError(TdsErrc::BadValue, "column '" + column.name + "': " + what);
}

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
    if (units < 1 || units > kMaxShortLength / bytesPerUnit) {
        badValue(column, "length " + std::to_string(units) + " cannot be sent");
    }
    return static_cast<std::uint32_t>(units * bytesPerUnit);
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
        if (column.type.precision < 1 || column.type.precision > 38 ||
            column.type.scale > column.type.precision) {
            badValue(column, "precision " + std::to_string(column.type.precision) + ", scale " +
                                 std::to_string(column.type.scale));
        }
        return {column.type.id == TypeId::Decimal ? kDecimalN : kNumericN,
                decimalLength(column.type.precision)};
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
    }
    badValue(column, "unknown type");
}

bool isLob(WireType t) { return t == kText || t == kNText || t == kImage; }
bool hasCollation(WireType t) {
    return t == kBigChar || t == kBigVarChar || t == kNChar || t == kNVarChar || t == kText ||
           t == kNText;
}
bool isShortLength(WireType t) {
    return hasCollation(t) ? !isLob(t) : t == kBigBinary || t == kBigVarBinary;
}

// The table name of a text/ntext/image column: from 7.2 a count of parts
// split at '.', in 7.1 one US_VARCHAR.
void encodeTableName(ByteWriter& out, const std::string& table, TdsVersion version) {
    if (version < TdsVersion::V7_2) {
        out.usVarchar(table);
        return;
    }
    std::vector<std::string_view> parts;
    for (std::string_view rest = table; !rest.empty();) {
        const std::size_t dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    out.u8(static_cast<std::uint8_t>(parts.size()));
    for (std::string_view part : parts) out.usVarchar(part);
}

void encodeColumnData(ByteWriter& out, const ColumnInfo& column, TdsVersion version) {
    const WireShape shape = shapeOf(column);
    const std::uint32_t userType = column.type.id == TypeId::Timestamp ? kTimestampUserType : 0;
    if (version >= TdsVersion::V7_2) {
        out.u32(userType);
    } else {
        out.u16(static_cast<std::uint16_t>(userType));
    }
    out.u16(columnFlags(column));
    out.u8(shape.type);
    if (isLob(shape.type)) {
        out.u32(shape.length);
    } else if (isShortLength(shape.type)) {
        out.u16(static_cast<std::uint16_t>(shape.length));
    } else {
        out.u8(static_cast<std::uint8_t>(shape.length));
    }
    if (shape.type == kDecimalN || shape.type == kNumericN) {
        out.u8(column.type.precision);
        out.u8(column.type.scale);
    }
    if (hasCollation(shape.type)) encodeCollation(out, column.collation);
    if (isLob(shape.type)) encodeTableName(out, column.table, version);
    out.bVarchar(column.name);
}

template <typename T>
const T& expect(const ColumnInfo& column, const Value& value) {
    const T* v = std::get_if<T>(&value);
    if (!v) badValue(column, "value of another type");
    return *v;
}

void encodeInteger(ByteWriter& out, const ColumnInfo& column, std::int64_t v, std::uint32_t width) {
    const bool fits =
        width == 8 || (width == 1 ? v >= 0 && v <= 0xFF
                                  : v >= -(std::int64_t{1} << (8 * width - 1)) &&
                                        v < (std::int64_t{1} << (8 * width - 1)));
    if (!fits) badValue(column, std::to_string(v) + " out of range");
    out.u8(static_cast<std::uint8_t>(width));
    for (std::uint32_t i = 0; i < width; ++i) {
        out.u8(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
}

void encodeMoney(ByteWriter& out, const ColumnInfo& column, const Money& m, std::uint32_t width) {
    out.u8(static_cast<std::uint8_t>(width));
    if (width == 4) {
        if (m.units < std::numeric_limits<std::int32_t>::min() ||
            m.units > std::numeric_limits<std::int32_t>::max()) {
            badValue(column, "smallmoney out of range");
        }
        out.u32(static_cast<std::uint32_t>(m.units));
        return;
    }
    // money: the high 32 bits first, each half little-endian.
    const auto bits = static_cast<std::uint64_t>(m.units);
    out.u32(static_cast<std::uint32_t>(bits >> 32));
    out.u32(static_cast<std::uint32_t>(bits));
}

unsigned __int128 pow10(int n) {
    unsigned __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// D's magnitude at the column's scale, rounded half away from zero when D
// has more decimals; checked against the column's precision.
unsigned __int128 scaledMagnitude(const ColumnInfo& column, const Decimal& d) {
    unsigned __int128 mag = d.unscaled < 0 ? -static_cast<unsigned __int128>(d.unscaled)
                                           : static_cast<unsigned __int128>(d.unscaled);
    const int shift = column.type.scale - d.scale;
    if (shift > 0) {
        if (mag >= pow10(38 - shift)) badValue(column, "decimal out of range");
        mag *= pow10(shift);
    } else if (shift < 0) {
        const unsigned __int128 div = pow10(-shift);
        mag = (mag + div / 2) / div;
    }
    if (mag >= pow10(column.type.precision)) badValue(column, "decimal exceeds its precision");
    return mag;
}

void encodeDecimal(ByteWriter& out, const ColumnInfo& column, const Decimal& d, std::uint32_t width) {
    unsigned __int128 mag = scaledMagnitude(column, d);
    out.u8(static_cast<std::uint8_t>(width));
    out.u8(d.unscaled < 0 && mag != 0 ? 0 : 1);
    for (std::uint32_t i = 1; i < width; ++i) {
        out.u8(static_cast<std::uint8_t>(mag));
        mag >>= 8;
    }
}

void encodeDateTime(ByteWriter& out, const ColumnInfo& column, const DateTime& t, std::uint32_t width) {
    out.u8(static_cast<std::uint8_t>(width));
    if (width == 8) {
        out.u32(static_cast<std::uint32_t>(t.days));
        out.u32(t.ticks);
        return;
    }
    if (t.days < 0 || t.days > 0xFFFF) badValue(column, "smalldatetime out of range");
    out.u16(static_cast<std::uint16_t>(t.days));
    out.u16(static_cast<std::uint16_t>(t.ticks / kTicksPerMinute));
}

// BYTES extended to TARGET bytes with copies of the 1- or 2-byte UNIT;
// longer values are left for the length check to refuse.
std::string padded(std::string bytes, std::size_t target, std::string_view unit) {
    while (bytes.size() < target) bytes.append(unit);
    return bytes;
}

// The bytes of a string or binary value as the column's type holds them,
// padded for the fixed-length types.
std::string columnBytes(const ColumnInfo& column, const Value& value) {
    const auto length = static_cast<std::size_t>(column.type.length);
    switch (column.type.id) {
    case TypeId::Char:
        return padded(toCodePage(expect<Text>(column, value).utf8, column.collation.codePage), length, " ");
    case TypeId::VarChar:
    case TypeId::Text:
        return toCodePage(expect<Text>(column, value).utf8, column.collation.codePage);
    case TypeId::NChar:
        return padded(utf8ToUtf16le(expect<Text>(column, value).utf8), length * 2, {" \0", 2});
    case TypeId::NVarChar:
    case TypeId::NText:
        return utf8ToUtf16le(expect<Text>(column, value).utf8);
    case TypeId::Binary:
        return padded(expect<Bytes>(column, value).data, length, {"\0", 1});
    case TypeId::Timestamp:
        return padded(expect<Bytes>(column, value).data, 8, {"\0", 1});
    default:
        return expect<Bytes>(column, value).data;
    }
}

void encodeValue(ByteWriter& out, const ColumnInfo& column, const Value& value) {
    const WireShape shape = shapeOf(column);
    if (isNull(value)) {
        if (isLob(shape.type)) {
            out.u8(0);  // no text pointer
        } else if (isShortLength(shape.type)) {
            out.u16(kNullShortLength);
        } else {
            out.u8(0);
        }
        return;
    }
    switch (shape.type) {
    case kIntN: return encodeInteger(out, column, expect<std::int64_t>(column, value), shape.length);
    case kBitN:
        out.u8(1);
        out.u8(expect<std::int64_t>(column, value) != 0 ? 1 : 0);
        return;
    case kFltN: {
        const double v = expect<double>(column, value);
        out.u8(static_cast<std::uint8_t>(shape.length));
        if (shape.length == 4) {
            out.u32(std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        } else {
            out.u64(std::bit_cast<std::uint64_t>(v));
        }
        return;
    }
    case kMoneyN: return encodeMoney(out, column, expect<Money>(column, value), shape.length);
    case kDecimalN:
    case kNumericN: return encodeDecimal(out, column, expect<Decimal>(column, value), shape.length);
    case kDateTimeN: return encodeDateTime(out, column, expect<DateTime>(column, value), shape.length);
    case kGuid: {
        const std::string& raw = expect<Bytes>(column, value).data;
        if (raw.size() != 16) badValue(column, "uniqueidentifier of " + std::to_string(raw.size()) + " bytes");
        out.u8(16);
        out.bytes(raw);
        return;
    }
    default: break;
    }
    const std::string data = columnBytes(column, value);
    if (data.size() > shape.length) {
        badValue(column, std::to_string(data.size()) + " bytes exceed the column's " +
                             std::to_string(shape.length));
    }
    if (isLob(shape.type)) {
        out.u8(kTextPointerSize);
        out.bytes(kTextPointer);
        out.bytes(kTextTimestamp);
        out.u32(static_cast<std::uint32_t>(data.size()));
    } else {
        out.u16(static_cast<std::uint16_t>(data.size()));
    }
    out.bytes(data);
}

}  // namespace

ColumnInfo ColumnInfo::of(std::string name, SqlType type, bool nullable, bool identity,
                          std::string table, Collation collation) {
    ColumnInfo c;
    c.name = std::move(name);
    c.type = type;
    c.nullable = nullable;
    c.identity = identity;
    const bool readOnly = table.empty() || identity || type.id == TypeId::Timestamp;
    c.updateable = readOnly ? Updateable::ReadOnly : Updateable::Unknown;
    c.table = std::move(table);
    c.collation = std::move(collation);
    return c;
}

std::uint16_t columnFlags(const ColumnInfo& column) {
    std::uint16_t flags = static_cast<std::uint16_t>(static_cast<std::uint16_t>(column.updateable) << 2);
    if (column.nullable) flags |= 0x0001;
    if (!column.collation.caseInsensitive && hasCollation(shapeOf(column).type)) flags |= 0x0002;
    if (column.identity) flags |= 0x0010;
    if (column.computed) flags |= 0x0020;
    return flags;
}

void encodeColMetadata(ByteWriter& out, std::span<const ColumnInfo> columns, TdsVersion version) {
    out.u8(static_cast<std::uint8_t>(TokenType::ColMetadata));
    if (columns.empty()) {
        out.u16(0xFFFF);
        return;
    }
    if (columns.size() >= 0xFFFF) throw TdsError(TdsErrc::BadValue, "too many columns");
    out.u16(static_cast<std::uint16_t>(columns.size()));
    for (const ColumnInfo& column : columns) encodeColumnData(out, column, version);
}

void encodeRow(ByteWriter& out, std::span<const ColumnInfo> columns, std::span<const Value> values) {
    if (columns.size() != values.size()) {
        throw TdsError(TdsErrc::BadValue, std::to_string(values.size()) + " values for " +
                                              std::to_string(columns.size()) + " columns");
    }
    out.u8(static_cast<std::uint8_t>(TokenType::Row));
    for (std::size_t i = 0; i < columns.size(); ++i) encodeValue(out, columns[i], values[i]);
}

}  // namespace orvo::sandbox::tds
