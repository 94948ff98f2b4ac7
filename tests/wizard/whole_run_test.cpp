// A user's whole run from Show against the sample account sets: the
// connection boxes filled on steps 1 and 2, replace kept on step 3, grid
// rows ticked on step 4 with a prerequisite that the propagation adds, the
// summary, Finish and the progress dialog's run to its end; then the target
// database read back through the test client. And the same way ended by
// Cancel on the summary, which writes nothing.
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <filesystem>
#include <set>

#include "core/app_folder.h"
#include "core/orvo_bie.h"
#include "core/text_file.h"
#include "face/orvo_base_ie_face.h"
#include "tests/core/scoped_locale.h"
#include "tests/support/account_sets.h"
#include "tests/support/qt/user_run.h"
#include "tests/support/table_rows.h"
#include "tests/wizard/wizard_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kSource = "OrvoWholeSource";
constexpr const char* kTarget = "OrvoWholeTarget";

using TableRows = std::map<std::string, std::vector<std::string>>;

class WholeRun : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.UTF-8 missing (scripts/setup makes it)";
        loadAccountSet(sharedSandbox(), kSource, AccountSet::Source);
        loadAccountSet(sharedSandbox(), kTarget, AccountSet::Target);
        // The wizard's folder is the test program's; an archive left there
        // by an earlier run must not pass for this run's.
        folder = writableAppFolder();
        std::filesystem::remove(folder + kDefaultArchiveName);
        std::filesystem::remove(folder + kReportFileName);

        run.source = {server(), kSource, "sa", sharedSandbox().password()};
        run.target = {server(), kTarget, "sa", sharedSandbox().password()};
        run.ticks = {1, 5};
        run.stepDone = [this](QWidget& wizard, int step) {
            steps.push_back(step);
            if (step == 4) ticked = tickedRows(wizard);
            if (step == 5) summary = wizard.findChild<QTextEdit*>("txtSum")->toPlainText().toStdString();
        };
        run.runEnded = [this](QWidget& dialog) {
            const auto* list = dialog.findChild<QTreeWidget*>("lvTransReport");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                statuses.push_back(list->topLevelItem(i)->text(1).toStdString() + "|" +
                                   list->topLevelItem(i)->text(2).toStdString());
            targetLabel = dialog.findChild<QLabel*>("lblDBDes")->text().toStdString();
        };
    }

    std::vector<std::string> runFromShow() {
        return driveUserRun(run, [] { OrvoBaseIEpFace().Show(); });
    }

    static std::set<int> tickedRows(QWidget& wizard) {
        const auto* grid = wizard.findChild<QTableWidget*>("vaOrvoBase");
        std::set<int> rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, 0)->checkState() == Qt::Checked) rows.insert(row + 1);
        return rows;
    }

    // TABLES of the target, filtered as each names it.
    static TableRows targetRows(const std::vector<ItemTable>& tables) {
        TableRows rows;
        for (const ItemTable& t : tables)
            rows[std::string(t.table) + t.where] = tableRows(sharedSandbox(), kTarget, t.table, t.where);
        return rows;
    }

    // The rows in which source and target differ in T.
    static std::vector<std::string> sourceAndTarget(const ItemTable& t) {
        return rowDifference(tableRows(sharedSandbox(), kSource, t.table, t.where),
                             tableRows(sharedSandbox(), kTarget, t.table, t.where));
    }

    static void expectSameRows(const TableRows& before, const TableRows& after) {
        for (const auto& [table, rows] : before)
            EXPECT_EQ(rowDifference(rows, after.at(table)), std::vector<std::string>{}) << table;
    }

    std::string boxTexts() const {
        std::string all;
        for (const auto& box : boxes.boxes()) all += box.text + "\n----\n";
        return all;
    }

    ScopedLocale locale{"zh_CN.UTF-8"};
    std::string folder;
    UserRun run;
    std::vector<int> steps;
    std::set<int> ticked;
    std::string summary;
    std::vector<std::string> statuses;
    std::string targetLabel;
};

