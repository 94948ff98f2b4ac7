// What a run did, as orvobaseie reports it: every count of the run report
// against what COUNT(*) shows in the target before and after, statuses and
// exit codes that tell a clean item from one with rows left out and from
// one rolled back, the same counts one row per batch, and the target kept
// consistent whatever the answer to a failed row: the foreign keys the
// script dropped are there again, re-added after the item's last table, and
// the identity counters cover every committed row.
#include <signal.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"

namespace orvo::test {
namespace {

using Json = nlohmann::json;

// A master t_M with a slave t_S whose key FK_S_M points at it, and in the
// target a table t_Use whose key FK_Use_M points at it too. The target's
// old slave row points at a master the source lacks, so its key can only
// be re-added once the slave's old rows are gone; its identity counter
// lies below its rows, as a counter that an earlier partial run did not
// raise would.
class RunReportTest : public HostTest {
protected:
    struct Setup {
        bool failingRow = false;   // one source master whose name the target's column cannot hold
        bool extraColumn = false;  // a source column the target lacks
        bool orphanedUse = false;  // t_Use points at a master that only the target has
    };

    void make(const std::string& source, const std::string& target, const Setup& setup) {
        for (const std::string& database : {source, target}) {
            profileDatabase(sandbox(), database, "8.0", "0");
            const bool isSource = database == source;
            execute(database, std::string("CREATE TABLE t_M (FItemID int NOT NULL PRIMARY KEY, FNumber varchar(20) "
                                          "NOT NULL, FName varchar(") +
                                  (isSource ? "40" : "8") + ") NULL" +
                                  (isSource && setup.extraColumn ? ", FNote varchar(20) NULL" : "") + ")");
            execute(database,
                    "CREATE TABLE t_S (FEntryID int NOT NULL PRIMARY KEY, FMID int NOT NULL, FQty int NULL, "
                    "CONSTRAINT FK_S_M FOREIGN KEY (FMID) REFERENCES t_M (FItemID))");
        }
        for (int id = 1; id <= 5; ++id)
            execute(source, "INSERT INTO t_M (FItemID, FNumber, FName" +
                                std::string(setup.extraColumn ? ", FNote" : "") + ") VALUES (" + std::to_string(id) +
                                ", '0" + std::to_string(id) + "', '" +
                                (setup.failingRow && id == 3 ? "a name far too long" : "m" + std::to_string(id)) + "'" +
                                (setup.extraColumn ? ", 'note'" : "") + ")");
        for (const char* row : {"1, 1, 10", "2, 2, 20", "3, 4, 40", "4, 5, 50"})
            execute(source, std::string("INSERT INTO t_S VALUES (") + row + ")");
        execute(source,
                std::string(kCatalogueTable) +
                    "INSERT INTO t_SysBaseImpExp VALUES (1, '主从资料', 't_M', ' ', 'FItemID', 'FNumber', 't_S', ' ', "
                    "'FEntryID', 'FEntryID', ' ', 0)");

        execute(target,
                "INSERT INTO t_M VALUES (1, '01', 'old1')\nINSERT INTO t_M VALUES (2, '02', 'old2')\n"
                "INSERT INTO t_M VALUES (9, '09', 'old9')\nINSERT INTO t_S VALUES (9, 9, 90)\n"
                "CREATE TABLE t_Use (FID int NOT NULL PRIMARY KEY, FMID int NULL, "
                "CONSTRAINT FK_Use_M FOREIGN KEY (FMID) REFERENCES t_M (FItemID))\n"
                "INSERT INTO t_Use VALUES (1, " +
                    std::string(setup.orphanedUse ? "9" : "2") +
                    ")\n"
                    "CREATE TABLE t_Identity (FName varchar(50) NOT NULL, FNext int NOT NULL, FStep int NOT NULL)\n"
                    "INSERT INTO t_Identity VALUES ('t_M', 3, 1)\n" +
                    kPartnerTables);
    }

    Outcome transfer(const std::string& source, const std::string& target, const std::string& mode,
                     const std::string& onError, const std::string& report, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = transferOfItemOne(
            source, target, {"--mode", mode, "--on-error", onError, "--add-missing-columns", "no", "--report", report});
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }

    static Json readJson(const std::string& path) {
        std::ifstream in(path);
        return Json::parse(in);
    }

    static std::int64_t count(const std::string& database, const std::string& table) {
        return std::stoll(rows(database, "SELECT Count(*) FROM " + table).at(0));
    }

