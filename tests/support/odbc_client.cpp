#include "tests/support/odbc_client.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sandbox/types/codepage.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

// SQLWCHAR is 16 bits with unixODBC; the wide API takes UTF-16 in host order,
// which is little-endian on every machine the project builds on.
static_assert(sizeof(SQLWCHAR) == 2);

std::basic_string<SQLWCHAR> wide(std::string_view utf8) {
    const std::string bytes = sandbox::utf8ToUtf16le(utf8);
    std::basic_string<SQLWCHAR> out(bytes.size() / 2, 0);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::string narrow(const SQLWCHAR* text, std::size_t length) {
    return sandbox::utf16leToUtf8(std::string_view(reinterpret_cast<const char*>(text), length * sizeof(SQLWCHAR)));
}

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The checked funnel for calls that must not fail: throws OdbcError naming
// CALL with the diagnostics of HANDLE.
void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
    if (!succeeded(rc)) throw OdbcError(call, diagnosticsOf(handleType, handle));
}

// A statement handle for the lifetime of one batch.
class Statement {
public:
    explicit Statement(SQLHDBC dbc) {
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle_), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)");
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return handle_; }

private:
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// Column COLUMN of the current row as UTF-8, read in pieces so that long
// values come whole.
std::optional<std::string> columnText(SQLHSTMT stmt, SQLUSMALLINT column) {
    SQLWCHAR buffer[2048];
    std::string text;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) return text;
        check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        const std::size_t room = sizeof buffer / sizeof(SQLWCHAR) - 1;
        const bool whole = rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL;
        const std::size_t got = whole ? static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) : room;
        text += narrow(buffer, got);
        if (whole) return text;
    }
}

// Names and concise types of the COUNT columns of the current result set.
void describeColumns(SQLHSTMT stmt, SQLSMALLINT count, TextResult& result) {
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        const auto column = static_cast<SQLUSMALLINT>(i);
        SQLWCHAR name[256];
        SQLSMALLINT length = 0;
        check(SQLColAttributeW(stmt, column, SQL_DESC_NAME, name, sizeof name, &length, nullptr), SQL_HANDLE_STMT, stmt,
              "SQLColAttributeW(NAME)");
        result.columns.push_back(narrow(name, static_cast<std::size_t>(length) / sizeof(SQLWCHAR)));
        SQLLEN type = 0;
        check(SQLColAttributeW(stmt, column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type), SQL_HANDLE_STMT, stmt,
              "SQLColAttributeW(CONCISE_TYPE)");
        result.types.push_back(type);
    }
}

// Records the outcome RC of a call on STMT in OUT: its diagnostics, and
// whether it failed. Throws for returns that mean misuse of the API.
// Returns false when the batch cannot go on: the connection is lost (SQL
// state class 08) or the driver refused the call itself (class HY, such as
// HY008 after a cancel), where more calls would fail the same way forever.
bool note(SQLRETURN rc, SQLHSTMT stmt, BatchOutcome& out, const char* call) {
    if (rc == SQL_INVALID_HANDLE || rc == SQL_STILL_EXECUTING || rc == SQL_NEED_DATA) throw OdbcError(call, {});
    if (rc == SQL_ERROR) out.failed = true;
    if (rc != SQL_ERROR && rc != SQL_SUCCESS_WITH_INFO) return true;
    const auto found = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    out.diagnostics.insert(out.diagnostics.end(), found.begin(), found.end());
    const bool fatal = std::any_of(found.begin(), found.end(), [](const Diagnostic& d) {
        return d.state.rfind("08", 0) == 0 || d.state.rfind("HY", 0) == 0;
    });
    return rc != SQL_ERROR || !fatal;
}

// Reads the current result set of STMT, if it has columns, into OUT. A
// failed fetch (a row the server could not produce) ends the set.
void readResult(SQLHSTMT stmt, BatchOutcome& out) {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    if (count == 0) return;
    TextResult result;
    describeColumns(stmt, count, result);
    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!note(rc, stmt, out, "SQLFetch") || rc == SQL_ERROR) break;
        auto& row = result.rows.emplace_back();
        for (SQLSMALLINT i = 1; i <= count; ++i) row.push_back(columnText(stmt, static_cast<SQLUSMALLINT>(i)));
    }
    out.results.push_back(std::move(result));
}

