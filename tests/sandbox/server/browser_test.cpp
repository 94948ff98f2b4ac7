// The sandbox's SQL Server Browser answers, over real UDP: which requests
// are answered and with what, which are ignored, and that the socket exists
// only when asked for and goes away with the server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/loopback_udp.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

using namespace std::string_literals;

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Sends requests to one browser port and reads what comes back.
class BrowserClient {
public:
    explicit BrowserClient(std::uint16_t browserPort) : server_(LoopbackUdpSocket::loopback(browserPort)) {}

    void send(const std::string& request) {
        const auto sent = ::sendto(socket_.fd(), request.data(), request.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
        ASSERT_EQ(sent, static_cast<ssize_t>(request.size()));
    }

    // The next datagram that arrives; nothing when none comes within WAIT
    // (by default a generous bound: the server is gone or never answered).
    std::optional<std::string> receive(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        pollfd fd{socket_.fd(), POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
        char buffer[70000];
        const auto received = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
        if (received < 0) return std::nullopt;
        return std::string(buffer, static_cast<std::size_t>(received));
    }

private:
    LoopbackUdpSocket socket_;
    sockaddr_in server_;
};

// The one answer the sandbox gives, for its TDS listener on TDSPORT: SVR_RESP
// (0x05), the data's length (2 bytes, little endian), the data.
std::string expectedAnswer(std::uint16_t tdsPort) {
    const std::string data =
        "ServerName;ORVO-SANDBOX;InstanceName;MSSQLSERVER;IsClustered;No;Version;11.0.2100.60;"
        "tcp;" +
        std::to_string(tdsPort) + ";;";
    return "\x05"s + static_cast<char>(data.size() & 0xFF) + static_cast<char>(data.size() >> 8) + data;
}

SandboxProcess& browserSandbox() {
    struct Shared {
        TempDir data;
        SandboxProcess process{data.path(), randomPassword(), 0};
    };
    static Shared shared;
    return shared.process;
}

// A request every answering browser answers. The server answers requests in
// the order they come, so once the answer to a probe sent after a request is
// in, an answer to that request would be in too: no test waits for silence.
const std::string kProbe = "\x03"s;

TEST(SandboxBrowser, AnswersEnumerationAndItsOwnInstance) {
    auto& sandbox = browserSandbox();
    ASSERT_TRUE(sandbox.browserPort().has_value());
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"CLNT_BCAST_EX", "\x02"s},
        {"CLNT_UCAST_EX", "\x03"s},
        {"CLNT_UCAST_INST", "\x04MSSQLSERVER\0"s},
        {"CLNT_UCAST_INST, lower case", "\x04mssqlserver\0"s},
        {"CLNT_UCAST_INST, mixed case", "\x04MsSqlServer\0"s},
    };
    BrowserClient client(*sandbox.browserPort());
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        client.send(request);
        EXPECT_EQ(client.receive(), expectedAnswer(sandbox.port()));
    }
}

TEST(SandboxBrowser, IgnoresOtherInstancesDacAndMalformedRequests) {
    auto& sandbox = browserSandbox();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty datagram", ""s},
        {"CLNT_BCAST_EX with a trailing byte", "\x02\x00"s},
        {"CLNT_UCAST_EX with a trailing byte", "\x03x"s},
        {"CLNT_UCAST_INST without a name", "\x04"s},
        {"CLNT_UCAST_INST with an empty name", "\x04\0"s},
        {"CLNT_UCAST_INST without the NUL", "\x04MSSQLSERVER"s},
        {"CLNT_UCAST_INST, its last byte in place of the NUL", "\x04MSSQLSERVERX"s},
        {"CLNT_UCAST_INST with bytes after the NUL", "\x04MSSQLSERVER\0\0"s},
        {"CLNT_UCAST_INST with a NUL inside", "\x04MSSQL\0SERVER\0"s},
        {"CLNT_UCAST_INST, a longer name", "\x04MSSQLSERVERX\0"s},
        {"CLNT_UCAST_INST, a prefix", "\x04MSSQLSERVE\0"s},
        {"CLNT_UCAST_INST, another instance", "\x04SQLEXPRESS\0"s},
        {"CLNT_UCAST_INST, a 33-byte name", "\x04"s + std::string(33, 'A') + "\0"s},
        {"CLNT_UCAST_DAC", "\x0F\x01MSSQLSERVER\0"s},
        {"SVR_RESP sent to the server", "\x05\x00\x00"s},
        {"type 0x00", "\x00"s},
        {"type 0x01", "\x01"s},
        {"type 0xFF", "\xFF"s},
        {"a datagram longer than any request", "\x03"s + std::string(2000, 'x')},
    };
    BrowserClient asker(*sandbox.browserPort()), prober(*sandbox.browserPort());
    for (const auto& [name, request] : cases) {
        SCOPED_TRACE(name);
        asker.send(request);
        prober.send(kProbe);
        EXPECT_EQ(prober.receive(), expectedAnswer(sandbox.port()));
        EXPECT_EQ(asker.receive(std::chrono::milliseconds(0)), std::nullopt);
    }
    OdbcConnection connection(sandbox.connectionString("master"));
    EXPECT_EQ(connection.query("SELECT 1"), Rows{{"1"}});
}

