// What a batch reports beyond rows: result-set metadata, row counts,
// database changes, several result sets; sessions on threads; files across
// a restart.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <optional>
#include <set>
#include <thread>

#include "sandbox/sql/engine.h"

namespace orvo::sandbox::sql {
namespace {

struct Recorder : BatchSink {
    std::vector<ResultSet> results;
    std::vector<ServerMessage> messages;
    std::vector<StatementDone> dones;
    std::vector<std::string> changes;
    std::function<void()> onResult;

    void resultSet(const ResultSet& r) override {
        results.push_back(r);
        if (onResult) onResult();
    }
    void message(const ServerMessage& m) override { messages.push_back(m); }
    void databaseChanged(const std::string& from, const std::string& to, const Collation& c) override {
        changes.push_back(from + ">" + to + ":" + c.name);
    }
    void statementDone(const StatementDone& d) override { dones.push_back(d); }

    std::vector<ServerMessage> errors() const {
        std::vector<ServerMessage> out;
        for (const auto& m : messages)
            if (m.isError()) out.push_back(m);
        return out;
    }
};

std::string repeat(const std::string& part, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += part;
    return out;
}

// PREFIX COUNT times, then CORE, then SUFFIX COUNT times.
std::string nested(const std::string& prefix, const std::string& core, const std::string& suffix, int count) {
    return repeat(prefix, count) + core + repeat(suffix, count);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("orvo_engine_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        engine_ = std::make_unique<Engine>(folder_);
        session_ = open("");
        run("CREATE DATABASE db1");
        run("USE db1");
    }

    std::unique_ptr<Session> open(const std::string& database) {
        OpenResult r = engine_->openSession("sa", database);
        EXPECT_TRUE(r.session) << (r.error ? r.error->text : "");
        return std::move(r.session);
    }

    Recorder run(const std::string& batch, Session* session = nullptr) {
        Recorder r;
        (session ? *session : *session_).execute(batch, r);
        EXPECT_TRUE(r.errors().empty()) << batch << ": " << r.errors().front().text;
        return r;
    }

    // BATCH's report, errors included.
    Recorder attempt(const std::string& batch) {
        Recorder r;
        session_->execute(batch, r);
        return r;
    }

    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Session> session_;
};

TEST_F(EngineTest, ResultColumnsCarrySqlServerTypes) {
    run("CREATE TABLE t (id int IDENTITY NOT NULL, v decimal(9,3) NULL, s char(4) NOT NULL)");
    struct Case {
        const char* select;
        SqlType type;
        bool nullable;
        const char* name;
    } const cases[] = {
        {"SELECT Count(*) FROM t", {TypeId::Int}, false, ""},
        {"SELECT Max(v) AS hi FROM t", {TypeId::Decimal, 0, 9, 3}, true, "hi"},
        {"SELECT Min(s) FROM t", {TypeId::Char, 4}, true, ""},
        {"SELECT 1", {TypeId::Int}, false, ""},
        {"SELECT 'ab'", {TypeId::VarChar, 2}, false, ""},
        {"SELECT N'ab'", {TypeId::NVarChar, 2}, false, ""},
        {"SELECT 1.5", {TypeId::Numeric, 0, 2, 1}, false, ""},
        {"SELECT 2147483647", {TypeId::Int}, false, ""},
        {"SELECT 2147483648", {TypeId::Numeric, 0, 10, 0}, false, ""},
        {"SELECT 0000000001", {TypeId::Int}, false, ""},
        {"SELECT 007.50", {TypeId::Numeric, 0, 3, 2}, false, ""},
        {"SELECT .5", {TypeId::Numeric, 0, 1, 1}, false, ""},
        {"SELECT 0.", {TypeId::Numeric, 0, 1, 0}, false, ""},
        {"SELECT v FROM t", {TypeId::Decimal, 0, 9, 3}, true, "v"},
        {"SELECT S FROM t", {TypeId::Char, 4}, false, "S"},
        {"SELECT id + 1 FROM t", {TypeId::Int}, false, ""},
        {"SELECT Isnull(v, 0) FROM t", {TypeId::Decimal, 0, 9, 3}, false, ""},
    };
    for (const Case& c : cases) {
        Recorder r = run(c.select);
        ASSERT_EQ(r.results.size(), 1u) << c.select;
        const Column& column = r.results[0].columns.at(0);
        EXPECT_EQ(column.type, c.type) << c.select;
        EXPECT_EQ(column.nullable, c.nullable) << c.select;
        EXPECT_EQ(column.name, c.name) << c.select;
    }
    const Column id = run("SELECT * FROM t").results[0].columns[0];
    EXPECT_TRUE(id.identity);
    EXPECT_EQ(id.table, "t");
}

TEST_F(EngineTest, StatementsReportRowCountsUnlessNocount) {
    run("CREATE TABLE t (a int NULL)");
    Recorder r =
        run("INSERT INTO t VALUES (1), (2), (3); UPDATE t SET a = a + 1 WHERE a > 1; "
            "SELECT a FROM t; DELETE FROM t WHERE a = 1; SELECT 1 WHERE 1 = 0");
    ASSERT_EQ(r.dones.size(), 5u);
    const std::int64_t expected[] = {3, 2, 3, 1, 0};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.dones[i].rowCount, expected[i]) << i;
    EXPECT_EQ(r.results.size(), 2u);

