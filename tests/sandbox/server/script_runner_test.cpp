// Runs every tests/sandbox/sql/*.test script through unixODBC and FreeTDS
// against the sandbox, each in a fresh database.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"
#include "tests/support/script_file.h"

namespace orvo::test {
namespace {

std::string identifierOf(const std::filesystem::path& file) {
    std::string name;
    for (char c : file.stem().string()) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// A value as the scripts write it. The driver's text differs from SQL
// Server's own display in ways that say nothing about the server: FreeTDS
// writes binary in lowercase hex, a timestamp of scale 0 (smalldatetime)
// without milliseconds, and years before 1000 without leading zeros.
std::string scriptText(const std::optional<std::string>& value, SQLLEN type) {
    if (!value) return "NULL";
    std::string text = *value;
    const std::size_t dash = text.find('-');
    constexpr SQLLEN kTimestampOffset = -155;  // SQL_SS_TIMESTAMPOFFSET
    const bool dated = type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP || type == kTimestampOffset;
    const bool shortYear = dated && dash > 0 && dash < 4 && text.size() >= dash + 6 && text[dash + 3] == '-' &&
                           std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(dash), ::isdigit);
    if (shortYear) text.insert(0, 4 - dash, '0');
    if (type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY)
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (type == SQL_TYPE_TIMESTAMP && text.size() == 19) text += ".000";
    return text;
}

std::vector<std::string> scriptRows(const TextResult& result) {
    std::vector<std::string> rows;
    for (const auto& row : result.rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) line += (i > 0 ? "|" : "") + scriptText(row[i], result.types[i]);
        rows.push_back(line);
    }
    return rows;
}

std::string describe(const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const auto& d : diagnostics)
        out += "  " + std::to_string(d.native) + " [" + d.state + "] " + d.serverText() + "\n";
    return out.empty() ? "  (none)\n" : out;
}

// The sessions of one script by name; `default` is opened first.
class Sessions {
public:
    explicit Sessions(std::string database) : database_(std::move(database)) { use("default"); }

    void use(const std::string& name) {
        auto& slot = open_[name];
        if (!slot) slot = std::make_unique<OdbcConnection>(sharedSandbox().connectionString(database_));
        current_ = slot.get();
    }
    OdbcConnection& current() { return *current_; }

private:
    std::string database_;
    std::map<std::string, std::unique_ptr<OdbcConnection>> open_;
    OdbcConnection* current_ = nullptr;
};

// Checks one record's outcome; failures name the script's file and line.
void check(const Script& script, const ScriptRecord& record, const BatchOutcome& outcome) {
    const std::string file = script.path.string();
    const auto errors = outcome.errors();
    switch (record.kind) {
    case ScriptRecord::Kind::StatementOk:
        if (!errors.empty() || outcome.failed)
            ADD_FAILURE_AT(file.c_str(), record.line) << "statement failed:\n"
                                                      << record.sql << "\n"
                                                      << describe(outcome.diagnostics);
        break;
    case ScriptRecord::Kind::StatementError:
        if (errors.empty()) {
            ADD_FAILURE_AT(file.c_str(), record.line)
                << "expected error " << record.errorNumber << ", the statement succeeded:\n"
                << record.sql;
        } else if (errors.front().native != record.errorNumber ||
                   errors.front().serverText() != record.expectedText()) {
            ADD_FAILURE_AT(file.c_str(), record.line)
                << "expected error " << record.errorNumber << ": " << record.expectedText() << "\ngot:\n"
                << describe(errors) << "for:\n"
                << record.sql;
        }
        break;
    case ScriptRecord::Kind::Query: {
        if (!errors.empty() || outcome.failed) {
            ADD_FAILURE_AT(file.c_str(), record.line) << "query failed:\n"
                                                      << record.sql << "\n"
                                                      << describe(outcome.diagnostics);
            break;
        }
        if (outcome.results.empty()) {
            ADD_FAILURE_AT(file.c_str(), record.line) << "query returned no result set:\n" << record.sql;
            break;
        }
        const std::vector<std::string> rows = scriptRows(outcome.results.front());
        if (rows != record.expected)
            ADD_FAILURE_AT(file.c_str(), record.line) << "query:\n"
                                                      << record.sql << "\nexpected:\n"
                                                      << joinLines(record.expected) << "got:\n"
                                                      << joinLines(rows);
        break;
    }
    case ScriptRecord::Kind::Connection: break;
    }
}

class ScriptTest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ScriptTest, RunsThroughOdbc) {
    const Script script = loadScript(GetParam());
    const std::string database = "script_" + identifierOf(script.path);
    {
        OdbcConnection admin(sharedSandbox().connectionString("master"));
        admin.query("CREATE DATABASE [" + database + "]");
    }
    Sessions sessions(database);
    for (const auto& record : script.records) {
        if (record.kind == ScriptRecord::Kind::Connection) {
            sessions.use(record.connection);
            continue;
        }
        check(script, record, sessions.current().run(record.sql));
    }
}

INSTANTIATE_TEST_SUITE_P(Sql, ScriptTest, ::testing::ValuesIn(scriptFiles(ORVO_SQL_SCRIPTS)),
                         [](const auto& info) { return identifierOf(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScriptTest);

}  // namespace
}  // namespace orvo::test
