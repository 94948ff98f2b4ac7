#include "tests/support/script_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orvo::test {

namespace {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool isBlank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

[[noreturn]] void fail(const std::filesystem::path& path, int line, const std::string& what) {
    throw ScriptError(path.string() + ":" + std::to_string(line) + ": " + what);
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// Reads the command line of a record into RECORD (kind, error number, name).
void parseCommand(const std::string& text, ScriptRecord& record, const std::filesystem::path& path) {
    std::istringstream words(text);
    std::string first, second, extra;
    words >> first >> second;
    if (first == "statement" && second == "ok") {
        record.kind = ScriptRecord::Kind::StatementOk;
    } else if (first == "statement" && second == "error") {
        record.kind = ScriptRecord::Kind::StatementError;
        if (!(words >> record.errorNumber)) fail(path, record.line, "statement error needs a number");
    } else if (first == "query" && second.empty()) {
        record.kind = ScriptRecord::Kind::Query;
    } else if (first == "connection" && !second.empty()) {
        record.kind = ScriptRecord::Kind::Connection;
        record.connection = second;
    } else {
        fail(path, record.line, "unknown command '" + text + "'");
    }
    if (words >> extra) fail(path, record.line, "unexpected '" + extra + "'");
}

}  // namespace

std::string ScriptRecord::expectedText() const { return join(expected); }

Script parseScript(std::string_view text, const std::filesystem::path& path) {
    Script script{path, {}};
    const std::vector<std::string> lines = splitLines(text);
    std::size_t i = 0;
    while (i < lines.size()) {
        if (isBlank(lines[i]) || lines[i].front() == '#') {
            ++i;
            continue;
        }
        ScriptRecord record;
        record.line = static_cast<int>(i + 1);
        parseCommand(lines[i++], record, path);
        if (record.kind == ScriptRecord::Kind::Connection) {
            script.records.push_back(std::move(record));
            continue;
        }
        std::vector<std::string> batch;
        while (i < lines.size() && !isBlank(lines[i]) && lines[i] != "----") batch.push_back(lines[i++]);
        if (batch.empty()) fail(path, record.line, "record without a batch");
        record.sql = join(batch);
        const bool hasResult = i < lines.size() && lines[i] == "----";
        if (hasResult) {
            ++i;
            while (i < lines.size() && !isBlank(lines[i])) record.expected.push_back(lines[i++]);
        }
        if (record.kind == ScriptRecord::Kind::StatementOk && hasResult)
            fail(path, record.line, "statement ok takes no result");
        if (record.kind == ScriptRecord::Kind::StatementError && record.expected.empty())
            fail(path, record.line, "statement error needs the message after ----");
        script.records.push_back(std::move(record));
    }
    return script;
}

Script loadScript(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(path.string() + ": cannot be read");
    std::ostringstream content;
    content << in.rdbuf();
    return parseScript(content.str(), path);
}

std::vector<std::filesystem::path> scriptFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".test") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace orvo::test
