// A TDS client written against the wire format directly, for the cases that
// ODBC hides: exact token sequences, malformed input, ATTENTION on an idle
// connection, a client that demands encryption.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/tds/packet.h"
#include "tests/support/sandbox_process.h"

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
    // Sends BYTES again and again without reading anything, until the
    // connection has taken nothing for a second or LIMIT bytes have gone;
    // how many bytes went.
    std::size_t sendWithoutReading(std::string_view bytes, std::size_t limit);
    // Closes the connection with a TCP reset (what is unsent is dropped);
    // the client is unusable afterwards.
    void closeWithReset();
    // Half-closes: the server sees the end of the stream.
    void endOutput();

    // The next whole message from the server; throws when none comes within
    // a few seconds or the connection ends first.
    std::string readMessage();

    // True when some of a message from the server has arrived and not been
    // read; does not wait.
    bool hasAnswer();

    // True when the server closes the connection within a few seconds;
    // what it sends before is dropped.
    bool closedByServer();

    // PRELOGIN with ENCRYPTION; the server's answer.
    std::string prelogin(std::uint8_t encryption);

    // PRELOGIN, then a TDS 7.4 LOGIN7; the login response's tokens.
    std::vector<std::string> login(const std::string& user, const std::string& password, const std::string& database);

    // A SQL batch (UTF-8); the response's tokens.
    std::vector<std::string> batch(const std::string& sql);

    // Sends a SQL batch without waiting for its response; readMessage()
    // takes it.
    void sendBatch(const std::string& sql);

private:
    int fd_;
    sandbox::tds::MessageReader reader_;
};

// A packet header: TYPE, STATUS (end of message by default), the whole
// packet's LENGTH big-endian, spid 0, packet id 1, window 0.
std::string packetHeader(std::uint8_t type, std::uint16_t length, std::uint8_t status = 1);

// FreeTDS's tsql logged in to DATABASE on SANDBOX as sa, printing rows only.
std::vector<std::string> tsqlCommand(const SandboxProcess& sandbox, const std::string& database);

// The bytes of a SQL batch message holding SQL (UTF-8).
std::string batchBytes(const std::string& sql);

// The tokens of a response payload, one line each: "DONE 0x0011 2",
// "INFO 5701 2 0 Changed database context to 'master'.", "ENVCHANGE 1 master
// <- master", "LOGINACK 74000004". Knows the tokens that carry no result set;
// throws on others.
std::vector<std::string> renderTokens(std::string_view payload);

}  // namespace orvo::test
