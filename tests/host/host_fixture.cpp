/*
 * Runs orvobaseie as a child process and turns databases and output back into lines of text for
 * the host tests to compare. run() sends the program's state to XDG_STATE_HOME under the test's
 * temporary folder, and stateFolder() names the same place, so tests can look at what the program
 * left there. rows(), snapshot() and itemLines() reduce query results and program output to string
 * vectors that EXPECT_EQ can compare.
 */
#include "tests/host/host_fixture.h"

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/child_process.h"

namespace orvo::test {

const std::string& HostTest::sharedSource() {
    // The function-local static loads "CliSource" only on the first call; every later call returns
    // the name without loading it again.
    static const std::string name = [] {
        load("CliSource", AccountSet::Source);
        return std::string("CliSource");
    }();
    return name;
}

Outcome HostTest::run(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& environment) {
    // Standard error goes to a file rather than a pipe, so only standard output is read through
    // the child's pipe, and the error file is read after the child has exited.
    const std::string errors = (state.path() / "stderr.txt").string();
    std::vector<std::string> argv = {"/usr/bin/env", "XDG_STATE_HOME=" + (state.path() / "state").string()};
    argv.insert(argv.end(), environment.begin(), environment.end());
    // The shell takes the error file as $1, shifts it off, then execs the program and its
    // arguments with stderr redirected; ENVIRONMENT entries come before /bin/sh, so env sets them
    // for the program.
    argv.insert(argv.end(), {"/bin/sh", "-c", "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh", errors, program.string()});
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome;
    {
        ChildProcess process(argv);
        process.write(input);
        // Closing standard input after INPUT gives the program end of file once it has read all
        // the given answers.
        process.closeInput();
        outcome.out = process.readAll();
        const int status = process.wait();
        // A child ended by a signal has no exit code, so its status is recorded as -1.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream in(errors, std::ios::binary);
    outcome.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

std::string HostTest::stateFolder() const { return (state.path() / "state" / "OrvoBaseIE").string() + "/"; }

std::vector<std::string> HostTest::snapshot(const std::string& database) {
    OdbcConnection connection(connectionString(database));
    std::vector<std::string> lines;
    for (const std::string& table : accountTables()) {
        const BatchOutcome outcome = connection.run("SELECT * FROM " + table);
        // A failed query, or one that returns no result set, becomes a single "unreadable" line,
        // so the snapshot still lists that table.
        if (outcome.failed || outcome.results.empty()) {
            lines.push_back(table + ": unreadable");
            continue;
        }
        const TextResult& result = outcome.results.front();
        std::string columns = table + ":";
        for (const std::string& column : result.columns) columns += " " + column;
        std::vector<std::string> values;
        for (const auto& row : result.rows) {
            std::string line;
            // Each value gets a leading "|", so a row holding 1 and NULL reads "|1|NULL".
            for (const auto& value : row) line += "|" + value.value_or("NULL");
            values.push_back(line);
        }
        // Rows are sorted so that the snapshot does not depend on the order the server returns
        // them; the column line stays in front of them.
        std::sort(values.begin(), values.end());
        lines.push_back(columns);
        lines.insert(lines.end(), values.begin(), values.end());
    }
    return lines;
}

std::vector<std::string> HostTest::rows(const std::string& database, const std::string& query) {
    std::vector<std::string> out;
    for (const auto& row : OdbcConnection(connectionString(database)).query(query)) {
        std::string line;
        for (const auto& value : row) line += (line.empty() ? "" : "|") + value.value_or("NULL");
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> HostTest::transferOfItemOne(const std::string& source, const std::string& target,
                                                     const std::vector<std::string>& more) {
    std::vector<std::string> args = {
        "transfer", "--source", connectionString(source), "--target", connectionString(target), "--items", "1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void HostTest::execute(const std::string& database, const std::string& statements) {
    OdbcConnection(connectionString(database)).query(statements);
}

std::vector<std::string> HostTest::linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

std::vector<std::string> HostTest::itemLines(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : linesWith(text, "\t")) {
        const std::size_t name = line.find('\t');
        const std::size_t status = line.find('\t', name + 1);
        // Only lines with exactly three tabs count as item lines; "a\tb\tc\td" gives "a\tb". The
        // default PART, a tab, matches every item because the kept text still holds its first tab.
        if (status == std::string::npos || std::count(line.begin(), line.end(), '\t') != 3) continue;
        std::string item = line.substr(0, status);
        if (item.find(part) != std::string::npos) found.push_back(std::move(item));
    }
    return found;
}

}  // namespace orvo::test