    Recorder quiet = run("SET NOCOUNT ON; INSERT INTO t VALUES (9); SELECT a FROM t");
    for (const StatementDone& d : quiet.dones) EXPECT_FALSE(d.rowCount);
    EXPECT_EQ(quiet.results.size(), 1u);

    auto other = open("db1");
    EXPECT_EQ(run("INSERT INTO t VALUES (10)", other.get()).dones.at(0).rowCount, 1);
    EXPECT_FALSE(run("SET NOCOUNT OFF; INSERT INTO t VALUES (11)").dones.at(1).rowCount == std::nullopt);
}

TEST_F(EngineTest, FailedStatementReportsErrorAndDone) {
    run("CREATE TABLE t (a int NOT NULL)");
    Recorder r;
    session_->execute("SELECT 1\nINSERT INTO t VALUES (NULL)\nINSERT INTO t VALUES (1)", r);
    ASSERT_EQ(r.errors().size(), 1u);
    EXPECT_EQ(r.errors()[0].number, 515);
    EXPECT_EQ(r.errors()[0].severity, 16);
    EXPECT_EQ(r.errors()[0].line, 2);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[1].number, 3621);
    EXPECT_FALSE(r.messages[1].isError());
    EXPECT_EQ(r.messages[1].text, "The statement has been terminated.");
    ASSERT_EQ(r.dones.size(), 3u);
    EXPECT_TRUE(r.dones[1].error);
    EXPECT_EQ(r.dones[2].rowCount, 1);
}

// Statements of one shape, served from the session's cache of parsed
// statements after the first: each error carries the line of its own
// statement (the INSERT, behind its guard) or expression in its own batch.
TEST_F(EngineTest, StatementsOfOneShapeReportTheirOwnLines) {
    run("CREATE TABLE t (a int NOT NULL CONSTRAINT PK_t PRIMARY KEY, b varchar(3) NULL)");
    const auto row = [](const std::string& a, const std::string& b) {
        return "If not Exists(Select * From t Where a=" + a + ")\r\nInsert into t(a,b)\r\nVALUES (" + a + "," + b +
               ")\r\n";
    };
    Recorder r;
    session_->execute(row("1", "'x'") + row("2", "'y'") + row("3", "'long'") + row("4", "'z'") +
                          "Insert into t(a,b)\r\nVALUES (1,'dup')\r\n" + row("5", "'w'") + row("6", "'toolong'"),
                      r);
    ASSERT_EQ(r.errors().size(), 3u);
    EXPECT_EQ(r.errors()[0].number, 8152);
    EXPECT_EQ(r.errors()[0].line, 8);
    EXPECT_EQ(r.errors()[1].number, 2627);
    EXPECT_EQ(r.errors()[1].line, 13);
    EXPECT_EQ(r.errors()[2].number, 8152);
    EXPECT_EQ(r.errors()[2].line, 19);
    EXPECT_EQ(run("SELECT count(*) FROM t").results.at(0).rows.size(), 1u);

    // An error the compilation reports at an expression's line, in a later
    // batch whose statement of the known shape starts further down.
    for (const int blank : {0, 3}) {
        Recorder undeclared;
        session_->execute(std::string(static_cast<std::size_t>(blank), '\n') +
                              "Insert into t(a,b)\r\nVALUES (9,\r\n@missing)\r\nSELECT 1",
                          undeclared);
        ASSERT_EQ(undeclared.errors().size(), 1u) << blank;
        EXPECT_EQ(undeclared.errors()[0].number, 137) << blank;
        EXPECT_EQ(undeclared.errors()[0].line, blank + 3) << blank;
    }
}

