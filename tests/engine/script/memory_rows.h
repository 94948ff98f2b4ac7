// Record sets built in memory, for the script steps that only read rows:
// a column's kind, its nullability and each row's values with their sizes.
#pragma once

#include <string>
#include <vector>

#include "core/db/recordset.h"

namespace orvo::test {

struct MemoryColumn {
    std::string name;
    int type;
    bool nullable = true;
};

// The size a value of TYPE has when fetched: 0 for Null and empty values.
inline std::int32_t sizeOf(int type, const db::Variant& value) {
    if (value.isNull()) return 0;
    if (const auto* text = value.get<std::string>()) return static_cast<std::int32_t>(text->size());
    if (const auto* bytes = value.get<db::Bytes>()) return static_cast<std::int32_t>(bytes->size());
    return type == db::adBoolean ? 2 : 8;
}

inline db::Recordset memoryRows(const std::vector<MemoryColumn>& columns,
                                const std::vector<std::vector<db::Variant>>& rows) {
    std::vector<db::ColumnInfo> infos;
    for (const MemoryColumn& c : columns) {
        db::ColumnInfo info;
        info.name = c.name;
        info.type = c.type;
        info.attributes = c.nullable ? db::adFldIsNullable : 0;
        infos.push_back(info);
    }
    std::vector<std::vector<db::Cell>> cells;
    for (const auto& row : rows) {
        std::vector<db::Cell>& out = cells.emplace_back();
        for (std::size_t i = 0; i < row.size(); ++i) out.push_back({row[i], sizeOf(columns[i].type, row[i])});
    }
    return db::Recordset(std::move(infos), std::move(cells));
}

inline db::Variant text(const char* value) { return db::Variant(std::string(value)); }
inline db::Variant integer(std::int64_t value) { return db::Variant(value); }
inline const db::Variant kNull = db::Variant::null();

}  // namespace orvo::test
