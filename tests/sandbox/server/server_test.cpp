// The sandbox server as clients see it: logins, concurrent sessions, faults
// on the wire, cancelling, stopping on SIGTERM, and a client the project did
// not write (FreeTDS's tsql).
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/sandbox/server/raw/raw_tds_client.h"
#include "tests/support/child_process.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

Rows rowsOf(std::initializer_list<std::vector<std::optional<std::string>>> rows) { return rows; }

// Creates DATABASE on the shared sandbox with a table t holding the rows 1,
// 2, 3.
void createDatabaseWithRows(const std::string& database) {
    OdbcConnection admin(sharedSandbox().connectionString("master"));
    admin.query("CREATE DATABASE " + database);
    admin.query("USE " + database + "; CREATE TABLE t (v int NOT NULL)");
    admin.query("USE " + database + "; INSERT INTO t (v) VALUES (1), (2), (3)");
}

void expectRowsIntact(const std::string& database) {
    OdbcConnection check(sharedSandbox().connectionString(database));
    EXPECT_EQ(check.query("SELECT v FROM t ORDER BY v"), rowsOf({{"1"}, {"2"}, {"3"}}));
}

// A batch of COUNT single-row INSERTs of 0, 1, ... into a table filler (v int).
std::string manyInserts(int count) {
    std::string batch;
    for (int i = 0; i < count; ++i) batch += "INSERT INTO filler (v) VALUES (" + std::to_string(i) + ")\n";
    return batch;
}

// (native, text) of the diagnostics that carry a server message number.
std::vector<std::pair<int, std::string>> serverMessages(const std::vector<Diagnostic>& all) {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& d : all)
        if (d.native != 0) found.emplace_back(d.native, d.serverText());
    return found;
}

struct RefusedLogin {
    const char* name;
    std::string login, password, database;
    std::vector<std::pair<int, std::string>> expected;
};

