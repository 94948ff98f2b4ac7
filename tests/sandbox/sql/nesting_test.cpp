// Deeply nested T-SQL: refused with SQL Server's 191 before it can exhaust
// the session's stack, and run as written up to the limit.
#include <gtest/gtest.h>

#include "sandbox/sql/engine.h"

namespace orvo::sandbox::sql {
namespace {

struct Recorder : BatchSink {
    std::vector<ResultSet> results;
    std::vector<ServerMessage> errors;
    void resultSet(const ResultSet& r) override { results.push_back(r); }
    void message(const ServerMessage& m) override {
        if (m.isError()) errors.push_back(m);
    }
    void databaseChanged(const std::string&, const std::string&, const Collation&) override {}
    void statementDone(const StatementDone&) override {}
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

class Nesting : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("orvo_nesting_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder_);
        engine_ = std::make_unique<Engine>(folder_);
        session_ = std::move(engine_->openSession("sa", "").session);
    }
    void TearDown() override {
        session_.reset();
        engine_->shutdown();
    }

    Recorder run(const std::string& batch) {
        Recorder r;
        session_->execute(batch, r);
        return r;
    }

    std::filesystem::path folder_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Session> session_;
};

// The shapes and depths that once took the whole server down.
TEST_F(Nesting, TooDeepIsRefusedAndTheSessionGoesOn) {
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
    };
    for (const Case& c : cases) {
        const Recorder r = run(c.batch);
        ASSERT_EQ(r.errors.size(), 1u) << c.what;
        EXPECT_EQ(r.errors[0].number, 191) << c.what;
        EXPECT_EQ(r.errors[0].severity, 15) << c.what;
        EXPECT_EQ(r.errors[0].text, "Some part of your SQL statement is nested too deeply. Rewrite the query or break "
                                    "it up into smaller queries.")
            << c.what;
        EXPECT_TRUE(r.results.empty()) << c.what;
        EXPECT_EQ(run("SELECT 1").results.size(), 1u) << c.what;
    }
}

// Below the limit the nesting runs and gives the value it says.
TEST_F(Nesting, DeepButWithinTheLimitRuns) {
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
    };
    for (const Case& c : cases) {
        const Recorder r = run(c.batch);
        ASSERT_TRUE(r.errors.empty()) << c.what << ": " << r.errors[0].text;
        ASSERT_EQ(r.results.size(), 1u) << c.what;
        EXPECT_EQ(r.results[0].rows.at(0).at(0), Value(c.expected)) << c.what;
    }
}

// Dynamic batches nest as procedures do: 217 beyond 32 levels. Each level
// counts itself and runs the text again.
TEST_F(Nesting, DynamicBatchesNestThirtyTwoDeep) {
    ASSERT_TRUE(run("CREATE DATABASE d; USE d; CREATE TABLE n (c int NOT NULL); INSERT INTO n VALUES (0); "
                    "CREATE TABLE code (body varchar(300) NOT NULL); "
                    "INSERT INTO code VALUES ('UPDATE n SET c = c + 1 DECLARE @b varchar(300) "
                    "SELECT @b = body FROM code EXEC (@b)')")
                    .errors.empty());
    const Recorder deep = run("DECLARE @b varchar(300) SELECT @b = body FROM code EXEC (@b)");
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors[0].number, 217);
    const Recorder count = run("SELECT c FROM n");
    ASSERT_EQ(count.results.size(), 1u);
    EXPECT_EQ(count.results[0].rows.at(0).at(0), Value(std::int64_t{32}));
}

}  // namespace
}  // namespace orvo::sandbox::sql
