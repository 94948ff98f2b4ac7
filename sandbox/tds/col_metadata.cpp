#include "sandbox/tds/result_set.h"

#include <vector>

#include "sandbox/tds/error.h"
#include "sandbox/tds/tokens.h"
#include "sandbox/tds/type_info.h"
#include "sandbox/types/datetime.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::tds {

using namespace wire;

namespace {

constexpr std::uint32_t kTimestampUserType = 0x50;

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
    if (shape.type == kXml) {
        out.u8(0);  // no schema collection
    } else if (isMoment(shape.type)) {
        if (shape.type != kDateN) out.u8(column.type.scale);
    } else if (isLob(shape.type)) {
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

}  // namespace

ColumnInfo ColumnInfo::of(std::string name, SqlType type, bool nullable, bool identity, std::string table,
                          Collation collation) {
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

SqlType clientType(const SqlType& type, TdsVersion version) {
    if (isMomentType(type.id) && version < TdsVersion::V7_3A) {
        const std::int32_t digits = type.scale > 0 ? type.scale + 1 : 0;
        const std::int32_t length = type.id == TypeId::Date        ? 10
                                    : type.id == TypeId::Time      ? 8 + digits
                                    : type.id == TypeId::DateTime2 ? 19 + digits
                                                                   : 26 + digits;
        return SqlType{TypeId::NVarChar, length, 0, 0};
    }
    if (type.id == TypeId::Xml && version < TdsVersion::V7_2) return SqlType{TypeId::NText, 0, 0, 0};
    if (!isMaxType(type) || version >= TdsVersion::V7_2) return type;
    const TypeId id = isNCharType(type.id) ? TypeId::NText : isCharType(type.id) ? TypeId::Text : TypeId::Image;
    return SqlType{id, 0, 0, 0};
}

Value clientValue(const Value& value, const SqlType& type, TdsVersion version) {
    const Moment* m = std::get_if<Moment>(&value);
    if (!m || version >= TdsVersion::V7_3A) return value;
    return Text{formatMoment(*m, type, 0).value_or("")};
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

}  // namespace orvo::sandbox::tds
