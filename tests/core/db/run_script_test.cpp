#include "core/run_script.h"

#include <fstream>

#include "core/ui/console_ui.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/core/scoped_locale.h"

namespace orvo::test {
namespace {

class RunScriptTest : public CoreDbTest {
protected:
    void SetUp() override {
        CoreDbTest::SetUp();
        recreate("OrvoScript", "t_Log", "FStep int NOT NULL, FText varchar(80) NULL");
        connection.Open(connectionString("OrvoScript"));
        OrvoBIE::shared().Options.ShowErr = true;
    }

    // Writes LINES (each ended by CR LF) as a UTF-8 script and runs it.
    void run(const std::vector<std::string>& lines, const std::string& database = "OrvoScript",
             bool showProgress = false, ui::ProgressBar* bar = nullptr) {
        const auto path = folder.path() / "script~.tmp";
        {
            std::ofstream out(path, std::ios::binary);
            for (const std::string& line : lines) out << line << "\r\n";
        }
        RunScript(connection, std::make_unique<TextReader>(path, "UTF-8"), database, showProgress, bar);
    }

    std::vector<std::string> logged() { return rows("OrvoScript", "SELECT FStep FROM t_Log ORDER BY FStep"); }

    static std::string insert(int step) { return "Insert Into t_Log (FStep) Values(" + std::to_string(step) + ")"; }
    static std::string failing() { return "Insert Into t_Missing (FStep) Values(0)"; }

