#include "engine/texts.h"
#include "tests/engine/script/script_db_fixture.h"

namespace orvo::test {
namespace {

class TableScriptTest : public ScriptDbTest {
protected:
    void SetUp() override {
        ScriptDbTest::SetUp();
        script = folder.path() / "供应商资料~.tmp";
    }

    // The worked example: t_Area in both databases, t_Shop referencing it in
    // the target, two source rows.
    static void areaExample() {
        const std::string area =
            "FItemID int IDENTITY(1,1) NOT NULL PRIMARY KEY, FNumber varchar(20) NOT NULL, FName varchar(80) NULL, "
            "FRate money NULL, FCreated datetime NULL, FEnabled bit NOT NULL";
        OdbcConnection(sandbox().connectionString(kTargetDb)).run("DROP TABLE t_Shop");
        recreateBoth("t_Area", area);
        prepare(kSourceDb,
                "INSERT INTO t_Area (FNumber, FName, FRate, FCreated, FEnabled) "
                "VALUES ('01', 'North', 1.5, '2001-03-05 14:30', 1)\n"
                "INSERT INTO t_Area (FNumber, FName, FRate, FCreated, FEnabled) "
                "VALUES ('02', NULL, NULL, NULL, 0)");
        recreate(kTargetDb, "t_Shop",
                 "FShopID int NOT NULL, FAreaID int NULL, "
                 "CONSTRAINT FK_t_Shop_t_Area FOREIGN KEY (FAreaID) REFERENCES t_Area (FItemID)");
    }

    static std::string golden(const std::string& name) { return readBytes(sourcePath("tests/engine/golden/" + name)); }

    std::string written() const { return readBytes(script); }

    TempDir folder;
    std::filesystem::path script;
};

TEST_F(TableScriptTest, TheWorkedExampleInEachMode) {
    struct ModeCase {
        const char* golden;
        bool replace, append, verify;
        int batches;
    };
    const ModeCase cases[] = {
        {"t_Area_replace.sql", true, false, false, 12},
        {"t_Area_append.sql", false, true, false, 11},
        {"t_Area_verify.sql", false, false, true, 12},
    };
    areaExample();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.golden);
        std::filesystem::remove(script);
        setMode(c.replace, c.append, c.verify);
        OrvoBIEAction fresh;
        fresh.pbOrvoBase(&bar);
        fresh.WriteTableScript(script.string(), "t_Area", "", "FNumber");
        EXPECT_EQ(written(), golden(c.golden));
        EXPECT_EQ(fresh.StatementCount, c.batches);
        EXPECT_EQ(bar.maximum(), c.batches);
    }
    EXPECT_TRUE(boxes.boxes().empty()) << boxTexts()[0];
}

TEST_F(TableScriptTest, ANewerSourceWritesNothing) {
    areaExample();
    setVersion(kTargetDb, "7.0");
    action.WriteTableScript(script.string(), "t_Area", "", "FNumber");
    setVersion(kTargetDb, "8.0");
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_EQ(action.StatementCount, 0);
}

TEST_F(TableScriptTest, APlainTableWithAFilterAndNoRowsToCopy) {
    recreateBoth("t_Item", "FItemID int NOT NULL, FItemClassID int NOT NULL, FNumber varchar(20) NOT NULL");
    prepare(kSourceDb, "INSERT INTO t_Item VALUES (1, 8, 'A')\nINSERT INTO t_Item VALUES (2, 4, 'B')");
    action.WriteTableScript(script.string(), "t_Item", " Where FItemClassID=9", "FNumber");
    EXPECT_EQ(written(),
              "\r\n\r\n"
              "\r\nAlter table t_Item NOCHECK CONSTRAINT ALL\r\nGo\r\n"
              "\r\nAlter table t_Item DISABLE TRIGGER All\r\nGo\r\n"
              "\r\nDelete t_Item Where FItemClassID=9\r\nGo\r\n"
              "\r\n\r\n"
              "\r\nAlter table t_Item CHECK CONSTRAINT ALL\r\nGo\r\n"
              "\r\nAlter table t_Item ENABLE TRIGGER All\r\nGo\r\n");
    EXPECT_EQ(action.StatementCount, 5);
}

