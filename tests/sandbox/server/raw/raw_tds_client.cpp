#include "tests/sandbox/server/raw/raw_tds_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "sandbox/tds/tokens.h"
#include "sandbox/tds/wire.h"
#include "sandbox/types/codepage.h"

namespace orvo::test {
namespace tds = sandbox::tds;
namespace {

constexpr int kWaitMs = 5000;

std::string utf16(std::string_view utf8) { return sandbox::utf8ToUtf16le(utf8); }

std::string hex16(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", v);
    return text;
}

// LOGIN7 obfuscates the password: each byte's nibbles swapped, then XOR 0xA5.
std::string obfuscated(const std::string& password) {
    std::string bytes = utf16(password);
    for (char& c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        c = static_cast<char>(static_cast<std::uint8_t>((b << 4) | (b >> 4)) ^ 0xA5);
    }
    return bytes;
}

// A TDS 7.4 LOGIN7 record without extensions.
std::string login7(const std::string& user, const std::string& password, const std::string& database) {
    constexpr std::uint16_t fixedSize = 94;
    // HostName, UserName, Password, AppName, ServerName, (extension),
    // CltIntName, Language, Database, in this order.
    const std::string fields[9] = {utf16("testhost"),  utf16(user), obfuscated(password), utf16("raw-test"),
                                   utf16("127.0.0.1"), "",          utf16("raw"),         "",
                                   utf16(database)};
    tds::ByteWriter out;
    std::string data;
    std::size_t total = fixedSize;
    for (const auto& f : fields) total += f.size();
    out.u32(static_cast<std::uint32_t>(total));
    out.u32(static_cast<std::uint32_t>(tds::TdsVersion::V7_4));
    out.u32(4096);  // packet size
    out.u32(7);     // client program version
    out.u32(1234);  // client pid
    out.u32(0);     // connection id
    out.u8(0xE0);   // OptionFlags1: USE_DB, INIT_DB_FATAL, SET_LANG
    out.u8(0x03);   // OptionFlags2: INIT_LANG_FATAL, ODBC
    out.u8(0);      // TypeFlags
    out.u8(0);      // OptionFlags3
    out.u32(0);     // time zone
    out.u32(0x0409);
    std::uint16_t offset = fixedSize;
    for (const auto& f : fields) {
        out.u16(offset);
        out.u16(static_cast<std::uint16_t>(f.size() / 2));  // characters
        offset = static_cast<std::uint16_t>(offset + f.size());
        data += f;
    }
    out.bytes(std::string(6, '\0'));  // client id
    for (int i = 0; i < 3; ++i) {     // SSPI, AttachDBFile, ChangePassword
        out.u16(offset);
        out.u16(0);
    }
    out.u32(0);  // SSPI long length
    out.bytes(data);
    return out.take();
}

// ALL_HEADERS with a transaction descriptor, then the text.
std::string sqlBatch(const std::string& sql) {
    tds::ByteWriter out;
    out.u32(22);
    out.u32(18);
    out.u16(2);
    out.u64(0);
    out.u32(1);
    out.bytes(utf16(sql));
    return out.take();
}

std::string message(tds::ByteReader& in, const char* kind) {
    in.u16();  // length
    const std::int32_t number = static_cast<std::int32_t>(in.u32());
    const int state = in.u8();
    const int severity = in.u8();
    const std::uint16_t chars = in.u16();
    const std::string text = sandbox::utf16leToUtf8(in.bytes(std::size_t{chars} * 2));
    in.skip(std::size_t{in.u8()} * 2);  // server name
    in.skip(std::size_t{in.u8()} * 2);  // procedure
    const std::uint32_t line = in.u32();
    return std::string(kind) + " " + std::to_string(number) + " " + std::to_string(state) + " " +
           std::to_string(severity) + " " + text + " @" + std::to_string(line);
}

std::string envChange(tds::ByteReader& in) {
    const std::uint16_t length = in.u16();
    tds::ByteReader body(in.bytes(length));
    const int type = body.u8();
    if (type == static_cast<int>(tds::EnvChangeType::SqlCollation)) return "ENVCHANGE 7";
    const auto value = [&] { return sandbox::utf16leToUtf8(body.bytes(std::size_t{body.u8()} * 2)); };
    const std::string now = value();
    const std::string before = value();
    return "ENVCHANGE " + std::to_string(type) + " " + now + " <- " + before;
}

}  // namespace

RawTdsClient::RawTdsClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect to the sandbox failed");
    }
}

RawTdsClient::~RawTdsClient() {
    if (fd_ >= 0) ::close(fd_);
}

void RawTdsClient::sendBytes(std::string_view bytes) {
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("send to the sandbox failed");
}

