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
             bool showProgress = false, ui::ProgressBar* bar = nullptr,
             const ScriptTransaction* transaction = nullptr) {
        const auto path = folder.path() / "script~.tmp";
        {
            std::ofstream out(path, std::ios::binary);
            for (const std::string& line : lines) out << line << "\r\n";
        }
        RunScript(connection, std::make_unique<TextReader>(path, "UTF-8"), database, showProgress, bar, transaction);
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
    EXPECT_NE(
        boxes.boxes()[0].text.find("升级语句:\r\nGO;\r\nInsert Into t_Log (FStep) Values(3)\r\n--GO\r\nGO 2\r\n语法"),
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
        EXPECT_EQ(rows("OrvoScript", "SELECT FText FROM t_Log"),
                  (std::vector<std::string>{std::string("物料") + name}));
        OdbcConnection(sandbox().connectionString("OrvoScript")).query("DELETE FROM t_Log");
    }
}

TEST_F(RunScriptTest, NoReaderReturnsAtOnce) {
    OrvoBIE::shared().ErrorFlag = -1;
    RunScript(connection, nullptr, "OrvoScript", false, nullptr);
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
}

// The runner's transaction around an item's script: t_Idt has an identity
// column that the scripts switch IDENTITY_INSERT on for.
class TransactionalRunScriptTest : public RunScriptTest {
protected:
    void SetUp() override {
        RunScriptTest::SetUp();
        recreate("OrvoScript", "t_Idt", "FID int IDENTITY(1,1) NOT NULL, FText varchar(10) NULL");
        prepare("OrvoScript", "Insert Into t_Idt (FText) Values('old')");
    }

    void runInTransaction(const std::vector<std::string>& lines) {
        const ScriptTransaction transaction{{"t_Idt"}, {}};
        run(lines, "OrvoScript", false, nullptr, &transaction);
    }

    std::vector<std::string> identityRows() { return rows("OrvoScript", "SELECT FID, FText FROM t_Idt ORDER BY FID"); }

    // The runner's session is left outside any transaction and with
    // IDENTITY_INSERT off (an explicit identity value is refused).
    void expectSessionClean() {
        EXPECT_EQ(connection.Execute("Select @@TRANCOUNT").Fields(0).Value().toDouble(), 0);
        try {
            connection.Execute("Insert Into t_Idt (FID, FText) Values(99, 'probe')");
            ADD_FAILURE() << "IDENTITY_INSERT is still on for t_Idt";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), 544) << failure.description();
        }
    }

    static std::string identityOn() { return "SET IDENTITY_INSERT t_Idt ON"; }
    static std::string explicitIdentity(int id) {
        return "Insert Into t_Idt (FID, FText) Values(" + std::to_string(id) + ", 'new')";
    }
};

// The connection starts on another database: the switch comes before the
// transaction, since the batches' own "Use" must not change it inside.
TEST_F(TransactionalRunScriptTest, EveryBatchCommitsTogether) {
    connection.Execute("Use master");
    runInTransaction({"Delete From t_Idt", "GO", identityOn(), explicitIdentity(5), "SET IDENTITY_INSERT t_Idt OFF",
                      "GO", insert(1), "GO"});
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    EXPECT_TRUE(boxes.boxes().empty());
    // Read through another session: committed.
    EXPECT_EQ(identityRows(), (std::vector<std::string>{"5|new"}));
    EXPECT_EQ(logged(), (std::vector<std::string>{"1"}));
    expectSessionClean();
}

TEST_F(TransactionalRunScriptTest, AbortRollsBackTheWholeScriptAndSwitchesIdentityInsertOff) {
    boxes.queue(ui::Answer::Abort);
    runInTransaction({"Delete From t_Idt", "GO", identityOn(), "GO", explicitIdentity(7), "GO", insert(1), "GO",
                      failing(), "GO", insert(2), "GO"});
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, 50);
    EXPECT_EQ(identityRows(), (std::vector<std::string>{"1|old"}));
    EXPECT_TRUE(logged().empty());
    EXPECT_FALSE(OrvoBIE::shared().Pending.isSet());
    expectSessionClean();
}

TEST_F(TransactionalRunScriptTest, RetryAndSilentFailuresGoOnInsideTheTransactionAndCommit) {
    for (const bool showErr : {true, false}) {
        SCOPED_TRACE(showErr);
        OrvoBIE::shared().Options.ShowErr = showErr;
        OrvoBIE::shared().ErrorFlag = 0;
        boxes.clear();
        boxes.queue(ui::Answer::Retry);
        runInTransaction({insert(1), "GO", failing(), "GO", insert(2), "GO"});
        EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
        EXPECT_EQ(boxes.boxes().size(), showErr ? 1u : 0u);
        EXPECT_EQ(logged(), (std::vector<std::string>{"1", "2"}));
        expectSessionClean();
        OdbcConnection(sandbox().connectionString("OrvoScript")).query("DELETE FROM t_Log");
    }
}

// Once the server has ended the transaction, a later batch would change the
// target for good: the script ends there, with the failure's details.
TEST_F(TransactionalRunScriptTest, ATransactionEndedInAFailedBatchEndsTheScript) {
    runInTransaction({identityOn(), insert(1), "GO", "ROLLBACK TRANSACTION", failing(), "GO", insert(2), "GO"});
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    EXPECT_TRUE(logged().empty());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, 64);
    EXPECT_EQ(boxes.boxes()[0].text,
              "系统发生错误!\r\n"
              "错误原因:[FreeTDS][SQL Server]Invalid object name 't_Missing'.\r\n"
              "错误来源:ODBC SQLExecDirectW\r\n"
              "系统检测到服务器已结束该部分的事务：该部分已执行的全部语句均已回滚，其数据一条也未保留。该部分的基础资料"
              "引入引出已中止!");
    expectSessionClean();
}

TEST_F(TransactionalRunScriptTest, ATransactionEndedByASucceedingBatchIsReportedAtTheEnd) {
    runInTransaction({insert(1), "GO", "COMMIT TRANSACTION", "GO", insert(2), "GO"});
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "系统检测到服务器已结束该部分的事务，该部分的基础资料引入引出已中止!");
    EXPECT_EQ(logged(), (std::vector<std::string>{"1", "2"}));
    expectSessionClean();
}

TEST_F(TransactionalRunScriptTest, ATransactionThatCannotBeginRunsNothing) {
    db::Connection closed;
    const auto path = folder.path() / "script~.tmp";
    {
        std::ofstream out(path, std::ios::binary);
        out << insert(1) << "\r\nGO\r\n";
    }
    const ScriptTransaction transaction{{"t_Idt"}, {}};
    RunScript(closed, std::make_unique<TextReader>(path, "UTF-8"), "OrvoScript", false, nullptr, &transaction);
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "系统发生错误!\r\n"
              "错误原因:对象关闭时，不允许操作。\r\n"
              "错误来源:OrvoBaseImpExp.Connection\r\n"
              "系统在执行[BEGIN TRANSACTION]时发生错误！");
    EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace orvo::test