// Items 1 (suppliers) and 5 (bills of material) ticked; 5 needs 4
// (materials), which needs 8 (units) and 9 (accounts), and 9 needs 8: the
// propagation ticks the whole chain, the summary lists it and the run
// transfers it. Item 3 (stocks) and the customers are not chosen.
TEST_F(WholeRun, TheTickedItemsAndTheirPrerequisitesEndAsTheSourceHasThem) {
    const std::vector<ItemTable> unchosen = {
        {"t_Stock", ""}, {"t_Organization", ""}, {"t_Item", " WHERE FItemClassID IN (1, 2, 3, 5, 6)"}};
    const TableRows before = targetRows(unchosen);
    // Each chosen table differs before the run, so that the run must write it.
    for (const int item : {1, 4, 5, 8, 9})
        for (const ItemTable& t : itemTables(item))
            ASSERT_NE(sourceAndTarget(t), std::vector<std::string>{}) << t.table << t.where;

    EXPECT_EQ(runFromShow(), std::vector<std::string>{}) << boxTexts();

    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ticked, (std::set<int>{1, 4, 5, 8, 9}));
    EXPECT_TRUE(summary.ends_with(
        "基础资料的引入引出：\n(1).供应商资料\n(4).物料资料 \n(5).BOM单\n(8).计量单位\n(9).会计科目\n\n"
        "数据传输方式：覆盖式传输\n先删除目标数据库中这些项目的全部行（有筛选条件的只删除符合条件的行），"
        "再写入数据库源的行；仅在目标数据库中存在的行将丢失。\n"))
        << summary;
    EXPECT_EQ(statuses, (std::vector<std::string>{"供应商资料|传输完毕", "物料资料|传输完毕", "BOM单|传输完毕",
                                                  "计量单位|传输完毕", "会计科目|传输完毕"}));
    EXPECT_EQ(targetLabel, "目标数据库：[" + server() + "]" + kTarget);
    // The one question: whether the catalogue may be installed in the
    // source, answered Yes.
    ASSERT_EQ(boxes.boxes().size(), 1u) << boxTexts();
    EXPECT_TRUE(boxes.boxes()[0].text.ends_with("要现在写入源数据库吗？")) << boxTexts();

    for (const int item : {1, 4, 5, 8, 9})
        for (const ItemTable& t : itemTables(item))
            EXPECT_EQ(sourceAndTarget(t), std::vector<std::string>{}) << t.table << t.where;
    expectSameRows(before, targetRows(unchosen));

    // The archive, kept by default, holds the chosen items' scripts only.
    const std::string archivePath = folder + kDefaultArchiveName;
    ASSERT_TRUE(fileExists(archivePath));
    const std::string archive = readTextFile(archivePath);
    for (const char* script :
         {"Delete t_Supplier", "Delete t_ICItem", "Delete ICBOM", "Delete t_MeasureUnit", "Delete t_Account"})
        EXPECT_NE(archive.find(script), std::string::npos) << script;
    EXPECT_EQ(archive.find("Delete t_Stock"), std::string::npos);
    EXPECT_FALSE(fileExists(folder + kReportFileName));
    EXPECT_EQ(OrvoBIE::shared().TargetConn, nullptr);
    EXPECT_EQ(stored("DDatabase"), kTarget);
}

// Cancel on the summary: no progress dialog, nothing written on the
// target, no archive; the report stays for the next run to delete.
TEST_F(WholeRun, CancelOnTheSummaryWritesNothing) {
    run.finish = false;
    std::vector<ItemTable> everything;
    for (const std::string& table : accountTables()) everything.push_back({table.c_str(), ""});
    const TableRows before = targetRows(everything);

    EXPECT_EQ(runFromShow(), std::vector<std::string>{}) << boxTexts();

    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_NE(summary.find("(4).物料资料 \n(5).BOM单\n(8).计量单位\n(9).会计科目\n"), std::string::npos) << summary;
    EXPECT_TRUE(statuses.empty());
    expectSameRows(before, targetRows(everything));
    EXPECT_FALSE(fileExists(folder + kDefaultArchiveName));
    EXPECT_TRUE(fileExists(folder + kReportFileName));
}

}  // namespace
}  // namespace orvo::test
