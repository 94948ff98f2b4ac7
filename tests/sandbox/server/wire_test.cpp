// The token streams the sandbox sends, read byte by byte by a raw client:
// what ODBC drivers consume without showing (login response, DONE flags,
// the ATTENTION acknowledgement, refusals that close the connection).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "sandbox/tds/prelogin.h"
#include "sandbox/tds/wire.h"
#include "tests/sandbox/server/raw/raw_tds_client.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

using Tokens = std::vector<std::string>;
namespace tds = sandbox::tds;

// A raw client logged in to DATABASE (created on first use) as sa.
class WireTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        OdbcConnection admin(sharedSandbox().connectionString("master"));
        admin.query("CREATE DATABASE wire");
    }
    static std::unique_ptr<RawTdsClient> loggedIn(const std::string& database) {
        auto client = std::make_unique<RawTdsClient>(sharedSandbox().port());
        const Tokens tokens = client->login("sa", sharedSandbox().password(), database);
        EXPECT_EQ(tokens.back(), "DONE 0x0000 0");
        return client;
    }
};

TEST_F(WireTest, LoginResponseFollowsSqlServer) {
    RawTdsClient client(sharedSandbox().port());
    EXPECT_EQ(
        client.login("SA", sharedSandbox().password(), "wire"),
        (Tokens{"ENVCHANGE 1 wire <- master", "INFO 5701 2 0 Changed database context to 'wire'. @1", "ENVCHANGE 7",
                "ENVCHANGE 2 us_english <- ", "INFO 5703 1 0 Changed language setting to us_english. @1",
                "LOGINACK 74000004", "ENVCHANGE 4 4096 <- 4096", "DONE 0x0000 0"}));
    EXPECT_EQ(client.batch("SET NOCOUNT ON"), (Tokens{"DONE 0x0000 0"}));
}

TEST_F(WireTest, RefusedLoginsEndWithErrorsAndAClosedConnection) {
    const std::string failed = "ERROR 18456 1 14 Login failed for user 'sa'. @1";
    struct Case {
        const char* name;
        std::string password, database;
        Tokens expected;
    };
    const std::vector<Case> cases = {
        {"wrong password", "not-" + sharedSandbox().password(), "wire", {failed, "DONE 0x0002 0"}},
        {"unknown database",
         sharedSandbox().password(),
         "nosuch",
         {"ERROR 4060 1 11 Cannot open database \"nosuch\" requested by the login. The login "
          "failed. @1",
          failed, "DONE 0x0002 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawTdsClient client(sharedSandbox().port());
        EXPECT_EQ(client.login("sa", c.password, c.database), c.expected);
        EXPECT_TRUE(client.closedByServer());
    }
}

Tokens withoutInfos(Tokens tokens) {
    std::erase_if(tokens, [](const std::string& t) { return t.rfind("INFO ", 0) == 0; });
    return tokens;
}

// DONE_MORE on all but the last DONE, DONE_COUNT where rows were counted,
// DONE_ERROR on the statement that failed.
TEST_F(WireTest, DoneTokensCarryMoreCountAndError) {
    const auto client = loggedIn("wire");
    EXPECT_EQ(withoutInfos(client->batch("CREATE TABLE flags (v int NOT NULL)\n"
                                         "INSERT INTO flags (v) VALUES (1)\n"
                                         "INSERT INTO flags (v) VALUES (2), (3)\n"
                                         "INSERT INTO flags (v) VALUES (NULL)\n"
                                         "UPDATE flags SET v = v + 1")),
              (Tokens{"DONE 0x0001 0", "DONE 0x0011 1", "DONE 0x0011 2",
                      "ERROR 515 2 16 Cannot insert the value NULL into column 'v', table "
                      "'wire.dbo.flags'; column does not allow nulls. INSERT fails. @4",
                      "DONE 0x0003 0", "DONE 0x0010 3"}));
    EXPECT_EQ(client->batch("USE master"),
              (Tokens{"ENVCHANGE 1 master <- wire", "ENVCHANGE 7",
                      "INFO 5701 1 0 Changed database context to 'master'. @1", "DONE 0x0000 0"}));
}

// An RPC request calling procedure NAME, with no parameters.
std::string rpcCalling(const std::string& name) {
    tds::ByteWriter out;
    out.u32(22);  // ALL_HEADERS: the transaction descriptor header alone
    out.u32(18);
    out.u16(2);
    out.u64(0);
    out.u32(1);
    out.usVarchar(name);
    out.u16(0);  // option flags
    return out.take();
}

// A message that carries a long value is cut to SQL Server's 2,047
// characters, so its token can be framed; the session goes on. The 10 MB
// unterminated string is the whole rest of its batch.
TEST_F(WireTest, MessagesCarryingLongValuesAreCutAndTheSessionGoesOn) {
    const std::string long40k(40000, 'a');
    const std::string long10m(10 * 1024 * 1024, 'a');
    struct Case {
        const char* name;
        std::function<std::string(RawTdsClient&)> send;  // the response's payload
        std::string start;                               // of its first token
        std::string done;                                // its last token
    };
    const auto batch = [](const std::string& sql) {
        return std::function([sql](RawTdsClient& client) {
            client.sendBatch(sql);
            return client.readMessage();
        });
    };
    const std::string failed = "DONE 0x0002 0";
    const std::vector<Case> cases = {
        {"conversion", batch("SELECT CAST('" + long40k + "' AS int)"),
         "ERROR 245 1 16 Conversion failed when converting the varchar value 'aaa", failed},
        {"unclosed quote", batch("SELECT '" + long40k),
         "ERROR 105 1 15 Unclosed quotation mark after the character string 'aaa", failed},
        {"10 MB unclosed quote", batch("SELECT '" + long10m),
         "ERROR 105 1 15 Unclosed quotation mark after the character string 'aaa", failed},
        {"identifier", batch("SELECT " + long40k), "ERROR 103 4 15 The identifier that starts with 'aaa", failed},
        {"10 MB identifier", batch("SELECT [" + long10m + "]"), "ERROR 103 4 15 The identifier that starts with 'aaa",
         failed},
        {"procedure",
         [&](RawTdsClient& client) {
             client.sendMessage(tds::PacketType::Rpc, rpcCalling(std::string(30000, 'p')));
             return client.readMessage();
         },
         "ERROR 2812 62 16 Could not find stored procedure 'ppp", "DONEPROC 0x0002 0"},
    };
    const auto client = loggedIn("wire");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tokens tokens = renderTokens(c.send(*client));
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.front().substr(0, c.start.size()), c.start);
        // "ERROR number state class TEXT @line"
        const std::string& error = tokens.front();
        std::size_t textStart = 0;
        for (int field = 0; field < 4; ++field) textStart = error.find(' ', textStart) + 1;
        EXPECT_LE(error.rfind(" @") - textStart, 2047u);
        EXPECT_EQ(tokens.back(), c.done);
        EXPECT_EQ(client->batch("SET NOCOUNT OFF"), (Tokens{"DONE 0x0000 0"}));
    }
}

