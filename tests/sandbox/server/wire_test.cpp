// The token streams the sandbox sends, read byte by byte by a raw client:
// what ODBC drivers consume without showing (login response, DONE flags,
// the ATTENTION acknowledgement, refusals that close the connection).
#include <gtest/gtest.h>

#include <memory>

#include "sandbox/tds/prelogin.h"
#include "tests/sandbox/server/raw_tds_client.h"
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