std::string describe(const std::string& call, const std::vector<Diagnostic>& diagnostics) {
    std::string what = call + " failed";
    for (const auto& d : diagnostics) what += "\n  [" + d.state + "] (" + std::to_string(d.native) + ") " + d.text;
    return what;
}

}  // namespace

std::string Diagnostic::serverText() const {
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) break;
        rest.remove_prefix(close + 1);
    }
    return std::string(rest);
}

OdbcError::OdbcError(const std::string& call, std::vector<Diagnostic> diagnostics)
    : std::runtime_error(describe(call, diagnostics)), diagnostics_(std::move(diagnostics)) {}

std::vector<Diagnostic> BatchOutcome::errors() const {
    std::vector<Diagnostic> found;
    for (const auto& d : diagnostics)
        if (d.state.rfind("01", 0) != 0) found.push_back(d);
    return found;
}

std::vector<Diagnostic> diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<Diagnostic> found;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::basic_string<SQLWCHAR> text(512, 0);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!succeeded(rc)) return found;
        found.push_back(
            {narrow(state, 5), static_cast<int>(native), narrow(text.data(), static_cast<std::size_t>(length))});
    }
}

SQLHENV odbcEnvironment() {
    struct Environment {
        SQLHENV handle = SQL_NULL_HENV;
        Environment() {
            ::setenv("ODBCSYSINI", buildPath("odbc").c_str(), 1);
            if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
                throw OdbcError("SQLAllocHandle(ENV)", {});
            check(SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, handle, "SQLSetEnvAttr(ODBC_VERSION)");
        }
        ~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, handle); }
    };
    static Environment environment;
    return environment.handle;
}

OdbcConnection::OdbcConnection(const std::string& connectionString) {
    SQLHENV env = odbcEnvironment();
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_), SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)");
    try {
        check(
            SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(15)), 0),
            SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttrW(LOGIN_TIMEOUT)");
        auto text = wide(connectionString);
        SQLWCHAR completed[1024];
        SQLSMALLINT length = 0;
        check(SQLDriverConnectW(dbc_, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), completed,
                                sizeof completed / sizeof(SQLWCHAR), &length, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc_, "SQLDriverConnectW");
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        throw;
    }
}

OdbcConnection::~OdbcConnection() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

BatchOutcome OdbcConnection::run(std::string_view sql) {
    Statement stmt(dbc_);
    {
        std::lock_guard lock(runningMutex_);
        running_ = stmt.get();
    }
    struct Clear {
        OdbcConnection& self;
        ~Clear() {
            std::lock_guard lock(self.runningMutex_);
            self.running_ = SQL_NULL_HSTMT;
        }
    } clear{*this};

    BatchOutcome out;
    auto text = wide(sql);
    SQLRETURN rc = SQLExecDirectW(stmt.get(), text.data(), static_cast<SQLINTEGER>(text.size()));
    // Note: FreeTDS hands each statement's outcome to the call that reaches
    // it: SQLExecDirectW returns the first statement's (SQL_ERROR when it
    // failed, SQL_NO_DATA when it touched no rows) and SQLMoreResults each
    // later one's, so the loop goes on after both. Evidence:
    // SandboxSessions.EveryStatementOfABatchReachesTheClient.
    for (const char* call = "SQLExecDirectW";; call = "SQLMoreResults") {
        if (!note(rc, stmt.get(), out, call)) return out;
        if (rc != SQL_ERROR && rc != SQL_NO_DATA) readResult(stmt.get(), out);
        rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA) return out;
    }
}

std::vector<std::vector<std::optional<std::string>>> OdbcConnection::query(std::string_view sql) {
    BatchOutcome out = run(sql);
    if (out.failed || !out.errors().empty()) throw OdbcError("batch " + std::string(sql), out.diagnostics);
    if (out.results.empty()) return {};
    return out.results.front().rows;
}

void OdbcConnection::cancel() {
    std::lock_guard lock(runningMutex_);
    if (running_ != SQL_NULL_HSTMT) check(SQLCancel(running_), SQL_HANDLE_STMT, running_, "SQLCancel");
}

}  // namespace orvo::test