// The same through FreeTDS: the driver reads the cut message as the
// statement's error and the connection serves the next batch.
TEST_F(WireTest, FreeTdsKeepsTheSessionAfterAMessageWithALongValue) {
    OdbcConnection connection(sharedSandbox().connectionString("wire"));
    const BatchOutcome outcome = connection.run("SELECT CAST('" + std::string(40000, 'b') + "' AS int)");
    ASSERT_EQ(outcome.errors().size(), 1u);
    EXPECT_EQ(outcome.errors()[0].native, 245);
    const std::string text = outcome.errors()[0].serverText();
    EXPECT_EQ(text.substr(0, 55), "Conversion failed when converting the varchar value 'bb");
    EXPECT_EQ(text.size(), 2047u);
    EXPECT_EQ(connection.query("SELECT 1"), (std::vector<std::vector<std::optional<std::string>>>{{"1"}}));
}

TEST_F(WireTest, AttentionOnAnIdleConnectionIsAcknowledged) {
    const auto client = loggedIn("wire");
    client->sendMessage(tds::PacketType::Attention, "");
    EXPECT_EQ(renderTokens(client->readMessage()), (Tokens{"DONE 0x0020 0"}));
    EXPECT_EQ(client->batch("SET NOCOUNT OFF"), (Tokens{"DONE 0x0000 0"}));
}

TEST_F(WireTest, ClientsThatDemandEncryptionAreRefused) {
    for (const auto encryption : {tds::Encryption::On, tds::Encryption::Required}) {
        SCOPED_TRACE(static_cast<int>(encryption));
        RawTdsClient client(sharedSandbox().port());
        const std::string answer = client.prelogin(static_cast<std::uint8_t>(encryption));
        // The answer's ENCRYPTION option says "not supported".
        const auto offset = static_cast<std::size_t>((static_cast<std::uint8_t>(answer[6]) << 8) |
                                                     static_cast<std::uint8_t>(answer[7]));
        ASSERT_EQ(answer[5], 1) << "second option is ENCRYPTION";
        EXPECT_EQ(answer.at(offset), static_cast<char>(tds::Encryption::NotSupported));
        EXPECT_TRUE(client.closedByServer());
    }
}

}  // namespace
}  // namespace orvo::test
