// T-SQL test scripts (*.test): records separated by blank lines, `#` lines
// are comments. Shared by the in-process engine runner and the ODBC runner.
//
//   statement ok            the batch must raise no error
//   statement error N       the batch's first error must be N, with the text
//                           after `----` (whole text compared)
//   query                   one result set; rows after `----`, columns
//                           joined by `|`, NULL as `NULL`
//   connection NAME         switch to (opening if needed) session NAME;
//                           `default` is the first
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

struct ScriptRecord {
    enum class Kind { StatementOk, StatementError, Query, Connection };

    Kind kind = Kind::StatementOk;
    int line = 0;                       // line of the record's command, from 1
    std::string sql;                    // the batch, its lines joined by '\n'
    int errorNumber = 0;                // StatementError
    std::string connection;             // Connection: the session's name
    std::vector<std::string> expected;  // lines after `----`

    // Expected error text: the lines after `----` joined by '\n'.
    std::string expectedText() const;
};

struct Script {
    std::filesystem::path path;
    std::vector<ScriptRecord> records;
};

// A malformed script; what() names the file and line.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses TEXT (the content of a script named PATH). Throws ScriptError on an
// unknown command, a record without a batch or a missing error number.
Script parseScript(std::string_view text, const std::filesystem::path& path);

// Reads and parses the file at PATH. Throws ScriptError when it cannot be read.
Script loadScript(const std::filesystem::path& path);

// Every *.test file directly in FOLDER, sorted by name.
std::vector<std::filesystem::path> scriptFiles(const std::filesystem::path& folder);

}  // namespace orvo::test