// sp_fkeys answers as a procedure: its rows end with DONEINPROC, the call
// with its return status; the columns have the ODBC catalog's names and
// SQL Server's types (sysname is nvarchar(128)).
TEST_F(EngineTest, ForeignKeyProcedureReportsCatalogColumnsAndReturnStatus) {
    run("CREATE TABLE p (a int NOT NULL PRIMARY KEY); CREATE TABLE c (a int NULL REFERENCES p)");
    Recorder r = run("EXEC sp_fkeys 'p'\nSELECT 1");
    ASSERT_EQ(r.results.size(), 2u);
    const std::vector<Column>& columns = r.results[0].columns;
    const char* const names[] = {"PKTABLE_QUALIFIER", "PKTABLE_OWNER", "PKTABLE_NAME", "PKCOLUMN_NAME",
                                 "FKTABLE_QUALIFIER", "FKTABLE_OWNER", "FKTABLE_NAME", "FKCOLUMN_NAME",
                                 "KEY_SEQ",           "UPDATE_RULE",   "DELETE_RULE",  "FK_NAME",
                                 "PK_NAME",           "DEFERRABILITY"};
    ASSERT_EQ(columns.size(), std::size(names));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].name, names[i]);
        const bool number = i == 8 || i == 9 || i == 10 || i == 13;
        const SqlType expected = number ? SqlType{TypeId::SmallInt} : SqlType{TypeId::NVarChar, 128};
        EXPECT_EQ(columns[i].type, expected) << names[i];
    }
    EXPECT_EQ(r.results[0].rows.size(), 1u);
    ASSERT_EQ(r.dones.size(), 3u);
    EXPECT_TRUE(r.dones[0].inProcedure);
    EXPECT_EQ(r.dones[0].rowCount, 1);
    EXPECT_EQ(r.dones[1].returnStatus, 0);
    EXPECT_FALSE(r.dones[2].returnStatus);
}

TEST_F(EngineTest, UseReportsTheChangeAndItsMessage) {
    Recorder r = run("USE master");
    ASSERT_EQ(r.changes.size(), 1u);
    EXPECT_EQ(r.changes[0], "db1>master:Chinese_PRC_CI_AS");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].number, 5701);
    EXPECT_FALSE(r.messages[0].isError());
    EXPECT_EQ(r.messages[0].text, "Changed database context to 'master'.");
    EXPECT_EQ(session_->database(), "master");
    EXPECT_EQ(session_->collation().codePage, 936);
}

TEST_F(EngineTest, UnknownDatabaseRefusesTheSession) {
    OpenResult r = engine_->openSession("sa", "nosuch");
    EXPECT_FALSE(r.session);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->number, 4060);
    EXPECT_EQ(r.error->text, "Cannot open database \"nosuch\" requested by the login. The login failed.");
}

TEST_F(EngineTest, UnnamedKeysGetGeneratedNames) {
    run("CREATE TABLE ICStockBill (id int PRIMARY KEY, code varchar(5) UNIQUE)");
    run("INSERT INTO ICStockBill VALUES (1, 'a')");
    Recorder pk, uq;
    session_->execute("INSERT INTO ICStockBill VALUES (1, 'b')", pk);
    session_->execute("INSERT INTO ICStockBill VALUES (2, 'A')", uq);
    ASSERT_EQ(pk.errors().size(), 1u);
    ASSERT_EQ(uq.errors().size(), 1u);
    const std::string pkText = pk.errors()[0].text;
    EXPECT_EQ(pkText.rfind("Violation of PRIMARY KEY constraint 'PK__ICStockB__", 0), 0u) << pkText;
    EXPECT_EQ(uq.errors()[0].text.rfind("Violation of UNIQUE KEY constraint 'UQ__ICStockB__", 0), 0u);
    Recorder again;
    session_->execute("INSERT INTO ICStockBill VALUES (1, 'c')", again);
    EXPECT_EQ(again.errors().at(0).text, pkText);
}