TEST(SandboxLogin, RefusedWithSqlServerErrors) {
    auto& sandbox = sharedSandbox();
    const std::string failedSa = "Login failed for user 'sa'.";
    const std::vector<RefusedLogin> cases = {
        {"wrong password", "sa", sandbox.password() + "x", "master", {{18456, failedSa}}},
        {"empty password", "sa", "", "master", {{18456, failedSa}}},
        {"unknown login", "bob", sandbox.password(), "master", {{18456, "Login failed for user 'bob'."}}},
        {"unknown database",
         "sa",
         sandbox.password(),
         "nosuch",
         {{4060, "Cannot open database \"nosuch\" requested by the login. The login failed."}, {18456, failedSa}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string connection = "Driver={SQL Server};Server=127.0.0.1," + std::to_string(sandbox.port()) +
                                       ";Database=" + c.database + ";Uid=" + c.login + ";Pwd=" + c.password;
        try {
            OdbcConnection refused(connection);
            ADD_FAILURE() << "login accepted";
        } catch (const OdbcError& e) {
            // FreeTDS lists a login's messages in another order than they
            // came; the raw-client tests pin the order on the wire.
            auto got = serverMessages(e.diagnostics());
            auto expected = c.expected;
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected) << e.what();
        }
    }
    OdbcConnection accepted(sandbox.connectionString("master"));
    EXPECT_EQ(accepted.query("SELECT 1"), rowsOf({{"1"}}));
}

// Every statement of a batch reaches the client: results after a statement
// that touched no rows, and after one that failed.
TEST(SandboxSessions, EveryStatementOfABatchReachesTheClient) {
    createDatabaseWithRows("multi");
    OdbcConnection connection(sharedSandbox().connectionString("multi"));
    const BatchOutcome outcome = connection.run(
        "UPDATE t SET v = 0 WHERE v > 10\n"
        "SELECT v FROM t WHERE v = 1\n"
        "INSERT INTO t (v) VALUES (NULL)\n"
        "SELECT v FROM t WHERE v = 2");
    ASSERT_EQ(outcome.results.size(), 2u);
    EXPECT_EQ(outcome.results[0].rows, rowsOf({{"1"}}));
    EXPECT_EQ(outcome.results[1].rows, rowsOf({{"2"}}));
    ASSERT_EQ(outcome.errors().size(), 1u);
    EXPECT_EQ(outcome.errors().front().native, 515);
}

// A table read whole goes out in many packets while it is read: every row
// arrives, in order, with the statement's count. A filter that fails on a
// later row ends the statement with its error after the rows before it, as
// SQL Server's scans do, and the session goes on.
TEST(SandboxSessions, ALargeResultArrivesWholeAndAFailingFilterEndsIt) {
    OdbcConnection admin(sharedSandbox().connectionString("master"));
    admin.query("CREATE DATABASE streamed");
    OdbcConnection connection(sharedSandbox().connectionString("streamed"));
    connection.query(
        "CREATE TABLE big (id int NOT NULL PRIMARY KEY, v varchar(40) NOT NULL, n nvarchar(10) NULL, d varchar(8) "
        "NULL)");
    std::string insert;
    for (int i = 1; i <= 3000; ++i) {
        insert += insert.empty() || i % 500 == 1 ? "INSERT INTO big VALUES " : ", ";
        insert += "(" + std::to_string(i) + ", '" + std::to_string(i * 7) + " 物料行', " +
                  (i % 3 ? "N'규격'" : "NULL") + ", '" + (i == 2900 ? std::string("x") : std::to_string(i)) + "')";
        if (i % 500 == 0) insert += "\n";
    }
    connection.query(insert);

    const BatchOutcome all = connection.run("SELECT id, v, n FROM big");
    ASSERT_TRUE(all.errors().empty());
    ASSERT_EQ(all.results.size(), 1u);
    const Rows& rows = all.results[0].rows;
    ASSERT_EQ(rows.size(), 3000u);
    for (int i = 1; i <= 3000; i += 997) {
        const auto& row = rows[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[1], std::to_string(i * 7) + " 物料行");
        EXPECT_EQ(row[2], i % 3 ? std::optional<std::string>("규격") : std::nullopt);
    }
    EXPECT_EQ(connection.query("SELECT @@ROWCOUNT"), rowsOf({{"3000"}}));
    EXPECT_EQ(connection.query("SELECT TOP 2 id FROM big WHERE id > 2990"), rowsOf({{"2991"}, {"2992"}}));

    const BatchOutcome failed = connection.run("SELECT id FROM big WHERE Convert(int, d) > 0");
    ASSERT_EQ(failed.errors().size(), 1u);
    EXPECT_EQ(failed.errors().front().native, 245);
    EXPECT_EQ(connection.query("SELECT Count(*) FROM big"), rowsOf({{"3000"}}));
}

// Each thread works in its own database through its own session, all at the
// same time; a session's current database never leaks into another's.
TEST(SandboxSessions, ManyClientsAtOnceKeepTheirOwnDatabase) {
    constexpr int clients = 4;
    {
        OdbcConnection admin(sharedSandbox().connectionString("master"));
        for (int i = 0; i < clients; ++i) {
            const std::string db = "many_" + std::to_string(i);
            admin.query("CREATE DATABASE " + db);
            admin.query("USE " + db + "; CREATE TABLE mine (owner int)");
            admin.query("USE " + db + "; INSERT INTO mine (owner) VALUES (" + std::to_string(i) + ")");
        }
    }
    std::vector<std::string> failures(clients);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([i, &failures] {
            try {
                OdbcConnection connection(sharedSandbox().connectionString("master"));
                connection.query("USE many_" + std::to_string(i));
                for (int round = 0; round < 30; ++round) {
                    const Rows got = connection.query("SELECT owner FROM mine");
                    if (got != rowsOf({{std::to_string(i)}}))
                        throw std::runtime_error("saw another session's database in round " + std::to_string(round));
                    connection.query("UPDATE mine SET owner = " + std::to_string(i));
                }
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < clients; ++i) EXPECT_EQ(failures[i], "") << "client " << i;
}

struct Malformed {
    const char* name;
    std::string bytes;
    bool endOutput;  // the client half-closes after sending
};

TEST(SandboxFaults, MalformedPacketsCloseOnlyThatConnection) {
    createDatabaseWithRows("faults");
    auto& sandbox = sharedSandbox();
    OdbcConnection bystander(sandbox.connectionString("faults"));

    // PRELOGIN whose VERSION option points past the end of the packet.
    const std::string badOffset = packetHeader(0x12, 8 + 6) + std::string{0, 0, 0x40, 0, 6, char(0xff)};
    const std::vector<Malformed> cases = {
        {"garbage", std::string(64, '\xde'), false},
        {"length past the end", packetHeader(0x12, 200) + std::string(20, '\0'), true},
        {"huge length", packetHeader(0x12, 0xffff) + std::string(4000, '\0'), false},
        {"length below the header", packetHeader(0x12, 3) + std::string(16, '\0'), false},
        {"option past the end", badOffset, false},
        {"batch before login", packetHeader(0x01, 8 + 4) + std::string("s\0e\0", 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawTdsClient raw(sandbox.port());
        raw.sendBytes(c.bytes);
        if (c.endOutput) raw.endOutput();
        EXPECT_TRUE(raw.closedByServer());
    }
    EXPECT_EQ(::kill(sandbox.pid(), 0), 0) << "the sandbox died";
    EXPECT_EQ(bystander.query("SELECT COUNT(*) FROM t"), rowsOf({{"3"}}));
    expectRowsIntact("faults");
}

TEST(SandboxClients, TsqlRunsAQuery) {
    createDatabaseWithRows("fromtsql");
    ChildProcess client(tsqlCommand(sharedSandbox(), "fromtsql"));
    client.write("SELECT v, N'row', NULL FROM t ORDER BY v\ngo\nexit\n");
    client.closeInput();
    const std::string output = client.readAll();
    const int status = client.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, "1\trow\tNULL\n2\trow\tNULL\n3\trow\tNULL\n");
}

TEST(SandboxSessions, ParameterisedStatementsAreRefusedClearly) {
    OdbcConnection connection(sharedSandbox().connectionString("master"));
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt), SQL_SUCCESS);
    SQLINTEGER value = 7;
    SQLLEN indicator = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &indicator)));
    SQLCHAR sql[] = "SELECT ?";
    EXPECT_EQ(SQLExecDirectA(stmt, sql, SQL_NTS), SQL_ERROR);
    const auto messages = serverMessages(diagnosticsOf(SQL_HANDLE_STMT, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(),
              (std::pair<int, std::string>{2812, "Could not find stored procedure 'sp_executesql'."}));
    EXPECT_EQ(connection.query("SELECT 2"), rowsOf({{"2"}}));
}