    static bool keyExists(const std::string& database, const std::string& name) {
        return rows(database, "SELECT Count(*) FROM sysobjects WHERE name = '" + name + "' AND type = 'F'") ==
               std::vector<std::string>{"1"};
    }

    std::string statePath(const std::string& name) const { return stateFolder() + name; }
};

// Modes against answers to one failing row, a declined column and a clean
// run: the report's counts are the target's, the statuses and exit codes
// tell the three fates apart, and whatever committed left the keys and the
// counters consistent.
TEST_F(RunReportTest, CountsStatusesAndExitCodesFollowWhatTheTargetHolds) {
    struct Case {
        const char* mode;
        const char* onError;
        Setup setup;
        const char* status;  // the item's status in the report
        int exit;
    };
    const Case cases[] = {
        {"replace", "abort", {true, false, false}, "rolledBack", 1},
        {"replace", "ignore", {true, false, false}, "partial", 1},
        {"replace", "retry", {true, false, false}, "partial", 1},
        {"append", "abort", {true, false, false}, "rolledBack", 1},
        {"append", "ignore", {true, false, false}, "partial", 1},
        {"verify", "retry", {true, false, false}, "partial", 1},
        {"verify", "abort", {true, false, false}, "rolledBack", 1},
        {"replace", "abort", {false, false, false}, "done", 0},
        {"append", "abort", {false, false, false}, "done", 0},
        {"verify", "abort", {false, true, false}, "partial", 1},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.mode) + "/" + c.onError + "#" + std::to_string(++number);
        const std::string source = "ReportSource" + std::to_string(number);
        const std::string target = "ReportTarget" + std::to_string(number);
        make(source, target, c.setup);
        const std::int64_t mastersBefore = count(target, "t_M"), slavesBefore = count(target, "t_S");
        const std::string report = statePath("run" + std::to_string(number) + ".json");

        const Outcome outcome = transfer(source, target, c.mode, c.onError, report);
        EXPECT_EQ(outcome.status, c.exit) << name << "\n" << outcome.both();
        const Json json = readJson(report);
        ASSERT_EQ(json["items"].size(), 1u) << name;
        const Json& item = json["items"][0];
        EXPECT_EQ(item["status"], c.status) << name;
        EXPECT_EQ(item["committed"], std::string(c.status) != "rolledBack") << name;
        EXPECT_EQ(json["mode"], c.mode) << name;
        EXPECT_EQ(json["status"], c.exit == 0 ? "done" : "incomplete") << name;
        ASSERT_EQ(item["tables"].size(), 2u) << name;
        const Json& masters = item["tables"][0];
        const Json& slaves = item["tables"][1];
        EXPECT_EQ(masters["table"], "t_M") << name;
        EXPECT_EQ(masters["sourceRows"], 5) << name;
        EXPECT_EQ(slaves["sourceRows"], 4) << name;

        // Every count is what the target's COUNT(*) shows.
        for (const auto& [table, before, counts] :
             {std::tuple{"t_M", mastersBefore, masters}, std::tuple{"t_S", slavesBefore, slaves}})
            EXPECT_EQ(count(target, table),
                      before - counts["deleted"].get<std::int64_t>() + counts["inserted"].get<std::int64_t>())
                << name << " " << table;
        const bool deletes = std::string(c.mode) != "append";
        const bool committed = std::string(c.status) != "rolledBack";
        EXPECT_EQ(masters["deleted"], committed && deletes ? mastersBefore : 0) << name;
        EXPECT_EQ(masters["failed"], c.setup.failingRow ? 1 : 0) << name;
        EXPECT_EQ(masters["skipped"], committed && !deletes ? 2 : 0) << name;
        if (c.setup.failingRow) {
            ASSERT_EQ(masters["failures"].size(), 1u) << name;
            EXPECT_EQ(masters["failures"][0]["key"], "FNumber='03'") << name;
            EXPECT_NE(masters["failures"][0]["message"].get<std::string>().find("truncated"), std::string::npos)
                << name;
        }
        if (c.setup.extraColumn) {
            EXPECT_EQ(masters["columnsLeftOut"], Json::array({"FNote"})) << name;
        }

        // The item's line and the summary on standard output.
        EXPECT_NE(outcome.out.find("主从资料\t"), std::string::npos) << name << outcome.out;
        EXPECT_NE(outcome.out.find("共 1 项：完毕 "), std::string::npos) << name << outcome.out;
        EXPECT_NE(outcome.out.find("运行报告："), std::string::npos) << name << outcome.out;

        // Consistent whatever committed: both keys there and enforced, the
        // counter above every committed id.
        for (const char* key : {"FK_S_M", "FK_Use_M"}) EXPECT_TRUE(keyExists(target, key)) << name << " " << key;
        EXPECT_THROW(execute(target, "INSERT INTO t_Use VALUES (77, 12345)"), std::exception) << name;
        const std::int64_t next = std::stoll(rows(target, "SELECT FNext FROM t_Identity WHERE FName='t_M'").at(0));
        const std::int64_t largest = std::stoll(rows(target, "SELECT Max(FItemID) FROM t_M").at(0));
        if (committed) {
            EXPECT_GT(next, largest) << name;
        } else {
            EXPECT_EQ(next, 3) << name;
        }
    }
}

// Grouped batches and one row per batch report the same counts.
TEST_F(RunReportTest, OneRowPerBatchReportsTheSameCounts) {
    for (const char* mode : {"replace", "append", "verify"}) {
        Json tables[2];
        for (int grouped = 0; grouped < 2; ++grouped) {
            const std::string suffix = std::string(mode) + std::to_string(grouped);
            make("RowsSource" + suffix, "RowsTarget" + suffix, {true, false, false});
            const std::string report = statePath("rows" + suffix + ".json");
            transfer("RowsSource" + suffix, "RowsTarget" + suffix, mode, "ignore", report,
                     {"--rows-per-batch", grouped == 0 ? "1" : "200"});
            tables[grouped] = readJson(report)["items"][0]["tables"];
        }
        EXPECT_EQ(tables[0], tables[1]) << mode;
    }
}

// A dry run previews what the run then does, table by table, and changes
// neither database; it also counts the target rows that no source row
// matches, which replace and verify delete for good.
TEST_F(RunReportTest, APreviewCountsWhatTheRunThenDoes) {
    for (const char* mode : {"replace", "append", "verify"}) {
        const std::string source = std::string("PreviewSource_") + mode, target = std::string("PreviewTarget_") + mode;
        make(source, target, {});
        const std::vector<std::string> sourceBefore = snapshot(source), targetBefore = snapshot(target);
        const std::string preview = statePath(std::string("preview_") + mode + ".json");
        const Outcome dry = transfer(source, target, mode, "abort", preview, {"--dry-run"});
        EXPECT_EQ(dry.status, 0) << mode << "\n" << dry.both();
        EXPECT_EQ(snapshot(source), sourceBefore) << mode;
        EXPECT_EQ(snapshot(target), targetBefore) << mode;
        const Json planned = readJson(preview);
        EXPECT_EQ(planned["preview"], true);
        const std::string report = statePath(std::string("previewed_") + mode + ".json");
        const Outcome done = transfer(source, target, mode, "abort", report);
        EXPECT_EQ(done.status, 0) << mode << "\n" << done.both();
        const Json ran = readJson(report);
        for (std::size_t t = 0; t < 2; ++t)
            for (const char* count : {"deleted", "inserted", "skipped"})
                EXPECT_EQ(planned["items"][0]["tables"][t][count], ran["items"][0]["tables"][t][count])
                    << mode << " " << ran["items"][0]["tables"][t]["table"] << " " << count;
        const bool deletes = std::string(mode) != "append";
        // The target's master 09 and its slave 9 are in no source row.
        EXPECT_EQ(planned["items"][0]["tables"][0]["onlyTarget"], deletes ? 1 : 0) << mode;
        EXPECT_EQ(planned["items"][0]["tables"][1]["onlyTarget"], deletes ? 1 : 0) << mode;
    }
}

// A key whose rows the new data breaks is still there when the item
// commits: re-added without checking after Retry or Ignore, named in the
// report with the row that breaks it; Abort keeps the old rows and the
// key as they were.
TEST_F(RunReportTest, AKeyTheScriptDroppedIsThereAfterEveryAnswer) {
    for (const char* answer : {"abort", "retry", "ignore"}) {
        const std::string source = std::string("KeySource_") + answer, target = std::string("KeyTarget_") + answer;
        make(source, target, {false, false, true});
        const std::string report = statePath(std::string("key_") + answer + ".json");
        const Outcome outcome = transfer(source, target, "replace", answer, report);
        EXPECT_EQ(outcome.status, 1) << answer << "\n" << outcome.both();
        EXPECT_TRUE(keyExists(target, "FK_Use_M")) << answer;
        EXPECT_THROW(execute(target, "INSERT INTO t_Use VALUES (78, 12345)"), std::exception) << answer;
        const Json item = readJson(report)["items"][0];
        if (std::string(answer) == "abort") {
            EXPECT_EQ(item["status"], "rolledBack");
            EXPECT_EQ(rows(target, "SELECT FItemID FROM t_M ORDER BY FItemID"),
                      (std::vector<std::string>{"1", "2", "9"}));
            continue;
        }
        EXPECT_EQ(item["status"], "partial") << answer;
        ASSERT_EQ(item["untrustedKeys"].size(), 1u) << answer << item.dump();
        EXPECT_EQ(item["untrustedKeys"][0]["name"], "FK_Use_M");
        EXPECT_EQ(item["untrustedKeys"][0]["rows"], 1);
        EXPECT_EQ(item["untrustedKeys"][0]["sampleRows"], Json::array({"FMID=9"}));
        EXPECT_EQ(count(target, "t_M"), 5) << answer;
    }
}

// The report pair in the state folder holds no password, the HTML names
// the item first among those that need attention, and --report - leaves
// standard output to the JSON alone.
TEST_F(RunReportTest, ReportsKeepNoPasswordAndStandardOutputCarriesOnlyTheJson) {
    make("PlainSource", "PlainTarget", {true, false, false});
    const Outcome outcome = transfer("PlainSource", "PlainTarget", "replace", "ignore", "-");
    EXPECT_EQ(outcome.status, 1) << outcome.both();
    const Json json = Json::parse(outcome.out);
    EXPECT_EQ(json["items"][0]["status"], "partial");
    EXPECT_EQ(json["target"]["database"], "PlainTarget");
    EXPECT_NE(outcome.err.find("运行报告："), std::string::npos) << outcome.err;

    int pairs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stateFolder())) {
        const std::string file = entry.path().filename().string();
        if (!file.starts_with("OrvoRun-")) continue;
        ++pairs;
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(text.find(sandbox().password()), std::string::npos) << file;
        EXPECT_EQ(text.find("Pwd"), std::string::npos) << file;
        if (entry.path().extension() == ".html") {
            EXPECT_NE(text.find("需要注意的项目"), std::string::npos);
            EXPECT_EQ(text.find("<script"), std::string::npos);
        }
    }
    EXPECT_EQ(pairs, 2);
}

