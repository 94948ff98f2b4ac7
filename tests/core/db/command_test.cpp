#include "core/db/command.h"

#include <algorithm>

#include "core/db/db_error.h"
#include "tests/core/db/core_db_fixture.h"

namespace orvo::test {
namespace {

class CommandTest : public CoreDbTest {
protected:
    void SetUp() override {
        CoreDbTest::SetUp();
        recreate("OrvoBatch", "t_Log", "FStep int NOT NULL");
        connection.Open(connectionString("OrvoBatch"));
        command.setActiveConnection(connection);
        command.setCommandType(db::adCmdUnknown);
    }

    // The failure of running TEXT as one batch; fails the test when none.
    db::DbError failureOf(const std::string& text) {
        command.setCommandText(text);
        try {
            command.Execute();
        } catch (const db::DbError& e) {
            return e;
        }
        ADD_FAILURE() << "no failure from " << text;
        return db::DbError(0, "", "");
    }

    db::Connection connection;
    db::Command command;
};

TEST_F(CommandTest, AFailureInTheMiddleIsReportedAfterTheWholeBatchRan) {
    const db::DbError e = failureOf(
        "Insert Into t_Log (FStep) Values(1)\r\nInsert Into t_Log (FStep) Values(NULL)\r\n"
        "Insert Into t_Log (FStep) Values(3)\r\n");
    EXPECT_EQ(e.number(), 515);
    EXPECT_NE(e.description().find("Cannot insert the value NULL into column 'FStep'"), std::string::npos)
        << e.description();
    EXPECT_EQ(rows("OrvoBatch", "SELECT FStep FROM t_Log ORDER BY FStep"), (std::vector<std::string>{"1", "3"}));
}

// Statements that fail alike one after another each bring the same records
// through SQLMoreResults; the drain takes every one of them (a repeated
// failure is no sign of a stuck driver until it outnumbers the batch's text).
TEST_F(CommandTest, StatementsThatFailAlikeAreDrainedEveryOne) {
    std::string batch = "Insert Into t_Log (FStep) Values(1)\r\n";
    for (int i = 0; i < 40; ++i) batch += "Insert Into t_Log (FStep) Values(NULL)\r\n";
    batch += "Select 2 As b\r\nInsert Into t_Log (FStep) Values(NULL)\r\n";
    const db::DbError e = failureOf(batch);
    EXPECT_EQ(e.number(), 515);
    EXPECT_EQ(std::count_if(e.diagnostics().begin(), e.diagnostics().end(),
                            [](const db::Diagnostic& d) { return d.native == 515; }),
              41);
    EXPECT_EQ(rows("OrvoBatch", "SELECT FStep FROM t_Log"), (std::vector<std::string>{"1"}));
}

TEST_F(CommandTest, AFailureInTheFirstStatementStillLetsTheRestRun) {
    const db::DbError e =
        failureOf("Insert Into t_Log (FStep) Values(NULL)\r\nInsert Into t_Log (FStep) Values(2)\r\n");
    EXPECT_EQ(e.number(), 515);
    EXPECT_EQ(rows("OrvoBatch", "SELECT FStep FROM t_Log"), (std::vector<std::string>{"2"}));
}

TEST_F(CommandTest, MessagesAndResultSetsAreDrainedAndTheConnectionStaysUsable) {
    command.setCommandText(
        "Use OrvoBatch\r\nSelect 1 As a\r\nInsert Into t_Log (FStep) Values(1)\r\nSelect 2 As b\r\n"
        "Insert Into t_Log (FStep) Values(2)\r\n");
    const db::Recordset first = command.Execute();
    EXPECT_EQ(first.Fields("a").Value(), db::Variant(std::int64_t{1}));
    EXPECT_EQ(rows("OrvoBatch", "SELECT FStep FROM t_Log ORDER BY FStep"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(connection.Execute("Select Count(*) As n From t_Log").Fields("n").Value().toText(), "2");
}

TEST_F(CommandTest, AnEmptyBatchGoesToTheDriverWhichRefusesIt) {
    const db::DbError e = failureOf("");
    EXPECT_EQ(e.source(), "ODBC SQLExecDirectW");
    EXPECT_EQ(connection.Execute("Select Count(*) As n From t_Log").Fields("n").Value().toText(), "0");
}

}  // namespace
}  // namespace orvo::test
