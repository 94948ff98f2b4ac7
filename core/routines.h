// The module's routines that the whole system calls: connections, the
// system profile, the version check, messages and comma lists. All run on
// the user-interface thread and report failures through ShowMessage; none
// throws to its caller.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "core/db/connection.h"
#include "core/db/variant.h"
#include "core/server_enumeration.h"

namespace orvo {

// Opens OrvoBIE::SourceConn (TargetConn) from the four values with
// db::componentConnectionString, creating the connection object when the
// state has none. ErrorFlag 0 on success; on failure ErrorFlag -1, one
// message with the failure's details, the connection left closed.
void OpenSourceConnection(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& password);
void OpenTargetConnection(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& password);

// True when CONNECTION exists and is open.
bool isOpen(const std::unique_ptr<db::Connection>& connection);

// Opens SourceConn (TargetConn) from SourceInfo (TargetInfo) with
// OpenSourceConnection (OpenTargetConnection) unless it is open already.
void reopenSourceConnection();
void reopenTargetConnection();

// The FValue of t_SystemProfile for CATEGORY and KEY on CONNECTION. Any
// failure (closed connection, missing table, no row): one message, and an
// Empty value.
db::Variant GetProfileValue(db::Connection& connection, const std::string& category, const std::string& key);

// Compares the Base/Version profile values of source and target as
// single-precision numbers, opening a closed connection from SourceInfo /
// TargetInfo first: -1 the target is newer, 0 equal, 1 the source is newer.
// A version text that is not a number: one message, result 0.
std::int16_t CompareVersions();

// Shows TEXT with the message title and STYLE, preceded by the detail block
// of OrvoBIE::Pending when one is set (which it then clears). The answer is
// not used.
void ShowMessage(const std::string& text, int style);

// Records FAILURE as the pending error and shows it with TEXT: the error
// branch of the routines.
void reportFailure(const Failure& failure, const std::string& text = {});

// Shows ERROR, an exception nothing expected (a programming error or an
// exhausted machine), as "系统内部错误：" + its text + CONSEQUENCE, what it cost
// the user, with STYLE. Never throws: there is nothing left to tell the user
// with when showing fails.
void showInternalError(const std::exception& error, const char* consequence, int style);

// Fills OrvoBIE::ServerList with the servers that the browsers of
// BROWSETARGETS list (keys 0, 1, 2, ... in the order found, repeats kept),
// once per wizard: does nothing while ServerListFilled is set. The list is
// emptied before each attempt. A complete enumeration sets ServerListFilled
// and ServerListLoaded; a host that does not answer only adds no server. A
// failure (a target that is malformed or does not resolve, a request that
// cannot be sent): one message with its details, both flags left as they
// were, the names found before it kept until the next attempt. Blocks for
// up to OPTIONS.timeout per target.
void LoadServerList(const std::vector<std::string>& browseTargets, const BrowseOptions& options = {});

// Takes the first comma-separated item off LIST (changed in place); nothing
// is trimmed.
std::string PopListItem(std::string& list);

// Reads a version text as a number: a full stop or the locale's own
// decimal mark. Throws Failure 13 when TEXT is not a number.
float readVersionNumber(const std::string& text);

}  // namespace orvo
