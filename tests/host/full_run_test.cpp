// Whole transfers through orvobaseie: every item, and an item that fails.
#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kDone = "\t传输完毕";
constexpr const char* kFailed = "\t错误发生，传输中止，已全部回滚，目标数据库未改动";

// --all in replace mode: every item done, exit 0, a progress line per item,
// the kept archive named; the copied rows equal the source's.
TEST_F(HostTest, FullTransferDoesEveryItem) {
    load("CliFullTarget", AccountSet::Target);
    const std::string archive = (state.path() / "full.sql").string();
    const Outcome outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                                 connectionString("CliFullTarget"), "--all", "--archive", archive, "--keep-archive"});
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    const std::vector<std::string> items = itemLines(outcome.out);
    ASSERT_EQ(items.size(), 17u) << outcome.out;
    EXPECT_EQ(itemLines(outcome.out, kDone), items);
    EXPECT_EQ(items.front(), std::string("供应商资料") + kDone);
    EXPECT_EQ(linesWith(outcome.err, "] ").size(), 17u) << outcome.err;
    EXPECT_NE(outcome.out.find("脚本存档：" + archive + "\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("目标数据库：[127.0.0.1," + std::to_string(sandbox().port()) + "]CliFullTarget\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.both().find(sandbox().password()), std::string::npos);
    // Columns without NULLs: a NULL text arrives as a blank, by design.
    for (const char* query : {"SELECT FItemID, FNumber, FName FROM t_Supplier ORDER BY FItemID",
                              "SELECT FItemID, FNumber, FName, FUnitID, FPrice FROM t_ICItem ORDER BY FItemID",
                              "SELECT FInterID, FEntryID, FItemID, FQty FROM ICBOMChild ORDER BY FInterID, FEntryID"})
        EXPECT_EQ(rows("CliFullTarget", query), rows(sharedSource(), query)) << query;
}

// A failing item ends with status 1 and its failure text; the items
// before and after it are done. Asked on the terminal, the answer abort
// (given as its word, after one that is none) rolls the item back.
TEST_F(HostTest, FailingItemExitsWithOneAndTheOthersAreDone) {
    load("CliFailTarget", AccountSet::Target);
    execute("CliFailTarget", kFailingComInfo);
    const Outcome outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                                 connectionString("CliFailTarget"), "--items", "1,10,13", "--on-error", "ask"},
                                "x\n中止\n");
    EXPECT_EQ(outcome.status, 1) << outcome.both();
    EXPECT_EQ(linesWith(outcome.out, "中止(a)、重试(r)还是忽略(i)？"),
              (std::vector<std::string>{"中止(a)、重试(r)还是忽略(i)？x", "中止(a)、重试(r)还是忽略(i)？中止"}))
        << outcome.out;
    EXPECT_TRUE(rows("CliFailTarget", "SELECT * FROM t_ComInfo").empty());
    EXPECT_EQ(itemLines(outcome.out),
              (std::vector<std::string>{std::string("供应商资料") + kDone, std::string("币别信息") + kDone,
                                        std::string("公司机构管理") + kFailed}))
        << outcome.out;
    EXPECT_NE(outcome.err.find("FRequired"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace orvo::test