TEST_F(EngineTest, CancelStopsTheBatchAtTheNextStatement) {
    run("CREATE TABLE t (a int NULL)");
    Recorder r;
    r.onResult = [&] { session_->cancel(); };
    session_->execute("SELECT 1; INSERT INTO t VALUES (1)", r);
    EXPECT_EQ(r.results.size(), 1u);
    EXPECT_EQ(run("SELECT Count(*) FROM t").results[0].rows[0][0], Value(std::int64_t{0}));
}

// A batch cancelled inside a transaction (an attention) leaves it open with
// what it did so far, unless XACT_ABORT is ON: then it is rolled back.
TEST_F(EngineTest, CancelInsideATransactionRollsBackOnlyUnderXactAbort) {
    run("CREATE TABLE t (a int NULL)");
    for (const bool xactAbort : {false, true}) {
        run(xactAbort ? "SET XACT_ABORT ON" : "SET XACT_ABORT OFF");
        Recorder r;
        r.onResult = [&] { session_->cancel(); };
        session_->execute("BEGIN TRAN INSERT INTO t VALUES (1) SELECT 1 INSERT INTO t VALUES (2)", r);
        const Recorder after = run("SELECT @@TRANCOUNT, Count(*) FROM t");
        const std::int64_t left = xactAbort ? 0 : 1;
        EXPECT_EQ(after.results.at(0).rows.at(0).at(0), Value(left)) << xactAbort;
        EXPECT_EQ(after.results[0].rows[0].at(1), Value(left)) << xactAbort;
        run("IF @@TRANCOUNT > 0 ROLLBACK");
    }
}

TEST_F(EngineTest, SessionsWriteConcurrently) {
    run("CREATE TABLE t (id int NOT NULL PRIMARY KEY, who int NOT NULL)");
    constexpr int kThreads = 4;
    constexpr int kRows = 150;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            auto session = open("db1");
            for (int i = 0; i < kRows; ++i) {
                Recorder r;
                session->execute("USE db1", r);
                session->execute(
                    "INSERT INTO t VALUES (" + std::to_string(t * kRows + i) + ", " + std::to_string(t) + ")", r);
                if (!r.errors().empty()) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(run("SELECT Count(*) FROM t").results[0].rows[0][0], Value(std::int64_t{kThreads * kRows}));
}

TEST_F(EngineTest, DdlOfOtherSessionsNeverBreaksStatements) {
    run("CREATE TABLE t (a int NULL)");
    std::atomic<bool> stop{false};
    std::atomic<int> crashes{0};
    std::set<int> numbers;
    std::thread ddl([&] {
        auto session = open("db1");
        for (int i = 0; i < 60; ++i) run("DROP TABLE t; CREATE TABLE t (a int NULL, b int NULL)", session.get());
        stop = true;
    });
    auto writer = open("db1");
    while (!stop) {
        Recorder r;
        try {
            writer->execute("INSERT INTO t (a) VALUES (1); SELECT a FROM t WHERE a = 1", r);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            ++crashes;
        }
        for (const ServerMessage& m : r.errors()) numbers.insert(m.number);
    }
    ddl.join();
    EXPECT_EQ(crashes.load(), 0);
    for (int n : numbers) EXPECT_EQ(n, 208);
}

// A client that leaves inside a transaction has it rolled back: its rows
// and tables are gone and the database takes writes again.
TEST_F(EngineTest, ClosingASessionRollsItsTransactionBack) {
    run("CREATE TABLE t (a int NULL)");
    auto leaving = open("db1");
    run("BEGIN TRAN; INSERT INTO t VALUES (1); CREATE TABLE u (b int NULL)", leaving.get());
    leaving.reset();
    run("INSERT INTO t VALUES (2)");
    EXPECT_EQ(run("SELECT Count(*) FROM t").results[0].rows[0][0], Value(std::int64_t{1}));
    Recorder r;
    session_->execute("SELECT b FROM u", r);
    ASSERT_EQ(r.errors().size(), 1u);
    EXPECT_EQ(r.errors()[0].number, 208);
}

TEST_F(EngineTest, DataSurvivesShutdownAndRestart) {
    run("CREATE TABLE t (a int NULL, s nvarchar(10) NULL)");
    run("INSERT INTO t VALUES (42, N'物料')");
    session_.reset();
    engine_->shutdown();
    engine_.reset();
    const auto wal = folder_ / "db1.sqlite-wal";
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);

    engine_ = std::make_unique<Engine>(folder_);
    session_ = open("DB1");
    Recorder r = run("SELECT a, s FROM t");
    ASSERT_EQ(r.results.at(0).rows.size(), 1u);
    EXPECT_EQ(r.results[0].rows[0][0], Value(std::int64_t{42}));
    EXPECT_EQ(r.results[0].rows[0][1], Value(Text{"物料"}));
}