    TempDir folder;
    db::Connection connection;
};

TEST_F(RunScriptTest, WithoutGoNothingRuns) {
    OrvoBIE::shared().ErrorFlag = 0;
    run({insert(1), failing()});
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RunScriptTest, GoLinesEndBatchesAndTextAfterTheLastGoNeverRuns) {
    run({insert(1), "  go  ", insert(2), "Go", "GO;", insert(3), "--GO", "GO 2", "GO", insert(4), "--GO"});
    EXPECT_EQ(logged(), (std::vector<std::string>{"1", "2"}));
    // "GO;", "--GO" and "GO 2" stayed in the third batch, which failed on them.
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("升级语句:\r\nGO;\r\nInsert Into t_Log (FStep) Values(3)\r\n--GO\r\nGO 2\r\n语法"),
              std::string::npos)
        << boxes.boxes()[0].text;
}

// The empty batch goes to the driver like any other; FreeTDS refuses it, so
// it counts as a failed batch and its prompt shows no statements.
TEST_F(RunScriptTest, TwoGoLinesInARowRunAnEmptyBatch) {
    boxes.queue(ui::Answer::Retry);
    run({insert(1), "GO", "GO", insert(2), "GO"});
    EXPECT_EQ(logged(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("\r\n升级语句:\r\n语法可能有问题，请仔细校正!\r\n"), std::string::npos)
        << boxes.boxes()[0].text;
}

TEST_F(RunScriptTest, LinesLoseLeadingAndTrailingBlanksButNotTabs) {
    run({"   Insert Into t_Log (FStep, FText)", "      Values(1, 'a   ", "   b')   ", "GO",
         "Insert Into t_Log (FStep, FText) Values(2, '\tc')", "GO"});
    EXPECT_EQ(rows("OrvoScript", "SELECT FText FROM t_Log ORDER BY FStep"),
              (std::vector<std::string>{"a\r\nb", "\tc"}));
}

TEST_F(RunScriptTest, TheErrorPromptIsExactAndAbortStopsTheScript) {
    boxes.queue(ui::Answer::Abort);
    run({insert(1), "GO", "  " + failing(), "GO", insert(3), "GO"});
    EXPECT_EQ(logged(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    EXPECT_FALSE(OrvoBIE::shared().Pending.isSet());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const auto& box = boxes.boxes()[0];
    EXPECT_EQ(box.title, "Brenmar提示：");
    EXPECT_EQ(box.style, 50);
    EXPECT_EQ(box.text,
              "系统提示:有错误发生! \r\n"
              "错误原因:[FreeTDS][SQL Server]Invalid object name 't_Missing'.\r\n"
              "错误来源:ODBC SQLExecDirectW\r\n"
              "升级语句:\r\n"
              "Insert Into t_Missing (FStep) Values(0)\r\n"
              "语法可能有问题，请仔细校正!\r\n"
              "按[放弃(A)键]，系统将退出该部分的基础资料引入引出\r\n"
              "按[重试(R)键]，系统将提示错误信息，继续该部分的基础资料引入引出\r\n"
              "按[忽略(I)键]，系统将忽略错误，并且不再提示错误信息，继续该部分的基础资料引入引出\r\n");
}

TEST_F(RunScriptTest, RetryGoesOnAndPromptsAgainIgnoreStopsPrompting) {
    boxes.queue(ui::Answer::Retry);
    boxes.queue(ui::Answer::Ignore);
    run({failing(), "GO", insert(1), "GO", failing(), "GO", failing(), "GO", insert(2), "GO"});
    EXPECT_EQ(logged(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_FALSE(OrvoBIE::shared().Options.ShowErr);
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);

    run({failing(), "GO"});  // a later script stays silent
    EXPECT_EQ(boxes.boxes().size(), 2u);
}

TEST_F(RunScriptTest, ARejectedDatabaseFailsEveryBatchEvenWhenTheBatchSucceeds) {
    OrvoBIE::shared().Options.ShowErr = false;
    run({insert(1), "GO", insert(2), "GO"}, "NoSuchDb");
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(logged(), (std::vector<std::string>{"1", "2"}));  // the batch itself ran, on the current database
}

TEST_F(RunScriptTest, WhenTheUseAndTheBatchBothFailThePromptShowsTheBatchsFailure) {
    boxes.queue(ui::Answer::Retry);
    run({failing(), "GO"}, "NoSuchDb");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("错误原因:[FreeTDS][SQL Server]Invalid object name 't_Missing'.\r\n"),
              std::string::npos)
        << boxes.boxes()[0].text;
    EXPECT_EQ(boxes.boxes()[0].text.find("NoSuchDb"), std::string::npos);
}

TEST_F(RunScriptTest, TheUseStatementBracketsTheName) {
    recreate("Orvo Space", "t_Log", "FStep int NOT NULL");
    run({insert(7), "GO"}, "Orvo Space");
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    EXPECT_EQ(rows("Orvo Space", "SELECT FStep FROM t_Log"), (std::vector<std::string>{"7"}));
    EXPECT_TRUE(logged().empty());

    run({"GO"}, "OrvoScript]; DROP TABLE t_Log; --");
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    EXPECT_TRUE(logged().empty());  // t_Log still exists
}

TEST_F(RunScriptTest, ProgressAdvancesPerBatchUpToTheMaximumAndPumpsEvents) {
    ui::CountingProgressBar bar;
    bar.setMaximum(2);
    run({insert(1), "GO", insert(2), "GO", insert(3), "GO"}, "OrvoScript", true, &bar);
    EXPECT_EQ(bar.value(), 2);
    EXPECT_EQ(pump.count(), 2);

    ui::CountingProgressBar still;
    run({insert(4), "GO"}, "OrvoScript", true, &still);
    EXPECT_EQ(still.value(), 0);
    EXPECT_EQ(pump.count(), 2);

    ui::CountingProgressBar hidden;
    hidden.setMaximum(5);
    run({insert(5), "GO"}, "OrvoScript", false, &hidden);
    EXPECT_EQ(hidden.value(), 0);
}

TEST_F(RunScriptTest, AScriptInTheLocalesCodeSetArrivesAsUnicodeText) {
    for (const char* name : {"zh_CN.GBK", "zh_CN.UTF-8"}) {
        ScopedLocale locale(name);
        ASSERT_TRUE(locale.ok()) << "locale " << name << " missing (scripts/setup makes it)";
        const auto path = folder.path() / "物料~.tmp";
        {
            TextWriter writer(path, TextWriter::Mode::Write);
            writer.WriteLine(std::string("Insert Into t_Log (FStep, FText) Values(1, '物料") + name + "')");
            writer.WriteLine("GO");
            writer.Close();
        }
        RunScript(connection, std::make_unique<TextReader>(path), "OrvoScript", false, nullptr);
        EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
        EXPECT_EQ(rows("OrvoScript", "SELECT FText FROM t_Log"), (std::vector<std::string>{std::string("物料") + name}));
        OdbcConnection(sandbox().connectionString("OrvoScript")).query("DELETE FROM t_Log");
    }
}

TEST_F(RunScriptTest, NoReaderReturnsAtOnce) {
    OrvoBIE::shared().ErrorFlag = -1;
    RunScript(connection, nullptr, "OrvoScript", false, nullptr);
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
}

}  // namespace
}  // namespace orvo::test
