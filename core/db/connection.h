// A connection to SQL Server through the ODBC driver that the connection
// string names. Owns its ODBC connection handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/db/connection_string.h"
#include "core/db/db_error.h"
#include "core/db/recordset.h"

namespace orvo::db {

namespace odbc {
class Handle;
}

enum CursorLocationEnum : int { adUseServer = 2, adUseClient = 3 };
enum ObjectStateEnum : int { adStateClosed = 0, adStateOpen = 1 };

// How long a connection waits for the server by default, in seconds: the
// login, and each batch (a stalled server fails the batch instead of holding
// the caller for ever; no single statement of a transfer comes near it).
inline constexpr int kDefaultConnectionTimeout = 30;
inline constexpr int kDefaultCommandTimeout = 600;

class Connection {
public:
    Connection();
    ~Connection();  // an open connection is closed by its release
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Record sets are always fetched whole; the location is kept for callers
    // that read it back.
    int CursorLocation() const { return cursorLocation_; }
    void setCursorLocation(int location) { cursorLocation_ = location; }

    // Seconds to wait for the login (read by Open) and for each batch and
    // each other request on the open connection; 0 waits without limit. A
    // batch that times out throws DbError (SQL state HYT00) and the driver
    // cancels it.
    int ConnectionTimeout = kDefaultConnectionTimeout;
    int CommandTimeout = kDefaultCommandTimeout;

    // Opens the connection from CONNECTIONSTRING (ODBC or ADO/OLE DB style;
    // see ConnectionString::parse). A non-empty USER or PASSWORD replaces the
    // string's. OPTIONS is accepted for the callers' sake and ignored.
    // Throws DbError with the driver's and server's text when the server,
    // database or login is refused (the connection stays closed), and
    // DbError 3705 when already open.
    void Open(std::string_view connectionString, std::string_view user = {}, std::string_view password = {},
              int options = -1);
    int State() const { return dbc_ ? adStateOpen : adStateClosed; }
    // Closes an open connection; does nothing on a closed one.
    void Close();

    // Runs TEXT (one or more statements) and returns the first result that
    // has rows, or a closed record set when there is none. Every result and
    // message is drained; a failing statement throws DbError after the batch
    // has finished. DbError 3704 on a closed connection. A batch that times
    // out (CommandTimeout) throws DbError with SQL state HYT00 and leaves the
    // connection closed. RECORDSAFFECTED, when given, receives the rows that
    // the batch changed as the server counted them (BatchResult).
    Recordset Execute(std::string_view text, std::int64_t* recordsAffected = nullptr);

    // "DBMS Name", "Data Source", "Initial Catalog", "User ID" or "Password",
    // as text. The last four come from the connection string (Initial
    // Catalog falls back to the current database when the string named
    // none); DBMS Name asks the driver and needs an open connection
    // (DbError 3704). Any other name: DbError 3265.
    std::string Properties(std::string_view name) const;

private:
    // The open connection's handle; DbError 3704 when closed.
    const odbc::Handle& handle() const;

    int cursorLocation_ = adUseServer;
    // The ODBC connection handle, held out of line so that no ODBC header
    // reaches the callers; null while closed.
    std::unique_ptr<odbc::Handle> dbc_;
    ConnectionString attributes_;
};

}  // namespace orvo::db
