// Sessions that wait for one another only where SQL Server's would: the
// engine's own mutex is never held while a session waits for the disk or
// for a lock.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/sandbox/server/raw_tds_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

using Tokens = std::vector<std::string>;

std::unique_ptr<RawTdsClient> loggedIn(const std::string& database) {
    auto client = std::make_unique<RawTdsClient>(sharedSandbox().port());
    const Tokens tokens = client->login("sa", sharedSandbox().password(), database);
    EXPECT_EQ(tokens.back(), "DONE 0x0000 0");
    return client;
}

// CREATE DATABASE writes master's registry, so it waits while a third
// session's transaction holds master's write lock; a login meanwhile only
// looks its database up and goes on at once (the raw client gives up after
// a few seconds, far below the creation's wait).
TEST(SandboxConcurrency, ALoginDoesNotWaitForACreateDatabaseThatWaits) {
    const auto holder = loggedIn("master");
    holder->batch("CREATE TABLE held_in_master (v int)");
    holder->batch("BEGIN TRAN INSERT INTO held_in_master VALUES (1)");
    const auto creator = loggedIn("master");
    creator->sendBatch("CREATE DATABASE created_while_held");
    // Lets the creation reach its wait; were it not there yet, the login
    // below would pass without showing anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    RawTdsClient login(sharedSandbox().port());
    EXPECT_EQ(login.login("sa", sharedSandbox().password(), "master").back(), "DONE 0x0000 0");
    EXPECT_EQ(login.batch("SET NOCOUNT ON"), (Tokens{"DONE 0x0000 0"}));

    EXPECT_EQ(holder->batch("ROLLBACK"), (Tokens{"DONE 0x0000 0"}));
    EXPECT_EQ(renderTokens(creator->readMessage()), (Tokens{"DONE 0x0000 0"}));
    EXPECT_EQ(loggedIn("created_while_held")->batch("SET NOCOUNT ON"), (Tokens{"DONE 0x0000 0"}));
}

}  // namespace
}  // namespace orvo::test
