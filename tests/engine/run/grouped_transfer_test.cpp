// Whole transfers with row batches grouped into requests against the same
// transfers one row per batch, on the same sample account sets: the
// targets compared table by table, the statuses, the prompts and the
// archive.
#include <map>

#include "catalogue/catalogue.h"
#include "tests/core/scoped_locale.h"
#include "tests/engine/run/engine_run_fixture.h"
#include "tests/support/account_sets.h"
#include "tests/support/table_rows.h"

namespace orvo::test {
namespace {

constexpr const char* kSource = "OrvoGroupSource";
constexpr const char* kTarget = "OrvoGroupTarget";
constexpr int kGroups = kDefaultRowsPerBatch;

enum class Mode { Replace, Append, Verify };

// The bar as an item sees it: the engine sets it to 0 at each item's start
// and its maximum after each table; the runner only moves it forwards.
class RecordingBar : public ui::ProgressBar {
public:
    struct Item {
        std::vector<int> maxima;
        int end = 0;    // the value at the item's end
        int moves = 0;  // how often the runner moved it
        bool backwards = false;
        bool operator==(const Item& o) const { return maxima == o.maxima && end == o.end; }
    };
    int value() const override { return items.empty() ? 0 : items.back().end; }
    int maximum() const override { return maximum_; }
    void setValue(int value) override {
        if (value == 0) {
            items.emplace_back();
            return;
        }
        if (items.empty()) items.emplace_back();
        Item& item = items.back();
        item.backwards = item.backwards || value < item.end || value > maximum_;
        item.end = value;
        ++item.moves;
    }
    void setMaximum(int maximum) override {
        maximum_ = maximum;
        if (items.empty()) items.emplace_back();
        items.back().maxima.push_back(maximum);
    }
    std::vector<Item> items;

private:
    int maximum_ = 0;
};

void PrintTo(const RecordingBar::Item& item, std::ostream* out) {
    *out << "end " << item.end << " moves " << item.moves << " maxima " << ::testing::PrintToString(item.maxima);
}

// What a transfer leaves behind and shows.
struct Result {
    std::map<std::string, std::vector<std::string>> tables;  // every table of the target
    std::vector<std::string> statuses;
    std::vector<std::string> boxes;
    std::string archive;
    std::vector<RecordingBar::Item> bar;
};

// Where two results differ, table by table, as a test failure.
void expectSame(const Result& grouped, const Result& single) {
    for (const auto& [table, rows] : single.tables)
        EXPECT_EQ(rowDifference(rows, grouped.tables.at(table)), std::vector<std::string>{}) << table;
    EXPECT_EQ(grouped.statuses, single.statuses);
    EXPECT_EQ(grouped.boxes, single.boxes);
    EXPECT_TRUE(grouped.archive == single.archive) << "the archives differ";
    EXPECT_EQ(grouped.bar, single.bar);
    for (const RecordingBar::Item& item : grouped.bar) EXPECT_FALSE(item.backwards) << ::testing::PrintToString(item);
}

class GroupedTransferTest : public EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.UTF-8 missing (scripts/setup makes it)";
    }

    // A fresh target, then SETUP on it. The source is loaded once per
    // program: a transfer changes nothing in it that a second one would
    // find different.
    void load(const std::string& setup = {}) {
        OrvoBIE::shared().reset();
        OrvoBIE& state = OrvoBIE::shared();
        state.AppFolder = folder.path().string() + "/";
        state.DbFilePath = state.AppFolder + "OrvoBaseIE.Sql";
        static const bool sourceLoaded = [] {
            loadAccountSet(sandbox(), kSource, AccountSet::Source);
            return true;
        }();
        (void)sourceLoaded;
        loadAccountSet(sandbox(), kTarget, AccountSet::Target);
        if (!setup.empty()) OdbcConnection(sandbox().connectionString(kTarget)).query(setup);
    }

    // Transfers ITEMS in MODE, ROWSPERBATCH to a request, with ANSWERS for
    // the prompts (none: ShowErr off), into the target as it stands.
    Result transfer(Mode mode, int rowsPerBatch, std::initializer_list<int> items,
                    std::vector<ui::Answer> answers = {}) {
        OrvoBIE::shared().SourceConn.reset();
        OrvoBIE::shared().TargetConn.reset();
        openSource(kSource);
        openTarget(kTarget);
        std::optional<db::Recordset> catalogue = OpenCatalogue();
        EXPECT_TRUE(catalogue.has_value());
        if (catalogue) LoadBaseItems(*catalogue);
        OrvoBIE& state = OrvoBIE::shared();
        state.Options.ReplaceMode = mode == Mode::Replace;
        state.Options.AppendMode = mode == Mode::Append;
        state.Options.VerifyMode = mode == Mode::Verify;
        state.Options.ShowErr = !answers.empty();
        state.Options.SaveDBFill = true;
        state.Options.RowsPerBatch = rowsPerBatch;
        for (const int item : items) state.BaseItems(item).Selected = -1;
        boxes.clear();
        for (const ui::Answer answer : answers) boxes.queue(answer);
        if (fileExists(state.DbFilePath)) deleteFile(state.DbFilePath);

        ui::MemoryStatusList statuses;
        RecordingBar progress;
        OrvoBIEAction engine;
        engine.pbOrvoBase(&progress);
        engine.lvOrvoBase(&statuses);
        engine.StartTransfering();

        Result result;
        for (const std::string& table : accountTables()) result.tables[table] = tableRows(sandbox(), kTarget, table);
        for (const auto& row : statuses.rows())
            result.statuses.push_back(std::to_string(row.icon) + " " + row.name + " " + row.status);
        for (const auto& box : boxes.boxes()) result.boxes.push_back(std::to_string(box.style) + " " + box.text);
        result.archive = bytesOf(state.DbFilePath);
        result.bar = progress.items;
        return result;
    }

