#include <langinfo.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/db/ascii.h"
#include "core/db/connection_string.h"
#include "core/orvo_bie.h"
#include "core/routines.h"

namespace orvo {
namespace {

// The shared open routine: CONNECTION is SourceConn or TargetConn.
void openShared(std::unique_ptr<db::Connection>& connection, const std::string& server, const std::string& database,
                const std::string& user, const std::string& password) {
    OrvoBIE& state = OrvoBIE::shared();
    try {
        if (!connection) connection = newClientConnection();
        connection->setCursorLocation(db::adUseClient);
        applyTimeouts(*connection);
        connection->Open(db::componentConnectionString(server, database, user, password), "", "", -1);
        state.ErrorFlag = 0;
    } catch (const Failure& failure) {
        state.ErrorFlag = -1;
        reportFailure(failure);
    }
}

float versionOf(const db::Variant& value) {
    if (value.isEmpty()) return 0;
    if (const auto* text = value.get<std::string>()) return readVersionNumber(*text);
    return static_cast<float>(value.toDouble());
}

}  // namespace

void OpenSourceConnection(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& password) {
    openShared(OrvoBIE::shared().SourceConn, server, database, user, password);
}

void OpenTargetConnection(const std::string& server, const std::string& database, const std::string& user,
                          const std::string& password) {
    openShared(OrvoBIE::shared().TargetConn, server, database, user, password);
}

bool isOpen(const std::unique_ptr<db::Connection>& connection) {
    return connection && connection->State() == db::adStateOpen;
}

void reopenSourceConnection() {
    const DbConnectInfo& info = OrvoBIE::shared().SourceInfo;
    if (!isOpen(OrvoBIE::shared().SourceConn))
        OpenSourceConnection(info.Server, info.Database, info.User, info.Password);
}

void reopenTargetConnection() {
    const DbConnectInfo& info = OrvoBIE::shared().TargetInfo;
    if (!isOpen(OrvoBIE::shared().TargetConn))
        OpenTargetConnection(info.Server, info.Database, info.User, info.Password);
}

db::Variant GetProfileValue(db::Connection& connection, const std::string& category, const std::string& key) {
    try {
        const db::Recordset rows = connection.Execute("Select FValue From t_SystemProfile Where FCategory='" +
                                                      category + "' and FKey='" + key + "'");
        return rows.Fields("FValue").Value();
    } catch (const Failure& failure) {
        reportFailure(failure);
        return {};
    }
}

float readVersionNumber(const std::string& text) {
    std::string number(db::trimSpaces(text));
    const std::string_view localMark = nl_langinfo(RADIXCHAR);
    if (localMark.size() == 1 && localMark != "." && number.find('.') == std::string::npos)
        std::replace(number.begin(), number.end(), localMark[0], '.');
    const char* first = number.data() + (!number.empty() && number[0] == '+' ? 1 : 0);
    const char* last = number.data() + number.size();
    float value = 0;
    const auto [stop, ec] = std::from_chars(first, last, value);
    const bool plain = number.find_first_not_of("0123456789.+-eE") == std::string::npos;
    if (number.empty() || !plain || ec != std::errc() || stop != last) throw db::typeMismatch();
    return value;
}

std::int16_t CompareVersions() {
    OrvoBIE& state = OrvoBIE::shared();
    try {
        reopenSourceConnection();
        reopenTargetConnection();
        const float source = versionOf(GetProfileValue(*state.SourceConn, "Base", "Version"));
        const float target = versionOf(GetProfileValue(*state.TargetConn, "Base", "Version"));
        return target > source ? -1 : target == source ? 0 : 1;
    } catch (const Failure& failure) {
        reportFailure(failure);
        return 0;
    }
}

}  // namespace orvo
