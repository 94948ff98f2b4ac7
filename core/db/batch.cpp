#include "core/db/batch.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "core/db/odbc_call.h"
#include "core/db/wide_text.h"

namespace orvo::db {
namespace {

using odbc::Handle;

std::string columnText(const Handle& stmt, SQLUSMALLINT column, SQLUSMALLINT field) {
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    odbc::check(SQLColAttributeW(stmt.get(), column, field, buffer, sizeof buffer, &length, nullptr), stmt,
                "SQLColAttributeW");
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

ColumnInfo describeColumn(const Handle& stmt, SQLUSMALLINT column) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    odbc::check(SQLDescribeColW(stmt.get(), column, name, 256, &nameLength, &sqlType, &size, &digits, &nullable), stmt,
                "SQLDescribeColW");
    SQLLEN isUnsigned = SQL_FALSE;
    odbc::check(SQLColAttributeW(stmt.get(), column, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned), stmt,
                "SQLColAttributeW");
    OdbcColumn c;
    c.name = fromWide(name, std::min<std::size_t>(static_cast<std::size_t>(nameLength), 255));
    c.sqlType = sqlType;
    c.typeName = columnText(stmt, column, SQL_DESC_TYPE_NAME);
    c.columnSize = size;
    c.decimalDigits = digits;
    c.nullable = nullable != SQL_NO_NULLS;
    c.isUnsigned = isUnsigned == SQL_TRUE;
    return describe(c);
}

// Reads a variable-length value piece by piece into OUT. Text pieces (C type
// SQL_C_WCHAR) end in a terminator that is not part of the data; binary
// pieces do not. Returns false for NULL.
template <class Unit>
bool readPieces(const Handle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::basic_string<Unit>& out) {
    constexpr std::size_t kPiece = 2048;
    const std::size_t usable = cType == SQL_C_WCHAR ? kPiece - 1 : kPiece;
    Unit buffer[kPiece];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            odbc::check(SQLGetData(stmt.get(), column, cType, buffer, sizeof buffer, &indicator), stmt, "SQLGetData");
        if (rc == SQL_NO_DATA) return true;
        if (indicator == SQL_NULL_DATA) return false;
        const bool last = rc == SQL_SUCCESS && indicator != SQL_NO_TOTAL;
        const std::size_t units = last ? static_cast<std::size_t>(indicator) / sizeof(Unit) : usable;
        out.append(buffer, std::min(units, usable));
        if (last) return true;
    }
}

// Reads a fixed-size value of C type CTYPE; false for NULL.
template <class T>
bool readFixed(const Handle& stmt, SQLUSMALLINT column, SQLSMALLINT cType, T& out) {
    SQLLEN indicator = 0;
    odbc::check(SQLGetData(stmt.get(), column, cType, &out, sizeof out, &indicator), stmt, "SQLGetData");
    return indicator != SQL_NULL_DATA;
}

std::string guidText(const SQLGUID& g) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buffer;
}

// TEXT ("1-01-01 00:00:00.0000000 +00:00") with its year in four digits,
// so that it does not read back as 2001.
[[gnu::noinline]] std::string withFullYear(const std::string& text) {
    const std::size_t yearDigits = text.find('-');
    if (yearDigits == std::string::npos || yearDigits >= 4) return text;
    return std::string(4 - yearDigits, '0') + text;
}

std::int32_t byteSize(std::size_t size) { return static_cast<std::int32_t>(std::min<std::size_t>(size, INT32_MAX)); }

