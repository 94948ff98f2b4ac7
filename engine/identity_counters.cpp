#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/db/ascii.h"
#include "core/db/variant.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/texts.h"
#include "engine/item_check.h"
#include "engine/orvo_bie_action.h"
#include "engine/shared_connections.h"
#include "engine/sql_name.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace {

// TEXT ("-12", "32767.5000") rounded to a whole number, halves to the even
// neighbour. Failure 13 when it is not a plain decimal, 6 beyond 64 bits.
std::int64_t roundedDecimal(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t mark = text.find('.', start);
    const std::string whole = text.substr(start, mark == std::string::npos ? std::string::npos : mark - start);
    const std::string fraction = mark == std::string::npos ? std::string() : text.substr(mark + 1);
    const auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) throw db::typeMismatch();
    std::uint64_t magnitude = 0;
    if (!whole.empty() && std::from_chars(whole.data(), whole.data() + whole.size(), magnitude).ec != std::errc())
        throw db::overflow();
    if (!fraction.empty() &&
        (fraction[0] > '5' ||
         (fraction[0] == '5' && (magnitude % 2 == 1 || fraction.find_first_not_of('0', 1) != std::string::npos))))
        ++magnitude;
    const std::uint64_t limit = std::uint64_t{1} << 63;
    if (magnitude > limit - (negative ? 0 : 1)) throw db::overflow();
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t roundedFloating(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) throw db::overflow();
    return static_cast<std::int64_t>(rounded);
}

// VALUE converted to a 64-bit whole number as the runtime converts to an
// integer: Null is Failure 94, what is no number Failure 13, a value beyond
// the range Failure 6.
std::int64_t wholeNumber(const db::Variant& value) {
    if (value.isNull()) throw db::invalidUseOfNull();
    if (const auto* number = value.get<std::int64_t>()) return *number;
    if (const auto* decimal = value.get<db::Decimal>()) return roundedDecimal(decimal->text);
    if (const auto* text = value.get<std::string>()) {
        const std::string number(db::trimSpaces(*text));
        if (!number.empty() && number.find_first_not_of("+-.0123456789") == std::string::npos)
            return roundedDecimal(number);
    }
    if (const auto* flag = value.get<bool>()) return *flag ? -1 : 0;
    return roundedFloating(value.toDouble());
}

}  // namespace

// Raises the counters of element ELEMENT's master and slave tables, one
// table at a time, and stops at the first that fails (reported): inside the
// item's transaction, a failed counter fails the item.
bool OrvoBIEAction::RaiseIdentityCounters(int element) {
    const BaseItemInfo& item = OrvoBIE::shared().BaseItems(element);
    if (!RaiseTableCounter(std::string(db::trimSpaces(item.FMaster)), std::string(db::trimSpaces(item.FMasterIdtKey))))
        return false;
    for (const engine::SlaveTable& slave : engine::slaveTables(item))
        if (!RaiseTableCounter(slave.table, slave.identityKey)) return false;
    return true;
}

// Raises TABLENAME's t_Identity counter on TargetConn to the largest
// KEYCOLUMN value + 1, creating the row when missing and never lowering it.
// The counter row is named by the table's own name (without owner or
// brackets). A blank KEYCOLUMN sends nothing. Any failure: one message
// naming the statement composed last, false; the counter stays as it was.
bool OrvoBIEAction::RaiseTableCounter(const std::string& tableName, const std::string& keyColumn) {
    if (db::trimSpaces(keyColumn).empty()) return true;
    std::string sql;
    try {
        const engine::TableName table = engine::tableNameOf(tableName);
        db::Connection& target = engine::targetConnection();
        sql = "Select Isnull(Max(" + engine::sqlName(engine::columnNameOf(keyColumn)) + "),0)+1 as FIdtSeed From " +
              engine::sqlName(table);
        const db::Recordset seedRows = target.Execute(sql);
        const std::int64_t seed = seedRows.Eof() ? 1 : wholeNumber(seedRows.Fields("FIdtSeed").Value());
        const std::string name = engine::quoteDoubled(table.name);
        sql = "Select FNext From t_Identity Where FName='" + name + "'";
        const db::Recordset counter = target.Execute(sql);
        if (counter.Eof()) {
            sql = "Insert into t_Identity(FName,FNext,FStep) Values('" + name + "'," + std::to_string(seed) + ",1)";
            target.Execute(sql);
        } else if (wholeNumber(counter.Fields("FNext").Value()) < seed) {
            sql = "Update t_Identity Set FNext=" + std::to_string(seed) + " Where FName='" + name + "'";
            target.Execute(sql);
        }
        return true;
    } catch (const Failure& failure) {
        reportFailure(failure, std::string(engine::texts::kRunningBatch) + "[" + sql + "]" + engine::texts::kFailedAt);
        return false;
    }
}

}  // namespace orvo
