// LoadServerList over real UDP: the sandbox's SQL Server Browser, silent and
// closed ports, a browser of the test's own that answers what it is told,
// and names that do not resolve.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "core/routines.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/support/loopback_udp.h"

namespace orvo::test {
namespace {

using namespace std::string_literals;
using Servers = std::map<int, std::string>;

// A browser of the test's own: answers every request with DATAGRAMS, in
// order, until destroyed.
class ScriptedBrowser {
public:
    explicit ScriptedBrowser(std::vector<std::string> datagrams)
        : datagrams_(std::move(datagrams)), thread_([this] { serve(); }) {}
    ~ScriptedBrowser() {
        stop_ = true;
        thread_.join();
    }
    ScriptedBrowser(const ScriptedBrowser&) = delete;
    ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

    std::uint16_t port() const { return socket_.port(); }

private:
    void serve() {
        while (!stop_) {
            pollfd wait{socket_.fd(), POLLIN, 0};
            if (::poll(&wait, 1, 20) != 1) continue;
            char request[64];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (::recvfrom(socket_.fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
                continue;
            for (const std::string& datagram : datagrams_)
                ::sendto(socket_.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                         length);
        }
    }

    LoopbackUdpSocket socket_;
    std::vector<std::string> datagrams_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string svrResp(const std::string& data) {
    return "\x05"s + static_cast<char>(data.size() & 0xFF) + static_cast<char>(data.size() >> 8) + data;
}

// A port of 127.0.0.1 where nothing listens: bound once, then freed.
std::uint16_t closedPort() {
    const LoopbackUdpSocket bound;
    return bound.port();
}

class LoadServerListTest : public CoreDbTest {
protected:
    // The program's sandbox with its browser on an ephemeral UDP port.
    static SandboxProcess& browserSandbox() {
        struct Shared {
            TempDir data;
            SandboxProcess process{data.path(), randomPassword(), 0};
        };
        static Shared shared;
        return shared.process;
    }
    static std::string browser() { return "127.0.0.1:" + std::to_string(*browserSandbox().browserPort()); }
    static std::string sandboxServer(const std::string& host = "127.0.0.1") {
        return host + "," + std::to_string(browserSandbox().port());
    }

    void SetUp() override {
        CoreDbTest::SetUp();
        OrvoBIE::shared().renewAtWizardCreation();
    }

    static const Servers& servers() { return OrvoBIE::shared().ServerList; }

    // Short, for the cases that wait for silence; answers on loopback come at once.
    static constexpr BrowseOptions kShort{std::chrono::milliseconds(300)};
};

TEST_F(LoadServerListTest, OneTargetListsTheSandboxByAddressAndTdsPortAndThatNameConnects) {
    LoadServerList({browser()});

    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}}));
    EXPECT_TRUE(OrvoBIE::shared().ServerListLoaded);
    EXPECT_TRUE(boxes.boxes().empty());

