// Sessions that wait for one another only where SQL Server's would: the
// engine's own mutex is never held while a session waits for the disk or
// for a lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "tests/sandbox/server/raw/raw_tds_client.h"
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

// A reader (READ COMMITTED, no LOCK_TIMEOUT) of a table another session's
// open transaction has written waits for it, and reads the committed row
// once the writer commits.
TEST(SandboxConcurrency, AReaderWaitsForAnUncommittedWriteUntilItsCommit) {
    const auto writer = loggedIn("master");
    writer->batch("CREATE TABLE read_after_commit (v int)");
    writer->batch("BEGIN TRAN INSERT INTO read_after_commit VALUES (7)");
    const auto reader = loggedIn("master");
    reader->sendBatch("DECLARE @v int SELECT @v = v FROM read_after_commit IF @v = 7 SELECT CAST('read 7' AS int)");
    // Whatever the reader has reached, the writer's next batch is served.
    EXPECT_EQ(writer->batch("SET NOCOUNT ON"), (Tokens{"DONE 0x0000 0"}));
    EXPECT_FALSE(reader->hasAnswer());
    EXPECT_EQ(writer->batch("COMMIT"), (Tokens{"DONE 0x0000 0"}));
    const Tokens read = renderTokens(reader->readMessage());
    // The one way to say what was read without a result set: an error
    // that quotes it.
    EXPECT_NE(std::find(read.begin(), read.end(),
                        "ERROR 245 1 16 Conversion failed when converting the varchar value 'read 7' to data type "
                        "int. @1"),
              read.end())
        << ::testing::PrintToString(read);
}

// Two transactions that each wait for a lock the other holds: one of them
// (whichever closes the cycle) is chosen as the victim with 1205, its
// transaction rolled back; the other goes on.
TEST(SandboxConcurrency, ADeadlockEndsOneTransactionWith1205) {
    const auto setup = loggedIn("master");
    setup->batch("CREATE TABLE deadlock_a (v int) CREATE TABLE deadlock_b (v int)");
    setup->batch("INSERT INTO deadlock_a VALUES (1) INSERT INTO deadlock_b VALUES (1)");
    const auto first = loggedIn("master");
    const auto second = loggedIn("master");
    first->batch("SET NOCOUNT ON BEGIN TRAN UPDATE deadlock_a SET v = 2");
    second->batch(
        "SET NOCOUNT ON SET TRANSACTION ISOLATION LEVEL REPEATABLE READ BEGIN TRAN "
        "DECLARE @v int SELECT @v = v FROM deadlock_b");
    first->sendBatch("UPDATE deadlock_b SET v = 2");
    second->sendBatch("DECLARE @v int SELECT @v = v FROM deadlock_a");
    const Tokens firstOutcome = renderTokens(first->readMessage());
    const Tokens secondOutcome = renderTokens(second->readMessage());
    const std::string victimStart = "ERROR 1205 51 13 Transaction (Process ID ";
    const auto isVictim = [&](const Tokens& tokens) {
        return tokens.size() == 2 && tokens[0].substr(0, victimStart.size()) == victimStart &&
               tokens[0].find(
                   ") was deadlocked on lock resources with another process and has been chosen as the "
                   "deadlock victim. Rerun the transaction. @1") != std::string::npos;
    };
    EXPECT_NE(isVictim(firstOutcome), isVictim(secondOutcome)) << firstOutcome.front() << "\n" << secondOutcome.front();
    const auto& victim = isVictim(firstOutcome) ? first : second;
    const auto& survivor = isVictim(firstOutcome) ? second : first;
    EXPECT_EQ(victim->batch("IF @@TRANCOUNT = 0 SELECT CAST('rolled back' AS int)").front(),
              "ERROR 245 1 16 Conversion failed when converting the varchar value 'rolled back' to data type int. @1");
    EXPECT_EQ(survivor->batch("COMMIT"), (Tokens{"DONE 0x0000 0"}));
}

}  // namespace
}  // namespace orvo::test
