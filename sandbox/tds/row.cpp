#include "sandbox/tds/result_set.h"

#include <bit>
#include <limits>

#include "sandbox/tds/error.h"
#include "sandbox/tds/tokens.h"
#include "sandbox/tds/type_info.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::tds {

using namespace wire;

namespace {

constexpr std::uint16_t kNullShortLength = 0xFFFF;
constexpr std::uint64_t kPlpNull = 0xFFFFFFFFFFFFFFFF;
constexpr std::size_t kPlpChunk = 0x4000;
constexpr std::uint32_t kTicksPerMinute = 60 * 300;
// Text pointer and timestamp of a non-NULL text/ntext/image value; clients
// only carry them back for text-pointer operations, which the sandbox refuses.
constexpr std::uint8_t kTextPointerSize = 16;
constexpr std::string_view kTextPointer = "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01";
constexpr std::string_view kTextTimestamp{"\0\0\0\0\0\0\0\0", 8};

template <typename T>
const T& expect(const ColumnInfo& column, const Value& value) {
    const T* v = std::get_if<T>(&value);
    if (!v) badValue(column, "value of another type");
    return *v;
}

void encodeInteger(ByteWriter& out, const ColumnInfo& column, std::int64_t v, std::uint32_t width) {
    const bool fits = width == 8 || (width == 1 ? v >= 0 && v <= 0xFF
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
        if (m.units < std::numeric_limits<std::int32_t>::min() || m.units > std::numeric_limits<std::int32_t>::max()) {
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
    unsigned __int128 mag =
        d.unscaled < 0 ? -static_cast<unsigned __int128>(d.unscaled) : static_cast<unsigned __int128>(d.unscaled);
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

// A date, time, datetime2 or datetimeoffset: the time of day in units of
// the column's scale, the days since 0001-01-01, the offset in minutes;
// datetimeoffset's date and time are in UTC.
void encodeMoment(ByteWriter& out, const ColumnInfo& column, const Moment& m, const WireShape& shape) {
    constexpr std::int64_t kUnitsPerDay = 864000000000;
    std::int64_t days = m.days;
    std::int64_t time = m.time;
    if (shape.type == kDateTimeOffsetN) {
        time -= std::int64_t{m.offset} * 600000000;
        if (time < 0) time += kUnitsPerDay, --days;
        if (time >= kUnitsPerDay) time -= kUnitsPerDay, ++days;
    }
    if (days < 0 || days > 0xFFFFFF || time < 0 || time >= kUnitsPerDay) badValue(column, "date or time out of range");
    out.u8(static_cast<std::uint8_t>(shape.length));
    if (shape.type != kDateN) {
        std::int64_t units = time;
        for (int i = column.type.scale; i < 7; ++i) units /= 10;
        const std::uint32_t timeBytes = shape.length - (shape.type == kTimeN ? 0 : shape.type == kDateTime2N ? 3 : 5);
        for (std::uint32_t i = 0; i < timeBytes; ++i) out.u8(static_cast<std::uint8_t>(units >> (8 * i)));
    }
    if (shape.type != kTimeN)
        for (int i = 0; i < 3; ++i) out.u8(static_cast<std::uint8_t>(days >> (8 * i)));
    if (shape.type == kDateTimeOffsetN) out.u16(static_cast<std::uint16_t>(m.offset));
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
    case TypeId::Text: return toCodePage(expect<Text>(column, value).utf8, column.collation.codePage);
    case TypeId::NChar: return padded(utf8ToUtf16le(expect<Text>(column, value).utf8), length * 2, {" \0", 2});
    case TypeId::NVarChar:
    case TypeId::NText:
    case TypeId::Xml: return utf8ToUtf16le(expect<Text>(column, value).utf8);
    case TypeId::Binary: return padded(expect<Bytes>(column, value).data, length, {"\0", 1});
    case TypeId::Timestamp: return padded(expect<Bytes>(column, value).data, 8, {"\0", 1});
    default: return expect<Bytes>(column, value).data;
    }
}

// A (max) value: its whole length, then chunks of at most kPlpChunk bytes
// with their lengths, then a zero length.
void encodePlp(ByteWriter& out, std::string_view data) {
    out.u64(data.size());
    for (std::size_t at = 0; at < data.size(); at += kPlpChunk) {
        const std::string_view chunk = data.substr(at, kPlpChunk);
        out.u32(static_cast<std::uint32_t>(chunk.size()));
        out.bytes(chunk);
    }
    out.u32(0);
}

void encodeValue(ByteWriter& out, const ColumnInfo& column, const Value& value) {
    const WireShape shape = shapeOf(column);
    if (isNull(value)) {
        if (isPlp(shape)) {
            out.u64(kPlpNull);
        } else if (isLob(shape.type)) {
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
    case kDateN:
    case kTimeN:
    case kDateTime2N:
    case kDateTimeOffsetN: return encodeMoment(out, column, expect<Moment>(column, value), shape);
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
    if (isPlp(shape)) return encodePlp(out, data);
    if (data.size() > shape.length) {
        badValue(column, std::to_string(data.size()) + " bytes exceed the column's " + std::to_string(shape.length));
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

void encodeRow(ByteWriter& out, std::span<const ColumnInfo> columns, std::span<const Value> values) {
    if (columns.size() != values.size()) {
        throw TdsError(TdsErrc::BadValue,
                       std::to_string(values.size()) + " values for " + std::to_string(columns.size()) + " columns");
    }
    out.u8(static_cast<std::uint8_t>(TokenType::Row));
    for (std::size_t i = 0; i < columns.size(); ++i) encodeValue(out, columns[i], values[i]);
}

}  // namespace orvo::sandbox::tds