// A client that knows only the browser's port finds the TDS listener.
TEST(SandboxBrowser, AnsweredPortReachesTheServer) {
    auto& sandbox = browserSandbox();
    BrowserClient client(*sandbox.browserPort());
    client.send("\x04MSSQLSERVER\0"s);
    const auto answer = client.receive();
    ASSERT_TRUE(answer.has_value());
    const auto tcp = answer->find(";tcp;");
    ASSERT_NE(tcp, std::string::npos) << *answer;
    const std::string port = answer->substr(tcp + 5, answer->find(';', tcp + 5) - tcp - 5);
    OdbcConnection connection("Driver={SQL Server};Server=127.0.0.1," + port +
                              ";Database=master;Uid=sa;Pwd=" + sandbox.password());
    EXPECT_EQ(connection.query("SELECT 2"), Rows{{"2"}});
}

// The local addresses ("127.0.0.1:PORT"; IPv6 ones raw) of the UDP sockets
// process PID holds, from /proc.
std::vector<std::string> udpSocketsOf(pid_t pid) {
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> found;
    for (const char* table : {"udp", "udp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (inodes.count(inode) == 0) continue;
            const auto colon = local.find(':');
            if (std::string(table) == "udp6") {
                found.push_back(local);
                continue;
            }
            in_addr address{static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16))};
            found.push_back(std::string(inet_ntoa(address)) + ":" +
                            std::to_string(std::stoul(local.substr(colon + 1), nullptr, 16)));
        }
    }
    return found;
}

TEST(SandboxBrowser, UdpSocketOnlyWithTheOptionAndOnLoopback) {
    EXPECT_EQ(udpSocketsOf(sharedSandbox().pid()), std::vector<std::string>{});
    auto& sandbox = browserSandbox();
    EXPECT_EQ(udpSocketsOf(sandbox.pid()),
              std::vector<std::string>{"127.0.0.1:" + std::to_string(*sandbox.browserPort())});
}

TEST(SandboxBrowser, GivenPortAndSigtermStopsCleanly) {
    TempDir data;
    const std::uint16_t port = LoopbackUdpSocket().port();  // free a moment ago
    SandboxProcess sandbox(data.path(), randomPassword(), port);
    EXPECT_EQ(sandbox.browserPort(), port);
    BrowserClient client(port);
    client.send(kProbe);
    EXPECT_EQ(client.receive(), expectedAnswer(sandbox.port()));
    const int status = sandbox.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A bad port is a usage error (2); a port another socket holds, a failure
// to start (1). Neither prints the "listening on" line.
TEST(SandboxBrowser, BadOrTakenBrowserPortEndsTheProcess) {
    const LoopbackUdpSocket taken;
    TempDir data;
    const std::vector<std::pair<std::string, int>> cases = {
        {"70000", 2}, {"-1", 2}, {"x", 2}, {"", 2}, {std::to_string(taken.port()), 1}};
    for (const auto& [port, exitCode] : cases) {
        SCOPED_TRACE(port);
        ChildProcess process({buildPath("sandbox/orvo-sandbox").string(), "--data", data.path().string(), "--login-env",
                              "TEST_LOGINS", "--browser-port", port},
                             {"TEST_LOGINS=sa:pw"});
        process.closeInput();
        EXPECT_EQ(process.readAll(), "");
        const int status = process.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitCode) << "status " << status;
    }
}

}  // namespace
}  // namespace orvo::test