void RawTdsClient::sendMessage(tds::PacketType type, std::string_view payload) {
    sendBytes(tds::framePackets(type, payload, tds::kDefaultPacketSize));
}

std::size_t RawTdsClient::sendWithoutReading(std::string_view bytes, std::size_t limit) {
    std::size_t sent = 0;
    while (sent < limit) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) break;
        const std::string_view rest = bytes.substr(sent % bytes.size());
        const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) throw std::runtime_error("the sandbox closed the connection");
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

void RawTdsClient::closeWithReset() {
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd_);
    fd_ = -1;
}

void RawTdsClient::endOutput() { ::shutdown(fd_, SHUT_WR); }

std::string RawTdsClient::readMessage() {
    char buffer[16384];
    for (;;) {
        if (auto message = reader_.next()) return message->payload;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0) throw std::runtime_error("no answer from the sandbox");
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("the sandbox closed the connection");
        reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

bool RawTdsClient::hasAnswer() {
    pollfd p{fd_, POLLIN, 0};
    return reader_.hasPartial() || ::poll(&p, 1, 0) > 0;
}

bool RawTdsClient::closedByServer() {
    char buffer[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0) return false;
        if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
    }
}

std::string RawTdsClient::prelogin(std::uint8_t encryption) {
    tds::ByteWriter out;
    out.u8(0);  // VERSION
    out.u16be(11);
    out.u16be(6);
    out.u8(1);  // ENCRYPTION
    out.u16be(17);
    out.u16be(1);
    out.u8(0xFF);
    out.bytes(std::string(6, '\0'));
    out.u8(encryption);
    sendMessage(tds::PacketType::Prelogin, out.data());
    return readMessage();
}

std::vector<std::string> RawTdsClient::login(const std::string& user, const std::string& password,
                                             const std::string& database) {
    prelogin(static_cast<std::uint8_t>(tds::Encryption::NotSupported));
    sendMessage(tds::PacketType::Login7, login7(user, password, database));
    return renderTokens(readMessage());
}

std::vector<std::string> RawTdsClient::batch(const std::string& sql) {
    sendBatch(sql);
    return renderTokens(readMessage());
}

void RawTdsClient::sendBatch(const std::string& sql) { sendBytes(batchBytes(sql)); }

std::string packetHeader(std::uint8_t type, std::uint16_t length, std::uint8_t status) {
    return std::string{static_cast<char>(type),
                       static_cast<char>(status),
                       static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xff),
                       0,
                       0,
                       1,
                       0};
}

std::vector<std::string> tsqlCommand(const SandboxProcess& sandbox, const std::string& database) {
    return {"/usr/bin/tsql",
            "-H",
            "127.0.0.1",
            "-p",
            std::to_string(sandbox.port()),
            "-U",
            "sa",
            "-P",
            sandbox.password(),
            "-D",
            database,
            "-o",
            "fhq"};
}

std::string batchBytes(const std::string& sql) {
    return tds::framePackets(tds::PacketType::SqlBatch, sqlBatch(sql), tds::kDefaultPacketSize);
}

std::vector<std::string> renderTokens(std::string_view payload) {
    tds::ByteReader in(payload);
    std::vector<std::string> tokens;
    while (!in.atEnd()) {
        const auto type = static_cast<tds::TokenType>(in.u8());
        switch (type) {
        case tds::TokenType::Error: tokens.push_back(message(in, "ERROR")); break;
        case tds::TokenType::Info: tokens.push_back(message(in, "INFO")); break;
        case tds::TokenType::EnvChange: tokens.push_back(envChange(in)); break;
        case tds::TokenType::LoginAck: {
            tds::ByteReader body(in.bytes(in.u16()));
            body.u8();  // interface
            char version[16];
            std::snprintf(version, sizeof version, "%08x", body.u32be());
            tokens.push_back(std::string("LOGINACK ") + version);
            break;
        }
        case tds::TokenType::Done:
        case tds::TokenType::DoneProc:
        case tds::TokenType::DoneInProc: {
            const std::uint16_t status = in.u16();
            in.u16();  // current command
            const std::uint64_t rows = in.u64();
            const char* name = type == tds::TokenType::Done       ? "DONE"
                               : type == tds::TokenType::DoneProc ? "DONEPROC"
                                                                  : "DONEINPROC";
            tokens.push_back(std::string(name) + " " + hex16(status) + " " + std::to_string(rows));
            break;
        }
        default:
            throw std::runtime_error("token " + std::to_string(static_cast<int>(type)) +
                                     " not known to the raw client");
        }
    }
    return tokens;
}

}  // namespace orvo::test
