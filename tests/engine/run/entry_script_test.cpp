#include "tests/core/scoped_locale.h"
#include "tests/engine/run/engine_run_fixture.h"

namespace orvo::test {
namespace {

class EntryScriptTest : public EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        ASSERT_TRUE(locale.ok()) << "locale zh_CN.GBK missing (scripts/setup makes it)";
        recreate("OrvoEntry", "t_Unit", "FUnitID int NOT NULL, FName varchar(20) NULL");
        prepare("OrvoEntry", "Insert Into t_Unit Values(1, '旧')");
        openTarget("OrvoEntry");
    }

    std::vector<std::string> units() { return rows("OrvoEntry", "SELECT FUnitID, FName FROM t_Unit ORDER BY FUnitID"); }

    ScopedLocale locale{"zh_CN.GBK"};
};

TEST_F(EntryScriptTest, TheArchiveHoldsEveryScriptAsWrittenOnlyWithSaveDBFill) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save);
        OrvoBIE& state = OrvoBIE::shared();
        state.Options.SaveDBFill = save;
        const std::string good = writeScript("计量单位", {"Insert Into t_Unit Values(2, '个')", "GO", "  --GO  "});
        const std::string failing = writeScript("供应商资料", {"Insert Into t_Missing Values(3)", "GO"});
        const std::string expected = bytesOf(good) + bytesOf(failing);

        bar.setMaximum(5);
        bar.setValue(0);
        action.RunEntryScript(good);
        EXPECT_EQ(state.ErrorFlag, 0);
        EXPECT_EQ(bar.value(), 1);
        action.RunEntryScript(failing);
        EXPECT_EQ(state.ErrorFlag, -1);

        EXPECT_FALSE(fileExists(good));
        EXPECT_FALSE(fileExists(failing));
        if (save)
            EXPECT_EQ(bytesOf(state.DbFilePath), expected);
        else
            EXPECT_FALSE(fileExists(state.DbFilePath));
        EXPECT_EQ(units(), (std::vector<std::string>{"1|旧", "2|个"}));
        prepare("OrvoEntry", "Delete From t_Unit Where FUnitID = 2");
        state.ErrorFlag = 0;
    }
}

// Abort ends the item: what its batches did is undone, and the script is
// still archived and deleted.
TEST_F(EntryScriptTest, AnAbortedScriptLeavesTheTargetAsItWasAndIsArchived) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.ShowErr = true;
    state.Options.SaveDBFill = true;
    boxes.queue(ui::Answer::Abort);
    const std::string script =
        writeScript("计量单位", {"Delete From t_Unit", "GO", "Insert Into t_Unit Values(2, '个')", "GO",
                                 "Insert Into t_Missing Values(3)", "GO", "Insert Into t_Unit Values(4, '箱')", "GO"});
    const std::string written = bytesOf(script);
    action.RunEntryScript(script);
    EXPECT_EQ(state.ErrorFlag, -1);
    EXPECT_EQ(units(), (std::vector<std::string>{"1|旧"}));
    EXPECT_EQ(bytesOf(state.DbFilePath), written);
    EXPECT_FALSE(fileExists(script));
}

TEST_F(EntryScriptTest, AScriptThatCannotBeOpenedRunsNothing) {
    OrvoBIE& state = OrvoBIE::shared();
    action.RunEntryScript(state.AppFolder + "无此项~.tmp");
    EXPECT_EQ(state.ErrorFlag, 0);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(fileExists(state.DbFilePath));
}

// A target connection that is closed (or missing) lets no batch run; the
// item fails and its script is still archived.
TEST_F(EntryScriptTest, AClosedTargetFailsTheItemAndStillArchivesIt) {
    OrvoBIE& state = OrvoBIE::shared();
    state.Options.SaveDBFill = true;
    state.TargetConn->Close();
    const std::string script = writeScript("计量单位", {"Insert Into t_Unit Values(2, '个')", "GO"});
    const std::string written = bytesOf(script);
    action.RunEntryScript(script);
    EXPECT_EQ(state.ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("系统在执行[BEGIN TRANSACTION]时发生错误！"), std::string::npos);
    EXPECT_EQ(units(), (std::vector<std::string>{"1|旧"}));
    EXPECT_EQ(bytesOf(state.DbFilePath), written);
    EXPECT_FALSE(fileExists(script));
}

}  // namespace
}  // namespace orvo::test
