// Connection strings: the component's own ("Driver={SQL Server};Server=...")
// and a host's, in ODBC style or in the ADO/OLE DB style that ERP clients
// use ("Provider=...;Data Source=...;Initial Catalog=...").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::db {

// The attributes of an ODBC connection string, in order, with their
// values unquoted.
class ConnectionString {
public:
    struct Attribute {
        std::string key;
        std::string value;
    };

    // Reads TEXT in either style; an ADO/OLE DB string (one naming
    // Provider, Data Source, Initial Catalog or User ID) is translated to
    // the ODBC attributes Driver={SQL Server}, Server, Database, Uid, Pwd
    // (and Trusted_Connection); attributes that ODBC has no use for
    // (Provider, Persist Security Info, ...) are dropped. Never throws:
    // malformed pieces are kept as they read.
    static ConnectionString parse(std::string_view text);

    // The value of KEY (ASCII case ignored), "" when absent.
    std::string value(std::string_view key) const;
    // Replaces KEY's value, or appends the attribute.
    void set(std::string_view key, std::string value);
    const std::vector<Attribute>& attributes() const { return attributes_; }

    // The ODBC text: "key=value" joined by ";", each value written by
    // odbcValue, the Driver always braced. Throws DbError for a value that
    // cannot be written.
    std::string text() const;

private:
    std::vector<Attribute> attributes_;
};

// VALUE as an ODBC attribute value: as it stands, or braced and followed
// by ";" ("{...};") when it holds ";", "{" or "}", begins or ends with a
// blank, or when BRACED asks for it. So no value can end its attribute early
// and add attributes of its own. A value holding "};", which the driver
// would take as the end of the braces, throws DbError.
std::string odbcValue(std::string_view value, bool braced = false);

// "Driver={SQL Server};Server=" + server + ";Database=" + database +
// ";Uid=" + user + ";Pwd=" + password, each value written by odbcValue.
std::string componentConnectionString(std::string_view server, std::string_view database, std::string_view user,
                                      std::string_view password);

}  // namespace orvo::db
