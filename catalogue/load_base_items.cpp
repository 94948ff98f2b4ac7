#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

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

void loadRow(const db::Recordset& rows, BaseItemInfo& item) {
    guarded([&] { item.FInterID = integerOf(rows, "FInterID"); });
    guarded([&] { item.FName = textOf(rows, "FName"); });
    guarded([&] { item.FMaster = textOf(rows, "FMaster"); });
    guarded([&] { item.FMasterAction = textOf(rows, "FMasterAction"); });
    guarded([&] { item.FMasterIdtKey = textOf(rows, "FMasterIdtKey"); });
    guarded([&] { item.FMasterUserKey = textOf(rows, "FMasterUserKey"); });
    guarded([&] { item.FSlave = textOf(rows, "FSlave"); });
    guarded([&] { item.FSlaveAction = textOf(rows, "FSlaveAction"); });
    guarded([&] { item.FSlaveIdtKey = textOf(rows, "FSlaveIdtKey"); });
    guarded([&] { item.FSlaveUserKey = textOf(rows, "FSlaveUserKey"); });
    guarded([&] { item.FBaseNeed = textOf(rows, "FBaseNeed"); });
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
