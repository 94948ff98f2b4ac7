// LOGIN7: the client's login record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::sandbox::tds {

namespace login_flags {
// OptionFlags2
inline constexpr std::uint8_t kOdbc = 0x02;
inline constexpr std::uint8_t kIntegratedSecurity = 0x80;
// OptionFlags3
inline constexpr std::uint8_t kUnknownCollationHandling = 0x08;
inline constexpr std::uint8_t kExtension = 0x10;
}  // namespace login_flags

// Every field of LOGIN7, strings decoded from UTF-16LE to UTF-8 and the
// password de-obfuscated. Fields that the client's TDS version does not
// carry are left empty.
struct Login7 {
    std::uint32_t length = 0;      // the record's own length field
    std::uint32_t tdsVersion = 0;  // as requested; see negotiateVersion
    std::uint32_t packetSize = 0;  // 0: the server's default
    std::uint32_t clientProgVersion = 0;
    std::uint32_t clientPid = 0;
    std::uint32_t connectionId = 0;
    std::uint8_t optionFlags1 = 0;
    std::uint8_t optionFlags2 = 0;
    std::uint8_t typeFlags = 0;
    std::uint8_t optionFlags3 = 0;
    std::int32_t clientTimeZone = 0;  // minutes
    std::uint32_t clientLcid = 0;

    std::string hostName;
    std::string userName;
    std::string password;
    std::string appName;
    std::string serverName;
    std::string clientInterface;  // the client library's name ("TDS-Library")
    std::string language;
    std::string database;
    std::array<std::uint8_t, 6> clientId{};  // the client's MAC address
    std::string sspi;                        // raw bytes
    std::string attachDbFile;
    std::string changePassword;  // 7.2+
    // 7.4 with the extension flag: the raw FeatureExt block (features and
    // the 0xFF terminator).
    std::optional<std::string> featureExt;
};

// Decodes PAYLOAD (a Login7 message). Throws TdsError: Truncated (shorter
// than the fixed part of the record), BadOffset (a string or block lies
// outside the payload), UnsupportedVersion (below 7.1).
Login7 decodeLogin7(std::string_view payload);

}  // namespace orvo::sandbox::tds