// A sandbox of its own, stopped with SIGTERM while one client idles and
// another is held in the middle of a batch (after its second statement),
// then started again over the same folder.
TEST(SandboxProcessLife, SigtermStopsCleanlyAndKeepsTheData) {
    TempDir data;
    const std::string password = randomPassword();
    {
        SandboxProcess first(data.path(), password, std::nullopt, {"--test-hold-after-statements", "2"}, true);
        OdbcConnection admin(first.connectionString("master"));
        admin.query("CREATE DATABASE kept");
        OdbcConnection kept(first.connectionString("kept"));
        kept.query("CREATE TABLE t (v int, s nvarchar(10))");
        kept.query("INSERT INTO t (v, s) VALUES (1, N'一'), (2, NULL)");
        kept.query("CREATE TABLE filler (v int)");

        std::thread busy([&] {
            OdbcConnection client(first.connectionString("kept"));
            client.run(manyInserts(3));
        });
        first.waitForLog("holding a batch after 2 statements");
        const int status = first.stop(SIGTERM);
        busy.join();
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    SandboxProcess second(data.path(), password);
    OdbcConnection check(second.connectionString("kept"));
    EXPECT_EQ(check.query("SELECT v, s FROM t ORDER BY v"), rowsOf({{"1", "一"}, {"2", std::nullopt}}));
    EXPECT_EQ(check.query("SELECT v FROM filler ORDER BY v"), rowsOf({{"0"}, {"1"}}));
}

TEST(SandboxProcessLife, BadArgumentsExitWithUsage) {
    const std::string binary = buildPath("sandbox/orvo-sandbox").string();
    const std::vector<std::vector<std::string>> cases = {
        {binary},
        {binary, "--data", "/tmp/x"},
        {binary, "--data", "/tmp/x", "--login", "nopassword"},
        {binary, "--data", "/tmp/x", "--login", "sa:pw", "--port", "70000"},
        {binary, "--data", "/tmp/x", "--login", "sa:pw", "--verbose"},
    };
    for (const auto& argv : cases) {
        SCOPED_TRACE(argv.size() > 1 ? argv.back() : "no arguments");
        ChildProcess process(argv);
        process.closeInput();
        EXPECT_EQ(process.readAll(), "");
        const int status = process.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    }
}

}  // namespace
}  // namespace orvo::test
