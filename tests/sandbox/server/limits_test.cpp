// What a misbehaving client may cost the sandbox, and that a batch stops in
// the middle when its client cancels, leaves or the server is stopped. The
// middle of a batch is reached for certain through the server's test hold
// (--test-hold-after-statements 2): the batch waits after its second
// statement, and the test reads the server's log line saying so before it
// acts. Timeouts are a second here, so that stalled sockets are closed
// while the test waits for the log line that says so.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "tests/sandbox/server/raw/raw_tds_client.h"
#include "tests/support/child_process.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;
namespace tds = sandbox::tds;

constexpr const char* kHeld = "holding a batch after 2 statements";
constexpr const char* kEndedEarly = "a batch ended early: its connection is closing";
const std::vector<std::string> kLimitedArguments = {"--login-timeout", "1", "--test-hold-after-statements", "2"};

// Three INSERTs into t: the hold stops the batch before the third.
const std::string kThreeInserts =
    "INSERT INTO t (v) VALUES (1)\nINSERT INTO t (v) VALUES (2)\nINSERT INTO t (v) VALUES (3)";

const Rows kFirstTwo = {{"1"}, {"2"}};

// Creates DATABASE on SANDBOX with an empty table t (v int), one statement a
// batch (the hold stops batches of more).
void createDatabase(const SandboxProcess& sandbox, const std::string& database) {
    OdbcConnection(sandbox.connectionString("master")).query("CREATE DATABASE " + database);
    OdbcConnection(sandbox.connectionString(database)).query("CREATE TABLE t (v int)");
}

Rows rowsOf(const SandboxProcess& sandbox, const std::string& database) {
    return OdbcConnection(sandbox.connectionString(database)).query("SELECT v FROM t ORDER BY v");
}

// A raw client logged in to DATABASE as sa.
std::unique_ptr<RawTdsClient> loggedIn(const SandboxProcess& sandbox, const std::string& database) {
    auto client = std::make_unique<RawTdsClient>(sandbox.port());
    const auto tokens = client->login("sa", sandbox.password(), database);
    EXPECT_EQ(tokens.back(), "DONE 0x0000 0");
    return client;
}

// One sandbox for the suite, with short timeouts and the hold, its log kept.
class ServerLimits : public ::testing::Test {
protected:
    static SandboxProcess& sandbox() {
        static TempDir data;
        static SandboxProcess process(data.path(), randomPassword(), std::nullopt, kLimitedArguments, true);
        return process;
    }
};

struct Stall {
    const char* name;
    bool logIn;
    std::string bytes;  // sent, then nothing more
    std::string logged;
};

// All stall at once; each is closed as its timeout runs out.
TEST_F(ServerLimits, StalledSocketsAreClosedAfterTheTimeout) {
    const std::string notLoggedIn = "closing a connection that did not log in within 1 s";
    const std::string stalled = "closing a connection that stopped inside a message for 1 s";
    const std::vector<Stall> cases = {
        {"silent", false, "", notLoggedIn},
        {"half a header before login", false, packetHeader(0x12, 40).substr(0, 3), notLoggedIn},
        {"half a PRELOGIN", false, packetHeader(0x12, 40) + std::string(10, '\0'), notLoggedIn},
        {"half a header after login", true, packetHeader(0x01, 40).substr(0, 3), stalled},
        {"half a batch after login", true, packetHeader(0x01, 200) + std::string(20, '\0'), stalled},
    };
    std::vector<std::unique_ptr<RawTdsClient>> clients;
    std::map<std::string, int> expected;
    for (const auto& c : cases) {
        clients.push_back(c.logIn ? loggedIn(sandbox(), "master") : std::make_unique<RawTdsClient>(sandbox().port()));
        clients.back()->sendBytes(c.bytes);
        ++expected["orvo-sandbox: " + c.logged];
    }
    std::map<std::string, int> logged;
    for (std::size_t i = 0; i < cases.size(); ++i) ++logged[sandbox().waitForLog("closing a connection that")];
    EXPECT_EQ(logged, expected);
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(clients[i]->closedByServer()) << cases[i].name;
    EXPECT_EQ(OdbcConnection(sandbox().connectionString("master")).query("SELECT 1"), (Rows{{"1"}}));
}

