#include "core/db/connection.h"

#include <algorithm>
#include <cstdint>

#include "core/db/ascii.h"
#include "core/db/batch.h"
#include "core/db/odbc_call.h"
#include "core/db/wide_text.h"

namespace orvo::db {
namespace {

constexpr const char* kSource = "OrvoBaseImpExp.Connection";

// What the driver is given: the host's server names for this machine, which
// FreeTDS cannot resolve, become the loopback name; and, unless the string
// names a protocol version, TDS 7.4, which every SQL Server answers with
// the highest version it speaks. FreeTDS's "auto" would try 7.4 and then
// Sybase's 5.0, and after a login that timed out its 5.0 attempt never
// gives up (FreeTDS 1.3.17 against a stopped server: still in
// tds_disconnect after minutes), so the login timeout would not hold.
ConnectionString forDriver(ConnectionString attributes) {
    if (attributes.value("TDS_Version").empty()) attributes.set("TDS_Version", "7.4");
    const std::string server = attributes.value("Server");
    for (const std::string_view local : {"(local)", ".", "(localdb)"}) {
        if (equalsIgnoringCase(server, local)) attributes.set("Server", "localhost");
        for (const char separator : {',', '\\'})
            if (server.size() > local.size() && equalsIgnoringCase(server.substr(0, local.size()), local) &&
                server[local.size()] == separator)
                attributes.set("Server", "localhost" + server.substr(local.size()));
    }
    return attributes;
}

std::string infoText(SQLHDBC dbc, SQLUSMALLINT info) {
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    odbc::check(SQLGetInfoW(dbc, info, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, dbc, "SQLGetInfoW");
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

std::string currentCatalog(SQLHDBC dbc) {
    SQLWCHAR buffer[256] = {};
    SQLINTEGER length = 0;
    odbc::check(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, buffer, sizeof buffer, &length), SQL_HANDLE_DBC, dbc,
                "SQLGetConnectAttrW");
    return fromWide(buffer, std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(SQLWCHAR), 255));
}

void setTimeout(const odbc::Handle& dbc, SQLINTEGER attribute, int seconds) {
    odbc::check(SQLSetConnectAttrW(dbc.get(), attribute,
                                   reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(std::max(seconds, 0))), 0),
                dbc, "SQLSetConnectAttrW");
}

}  // namespace

Connection::Connection() = default;

Connection::~Connection() { Close(); }

void Connection::Open(std::string_view connectionString, std::string_view user, std::string_view password,
                      int /*options*/) {
    if (dbc_) throw errors::objectOpen(kSource);
    ConnectionString attributes = ConnectionString::parse(connectionString);
    if (!user.empty()) attributes.set("Uid", std::string(user));
    if (!password.empty()) attributes.set("Pwd", std::string(password));

    odbc::Handle dbc(SQL_HANDLE_DBC, odbc::environment());
    setTimeout(dbc, SQL_ATTR_LOGIN_TIMEOUT, ConnectionTimeout);
    // FreeTDS waits this long for the answer to requests that are no batch
    // (the rollback at Close among them).
    setTimeout(dbc, SQL_ATTR_CONNECTION_TIMEOUT, CommandTimeout);
    const WideString text = toWide(forDriver(attributes).text());
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    odbc::check(SQLDriverConnectW(dbc.get(), nullptr, const_cast<SQLWCHAR*>(text.data()),
                                  static_cast<SQLSMALLINT>(text.size()), out, 1024, &outLength, SQL_DRIVER_NOPROMPT),
                dbc, "SQLDriverConnectW");
    dbc_ = std::make_unique<odbc::Handle>(std::move(dbc));
    attributes_ = std::move(attributes);
}

// A transaction still open is rolled back first, as the server would at the
// session's end: ODBC may refuse to disconnect (25000) while one is open.
void Connection::Close() {
    if (!dbc_) return;
    SQLEndTran(SQL_HANDLE_DBC, dbc_->get(), SQL_ROLLBACK);
    SQLDisconnect(dbc_->get());
    dbc_.reset();
}

const odbc::Handle& Connection::handle() const {
    if (!dbc_) throw errors::objectClosed(kSource);
    return *dbc_;
}

// A batch that timed out leaves the session in no known state (the server
// may still be running it, or be gone): the connection is dropped, so that
// what follows fails at once instead of waiting out the timeout again, and
// the server rolls back whatever the session held open. No rollback is
// sent first: it would wait for the same silent server.
Recordset Connection::Execute(std::string_view text, std::int64_t* recordsAffected) {
    try {
        BatchResult result = executeBatch(handle().get(), text, CommandTimeout);
        if (recordsAffected != nullptr) *recordsAffected = result.rowsAffected;
        return std::move(result.firstRows);
    } catch (const DbError& error) {
        if (error.sqlState() == "HYT00" || error.sqlState() == "HYT01") {
            SQLDisconnect(dbc_->get());
            dbc_.reset();
        }
        throw;
    }
}

std::string Connection::Properties(std::string_view name) const {
    if (equalsIgnoringCase(name, "DBMS Name")) return infoText(handle().get(), SQL_DBMS_NAME);
    if (equalsIgnoringCase(name, "Data Source")) {
        for (const char* key : {"Server", "Address", "Addr", "Servername", "DSN"})
            if (std::string v = attributes_.value(key); !v.empty()) return v;
        return {};
    }
    if (equalsIgnoringCase(name, "Initial Catalog")) {
        std::string database = attributes_.value("Database");
        return database.empty() && dbc_ ? currentCatalog(dbc_->get()) : database;
    }
    if (equalsIgnoringCase(name, "User ID")) return attributes_.value("Uid");
    if (equalsIgnoringCase(name, "Password")) return attributes_.value("Pwd");
    throw errors::itemNotFound(kSource);
}

}  // namespace orvo::db
