// Failures of the data-access layer.
#pragma once

#include <string>
#include <vector>

#include "core/db/failure.h"

namespace orvo::db {

// One diagnostic record of an ODBC call, as the driver manager returned it.
struct Diagnostic {
    std::string sqlState;     // five characters, e.g. "42S02"
    std::int32_t native = 0;  // the server's error number, 0 for the driver's own
    std::string text;         // "[FreeTDS][SQL Server]Invalid object name ..."
};

// A failed database operation. number(): the server's error number when the
// server reported one, otherwise the layer's own code (3704, 3021, ...) or
// Failure::kUnspecified. description(): the error records' texts, one per
// line.
// source(): the failing call ("ODBC SQLExecDirectW") or object.
// diagnostics(): every record read, errors and informational messages, in
// the order the driver reported them.
class DbError : public Failure {
public:
    DbError(std::int32_t number, std::string description, std::string source, std::string sqlState = {},
            std::vector<Diagnostic> diagnostics = {})
        : Failure(number, std::move(description), std::move(source)),
          sqlState_(std::move(sqlState)),
          diagnostics_(std::move(diagnostics)) {}

    const std::string& sqlState() const { return sqlState_; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

private:
    std::string sqlState_;
    std::vector<Diagnostic> diagnostics_;
};

// The layer's own failures, with the numbers and texts that callers and
// users know from the platform's data-access component.
namespace errors {
DbError objectClosed(const std::string& source);     // 3704
DbError objectOpen(const std::string& source);       // 3705
DbError noCurrentRecord(const std::string& source);  // 3021
DbError itemNotFound(const std::string& source);     // 3265
}  // namespace errors

}  // namespace orvo::db