// Identity values and timestamps are handed out in memory and written with
// each commit: after a restart they go on from the last committed ones,
// whether that commit was a statement's own or a transaction's, and
// whether values drawn in between were rolled back.
TEST_F(EngineTest, CountersGoOnAfterRestartFromTheLastCommit) {
    run("CREATE TABLE t (id int IDENTITY(1,1) NOT NULL, ts timestamp NULL, a int NULL)");
    run("INSERT INTO t (a) VALUES (1)");
    run("BEGIN TRAN INSERT INTO t (a) VALUES (2) INSERT INTO t (a) VALUES (3) ROLLBACK");
    run("INSERT INTO t (a) VALUES (4)");
    run("BEGIN TRAN INSERT INTO t (a) VALUES (5) COMMIT");
    session_.reset();
    engine_->shutdown();
    engine_.reset();

    engine_ = std::make_unique<Engine>(folder_);
    session_ = open("db1");
    run("INSERT INTO t (a) VALUES (6)");
    const Recorder r = run("SELECT id, a, Convert(int, ts) FROM t ORDER BY id");
    ASSERT_EQ(r.results.size(), 1u);
    const std::vector<std::array<std::int64_t, 3>> expected{{1, 1, 2001}, {4, 4, 2004}, {5, 5, 2005}, {6, 6, 2006}};
    ASSERT_EQ(r.results[0].rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(r.results[0].rows[i][c], Value(expected[i][c])) << "row " << i << ", column " << c;
}

// Runs WORK on a thread with a 64 MiB stack and returns its result: the
// sanitizer build's frames are several times larger than the release
// build's, for which the server's 8 MiB session threads are ample, both for
// the deepest nesting allowed and for the depth at which the parser refuses.
template <class Work>
auto onLargeStack(Work work) {
    using Result = decltype(work());
    struct Call {
        Work* work;
        std::optional<Result> result;
    } call{&work, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{64} << 20);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* c = static_cast<Call*>(argument);
            c->result.emplace((*c->work)());
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attributes);
    if (started != 0) return work();
    pthread_join(thread, nullptr);
    return std::move(*call.result);
}

// Deeply nested T-SQL: refused with SQL Server's 191 before it can exhaust
// the session's stack, and run as written up to the limit.
// The shapes and depths that once took the whole server down.
TEST_F(EngineTest, NestingTooDeepIsRefusedAndTheSessionGoesOn) {
    struct Case {
        const char* what;
        std::string batch;
    } const cases[] = {
        {"ABS", "SELECT " + nested("ABS(", "1", ")", 3699)},
        {"parentheses", "SELECT " + nested("(", "1", ")", 6690)},
        {"CAST", "SELECT " + nested("CAST(", "1", " AS int)", 6690)},
        {"EXEC text", nested("EXEC(", "'SELECT 1'", ")", 6690)},
        {"BEGIN", nested("BEGIN ", "SELECT 1", " END", 7911)},
        {"IF", nested("IF 1 = 1 ", "SELECT 1", "", 7911)},
        {"NOT", "SELECT 1 WHERE " + nested("NOT ", "1 = 0", "", 9131)},
        {"AND", "SELECT 1 WHERE 1 = 1" + repeat(" AND 1 = 1", 9131)},
        {"plus", "SELECT N'a'" + repeat(" + NCHAR(8364)", 18895)},
        {"minus", "SELECT " + nested("- ", "1", "", 9131)},
        {"subqueries", "SELECT " + nested("(SELECT ", "1", ")", 200)},
        {"EXISTS", "SELECT 1 WHERE " + nested("EXISTS (SELECT 1 WHERE ", "1 = 1", ")", 200)},
    };
    for (const Case& c : cases) {
        const Recorder r = onLargeStack([&] { return attempt(c.batch); });
        ASSERT_EQ(r.errors().size(), 1u) << c.what;
        EXPECT_EQ(r.errors()[0].number, 191) << c.what;
        EXPECT_EQ(r.errors()[0].severity, 15) << c.what;
        EXPECT_EQ(r.errors()[0].text,
                  "Some part of your SQL statement is nested too deeply. Rewrite the query or break "
                  "it up into smaller queries.")
            << c.what;
        EXPECT_TRUE(r.results.empty()) << c.what;
        EXPECT_EQ(attempt("SELECT 1").results.size(), 1u) << c.what;
    }
}

