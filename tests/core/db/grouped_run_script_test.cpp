// Row batches sent in groups give what each batch sent alone gives: the
// same rows, prompts, ErrorFlag and end of the script, whatever fails.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "core/run_script.h"
#include "tests/core/db/core_db_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kDb = "OrvoGroups";

// Every value the bar was set to, in order.
class RecordingBar : public ui::ProgressBar {
public:
    int value() const override { return values.empty() ? 0 : values.back(); }
    int maximum() const override { return maximum_; }
    void setValue(int value) override { values.push_back(value); }
    void setMaximum(int maximum) override { maximum_ = maximum; }
    std::vector<int> values;

private:
    int maximum_ = 0;
};

// What one run of a script leaves behind and shows. Equal outcomes may
// differ in the bar, which moves per group.
struct Outcome {
    std::vector<std::string> rows;
    std::int16_t errorFlag = 0;
    std::vector<std::string> boxes;  // style, then text
    bool showErr = false;
    std::vector<int> bar;

    bool operator==(const Outcome& o) const {
        return rows == o.rows && errorFlag == o.errorFlag && boxes == o.boxes && showErr == o.showErr;
    }
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "flag " << o.errorFlag << " showErr " << o.showErr << "\nrows:";
    for (const auto& r : o.rows) *out << " " << r;
    *out << "\nbar:";
    for (const int v : o.bar) *out << " " << v;
    for (const auto& b : o.boxes) *out << "\nbox " << b;
}

// The target's t_Row holds one row (FID 6) before each run; a script
// writes rows 1..10 as the engine writes them, between two other batches.
class GroupedRunScriptTest : public CoreDbTest {
protected:
    void SetUp() override {
        CoreDbTest::SetUp();
        prepare(kDb);
        connection.Open(connectionString(kDb));
    }

    // VALUES gives the VALUES line of some rows (else "VALUES (i,'ri',i)");
    // rows in OMIT are left out. Row 6 meets the target's row 6.
    static std::vector<std::string> script(const std::map<int, std::string>& values = {},
                                           const std::set<int>& omit = {}) {
        std::vector<std::string> lines = {"", "Alter table t_Row NOCHECK CONSTRAINT ALL", "Go", ""};
        for (int id = 1; id <= 10; ++id) {
            if (omit.contains(id)) continue;
            const std::string n = std::to_string(id);
            const auto given = values.find(id);
            lines.insert(lines.end(),
                         {"Insert into t_Row(FID,FText,FNum)",
                          given != values.end() ? given->second : "VALUES (" + n + ",'r" + n + "'," + n + ")", "Go"});
        }
        lines.insert(lines.end(), {"", "Alter table t_Row CHECK CONSTRAINT ALL", "Go"});
        return lines;
    }

    // Runs LINES on a fresh t_Row inside the item transaction, ROWSPERBATCH
    // to a request, with ANSWERS queued for the prompts; the bar's maximum
    // is the script's batch count.
    Outcome run(const std::vector<std::string>& lines, std::size_t rowsPerBatch, std::vector<ui::Answer> answers,
                bool showErr = true, const std::string& database = kDb) {
        recreate(kDb, "t_Row", "FID int NOT NULL PRIMARY KEY, FText " + textType + " NULL, FNum int NULL");
        prepare(kDb, "Insert Into t_Row Values(6, 'target', 0)");
        OrvoBIE& state = OrvoBIE::shared();
        state.ErrorFlag = 0;
        state.Options.ShowErr = showErr;
        boxes.clear();
        for (const ui::Answer answer : answers) boxes.queue(answer);
        const auto path = folder.path() / "script~.tmp";
        {
            std::ofstream out(path, std::ios::binary);
            for (const std::string& line : lines) out << line << "\r\n";
        }
        RecordingBar bar;
        bar.setMaximum(static_cast<int>(std::count(lines.begin(), lines.end(), "Go")));
        const ScriptTransaction transaction{{}, {}, rowsPerBatch};
        RunScript(connection, std::make_unique<TextReader>(path, "UTF-8"), database, true, &bar, &transaction);

        Outcome outcome;
        outcome.rows = rows(kDb, "SELECT FID, FText, FNum FROM t_Row ORDER BY FID");
        outcome.errorFlag = state.ErrorFlag;
        for (const auto& box : boxes.boxes()) outcome.boxes.push_back(std::to_string(box.style) + " " + box.text);
        outcome.showErr = state.Options.ShowErr;
        outcome.bar = bar.values;
        EXPECT_EQ(connection.Execute("Select @@TRANCOUNT").Fields(0).Value().toDouble(), 0);
        return outcome;
    }

    // The rows 1..10 of the script but those in MISSING, and the target's 6.
    static std::vector<std::string> rowsWithout(std::initializer_list<int> missing) {
        std::vector<std::string> out;
        for (int id = 1; id <= 10; ++id) {
            if (id == 6)
                out.push_back("6|target|0");
            else if (std::find(missing.begin(), missing.end(), id) == missing.end())
                out.push_back(std::to_string(id) + "|r" + std::to_string(id) + "|" + std::to_string(id));
        }
        return out;
    }

    TempDir folder;
    db::Connection connection;
    std::string textType = "varchar(20)";
};