// Before login a message is at most 64 KB: a PRELOGIN of three full packets
// without an end is refused at the second.
TEST_F(ServerLimits, MessagesBeforeLoginAreSmall) {
    RawTdsClient client(sandbox().port());
    const std::string packet = packetHeader(0x12, 32767, 0) + std::string(32767 - 8, '\0');
    client.sendBytes(packet + packet + packet);
    EXPECT_EQ(sandbox().waitForLog("message above"),
              "orvo-sandbox: closing a connection after a malformed message: Oversize: message above "
              "65536 bytes");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(ServerLimits, LogLinesShowControlCharactersEscaped) {
    RawTdsClient client(sandbox().port());
    client.login("evil\nforged\tline\x01", "x", "master");
    EXPECT_EQ(sandbox().waitForLog("refused login"),
              "orvo-sandbox: refused login 'evil\\nforged\\tline\\x01' to 'master'");
}

TEST_F(ServerLimits, CancelInTheMiddleOfABatchLeavesTheSessionUsable) {
    createDatabase(sandbox(), "cancelled");
    OdbcConnection connection(sandbox().connectionString("cancelled"));
    std::thread canceller([&] {
        sandbox().waitForLog(kHeld);
        connection.cancel();
    });
    const BatchOutcome outcome = connection.run(kThreeInserts);
    canceller.join();
    ASSERT_TRUE(outcome.failed);
    ASSERT_FALSE(outcome.errors().empty());
    EXPECT_EQ(outcome.errors().front().state, "HY008");
    EXPECT_EQ(connection.query("SELECT v FROM t ORDER BY v"), kFirstTwo);
}

TEST_F(ServerLimits, ClientKilledInTheMiddleOfABatchStopsIt) {
    createDatabase(sandbox(), "killed");
    ChildProcess client(tsqlCommand(sandbox(), "killed"));
    client.write(kThreeInserts + "\ngo\n");
    sandbox().waitForLog(kHeld);
    client.stop(SIGKILL, std::chrono::milliseconds(0));
    sandbox().waitForLog(kEndedEarly);
    EXPECT_EQ(rowsOf(sandbox(), "killed"), kFirstTwo);
}

// A client that sends batches and never reads the answers: the server stops
// reading once one request waits behind the running one, so the client's
// sending stalls long before it has sent much; when it leaves, its batch
// stops.
TEST_F(ServerLimits, ClientThatNeverReadsIsHeldToOneWaitingRequest) {
    createDatabase(sandbox(), "unread");
    auto client = loggedIn(sandbox(), "unread");
    client->sendBatch(kThreeInserts);
    sandbox().waitForLog(kHeld);
    const std::size_t limit = 256u << 20;
    const std::size_t sent = client->sendWithoutReading(batchBytes("SELECT 1"), limit);
    EXPECT_LT(sent, limit / 4) << "the server went on reading";
    // Closed with a reset: a plain close would wait behind the unsent bytes,
    // which the server does not take, and the server would learn of it only
    // when the client's system gives up.
    client->closeWithReset();
    sandbox().waitForLog(kEndedEarly);
    EXPECT_EQ(rowsOf(sandbox(), "unread"), kFirstTwo);
}

// SIGTERM ends a held batch, with more batches queued behind it that the
// client does not read the answers of, at once; the data stays as the first
// two statements left it.
TEST(ServerStop, SigtermEndsRunningBatchesAtOnce) {
    TempDir data;
    const std::string password = randomPassword();
    {
        SandboxProcess first(data.path(), password, std::nullopt, kLimitedArguments, true);
        createDatabase(first, "stopped");
        auto client = loggedIn(first, "stopped");
        client->sendBatch(kThreeInserts);
        first.waitForLog(kHeld);
        client->sendWithoutReading(batchBytes("INSERT INTO t (v) VALUES (4)"), 64u << 20);
        const int status = first.stop(SIGTERM, 30);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    SandboxProcess second(data.path(), password);
    EXPECT_EQ(rowsOf(second, "stopped"), kFirstTwo);
}

// With two clients served, others are refused with SQL Server's error 17809
// at their login; sixteen refusals may wait for their login at once, and a
// client beyond those is closed unanswered. A place that frees up is given
// to the next client.
TEST(ServerConnectionLimit, ClientsBeyondTheLimitAreRefused) {
    TempDir data;
    SandboxProcess sandbox(data.path(), randomPassword(), std::nullopt, {"--max-connections", "2"});
    auto first = loggedIn(sandbox, "master");
    auto second = loggedIn(sandbox, "master");
    std::vector<std::unique_ptr<RawTdsClient>> waiting;
    for (int i = 0; i < 16; ++i) waiting.push_back(std::make_unique<RawTdsClient>(sandbox.port()));
    RawTdsClient unanswered(sandbox.port());
    EXPECT_TRUE(unanswered.closedByServer());

    EXPECT_EQ(waiting.front()->login("sa", sandbox.password(), "master"),
              (std::vector<std::string>{"ERROR 17809 1 20 Could not connect because the maximum number of '2' user "
                                        "connections has already been reached. The system administrator can use "
                                        "sp_configure to increase the maximum value. The connection has been closed. "
                                        "@1",
                                        "DONE 0x0002 0"}));
    EXPECT_TRUE(waiting.front()->closedByServer());
    EXPECT_EQ(second->batch("SET NOCOUNT ON"), (std::vector<std::string>{"DONE 0x0000 0"}));

    // The served client's thread ends a moment after it leaves; ask until
    // the place is free.
    first.reset();
    waiting.clear();
    bool accepted = false;
    for (int attempt = 0; attempt < 200 && !accepted; ++attempt) {
        try {
            RawTdsClient next(sandbox.port());
            accepted = next.login("sa", sandbox.password(), "master").back() == "DONE 0x0000 0";
        } catch (const std::runtime_error&) {
        }
        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(accepted);
}

}  // namespace
}  // namespace orvo::test
