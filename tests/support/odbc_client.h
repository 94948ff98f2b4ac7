// A small ODBC client for tests: the wide API through unixODBC, every call
// checked, results and diagnostics as text.
//
// Error policy: a call that fails where the test did not expect failure
// (allocating handles, connecting, reading a column) throws OdbcError with
// every diagnostic record. A batch whose statements fail is an expected
// outcome: run() returns its diagnostics as values.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

struct Diagnostic {
    std::string state;  // "42S02"
    int native = 0;     // SQL Server's message number
    std::string text;   // as the driver reports it, with its bracketed prefixes

    // TEXT without the driver's "[FreeTDS][SQL Server]" style prefixes.
    std::string serverText() const;
};

class OdbcError : public std::runtime_error {
public:
    OdbcError(const std::string& call, std::vector<Diagnostic> diagnostics);
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

private:
    std::vector<Diagnostic> diagnostics_;
};

// One result set, every value as UTF-8 text, NULL as nullopt.
struct TextResult {
    std::vector<std::string> columns;
    std::vector<SQLLEN> types;  // each column's concise SQL type (SQL_INTEGER, ...)
    std::vector<std::vector<std::optional<std::string>>> rows;
};

struct BatchOutcome {
    std::vector<TextResult> results;
    std::vector<Diagnostic> diagnostics;  // errors and infos, in order
    bool failed = false;                  // some call returned SQL_ERROR

    // The diagnostics that are errors (SQL state not of class 01).
    std::vector<Diagnostic> errors() const;
};

// The process's ODBC environment. The first call points ODBCSYSINI at the
// build tree's odbcinst.ini, where FreeTDS is registered as "SQL Server".
// Thread-safe.
SQLHENV odbcEnvironment();

// Owns a connection handle and, once connected, the connection. Use from
// one thread at a time.
class OdbcConnection {
public:
    // Connects with CONNECTIONSTRING; throws OdbcError when refused.
    explicit OdbcConnection(const std::string& connectionString);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Runs SQL as one batch, reads every result set and every diagnostic.
    BatchOutcome run(std::string_view sql);

    // Runs SQL and throws OdbcError when any statement of it fails; the
    // first result set's rows, or none.
    std::vector<std::vector<std::optional<std::string>>> query(std::string_view sql);

    // Cancels the statement that run() is executing on another thread (an
    // ATTENTION on the wire); nothing when none runs. Throws OdbcError when
    // the driver refuses.
    void cancel();

    SQLHDBC handle() const { return dbc_; }

private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    std::mutex runningMutex_;            // guards running_ against cancel()
    SQLHSTMT running_ = SQL_NULL_HSTMT;  // the statement run() is executing
};

// Every diagnostic record of HANDLE.
std::vector<Diagnostic> diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle);

}  // namespace orvo::test