    OpenSourceConnection(servers().at(0), "master", "sa", browserSandbox().password());
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    EXPECT_EQ(OrvoBIE::shared().SourceConn->State(), db::adStateOpen);
}

TEST_F(LoadServerListTest, TargetsAreWalkedInOrderAndAHostNamedTwiceIsListedTwice) {
    const std::string byName = "localhost:" + std::to_string(*browserSandbox().browserPort());
    LoadServerList({browser(), byName, browser()});

    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}, {1, sandboxServer("localhost")}, {2, sandboxServer()}}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LoadServerListTest, HostsThatDoNotAnswerAddNoServerAndAreNoFailure) {
    const LoopbackUdpSocket silent;  // bound, never answering
    const std::string silentTarget = "127.0.0.1:" + std::to_string(silent.port());
    const std::string closedTarget = "127.0.0.1:" + std::to_string(closedPort());
    LoadServerList({silentTarget, closedTarget, browser()}, kShort);

    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}}));
    EXPECT_TRUE(OrvoBIE::shared().ServerListLoaded);
    EXPECT_TRUE(boxes.boxes().empty());

    OrvoBIE::shared().renewAtWizardCreation();
    LoadServerList({silentTarget}, kShort);
    EXPECT_TRUE(servers().empty());
    EXPECT_TRUE(OrvoBIE::shared().ServerListFilled);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LoadServerListTest, AnUnresolvableHostIsOneMessageAndTheNextCallTriesAgain) {
    LoadServerList({browser(), "no-such-host.invalid"});

    ASSERT_EQ(boxes.boxes().size(), 1u);
    const auto& box = boxes.boxes()[0];
    EXPECT_EQ(box.style, 64);
    EXPECT_EQ(box.title, "Brenmar提示：");
    EXPECT_EQ(box.text.rfind("系统发生错误!\r\n错误原因:无法解析服务器名称[no-such-host.invalid]：", 0), 0u)
        << box.text;
    EXPECT_TRUE(box.text.ends_with("\r\n错误来源:OrvoBaseImpExp.ServerEnumeration\r\n")) << box.text;
    EXPECT_TRUE(servers().empty());
    EXPECT_FALSE(OrvoBIE::shared().ServerListLoaded);
    EXPECT_FALSE(OrvoBIE::shared().ServerListFilled);

    LoadServerList({"no-such-host.invalid"});
    EXPECT_EQ(boxes.boxes().size(), 2u);

    LoadServerList({browser()});
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}}));
    EXPECT_TRUE(OrvoBIE::shared().ServerListLoaded);
}

TEST_F(LoadServerListTest, AnAttemptStartsFromAnEmptyListNumberedFromZero) {
    OrvoBIE::shared().ServerList = {{0, "stale"}, {7, "older"}};
    LoadServerList({browser()});
    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}}));
}

TEST_F(LoadServerListTest, RunsOncePerWizardAndAgainForEachNewWizard) {
    LoadServerList({browser()});
    ASSERT_EQ(servers().size(), 1u);

    // Within the wizard nothing is asked again, not even a name that would fail.
    LoadServerList({browser(), browser(), "no-such-host.invalid"});
    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}}));
    EXPECT_TRUE(boxes.boxes().empty());

    OrvoBIE::shared().renewAtWizardCreation();
    EXPECT_TRUE(servers().empty());
    EXPECT_TRUE(OrvoBIE::shared().ServerListLoaded);
    LoadServerList({browser(), browser()});
    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}, {1, sandboxServer()}}));
}

TEST_F(LoadServerListTest, ABroadcastNamesEachServerByTheAddressThatAnswered) {
    LoadServerList({"broadcast=" + browser()}, kShort);
    EXPECT_EQ(servers(), (Servers{{0, sandboxServer()}}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(LoadServerListTest, MalformedAnswersAreSkippedAndAWellFormedOneAfterThemCounts) {
    const std::string two =
        "ServerName;H;InstanceName;A;IsClustered;No;Version;8.00.194;tcp;1500;;"
        "ServerName;H;InstanceName;B;IsClustered;No;Version;8.00.194;np;\\\\H\\pipe;;"
        "ServerName;H;InstanceName;C;IsClustered;No;Version;8.00.194;tcp;1600;;";
    const ScriptedBrowser lying({"\x05\xFF\xFF"s + "ServerName;H;", "\x05"s, "garbage", svrResp(two)});
    const ScriptedBrowser junkOnly({"\x05\x10\x00"s, svrResp("ServerName;H;InstanceName;I;tcp;99999;;")});
    LoadServerList({"127.0.0.1:" + std::to_string(junkOnly.port()), "localhost:" + std::to_string(lying.port())},
                   kShort);

    EXPECT_EQ(servers(), (Servers{{0, "localhost,1500"}, {1, "localhost,1600"}}));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(OrvoBIE::shared().ServerListLoaded);
}

}  // namespace
}  // namespace orvo::test
