#include "core/db/odbc_call.h"

#include <utility>

#include "core/db/wide_text.h"

namespace orvo::db::odbc {

Handle::Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    const SQLRETURN rc = SQLAllocHandle(type, parent, &handle_);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        handle_ = SQL_NULL_HANDLE;
        const SQLSMALLINT parentType = type == SQL_HANDLE_ENV   ? 0
                                       : type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV
                                                                : SQL_HANDLE_DBC;
        throw toError(parentType ? inspect(rc, parentType, parent).diagnostics : std::vector<Diagnostic>{},
                      "SQLAllocHandle");
    }
}

Handle::~Handle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
}

Handle::Handle(Handle&& other) noexcept : type_(other.type_), handle_(std::exchange(other.handle_, SQLHANDLE{})) {}

Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, SQLHANDLE{});
    }
    return *this;
}

SQLHENV environment() {
    static const Handle env = [] {
        Handle h(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        check(SQLSetEnvAttr(h.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), h,
              "SQLSetEnvAttr");
        return h;
    }();
    return env.get();
}

// Note: the driver manager keeps the records of the last call on a handle
// only (each call clears them), so they are read right after the call and
// before the next one on the same handle. Records are asked for one by one
// until SQL_NO_DATA; a batch's server messages arrive as several records.
Outcome inspect(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) {
    Outcome outcome{rc, {}};
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA || handle == SQL_NULL_HANDLE) return outcome;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        WideString text(512, 0);
        SQLRETURN got = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                                       static_cast<SQLSMALLINT>(text.size()), &length);
        if (got == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<std::size_t>(length) + 1, 0);
            got = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (got != SQL_SUCCESS && got != SQL_SUCCESS_WITH_INFO) break;
        text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), text.size()));
        outcome.diagnostics.push_back({fromWide(state, 5), native, fromWide(text)});
    }
    return outcome;
}

bool isError(const Diagnostic& diagnostic) {
    return diagnostic.sqlState.rfind("01", 0) != 0 && diagnostic.sqlState.rfind("00", 0) != 0;
}

DbError toError(std::vector<Diagnostic> diagnostics, std::string_view call) {
    const std::string source = "ODBC " + std::string(call);
    std::string description, sqlState;
    std::int32_t number = 0;
    for (const Diagnostic& d : diagnostics) {
        if (!isError(d)) continue;
        if (sqlState.empty()) sqlState = d.sqlState;
        if (number == 0) number = d.native;
        description += (description.empty() ? "" : "\r\n") + d.text;
    }
    if (sqlState.empty())
        return DbError(Failure::kUnspecified, "ODBC call " + std::string(call) + " failed without a diagnostic record",
                       source, "HY000", std::move(diagnostics));
    return DbError(number, std::move(description), source, std::move(sqlState), std::move(diagnostics));
}

SQLRETURN check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view call) {
    Outcome outcome = inspect(rc, handleType, handle);
    if (outcome.failed()) throw toError(std::move(outcome.diagnostics), call);
    return rc;
}

}  // namespace orvo::db::odbc
