#include <cstdint>
#include <limits>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/texts.h"

namespace orvo {

// Rows past 32,767 would be cut off and an FInterID beyond the 16-bit range
// would load as 0, silently naming another item (or none) in FBaseNeed and
// in the grid: a catalogue like that is refused whole.
std::optional<std::string> catalogueRefusal(db::Recordset& rows) {
    constexpr std::int32_t kMost = std::numeric_limits<std::int16_t>::max();
    const auto refusal = [](const std::string& reason) {
        return std::string(catalogue::texts::kTooLarge) + reason + catalogue::texts::kNotLoaded;
    };
    if (rows.RecordCount() > kMost)
        return refusal(catalogue::texts::kTooManyRowsHead + std::to_string(rows.RecordCount()) +
                       catalogue::texts::kTooManyRowsTail);
    std::optional<std::string> found;
    for (rows.MoveFirst(); !rows.Eof() && !found; rows.MoveNext()) {
        const db::Variant& id = rows.Fields("FInterID").Value();
        if (id.isNull()) continue;
        const double value = id.toDouble();
        if (value < std::numeric_limits<std::int16_t>::min() || value > kMost)
            found = refusal(catalogue::texts::kIdOutOfRangeHead + id.toText() + catalogue::texts::kIdOutOfRangeTail);
    }
    if (rows.RecordCount() > 0) rows.MoveFirst();
    return found;
}

}  // namespace orvo
