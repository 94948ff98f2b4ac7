#include "sandbox/tds/login7.h"

#include "sandbox/tds/error.h"
#include "sandbox/tds/version.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::tds {

namespace {

constexpr std::size_t kFixedSize71 = 86;  // up to the attach-file offset pair
constexpr std::size_t kFixedSize72 = 94;  // plus change password and long SSPI length

// The bytes at OFFSET..OFFSET+LENGTH of PAYLOAD, which must lie inside it.
std::string_view block(std::string_view payload, std::size_t offset, std::size_t length, const char* field) {
    if (offset > payload.size() || length > payload.size() - offset) {
        throw TdsError(TdsErrc::BadOffset, std::string("LOGIN7 ") + field + " at " + std::to_string(offset) + "+" +
                                               std::to_string(length) + " outside " + std::to_string(payload.size()) +
                                               " bytes");
    }
    return payload.substr(offset, length);
}

// A string given by an offset and a length in UTF-16 characters.
std::string_view utf16Field(std::string_view payload, ByteReader& offsets, const char* field) {
    const std::size_t offset = offsets.u16();
    const std::size_t chars = offsets.u16();
    return block(payload, offset, chars * 2, field);
}

std::string text(std::string_view payload, ByteReader& offsets, const char* field) {
    return utf16leToUtf8(utf16Field(payload, offsets, field));
}

// Passwords are sent with each byte's nibbles swapped and then XORed with 0xA5.
std::string password(std::string_view payload, ByteReader& offsets) {
    std::string wide(utf16Field(payload, offsets, "password"));
    for (char& c : wide) {
        const auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ 0xA5);
        c = static_cast<char>(static_cast<std::uint8_t>((b << 4) | (b >> 4)));
    }
    return utf16leToUtf8(wide);
}

// The FeatureExt block at OFFSET: features (id, ulong length, data) up to
// and including the 0xFF terminator.
std::string featureExt(std::string_view payload, std::size_t offset) {
    ByteReader r(block(payload, offset, payload.size() - offset, "FeatureExt"));
    try {
        while (r.u8() != 0xFF) r.skip(r.u32());
    } catch (const TdsError&) {
        throw TdsError(TdsErrc::BadOffset, "LOGIN7 FeatureExt runs past the message");
    }
    return std::string(payload.substr(offset, r.position()));
}

}  // namespace

Login7 decodeLogin7(std::string_view payload) {
    ByteReader r(payload);
    if (payload.size() < kFixedSize71) {
        throw TdsError(TdsErrc::Truncated, "LOGIN7 of " + std::to_string(payload.size()) + " bytes");
    }
    Login7 l;
    l.length = r.u32();
    l.tdsVersion = r.u32();
    const TdsVersion version = negotiateVersion(l.tdsVersion);
    if (l.length > payload.size()) {
        throw TdsError(TdsErrc::Truncated, "LOGIN7 says " + std::to_string(l.length) + " bytes, message has " +
                                               std::to_string(payload.size()));
    }
    if (version >= TdsVersion::V7_2 && payload.size() < kFixedSize72) {
        throw TdsError(TdsErrc::Truncated, "LOGIN7 of " + std::to_string(payload.size()) + " bytes");
    }
    l.packetSize = r.u32();
    l.clientProgVersion = r.u32();
    l.clientPid = r.u32();
    l.connectionId = r.u32();
    l.optionFlags1 = r.u8();
    l.optionFlags2 = r.u8();
    l.typeFlags = r.u8();
    l.optionFlags3 = r.u8();
    l.clientTimeZone = static_cast<std::int32_t>(r.u32());
    l.clientLcid = r.u32();

    l.hostName = text(payload, r, "host name");
    l.userName = text(payload, r, "user name");
    l.password = password(payload, r);
    l.appName = text(payload, r, "application name");
    l.serverName = text(payload, r, "server name");
    const std::size_t extensionOffset = r.u16();
    const std::size_t extensionLength = r.u16();
    l.clientInterface = text(payload, r, "interface library");
    l.language = text(payload, r, "language");
    l.database = text(payload, r, "database");
    for (auto& b : l.clientId) b = r.u8();
    const std::size_t sspiOffset = r.u16();
    std::size_t sspiLength = r.u16();
    l.attachDbFile = text(payload, r, "attach file");
    if (version >= TdsVersion::V7_2) {
        l.changePassword = text(payload, r, "change password");
        const std::uint32_t sspiLong = r.u32();
        if (sspiLength == 0xFFFF) sspiLength = sspiLong;
    }
    l.sspi = std::string(block(payload, sspiOffset, sspiLength, "SSPI"));

    if (version >= TdsVersion::V7_4 && (l.optionFlags3 & login_flags::kExtension)) {
        ByteReader pointer(block(payload, extensionOffset, extensionLength, "extension"));
        l.featureExt = featureExt(payload, pointer.u32());
    }
    return l;
}

}  // namespace orvo::sandbox::tds
