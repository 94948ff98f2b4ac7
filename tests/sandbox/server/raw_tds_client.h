// A TDS client written against the wire format directly, for the cases that
// ODBC hides: exact token sequences, malformed input, ATTENTION on an idle
// connection, a client that demands encryption.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/tds/packet.h"

namespace orvo::test {

class RawTdsClient {
public:
    // Connects to 127.0.0.1:PORT; throws std::runtime_error when refused.
    explicit RawTdsClient(std::uint16_t port);
    ~RawTdsClient();
    RawTdsClient(const RawTdsClient&) = delete;
    RawTdsClient& operator=(const RawTdsClient&) = delete;

    void sendBytes(std::string_view bytes);
    void sendMessage(sandbox::tds::PacketType type, std::string_view payload);
    // Half-closes: the server sees the end of the stream.
    void endOutput();

    // The next whole message from the server; throws when none comes within
    // a few seconds or the connection ends first.
    std::string readMessage();

    // True when the server closes the connection within a few seconds;
    // what it sends before is dropped.
    bool closedByServer();

    // PRELOGIN with ENCRYPTION; the server's answer.
    std::string prelogin(std::uint8_t encryption);

    // PRELOGIN, then a TDS 7.4 LOGIN7; the login response's tokens.
    std::vector<std::string> login(const std::string& user, const std::string& password,
                                   const std::string& database);

    // A SQL batch (UTF-8); the response's tokens.
    std::vector<std::string> batch(const std::string& sql);

private:
    int fd_;
    sandbox::tds::MessageReader reader_;
};

// The tokens of a response payload, one line each: "DONE 0x0011 2",
// "INFO 5701 2 0 Changed database context to 'master'.", "ENVCHANGE 1 master
// <- master", "LOGINACK 74000004". Knows the tokens that carry no result set;
// throws on others.
std::vector<std::string> renderTokens(std::string_view payload);

}  // namespace orvo::test