    ScopedLocale locale{"zh_CN.UTF-8"};
};

TEST_F(GroupedTransferTest, EachModeLeavesTheTargetOfOneRowPerBatch) {
    // Suppliers and materials: each writes its own table and its rows of
    // the shared t_Item, whose counter is raised before the commit.
    const std::initializer_list<int> items = {1, 4};
    for (const Mode mode : {Mode::Replace, Mode::Verify}) {
        SCOPED_TRACE(static_cast<int>(mode));
        load();
        const Result single = transfer(mode, 1, items);
        load();
        const Result grouped = transfer(mode, kGroups, items);
        expectSame(grouped, single);
        for (const std::string& status : single.statuses) EXPECT_EQ(status[0], '2') << status;
        // Every item's bar ends full, in fewer steps when grouped.
        ASSERT_EQ(grouped.bar.size(), single.bar.size());
        for (std::size_t i = 0; i < single.bar.size(); ++i) {
            EXPECT_EQ(single.bar[i].end, single.bar[i].maxima.back()) << i;
            EXPECT_LT(grouped.bar[i].moves, single.bar[i].moves) << i;
        }
    }
}

TEST_F(GroupedTransferTest, AppendLeavesTheTargetOfOneRowPerBatchAndASecondRunChangesNothing) {
    const std::initializer_list<int> items = {1, 4};
    load();
    const Result single = transfer(Mode::Append, 1, items);
    load();
    const Result grouped = transfer(Mode::Append, kGroups, items);
    expectSame(grouped, single);
    const Result again = transfer(Mode::Append, kGroups, items);
    EXPECT_EQ(again.tables, grouped.tables);
    for (const std::string& status : again.statuses) EXPECT_EQ(status[0], '2') << status;
}

// The target's t_Item row of the seventh supplier belongs to a customer, so
// replacing the suppliers' items fails on its key in the middle of a group.
TEST_F(GroupedTransferTest, AFailingRowInTheMiddleOfAGroupEndsAsOneRowPerBatchEnds) {
    const std::string block = "UPDATE t_Item SET FItemClassID = 1 WHERE FItemID = 707";
    struct Case {
        const char* name;
        std::vector<ui::Answer> answers;
        const char* status;
    };
    const Case cases[] = {
        {"abort", {ui::Answer::Abort}, "3 供应商资料 错误发生，传输中止，已全部回滚，目标数据库未改动"},
        {"retry", {ui::Answer::Retry}, "3 供应商资料 传输完毕，但有遗漏：1 行未能传入"},
        {"ignore", {ui::Answer::Ignore}, "3 供应商资料 传输完毕，但有遗漏：1 行未能传入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(block);
        const std::vector<std::string> suppliersBefore = tableRows(sandbox(), kTarget, "t_Supplier");
        const Result single = transfer(Mode::Replace, 1, {1, 3}, c.answers);
        load(block);
        const Result grouped = transfer(Mode::Replace, kGroups, {1, 3}, c.answers);
        expectSame(grouped, single);
        ASSERT_EQ(single.statuses.size(), 2u);
        EXPECT_EQ(single.statuses[0], c.status);
        EXPECT_EQ(single.statuses[1], "2 仓库资料 传输完毕");
        ASSERT_EQ(single.boxes.size(), 1u);
        EXPECT_NE(single.boxes[0].find("VALUES (707,"), std::string::npos) << single.boxes[0];
        if (c.answers.front() == ui::Answer::Abort) {
            EXPECT_EQ(single.tables.at("t_Supplier"), suppliersBefore);
        } else {
            // Only that row is missing: the supplier's item is the target's
            // customer, every other supplier item is the source's.
            const auto sourceItems = tableRows(sandbox(), kSource, "t_Item", " WHERE FItemClassID = 8");
            const auto targetItems = tableRows(sandbox(), kTarget, "t_Item", " WHERE FItemClassID = 8");
            const auto missing = rowDifference(sourceItems, targetItems);
            ASSERT_EQ(missing.size(), 1u) << ::testing::PrintToString(missing);
        }
    }
}

}  // namespace
}  // namespace orvo::test
