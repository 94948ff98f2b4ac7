#include <algorithm>
#include <stdexcept>

#include "tests/core/scoped_locale.h"
#include "tests/engine/run/engine_run_fixture.h"

namespace orvo::test {
namespace {

// The run's loop over hand-filled items on small tables, seen through the
// archive that it leaves (replace mode, SaveDBFill).
class TransferRunTest : public EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.GBK missing (scripts/setup makes it)";
        for (const char* database : {"OrvoLoopSource", "OrvoLoopTarget"}) {
            recreate(database, "t_SystemProfile",
                     "FCategory varchar(30) NOT NULL, FKey varchar(50) NOT NULL, "
                     "FValue varchar(255) NULL");
            prepare(database, "Insert Into t_SystemProfile Values('Base', 'Version', '8.1')");
            for (const char* table : {"t_A", "t_B", "t_C", "t_D", "t_Z"})
                recreate(database, table, "FID int NOT NULL, FX int NULL");
        }
        openSource("OrvoLoopSource");
        openTarget("OrvoLoopTarget");
        OrvoBIE& state = OrvoBIE::shared();
        state.Options.ReplaceMode = true;
        state.Options.SaveDBFill = true;
    }

    static BaseItemInfo item(const char* name, const char* master, const char* action, const char* slaves,
                             const char* slaveActions) {
        BaseItemInfo info;
        info.Selected = -1;
        info.FName = name;
        info.FMaster = master;
        info.FMasterAction = action;
        info.FSlave = slaves;
        info.FSlaveAction = slaveActions;
        return info;
    }

    void setItems(const std::vector<BaseItemInfo>& items) {
        BaseItemArray& array = OrvoBIE::shared().BaseItems;
        array.resize(static_cast<std::int16_t>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) array(static_cast<int>(i + 1)) = items[i];
    }

    // The archive's "Delete" statements, in order.
    std::vector<std::string> deletes() {
        std::vector<std::string> found;
        const std::string archive = readTextFile(OrvoBIE::shared().DbFilePath);
        for (std::size_t at = archive.find("\r\nDelete "); at != std::string::npos;
             at = archive.find("\r\nDelete ", at + 2))
            found.push_back(archive.substr(at + 2, archive.find("\r\n", at + 2) - at - 2));
        return found;
    }

    ScopedLocale locale{"zh_CN.GBK"};
};

// A condition becomes " Where " + condition; a blank one no clause. The
// slave lists are taken slot by slot: a short condition list leaves the
// remaining slaves unfiltered; blanks around a table's name are no part of
// the name.
TEST_F(TransferRunTest, EachTableGetsItsSlotsWhereClause) {
    BaseItemInfo skipped = item("乙", "t_Z", " ", "", "");
    skipped.Selected = 0;
    setItems({item(" 甲 ", "t_A", " FID>0 ", "t_B,t_C, t_D", "FX=1"), skipped, item("丙", " t_C ", "  ", "", "")});
    action.StartTransfering();
    EXPECT_EQ(deletes(), (std::vector<std::string>{"Delete t_A Where FID>0", "Delete t_B Where FX=1", "Delete t_C",
                                                   "Delete t_D", "Delete t_C"}));
    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.rows()[0].name, " 甲 ");
    EXPECT_EQ(list.rows()[1].name, "丙");
    EXPECT_EQ(list.lastVisible(), 1);
    // The scripts were AppFolder + the trimmed name + "~.tmp", and are gone.
    const auto files = listFiles(folder.path());
    EXPECT_EQ(files.size(), 1u);
    EXPECT_TRUE(
        std::none_of(files.begin(), files.end(), [](const auto& path) { return path.string().ends_with("~.tmp"); }));
}

// Without a selected item the run still runs both fixed batches and adds
// no row.
TEST_F(TransferRunTest, NoItemSelected) {
    recreate("OrvoLoopTarget", "t_SubMessage", "FInterID int NOT NULL, FID varchar(10) NULL, FTypeID int NULL");
    prepare("OrvoLoopTarget", "Insert Into t_SubMessage Values(6, 'ZT01', 310)");
    for (const char* partner : {"t_Supplier", "t_Organization"}) {
        recreate("OrvoLoopTarget", partner, "FItemID int NOT NULL, FStatus int NULL");
        prepare("OrvoLoopTarget", std::string("Insert Into ") + partner + " Values(1, 0)");
    }
    BaseItemInfo unselected = item("甲", "t_A", "", "", "");
    unselected.Selected = 0;
    setItems({unselected});
    action.StartTransfering();
    EXPECT_TRUE(list.rows().empty());
    EXPECT_EQ(pump.count(), 0);
    EXPECT_TRUE(listFiles(folder.path()).empty());
    EXPECT_EQ(rows("OrvoLoopTarget", "SELECT FStatus FROM t_Supplier"), (std::vector<std::string>{"6"}));
    EXPECT_EQ(rows("OrvoLoopTarget", "SELECT FStatus FROM t_Organization"), (std::vector<std::string>{"6"}));
}

// A progress bar that fails once, in the middle of an item's script, with
// an error that no routine expects (a programming error).
class BreakingProgressBar : public ui::CountingProgressBar {
public:
    void setValue(int value) override {
        if (value == 3 && !broken_) {
            broken_ = true;
            throw std::out_of_range("progress value 3");
        }
        ui::CountingProgressBar::setValue(value);
    }

private:
    bool broken_ = false;
};

// A programming error inside an item is not passed over as a skipped step:
// the item fails with an internal-error message, what its script had done
// is rolled back, the run is marked failed, and the next item still runs.
TEST_F(TransferRunTest, AProgrammingErrorFailsTheItemAndIsNeverReportedAsSuccess) {
    BreakingProgressBar breaking;
    action.pbOrvoBase(&breaking);
    prepare("OrvoLoopSource",
            "Insert Into t_A Values(1, 10)\nInsert Into t_A Values(2, 20)\n"
            "Insert Into t_B Values(3, 30)");
    prepare("OrvoLoopTarget", "Insert Into t_A Values(9, 90)");
    setItems({item("甲", "t_A", "", "", ""), item("乙", "t_B", "", "", "")});
    action.StartTransfering();

    ASSERT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(list.rows()[0].icon, ui::icon::ExecFail);
    EXPECT_EQ(list.rows()[0].status, "错误发生，传输中止，已全部回滚，目标数据库未改动");
    EXPECT_EQ(list.rows()[1].icon, ui::icon::ExecOK);
    EXPECT_TRUE(action.outcome().internalError);
    EXPECT_FALSE(action.outcome().clean());
    EXPECT_EQ(action.outcome().items.at(0).status, engine::ItemStatus::RolledBack);
    EXPECT_EQ(rows("OrvoLoopTarget", "SELECT FID, FX FROM t_A"), (std::vector<std::string>{"9|90"}));
    EXPECT_EQ(rows("OrvoLoopTarget", "SELECT FID, FX FROM t_B"), (std::vector<std::string>{"3|30"}));
    std::string texts;
    for (const auto& box : boxes.boxes()) texts += box.text + "\n";
    EXPECT_NE(texts.find("系统内部错误：progress value 3\r\n该部分的基础资料引入引出已中止，其改动均未保留。"),
              std::string::npos)
        << texts;
}

}  // namespace
}  // namespace orvo::test
