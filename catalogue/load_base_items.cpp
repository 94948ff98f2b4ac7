#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"
#include "core/db/ascii.h"
#include "core/guarded.h"
#include "core/orvo_bie.h"

namespace orvo {
namespace {

// The index of BaseItems is 16-bit: rows past this many are not loaded.
constexpr std::int32_t kMostItems = std::numeric_limits<std::int16_t>::max();

// COLUMN of the current row, trimmed; NULL as an empty text. Throws
// Failure when the column is missing or its value has no text.
std::string textOf(const db::Recordset& rows, const char* column) {
    const db::Variant& value = rows.Fields(column).Value();
    return value.isNull() ? std::string() : std::string(db::trimSpaces(value.toText()));
}

// COLUMN of the current row as a 16-bit integer, rounded half to even as
// the runtime's integer conversion does. Throws Failure 6 (overflow) out
// of range, and Failure when the value is no number.
std::int16_t integerOf(const db::Recordset& rows, const char* column) {
    const double value = std::nearbyint(rows.Fields(column).Value().toDouble());
    if (!(value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()))
        throw db::overflow();
    return static_cast<std::int16_t>(value);
}

// The catalogue's text columns, each into the field of its name.
constexpr std::pair<const char*, std::string BaseItemInfo::*> kTextColumns[] = {
    {"FName", &BaseItemInfo::FName},
    {"FMaster", &BaseItemInfo::FMaster},
    {"FMasterAction", &BaseItemInfo::FMasterAction},
    {"FMasterIdtKey", &BaseItemInfo::FMasterIdtKey},
    {"FMasterUserKey", &BaseItemInfo::FMasterUserKey},
    {"FSlave", &BaseItemInfo::FSlave},
    {"FSlaveAction", &BaseItemInfo::FSlaveAction},
    {"FSlaveIdtKey", &BaseItemInfo::FSlaveIdtKey},
    {"FSlaveUserKey", &BaseItemInfo::FSlaveUserKey},
    {"FBaseNeed", &BaseItemInfo::FBaseNeed},
};

// Each field on its own: one that cannot be read is reported and the
// others still load.
void loadRow(const db::Recordset& rows, BaseItemInfo& item) {
    guarded([&] { item.FInterID = integerOf(rows, "FInterID"); });
    for (const auto& [column, field] : kTextColumns) guarded([&] { item.*field = textOf(rows, column); });
    guarded([&] { item.FSysFlag = integerOf(rows, "FSysFlag"); });
}

}  // namespace

void LoadBaseItems(db::Recordset& rows) {
    BaseItemArray& items = OrvoBIE::shared().BaseItems;
    items.clear();
    guarded([&] {
        items.resize(static_cast<std::int16_t>(std::min(rows.RecordCount(), kMostItems)));
        rows.MoveFirst();
        for (int i = 1; i <= items.count() && !rows.Eof(); ++i, rows.MoveNext()) loadRow(rows, items(i));
    });
}

}  // namespace orvo