// The value of COLUMN in the current row. TEXT is where text is read; the
// caller keeps it from cell to cell, so that a text costs no buffer of its
// own.
Cell readCell(const Handle& stmt, SQLUSMALLINT column, const ColumnInfo& info, WideString& text) {
    const Cell null{Variant::null(), 0};
    switch (info.fetch) {
    case FetchAs::Integer: {
        SQLBIGINT v = 0;
        if (!readFixed(stmt, column, SQL_C_SBIGINT, v)) return null;
        return {Variant(static_cast<std::int64_t>(v)), info.definedSize};
    }
    case FetchAs::Bit: {
        unsigned char v = 0;
        if (!readFixed(stmt, column, SQL_C_BIT, v)) return null;
        return {Variant(v != 0), info.definedSize};
    }
    case FetchAs::Single: {
        SQLREAL v = 0;
        if (!readFixed(stmt, column, SQL_C_FLOAT, v)) return null;
        return {Variant(static_cast<float>(v)), info.definedSize};
    }
    case FetchAs::Double: {
        SQLDOUBLE v = 0;
        if (!readFixed(stmt, column, SQL_C_DOUBLE, v)) return null;
        return {Variant(static_cast<double>(v)), info.definedSize};
    }
    case FetchAs::DateTime: {
        SQL_TIMESTAMP_STRUCT v{};
        if (!readFixed(stmt, column, SQL_C_TYPE_TIMESTAMP, v)) return null;
        return {Variant(DateTime{v.year, v.month, v.day, v.hour, v.minute, v.second, v.fraction}), info.definedSize};
    }
    case FetchAs::Guid: {
        SQLGUID v{};
        if (!readFixed(stmt, column, SQL_C_GUID, v)) return null;
        return {Variant(guidText(v)), 16};
    }
    case FetchAs::Decimal: {
        text.clear();
        if (!readPieces(stmt, column, SQL_C_WCHAR, text)) return null;
        return {Variant(Decimal{fromWide(text)}), info.definedSize};
    }
    case FetchAs::OffsetText: {
        text.clear();
        if (!readPieces(stmt, column, SQL_C_WCHAR, text)) return null;
        return {Variant(withFullYear(fromWide(text))), byteSize(text.size() * 2)};
    }
    case FetchAs::NarrowText:
    case FetchAs::WideText: {
        text.clear();
        if (!readPieces(stmt, column, SQL_C_WCHAR, text)) return null;
        std::string utf8 = fromWide(text);
        const std::size_t size = info.fetch == FetchAs::WideText ? text.size() * 2 : utf8.size();
        return {Variant(std::move(utf8)), byteSize(size)};
    }
    case FetchAs::Binary: {
        std::basic_string<std::uint8_t> bytes;
        if (!readPieces(stmt, column, SQL_C_BINARY, bytes)) return null;
        return {Variant(Bytes(bytes.begin(), bytes.end())), byteSize(bytes.size())};
    }
    }
    return null;
}

Recordset readRows(const Handle& stmt, SQLSMALLINT columnCount) {
    std::vector<ColumnInfo> columns;
    for (SQLUSMALLINT c = 1; c <= columnCount; ++c) columns.push_back(describeColumn(stmt, c));
    std::vector<std::vector<Cell>> rows;
    WideString text;
    while (odbc::check(SQLFetch(stmt.get()), stmt, "SQLFetch") != SQL_NO_DATA) {
        std::vector<Cell> row;
        row.reserve(columns.size());
        for (SQLUSMALLINT c = 1; c <= columnCount; ++c) row.push_back(readCell(stmt, c, columns[c - 1], text));
        rows.push_back(std::move(row));
    }
    return Recordset(std::move(columns), std::move(rows));
}

// True when RECORDS, those of a failed call, say that nothing more can be
// read from the statement: it timed out (HYT00, HYT01) or was cancelled
// (HY008), its connection is lost or closed (class 08), the driver refuses
// the call where the statement stands (HY010) or ran out of memory (HY001,
// HY013). A statement that failed on the server leaves a state of its own
// (23000, 42S02, ...) and the batch goes on.
bool cannotGoOn(const std::vector<Diagnostic>& records) {
    return std::any_of(records.begin(), records.end(), [](const Diagnostic& d) {
        const std::string& state = d.sqlState;
        return state.starts_with("08") || state == "HYT00" || state == "HYT01" || state == "HY008" ||
               state == "HY010" || state == "HY001" || state == "HY013";
    });
}