TEST_F(GroupedRunScriptTest, WithoutFailuresGroupsLeaveWhatOneRowPerBatchLeaves) {
    const std::vector<std::string> lines = script({}, {6});
    const Outcome single = run(lines, 1, {});
    EXPECT_EQ(single.rows, rowsWithout({}));
    EXPECT_EQ(single.errorFlag, 0);
    EXPECT_TRUE(single.boxes.empty());
    EXPECT_EQ(single.bar, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (const std::size_t rowsPerBatch : {2u, 4u, 9u, 10u, 200u}) {
        const Outcome grouped = run(lines, rowsPerBatch, {});
        EXPECT_EQ(grouped.rows, single.rows) << rowsPerBatch;
        EXPECT_EQ(grouped.errorFlag, 0);
        EXPECT_TRUE(grouped.boxes.empty());
    }
}

// Row 6 fails in the middle of the second group (rows 5..8): the group is
// undone and runs row by row, so the prompt comes for row 6 alone.
TEST_F(GroupedRunScriptTest, AFailingRowInAGroupIsPromptedForAsWhenEachRowRunsAlone) {
    struct Case {
        const char* name;
        std::vector<ui::Answer> answers;
        bool showErr;
        std::vector<std::string> rows;
        std::size_t boxes;
    };
    const Case cases[] = {
        {"abort", {ui::Answer::Abort}, true, {"6|target|0"}, 1},
        {"retry", {ui::Answer::Retry}, true, rowsWithout({}), 1},
        {"ignore", {ui::Answer::Ignore}, true, rowsWithout({}), 1},
        {"silent", {}, false, rowsWithout({}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome single = run(script(), 1, c.answers, c.showErr);
        const Outcome grouped = run(script(), 4, c.answers, c.showErr);
        EXPECT_EQ(grouped, single);
        EXPECT_EQ(single.rows, c.rows);
        EXPECT_EQ(single.errorFlag, -1);
        ASSERT_EQ(single.boxes.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_NE(
                single.boxes[0].find("升级语句:\r\nInsert into t_Row(FID,FText,FNum)\r\nVALUES (6,'r6',6)\r\n语法"),
                std::string::npos)
                << single.boxes[0];
        }
    }
}

// Rows 6 and 7 fail in one group (a key the target has, a text too long):
// each is prompted for in turn; Ignore on the first silences the second,
// Abort on the second undoes everything.
TEST_F(GroupedRunScriptTest, EveryFailingRowOfAGroupGetsItsOwnPrompt) {
    const std::vector<std::string> lines = script({{7, "VALUES (7,'" + std::string(30, 'x') + "',7)"}});
    struct Case {
        std::vector<ui::Answer> answers;
        std::size_t boxes;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {{ui::Answer::Retry, ui::Answer::Retry}, 2, rowsWithout({7})},
        {{ui::Answer::Ignore}, 1, rowsWithout({7})},
        {{ui::Answer::Retry, ui::Answer::Abort}, 2, {"6|target|0"}},
    };
    for (const Case& c : cases) {
        const Outcome single = run(lines, 1, c.answers);
        EXPECT_EQ(run(lines, 4, c.answers), single);
        EXPECT_EQ(single.boxes.size(), c.boxes);
        EXPECT_EQ(single.rows, c.rows);
    }
}

TEST_F(GroupedRunScriptTest, TheBarAdvancesPerGroupNeverBackwardsAndEndsAtItsMaximum) {
    // Rows 1..4, 5..8 and 9..10 go as groups; the second fails at row 6 and
    // runs again row by row.
    EXPECT_EQ(run(script(), 4, {ui::Answer::Retry}).bar, (std::vector<int>{1, 5, 6, 7, 8, 9, 11, 12}));
    const std::vector<std::string> lines = script({}, {6});
    EXPECT_EQ(run(lines, 9, {}).bar, (std::vector<int>{1, 10, 11}));
    EXPECT_EQ(run(lines, 2, {}).bar, (std::vector<int>{1, 3, 5, 7, 9, 10, 11}));
}

// A row that alone is larger than a request may be goes alone; the rows
// around it go in groups.
TEST_F(GroupedRunScriptTest, ARowLargerThanARequestGoesAlone) {
    textType = "text";
    const std::string large(kRowGroupBytes, 'x');
    const Outcome grouped = run(script({{3, "VALUES (3,'" + large + "',3)"}}, {6}), 4, {});
    EXPECT_EQ(grouped.bar, (std::vector<int>{1, 3, 4, 8, 10, 11}));
    EXPECT_EQ(grouped.errorFlag, 0);
    EXPECT_EQ(grouped.rows.size(), 10u);
}

// An error that ends the transaction ends the script in a group as it does
// alone: nothing of the script stays, and the user is told so. The bar
// stays where the group began.
TEST_F(GroupedRunScriptTest, AnErrorThatEndsTheTransactionEndsTheScriptAsAlone) {
    const std::vector<std::string> lines = script({{3, "VALUES (3,'r3','abc')"}});
    const Outcome single = run(lines, 1, {ui::Answer::Retry});
    EXPECT_EQ(run(lines, 4, {ui::Answer::Retry}), single);
    EXPECT_EQ(single.rows, (std::vector<std::string>{"6|target|0"}));
    EXPECT_EQ(single.errorFlag, -1);
    EXPECT_EQ(run(lines, 4, {}).bar, (std::vector<int>{1}));
    ASSERT_EQ(single.boxes.size(), 1u);
    EXPECT_NE(single.boxes[0].find("系统检测到服务器已结束该部分的事务"), std::string::npos) << single.boxes[0];
}

// A database that "Use" refuses fails every batch, grouped or not.
TEST_F(GroupedRunScriptTest, ARefusedDatabaseFailsEveryBatchAsAlone) {
    const Outcome single = run(script(), 1, {}, false, "NoSuchDb");
    EXPECT_EQ(run(script(), 4, {}, false, "NoSuchDb"), single);
    EXPECT_EQ(single.errorFlag, -1);
}

}  // namespace
}  // namespace orvo::test