TEST_F(TableScriptTest, MasterAndSlaveSectionsFollowEachOtherInOneFile) {
    recreateBoth("t_Item", "FItemID int NOT NULL, FItemClassID int NOT NULL, FNumber varchar(20) NOT NULL");
    recreateBoth("t_Price", "FItemID int NOT NULL, FSubTypeID int NULL");
    prepare(kSourceDb,
            "INSERT INTO t_Item VALUES (1, 8, 'A')\nINSERT INTO t_Item VALUES (2, 4, 'B')\n"
            "INSERT INTO t_Price VALUES (1, 3)");
    setMode(false, true, false);
    action.WriteTableScript(script.string(), "t_Item", " Where FItemClassID=8", "FNumber");
    const std::string master = written();
    EXPECT_EQ(bar.maximum(), 5);
    action.WriteTableScript(script.string(), "t_Price", "", "FItemID/FSubTypeID");
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(written(), master +
                             "\r\n\r\n"
                             "\r\nAlter table t_Price NOCHECK CONSTRAINT ALL\r\nGo\r\n"
                             "\r\nAlter table t_Price DISABLE TRIGGER All\r\nGo\r\n"
                             "\r\nIf not Exists(Select * From t_Price Where FItemID=1 And FSubTypeID=3)\r\n"
                             "Insert into t_Price(FItemID,FSubTypeID)\r\nVALUES (1,3)\r\nGo\r\n\r\n"
                             "\r\nAlter table t_Price CHECK CONSTRAINT ALL\r\nGo\r\n"
                             "\r\nAlter table t_Price ENABLE TRIGGER All\r\nGo\r\n");
    EXPECT_NE(master.find("VALUES (1,8,'A')"), std::string::npos);
    EXPECT_EQ(master.find("'B'"), std::string::npos);
}

// A table whose rows cannot be read is never emptied: nothing is written,
// the message names the table, and the item's later tables are not
// written either.
TEST_F(TableScriptTest, AnUnreadableSourceWritesNothingAndStopsTheItem) {
    areaExample();
    action.WriteTableScript(script.string(), "t_Missing", "", "FNumber");
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_TRUE(action.scriptIncomplete());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("t_Missing"), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("表[t_Missing]无法完整传输：无法读取数据库源中该表的数据"), std::string::npos)
        << boxes.boxes()[0].text;
    action.WriteTableScript(script.string(), "t_Area", "", "FNumber");
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(TableScriptTest, TheProbeFindsIdentityColumnsAndLeavesIdentityInsertOff) {
    areaExample();
    recreateBoth("t_Unit", "FUnitID int IDENTITY(1,1) NOT NULL, FName varchar(20) NULL");
    recreateBoth("t_Plain", "FID int NOT NULL");
    EXPECT_TRUE(action.ProbeIdentityInsert("t_Area"));
    EXPECT_TRUE(action.ProbeIdentityInsert("t_Unit"));  // no 8107: t_Area's was switched off
    EXPECT_FALSE(action.ProbeIdentityInsert("t_Plain"));
    EXPECT_FALSE(OrvoBIE::shared().Pending.isSet());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(TableScriptTest, TheForeignKeyQueryDoublesQuotesInTheTableName) {
    OdbcConnection(sandbox().connectionString(kTargetDb)).run("DROP TABLE t_QuoteRef");
    recreate(kTargetDb, "[t_O'Key]", "FID int NOT NULL PRIMARY KEY");
    recreate(kTargetDb, "t_QuoteRef",
             "FID int NULL, CONSTRAINT FK_QuoteRef FOREIGN KEY (FID) REFERENCES [t_O'Key] (FID)");
    std::optional<db::Recordset> keys = action.QueryForeignKeys("[t_O'Key]");
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->RecordCount(), 1);
    EXPECT_EQ(keys->Fields("FK_NAME").Value().toText(), "FK_QuoteRef");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(TableScriptTest, AScriptThatCannotBeWrittenIsReportedAndFailsTheItem) {
    areaExample();
    const std::filesystem::path nowhere = folder.path() / "no folder" / "x~.tmp";
    action.WriteTableScript(nowhere.string(), "t_Area", "", "FNumber");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(action.StatementCount, 12);
    EXPECT_EQ(bar.maximum(), 12);
    EXPECT_TRUE(action.scriptIncomplete());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("错误原因:"), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("表[t_Area]无法完整传输：无法写入该项目的脚本文件"), std::string::npos);
}

}  // namespace
}  // namespace orvo::test
