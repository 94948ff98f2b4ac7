// The one checked funnel for ODBC calls and the RAII owner of ODBC handles.
// Internal to core/db.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string_view>
#include <vector>

#include "core/db/db_error.h"

namespace orvo::db::odbc {

// Owns one ODBC handle (environment, connection or statement) and frees it
// on destruction. Move-only.
class Handle {
public:
    Handle() = default;
    // Allocates a handle of TYPE under PARENT; throws DbError when the driver
    // manager refuses.
    Handle(SQLSMALLINT type, SQLHANDLE parent);
    ~Handle();
    Handle(Handle&& other) noexcept;
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The process-wide ODBC 3 environment, allocated on first use.
SQLHENV environment();

// What one ODBC call returned, with every diagnostic record it left.
struct Outcome {
    SQLRETURN rc = SQL_SUCCESS;
    std::vector<Diagnostic> diagnostics;

    bool failed() const { return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA; }
};

// Reads the diagnostic records that the call returning RC left on HANDLE.
// Never throws except on allocation.
Outcome inspect(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle);
inline Outcome inspect(SQLRETURN rc, const Handle& handle) { return inspect(rc, handle.type(), handle.get()); }

// The funnel: returns RC when the call succeeded (with or without
// information, or with no data) and throws DbError built from its records
// when it failed. CALL names the ODBC function for the error's source.
SQLRETURN check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call);
inline SQLRETURN check(SQLRETURN rc, const Handle& handle, std::string_view call) {
    return check(rc, handle.type(), handle.get(), call);
}

// The error for a failed call: the texts of every record that is not a
// warning, one per line, in the order the driver manager gives them (FreeTDS
// puts a refused login's 18456 before the 4060 that caused it, so no single
// record tells the whole reason); the number is the first non-zero native
// number of those records, the SQL state the first one's. Every record is
// kept.
DbError toError(std::vector<Diagnostic> diagnostics, std::string_view call);

// True for a record that reports a failure rather than information (SQL
// states of class 01 are warnings; 00 is success).
bool isError(const Diagnostic& diagnostic);

}  // namespace orvo::db::odbc
