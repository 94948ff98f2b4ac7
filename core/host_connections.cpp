#include "core/host_connections.h"

#include <cmath>

#include "core/guarded.h"
#include "core/routines.h"
#include "core/texts.h"

namespace orvo {
namespace {

// "[" + server + "]" + database, as the refusals name a side.
std::string sideName(const DbConnectInfo& info) { return "[" + info.Server + "]" + info.Database; }

}  // namespace

bool openWithConnectionString(db::Connection& connection, const std::string& connectionString) {
    try {
        applyTimeouts(connection);
        connection.Open(connectionString, "", "", -1);
        return true;
    } catch (const Failure& failure) {
        reportFailure(failure);
        return false;
    }
}

DbConnectInfo ConnectInfoOf(const db::Connection& connection) {
    DbConnectInfo info;
    guarded([&] { info.DbType = connection.Properties("DBMS Name"); });
    guarded([&] { info.Server = connection.Properties("Data Source"); });
    guarded([&] { info.Database = connection.Properties("Initial Catalog"); });
    guarded([&] { info.User = connection.Properties("User ID"); });
    guarded([&] { info.Password = connection.Properties("Password"); });
    return info;
}

std::string versionRefusal(std::int16_t comparison, const char* conclusion) {
    const OrvoBIE& state = OrvoBIE::shared();
    return texts::kVersionSource + sideName(state.SourceInfo) +
           (comparison > 0 ? texts::kVersionHigher : texts::kVersionLower) + texts::kCrLf + texts::kVersionTarget +
           sideName(state.TargetInfo) + texts::kVersionTargetTail + texts::kCrLf + conclusion;
}

bool targetRefusesReplace() {
    OrvoBIE& state = OrvoBIE::shared();
    if (!state.TargetConn) return false;
    try {
        const double value = GetProfileValue(*state.TargetConn, "IC", "ICClosed").toDouble();
        return std::nearbyint(value) == 1;
    } catch (const Failure&) {
        return false;
    }
}

std::string replaceRefusal() {
    return texts::kReplaceInUse + sideName(OrvoBIE::shared().TargetInfo) + texts::kReplaceInUseTail + texts::kCrLf +
           texts::kReplaceRefused + texts::kDataTransferMode + ":" + texts::kReplaceMode;
}

}  // namespace orvo
