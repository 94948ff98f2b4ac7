#include "sandbox/tds/prelogin.h"

#include <vector>

#include "sandbox/tds/error.h"
#include "sandbox/tds/wire.h"

namespace orvo::sandbox::tds {

namespace {

enum Option : std::uint8_t {
    kVersion = 0,
    kEncryption = 1,
    kInstOpt = 2,
    kThreadId = 3,
    kMars = 4,
    kTerminator = 0xFF,
};

// Data of one option; the least each known option needs.
std::size_t minimumLength(std::uint8_t option) {
    switch (option) {
    case kVersion: return 6;
    case kEncryption:
    case kMars: return 1;
    case kThreadId: return 4;
    default: return 0;
    }
}

ProductVersion readVersion(ByteReader r) {
    ProductVersion v;
    v.major = r.u8();
    v.minor = r.u8();
    v.build = r.u16be();
    v.subBuild = r.u16be();
    return v;
}

}  // namespace

bool PreloginRequest::demandsEncryption() const {
    return encryption && (*encryption == static_cast<std::uint8_t>(Encryption::On) ||
                          *encryption == static_cast<std::uint8_t>(Encryption::Required));
}

PreloginRequest decodePrelogin(std::string_view payload) {
    PreloginRequest req;
    ByteReader list(payload);
    for (std::uint8_t option = list.u8(); option != kTerminator; option = list.u8()) {
        const std::size_t offset = list.u16be();
        const std::size_t length = list.u16be();
        if (offset > payload.size() || length > payload.size() - offset) {
            throw TdsError(TdsErrc::BadOffset, "PRELOGIN option " + std::to_string(option) + " outside the message");
        }
        if (length < minimumLength(option)) {
            throw TdsError(TdsErrc::BadOffset,
                           "PRELOGIN option " + std::to_string(option) + " has " + std::to_string(length) + " bytes");
        }
        const std::string_view data = payload.substr(offset, length);
        ByteReader r(data);
        switch (option) {
        case kVersion: req.version = readVersion(r); break;
        case kEncryption: req.encryption = r.u8(); break;
        case kInstOpt: req.instance = std::string(data.substr(0, data.find('\0'))); break;
        case kThreadId: req.threadId = r.u32(); break;
        case kMars: req.mars = r.u8(); break;
        default: break;
        }
    }
    return req;
}

std::string encodePrelogin(const PreloginResponse& response) {
    ByteWriter data;
    std::vector<std::pair<std::uint8_t, std::size_t>> options;  // option, end of its data
    data.u8(response.version.major);
    data.u8(response.version.minor);
    data.u16be(response.version.build);
    data.u16be(response.version.subBuild);
    options.emplace_back(kVersion, data.size());
    data.u8(static_cast<std::uint8_t>(response.encryption));
    options.emplace_back(kEncryption, data.size());
    data.u8(response.instanceAccepted);
    options.emplace_back(kInstOpt, data.size());
    data.u32(response.threadId);
    options.emplace_back(kThreadId, data.size());
    data.u8(response.mars ? 1 : 0);
    options.emplace_back(kMars, data.size());

    const std::size_t listSize = options.size() * 5 + 1;
    ByteWriter out;
    std::size_t start = 0;
    for (const auto& [option, end] : options) {
        out.u8(option);
        out.u16be(static_cast<std::uint16_t>(listSize + start));
        out.u16be(static_cast<std::uint16_t>(end - start));
        start = end;
    }
    out.u8(kTerminator);
    out.bytes(data.data());
    return out.take();
}

}  // namespace orvo::sandbox::tds