// EXISTS (SELECT * FROM q tN WHERE tN.a = tN-1.b AND ...) LEVELS deep, each
// level reading the row of the one around it.
std::string correlatedChain(int levels) {
    std::string sql = "SELECT Count(*) FROM q t0 WHERE ";
    for (int i = 1; i <= levels; ++i)
        sql += "EXISTS (SELECT * FROM q t" + std::to_string(i) + " WHERE t" + std::to_string(i) + ".a = t" +
               std::to_string(i - 1) + ".b AND ";
    return sql + "1 = 1" + std::string(static_cast<std::size_t>(levels), ')');
}

// Below the limit the nesting runs and gives the value it says.
TEST_F(EngineTest, NestingDeepButWithinTheLimitRuns) {
    run("CREATE TABLE q (a int NOT NULL PRIMARY KEY, b int NULL); INSERT INTO q VALUES (1, 1), (2, 1), (3, NULL)");
    struct Case {
        const char* what;
        std::string batch;
        std::int64_t expected;
    } const cases[] = {
        {"plus", "SELECT 0" + repeat(" + 1", 3000), 3000},
        {"parentheses", "SELECT " + nested("(", "7", ")", 900), 7},
        {"ABS", "SELECT " + nested("ABS(", "-7", ")", 900), 7},
        {"NOT", "SELECT 5 WHERE " + nested("NOT ", "1 = 0", "", 901), 5},
        {"BEGIN", nested("BEGIN ", "SELECT 9", " END", 900), 9},
        {"subqueries", "SELECT " + nested("(SELECT ", "7", ")", 32), 7},
        {"EXISTS", "SELECT 5 WHERE " + nested("EXISTS (SELECT 1 WHERE ", "1 = 1", ")", 32), 5},
        {"correlated", correlatedChain(32), 2},
    };
    for (const Case& c : cases) {
        const Recorder r = onLargeStack([&] { return attempt(c.batch); });
        ASSERT_TRUE(r.errors().empty()) << c.what << ": " << r.errors()[0].text;
        ASSERT_EQ(r.results.size(), 1u) << c.what;
        EXPECT_EQ(r.results[0].rows.at(0).at(0), Value(c.expected)) << c.what;
    }
}

// Dynamic batches nest as procedures do: 217 beyond 32 levels. Each level
// counts itself and runs the text again.
TEST_F(EngineTest, NestingDynamicBatchesNestThirtyTwoDeep) {
    run("CREATE TABLE n (c int NOT NULL); INSERT INTO n VALUES (0); "
        "CREATE TABLE code (body varchar(300) NOT NULL); "
        "INSERT INTO code VALUES ('UPDATE n SET c = c + 1 DECLARE @b varchar(300) "
        "SELECT @b = body FROM code EXEC (@b)')");
    const Recorder deep = attempt("DECLARE @b varchar(300) SELECT @b = body FROM code EXEC (@b)");
    ASSERT_EQ(deep.errors().size(), 1u);
    EXPECT_EQ(deep.errors()[0].number, 217);
    const Recorder count = attempt("SELECT c FROM n");
    ASSERT_EQ(count.results.size(), 1u);
    EXPECT_EQ(count.results[0].rows.at(0).at(0), Value(std::int64_t{32}));
}

}  // namespace
}  // namespace orvo::sandbox::sql
