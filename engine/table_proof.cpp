#include "engine/table_proof.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <numeric>

#include "engine/item_check.h"
#include "engine/sql_name.h"
#include "engine/texts.h"

namespace orvo::engine {
namespace {

// "1.2300" → "1.23", "-0.00" → "0", "12.000" → "12".
std::string plainDecimal(std::string text) {
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

std::string exactDouble(double value) {
    if (value == 0) value = 0;  // -0 equals 0
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%a", value);
    return std::string(buffer, static_cast<std::size_t>(n));
}

constexpr const char* kNullMark = "\x01N";

// FNV-1a over the canonical values, each ended by a byte no value holds in
// that place, then mixed so that sums of row hashes spread.
class RowHasher {
public:
    // Part of a value's canonical form.
    void append(std::string_view part) {
        for (const unsigned char c : part) hash_ = (hash_ ^ c) * 0x100000001b3ULL;
    }
    // One whole value, ended by a byte that no canonical form holds there.
    void add(const db::Variant& value);
    std::uint64_t value() const {
        std::uint64_t z = hash_ + 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::uint64_t rowHash(const db::Recordset& rows, std::size_t from, std::size_t count) {
    RowHasher hasher;
    for (std::size_t i = from; i < from + count; ++i) hasher.add(rows.Fields(i).Value());
    return hasher.value();
}

}  // namespace

std::string shownValue(const db::Variant& value) {
    if (value.isNull()) return "NULL";
    if (const auto* bytes = value.get<db::Bytes>()) {
        std::string hex = "0x";
        char digits[3];
        for (const std::uint8_t b : *bytes) {
            std::snprintf(digits, sizeof digits, "%02X", b);
            hex += digits;
        }
        return hex;
    }
    return value.toText();
}

namespace {

// VALUE, read from the target, as a literal the source compares with its
// own column: text and dates quoted, numbers as they read.
std::string literalOf(const db::Variant& value) {
    const std::string text = shownValue(value);
    if (value.get<std::string>() == nullptr && value.get<db::DateTime>() == nullptr) return text;
    std::string quoted = "N'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// The user-key columns of PROOF among its columns (their positions), or
// the first column when none is named in the key text.
std::vector<std::size_t> keyColumns(const TableProof& proof) {
    std::vector<std::size_t> keys;
    for (std::size_t i = 0; i < proof.columns.size(); ++i) {
        const std::string name = proof.columns[i];
        const std::string bareName = name.size() > 2 && name.front() == '[' ? name.substr(1, name.size() - 2) : name;
        if (proof.userKeys.find(bareName) != std::string::npos) keys.push_back(i);
    }
    if (keys.empty() && !proof.columns.empty()) keys.push_back(0);
    return keys;
}

}  // namespace

namespace {

// Writes VALUE's canonical form to SINK (a string, or a hasher that takes
// the same bytes without building the string): a kind letter and the
// value's text.
template <class Sink>
void writeCanonical(const db::Variant& value, Sink& sink) {
    const db::Variant::Storage& v = value.storage();
    if (const auto* text = std::get_if<std::string>(&v)) {
        const std::size_t end = text->find_last_not_of(' ');
        if (end == std::string::npos) return sink.append(kNullMark);
        sink.append("s");
        return sink.append(std::string_view(*text).substr(0, end + 1));
    }
    char buffer[64];
    if (const auto* number = std::get_if<std::int64_t>(&v)) {
        buffer[0] = 'n';
        return sink.append(std::string_view(buffer, std::to_chars(buffer + 1, buffer + sizeof buffer, *number).ptr));
    }
    if (const auto* decimal = std::get_if<db::Decimal>(&v)) {
        sink.append("n");
        return sink.append(plainDecimal(decimal->text));
    }
    if (const auto* flag = std::get_if<bool>(&v)) return sink.append(*flag ? "n1" : "n0");
    if (const auto* single = std::get_if<float>(&v)) {
        sink.append("f");
        return sink.append(exactDouble(*single));
    }
    if (const auto* dbl = std::get_if<double>(&v)) {
        sink.append("f");
        return sink.append(exactDouble(*dbl));
    }
    if (const auto* bytes = std::get_if<db::Bytes>(&v)) {
        sink.append("b");
        return sink.append(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    if (const auto* date = std::get_if<db::DateTime>(&v)) {
        const int n = std::snprintf(buffer, sizeof buffer, "d%04d-%02d-%02d %02d:%02d:%02d.%09u", date->year,
                                    date->month, date->day, date->hour, date->minute, date->second, date->nanosecond);
        return sink.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    sink.append(kNullMark);
}

struct StringSink {
    std::string text;
    void append(std::string_view part) { text += part; }
};

}  // namespace

void RowHasher::add(const db::Variant& value) {
    writeCanonical(value, *this);
    hash_ = (hash_ ^ 0xffu) * 0x100000001b3ULL;
}

std::uint64_t valueHash(const db::Variant& value) {
    RowHasher hasher;
    hasher.add(value);
    return hasher.value();
}

std::string canonicalValue(const db::Variant& value) {
    StringSink sink;
    writeCanonical(value, sink);
    return std::move(sink.text);
}

void TableProof::addSourceRow(const db::Recordset& rows, const std::vector<std::size_t>& indices) {
    RowHasher hasher;
    for (const std::size_t i : indices) hasher.add(rows.Fields(i).Value());
    rowHashes.push_back(hasher.value());
}

std::optional<std::string> disproof(const TableProof& proof, const std::vector<std::size_t>& leftOut,
                                    db::Connection& target, db::Connection& source) {
    std::vector<std::uint64_t> expected;
    expected.reserve(proof.rowHashes.size());
    for (std::size_t i = 0; i < proof.rowHashes.size(); ++i)
        if (!std::binary_search(leftOut.begin(), leftOut.end(), i)) expected.push_back(proof.rowHashes[i]);
    const std::string columns = joinedNames(proof.columns);
    db::Recordset rows = target.Execute("Select " + columns + " From " + proof.table + proof.whereClause);
    const std::size_t width = proof.columns.size();
    std::uint64_t sum = 0;
    std::int64_t count = 0;
    for (; !rows.Eof(); rows.MoveNext()) {
        sum += rowHash(rows, 0, width);
        ++count;
    }
    const std::uint64_t expectedSum = std::accumulate(expected.begin(), expected.end(), std::uint64_t{0});
    if (count == static_cast<std::int64_t>(expected.size()) && sum == expectedSum) return std::nullopt;

    // The first target row that no source row matches, by its key; then
    // the source's row of that key, column by column.
    std::sort(expected.begin(), expected.end());
    const std::vector<std::size_t> keys = keyColumns(proof);
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) {
        const std::uint64_t hash = rowHash(rows, 0, width);
        const auto found = std::lower_bound(expected.begin(), expected.end(), hash);
        if (found != expected.end() && *found == hash) {
            expected.erase(found);
            continue;
        }
        std::string key;
        std::vector<std::string> clauses;
        if (const std::string condition = filterOf(proof.whereClause); !condition.empty())
            clauses.push_back("(" + condition + ")");
        for (const std::size_t k : keys) {
            const db::Variant value = rows.Fields(k).Value();
            key += (key.empty() ? "" : ", ") + proof.columns[k] + "=" + shownValue(value);
            clauses.push_back(proof.columns[k] + (value.isNull() ? " Is Null" : "=" + literalOf(value)));
        }
        const std::string why = texts::kProofTable + proof.table + texts::kProofKey + key;
        std::string lookup = "Select " + columns + " From " + proof.table;
        for (std::size_t i = 0; i < clauses.size(); ++i) lookup += (i == 0 ? " Where " : " And ") + clauses[i];
        const db::Recordset original = source.Execute(lookup);
        if (original.Eof()) return why + texts::kProofNotInSource;
        for (std::size_t c = 0; c < width; ++c) {
            const db::Variant was = original.Fields(c).Value(), is = rows.Fields(c).Value();
            if (canonicalValue(was) == canonicalValue(is)) continue;
            return why + texts::kProofColumn + proof.columns[c] + texts::kProofSourceHad + shownValue(was) +
                   texts::kProofTargetHas + shownValue(is);
        }
        return why + texts::kProofDiffers;
    }
    return texts::kProofTable + proof.table + texts::kProofRowsMissing +
           std::to_string(static_cast<std::int64_t>(proof.rowHashes.size() - leftOut.size()) - count) +
           texts::kProofRowsMissingEnd;
}

}  // namespace orvo::engine