bool sameRecords(const std::vector<Diagnostic>& a, const std::vector<Diagnostic>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Diagnostic& x, const Diagnostic& y) {
        return x.sqlState == y.sqlState && x.native == y.native && x.text == y.text;
    });
}

}  // namespace

// Note: when the first statement of a batch fails, SQLExecDirectW returns
// SQL_ERROR and the following SQLMoreResults answers SQL_NO_DATA, so the
// records of later statements are not seen (unixODBC 2.3.11 with FreeTDS
// 1.3.17: a batch of two failing inserts reports the first only). The server
// has run the whole batch regardless. A failure after the first statement
// comes through SQLMoreResults, and every later record with it.
//
// Note: a read that times out fails with HYT00 once FreeTDS has waited the
// timeout for the rows and again for the cancel's acknowledgement; from
// then on every SQLMoreResults answers SQL_ERROR with one more record
// (HY000 "Unknown error"), never SQL_NO_DATA (FreeTDS 1.3.17 with the
// server stopped after 20,000 of 262,144 rows: the fetch failed after two
// 3-second timeouts, then eight SQLMoreResults failed alike). Drained on,
// such a statement grew the records without end. So the drain ends at a
// record that says the statement cannot go on, at a failure that leaves no
// record, and, whatever the state, at the same failure repeated more times
// in a row than the batch has characters: statements that fail alike one
// after another each take text of their own.
BatchResult executeBatch(SQLHDBC dbc, std::string_view text, int timeout) {
    Handle stmt(SQL_HANDLE_STMT, dbc);
    odbc::check(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                                reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(std::max(timeout, 0))), 0),
                stmt, "SQLSetStmtAttrW");
    const WideString wide = toWide(text);
    BatchResult result;
    bool failed = false;
    std::vector<Diagnostic> lastFailure;
    std::size_t repeats = 0;
    // Keeps OUTCOME's records; false when the drain must end with it.
    const auto record = [&](odbc::Outcome outcome) {
        bool goOn = true;
        if (outcome.failed()) {
            failed = true;
            repeats = sameRecords(outcome.diagnostics, lastFailure) ? repeats + 1 : 0;
            goOn = !outcome.diagnostics.empty() && !cannotGoOn(outcome.diagnostics) && repeats <= text.size();
            lastFailure = outcome.diagnostics;
        } else {
            repeats = 0;
            lastFailure.clear();
        }
        result.messages.insert(result.messages.end(), std::make_move_iterator(outcome.diagnostics.begin()),
                               std::make_move_iterator(outcome.diagnostics.end()));
        return goOn;
    };
    // SQL_NTS rather than the length: the driver manager refuses a length of
    // 0, and an empty batch is sent like any other.
    SQLRETURN rc = SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(wide.c_str()), SQL_NTS);
    bool goOn = record(odbc::inspect(rc, stmt));
    bool first = true;
    while (goOn) {
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            SQLSMALLINT columns = 0;
            odbc::check(SQLNumResultCols(stmt.get(), &columns), stmt, "SQLNumResultCols");
            if (columns == 0) {
                SQLLEN count = 0;
                if (SQL_SUCCEEDED(SQLRowCount(stmt.get(), &count)) && count > 0) result.rowsAffected += count;
            } else {
                try {
                    Recordset rows = readRows(stmt, columns);
                    if (first) result.firstRows = std::move(rows);
                } catch (const DbError& e) {
                    if (!record({SQL_ERROR, e.diagnostics()})) break;
                }
                first = false;
            }
        }
        rc = SQLMoreResults(stmt.get());
        goOn = record(odbc::inspect(rc, stmt)) && rc != SQL_NO_DATA;
    }
    if (failed) throw odbc::toError(std::move(result.messages), "SQLExecDirectW");
    return result;
}

}  // namespace orvo::db
