// Runs every T-SQL script (*.test) of this folder against an in-process
// Engine, one test case per script, each in a fresh database of its own.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>

#include "sandbox/sql/engine.h"
#include "sandbox/types/datetime.h"
#include "tests/support/script_file.h"

namespace orvo::sandbox::sql {
namespace {

using test::Script;
using test::ScriptRecord;

std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string decimalText(__int128 unscaled, int scale) {
    const bool negative = unscaled < 0;
    unsigned __int128 u =
        negative ? -static_cast<unsigned __int128>(unscaled) : static_cast<unsigned __int128>(unscaled);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u);
    if (static_cast<int>(digits.size()) <= scale)
        digits.insert(0, static_cast<std::size_t>(scale + 1) - digits.size(), '0');
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    return (negative ? "-" : "") + digits;
}

std::string guidText(const std::string& b) {
    // The first three groups are little-endian on the wire.
    const std::string ordered = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6]};
    const std::string h = hex(ordered + b.substr(8));
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// VALUE as the ODBC runner reads it: FreeTDS's text form of the column type.
std::string render(const Value& value, const SqlType& type) {
    if (isNull(value)) return "NULL";
    char buffer[64];
    switch (type.id) {
    // FreeTDS prints every digit a float or double can hold.
    case TypeId::Real:
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(static_cast<float>(std::get<double>(value))));
        return buffer;
    case TypeId::Float: std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(value)); return buffer;
    case TypeId::Money:
    case TypeId::SmallMoney: return decimalText(std::get<Money>(value).units, 4);
    case TypeId::Decimal:
    case TypeId::Numeric: return decimalText(std::get<Decimal>(value).unscaled, type.scale);
    case TypeId::DateTime:
    case TypeId::SmallDateTime: {
        const CivilDateTime c = toCivil(std::get<DateTime>(value));
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour,
                      c.minute, c.second, c.millisecond);
        return buffer;
    }
    case TypeId::Date:
    case TypeId::Time:
    case TypeId::DateTime2:
    case TypeId::DateTimeOffset: return formatMoment(std::get<Moment>(value), type, 0).value_or("?");
    case TypeId::UniqueIdentifier: return guidText(std::get<Bytes>(value).data);
    case TypeId::Binary:
    case TypeId::VarBinary:
    case TypeId::Image:
    case TypeId::Timestamp: return hex(std::get<Bytes>(value).data);
    case TypeId::Char:
    case TypeId::VarChar:
    case TypeId::Text:
    case TypeId::NChar:
    case TypeId::NVarChar:
    case TypeId::NText:
    case TypeId::Xml: return std::get<Text>(value).utf8;
    default: return std::to_string(std::get<std::int64_t>(value));
    }
}

// Everything one batch reported.
struct Recorder : BatchSink {
    std::vector<ResultSet> results;
    std::vector<ServerMessage> errors;
    void resultSet(const ResultSet& r) override { results.push_back(r); }
    void message(const ServerMessage& m) override {
        if (m.isError()) errors.push_back(m);
    }
    void databaseChanged(const std::string&, const std::string&, const Collation&) override {}
    void statementDone(const StatementDone&) override {}
};

std::vector<std::string> renderRows(const ResultSet& r) {
    std::vector<std::string> lines;
    for (const auto& row : r.rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + render(row[i], r.columns[i].type);
        lines.push_back(line);
    }
    return lines;
}

std::string describeErrors(const Recorder& r) {
    std::string out;
    for (const ServerMessage& m : r.errors) out += "\n  error " + std::to_string(m.number) + ": " + m.text;
    return out.empty() ? " (none)" : out;
}

class SqlScript : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(SqlScript, Runs) {
    const Script script = test::loadScript(GetParam());
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("orvo_sql_" + GetParam().stem().string());
    std::filesystem::remove_all(folder);
    const std::string database = "script_" + GetParam().stem().string();
    Engine engine(folder);
    std::map<std::string, std::unique_ptr<Session>> sessions;
    auto open = [&](const std::string& name) {
        OpenResult opened = engine.openSession("sa", name == "default" ? "" : database);
        if (!opened.session) throw std::runtime_error(opened.error->text);
        return std::move(opened.session);
    };
    sessions["default"] = open("default");
    Recorder setup;
    sessions["default"]->execute("CREATE DATABASE [" + database + "]; USE [" + database + "]", setup);
    ASSERT_TRUE(setup.errors.empty()) << describeErrors(setup);
    Session* session = sessions["default"].get();

    const std::string file = GetParam().string();
    for (const ScriptRecord& record : script.records) {
        if (record.kind == ScriptRecord::Kind::Connection) {
            auto& slot = sessions[record.connection];
            if (!slot) slot = open(record.connection);
            session = slot.get();
            continue;
        }
        Recorder recorder;
        session->execute(record.sql, recorder);
        switch (record.kind) {
        case ScriptRecord::Kind::StatementOk:
            if (!recorder.errors.empty())
                ADD_FAILURE_AT(file.c_str(), record.line) << "unexpected" << describeErrors(recorder);
            break;
        case ScriptRecord::Kind::StatementError:
            if (recorder.errors.empty()) {
                ADD_FAILURE_AT(file.c_str(), record.line) << "expected error " << record.errorNumber << ", got none";
            } else if (recorder.errors[0].number != record.errorNumber ||
                       recorder.errors[0].text != record.expectedText()) {
                ADD_FAILURE_AT(file.c_str(), record.line)
                    << "expected error " << record.errorNumber << ": " << record.expectedText() << "\ngot"
                    << describeErrors(recorder);
            }
            break;
        case ScriptRecord::Kind::Query:
            if (!recorder.errors.empty() || recorder.results.size() != 1) {
                ADD_FAILURE_AT(file.c_str(), record.line)
                    << "expected one result set, got " << recorder.results.size() << describeErrors(recorder);
            } else {
                const std::vector<std::string> rows = renderRows(recorder.results[0]);
                if (rows != record.expected) {
                    std::string got, want;
                    for (const auto& r : rows) got += "\n  " + r;
                    for (const auto& r : record.expected) want += "\n  " + r;
                    ADD_FAILURE_AT(file.c_str(), record.line) << "rows differ\nexpected:" << want << "\ngot:" << got;
                }
            }
            break;
        case ScriptRecord::Kind::Connection: break;
        }
    }
    sessions.clear();
    engine.shutdown();
}

std::string scriptName(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, SqlScript, ::testing::ValuesIn(test::scriptFiles(ORVO_SQL_SCRIPT_DIR)), scriptName);

}  // namespace
}  // namespace orvo::sandbox::sql
