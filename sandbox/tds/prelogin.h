// PRELOGIN: the client's option list and the server's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::sandbox::tds {

enum class Encryption : std::uint8_t {
    Off = 0,           // client: encrypt the login only, if the server can
    On = 1,            // client: encryption required
    NotSupported = 2,  // server: no encryption at all (what the sandbox answers)
    Required = 3,      // client/server: encryption required
};

// VERSION option: the product version (major.minor.build) and sub-build.
struct ProductVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t subBuild = 0;

    friend bool operator==(const ProductVersion&, const ProductVersion&) = default;
};

// What the client sent; options it left out are empty.
struct PreloginRequest {
    std::optional<ProductVersion> version;
    std::optional<std::uint8_t> encryption;  // raw, may be outside Encryption
    std::optional<std::string> instance;     // without the terminating NUL
    std::optional<std::uint32_t> threadId;
    std::optional<std::uint8_t> mars;

    // The client will not go on without encryption (On or Required): the
    // server, which cannot encrypt, must refuse it by answering
    // NotSupported and closing the connection once the answer is sent.
    bool demandsEncryption() const;
};

// Decodes PAYLOAD (a Prelogin message). Unknown options are skipped. Throws
// TdsError: Truncated (the option list has no terminator), BadOffset (an
// option's data lies outside the payload or is too short for its option).
PreloginRequest decodePrelogin(std::string_view payload);

// The server's answer: VERSION, ENCRYPTION, INSTOPT (0: instance accepted),
// THREADID, MARS (0: off), in that order.
struct PreloginResponse {
    ProductVersion version;
    Encryption encryption = Encryption::NotSupported;
    std::uint8_t instanceAccepted = 0;
    std::uint32_t threadId = 0;
    bool mars = false;
};

// The payload of the server's PRELOGIN answer (send as TabularResult).
std::string encodePrelogin(const PreloginResponse& response);

}  // namespace orvo::sandbox::tds
