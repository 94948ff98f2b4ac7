// The catalog views that SELECT reads like tables: sysobjects and
// syscolumns of the current database, sysdatabases of the server.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/sql/catalog.h"
#include "sandbox/sql/engine.h"
#include "sandbox/types/collation.h"

namespace orvo::sandbox::sql {

// A database as sysdatabases lists it.
struct DatabaseListing {
    std::string name;
    std::int64_t dbid = 0;
    std::int64_t created = 0;  // Unix time
    std::string file;
};

// True for the names of the catalog views, whatever the letter case.
bool isSystemViewName(std::string_view name);

// The view NAME stands for in CURRENT_DATABASE, or null: sysobjects and
// syscolumns of the current database, sysdatabases there or as master's;
// owner dbo, sys or none.
std::shared_ptr<const TableInfo> findSystemView(const ObjectName& name, std::string_view currentDatabase);

// The rows of VIEW, in the view's column order: from CATALOG for sysobjects
// and syscolumns (string columns in COLLATION), from DATABASES for
// sysdatabases.
std::vector<std::vector<Value>> systemViewRows(SystemView view, const Catalog& catalog, const Collation& collation,
                                               const std::vector<DatabaseListing>& databases);

// UNIXTIME as a datetime of the local time zone.
DateTime localDateTime(std::int64_t unixTime);

}  // namespace orvo::sandbox::sql
