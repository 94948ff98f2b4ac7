// Running one T-SQL text on an open ODBC connection and draining
// everything it returns. Internal to core/db.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/db/db_error.h"
#include "core/db/recordset.h"

namespace orvo::db {

struct BatchResult {
    Recordset firstRows;               // the first result that has columns; closed when none
    std::vector<Diagnostic> messages;  // every record of the batch, in order
    // The rows that the batch's statements changed, as the server counted
    // them: the sum of every row count it returned for a result without
    // columns (a statement that changed nothing, or an IF whose branch did
    // not run, adds 0). Counts of statements that failed are not in it.
    std::int64_t rowsAffected = 0;
};

// Executes TEXT on DBC as one batch, reads every result set (the first with
// columns is kept whole; later ones are read and dropped) and every server
// message. When any statement of the batch failed, throws DbError after the
// batch has been drained, carrying the first error's text and all records.
// Throws DbError at once when the statement cannot even be allocated.
// A failure after which nothing more can be read (a timeout, a cancel, a
// lost connection) ends the drain there and is thrown with what came before.
// TIMEOUT: seconds to wait for the server (0: no limit); a batch that times
// out throws DbError with SQL state HYT00.
BatchResult executeBatch(SQLHDBC dbc, std::string_view text, int timeout);

}  // namespace orvo::db