// Ctrl-C while the command waits for an answer: once answered, the item's
// script does not run on; the item is rolled back and named, no item script
// is left in the state folder, the target keeps its rows, and the command
// exits with 1 after writing its report.
TEST_F(RunReportTest, CtrlCRollsTheItemBackAndSaysWhich) {
    load("StopTarget", AccountSet::Target);
    execute("StopTarget",
            "DROP TABLE t_Exp\n"
            "CREATE TABLE t_Exp (FItemID int IDENTITY(1, 1) NOT NULL, FNumber varchar(80) NOT NULL, "
            "FName varchar(255) NOT NULL, CONSTRAINT PK_t_Exp PRIMARY KEY (FItemID))\n"
            "SET IDENTITY_INSERT t_Exp ON\nINSERT INTO t_Exp (FItemID, FNumber, FName) VALUES (5, 'K', 'kept')");
    const std::string errors = (state.path() / "stop-stderr.txt").string();
    ChildProcess process({"/usr/bin/env", "XDG_STATE_HOME=" + (state.path() / "state").string(), "/bin/sh", "-c",
                          "err=$1; shift; exec \"$@\" 2>\"$err\"", "sh", errors, buildPath("host/orvobaseie").string(),
                          "transfer", "--source", connectionString(sharedSource()), "--target",
                          connectionString("StopTarget"), "--items", "11", "--add-missing-columns", "ask"});
    const auto stderrText = [&] {
        std::ifstream in(errors, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    for (int i = 0; i < 600 && stderrText().find("并不存在！") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(stderrText().find("并不存在！"), std::string::npos);
    ASSERT_EQ(kill(process.pid(), SIGINT), 0);
    process.write("n\n");
    process.closeInput();
    const std::string out = process.readAll();
    const int status = process.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out << stderrText();
    EXPECT_NE(stderrText().find("已中断：正在传输的项目“备注资料”已回滚，其后的项目未执行，临时文件已删除。"),
              std::string::npos)
        << stderrText();
    EXPECT_EQ(itemLines(out), std::vector<std::string>{"备注资料\t错误发生，传输中止，已全部回滚，目标数据库未改动"})
        << out;
    EXPECT_EQ(rows("StopTarget", "SELECT FItemID, FName FROM t_Exp"), std::vector<std::string>{"5|kept"});
    for (const auto& entry : std::filesystem::directory_iterator(stateFolder()))
        EXPECT_FALSE(entry.path().filename().string().ends_with("~.tmp")) << entry.path();
    EXPECT_NE(out.find("运行报告："), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::test
