#include "core/texts.h"
#include "engine/texts.h"
#include "tests/engine/script/memory_rows.h"
#include "tests/engine/script/script_db_fixture.h"

namespace orvo::test {
namespace {

class InsertsTest : public ScriptDbTest {
protected:
    std::string inserts(const std::string& table, const std::string& keys, const std::string& where = {}) {
        std::optional<db::Recordset> rows = action.SelectSourceRows(table, where);
        return action.RenderInserts(rows ? &*rows : nullptr, table, keys);
    }

    static std::string missingPrompt(const std::string& table, const std::string& column) {
        return std::string(engine::texts::kMissingColumn1) + table + engine::texts::kMissingColumn1b + column +
               "]\r\n" + engine::texts::kMissingColumn2 + "\r\n" + engine::texts::kMissingColumn3 + "\r\n" +
               engine::texts::kMissingColumn4;
    }

    static std::vector<std::string> targetColumns(const std::string& table) {
        return rows(kTargetDb, "SELECT t2.name FROM sysobjects t1, syscolumns t2 WHERE t1.id = t2.id AND t1.name = '" +
                                   table + "' ORDER BY t2.colid");
    }
};

TEST_F(InsertsTest, OneBatchPerRowWithTheGuardInAppendAndVerifyMode) {
    recreateBoth("t_Color", "FItemID int NOT NULL, FNumber varchar(20) NOT NULL, FName varchar(80) NULL");
    prepare(kSourceDb, "INSERT INTO t_Color VALUES (7, 'R01', 'Red')\nINSERT INTO t_Color VALUES (8, 'G''01', NULL)");
    const std::string columns = "Insert into t_Color(FItemID,FNumber,FName)\r\n";
    const std::string red = "VALUES (7,'R01','Red')\r\nGo\r\n";
    const std::string green = "VALUES (8,'G''01',' ')\r\nGo\r\n";

    EXPECT_EQ(inserts("t_Color", "FNumber", " Where FItemID=7"), columns + red);
    EXPECT_EQ(action.StatementCount, 1);
    EXPECT_EQ(inserts("t_Color", "FNumber"), columns + red + columns + green);
    EXPECT_EQ(action.StatementCount, 3);

    const std::string guarded = "If not Exists(Select * From t_Color Where FNumber='R01')\r\n" + columns + red +
                                "If not Exists(Select * From t_Color Where FNumber='G''01')\r\n" + columns + green;
    setMode(false, true, false);
    EXPECT_EQ(inserts("t_Color", "FNumber"), guarded);
    setMode(false, false, true);
    EXPECT_EQ(inserts("t_Color", "FNumber"), guarded);
    EXPECT_EQ(action.StatementCount, 7);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(InsertsTest, TimestampsAreLeftOutAndNullsFollowTheColumnKind) {
    recreateBoth("t_Mixed",
                 "FID int NOT NULL, FStamp timestamp, FCode varchar(10) NULL, FFixed char(3) NULL, "
                 "FWide nvarchar(10) NULL, FNote text NULL, FQty int NULL, FDate datetime NULL, FOn bit NULL, "
                 "FBlob image NULL");
    prepare(kSourceDb,
            "INSERT INTO t_Mixed (FID) VALUES (1)\n"
            "INSERT INTO t_Mixed (FID, FCode, FWide, FQty, FDate, FOn, FBlob) "
            "VALUES (2, '', N'宽', 3, '2003-07-09 08:05:09', 1, 0x0A0B)");
    EXPECT_EQ(inserts("t_Mixed", "FID"),
              "Insert into t_Mixed(FID,FCode,FFixed,FWide,FNote,FQty,FDate,FOn,FBlob)\r\n"
              "VALUES (1,' ',' ',NULL,NULL,NULL,NULL,NULL,NULL)\r\nGo\r\n"
              "Insert into t_Mixed(FID,FCode,FFixed,FWide,FNote,FQty,FDate,FOn,FBlob)\r\n"
              "VALUES (2,NULL,' ',N'宽',NULL,3,'2003-07-09T08:05:09.000',1,0x0A0B)\r\nGo\r\n");
}

// A declined column is not in the target, so the guard cannot name it
// either; a key column whose name merely holds another's still counts.
TEST_F(InsertsTest, ADeclinedColumnIsLeftOutOfEveryStatementAndOfTheGuard) {
    recreate(kSourceDb, "t_Goods",
             "FItemID int NOT NULL, FNameEN varchar(40) NULL, FName varchar(40) NULL, FNumber varchar(20) NULL");
    recreate(kTargetDb, "t_Goods", "FItemID int NOT NULL, FName varchar(40) NULL, FNumber varchar(20) NULL");
    prepare(kSourceDb,
            "INSERT INTO t_Goods VALUES (1, 'Bolt', '螺栓', 'B-1')\n"
            "INSERT INTO t_Goods VALUES (2, 'Nut', '螺母', 'N-1')");
    setMode(false, true, false);
    boxes.queue(ui::Answer::Cancel);
    // FName takes part in the guard: its name occurs inside the key text.
    EXPECT_EQ(inserts("t_Goods", "FNameEN/FNumber"),
              "If not Exists(Select * From t_Goods Where FName='螺栓' And FNumber='B-1')\r\n"
              "Insert into t_Goods(FItemID,FName,FNumber)\r\nVALUES (1,'螺栓','B-1')\r\nGo\r\n"
              "If not Exists(Select * From t_Goods Where FName='螺母' And FNumber='N-1')\r\n"
              "Insert into t_Goods(FItemID,FName,FNumber)\r\nVALUES (2,'螺母','N-1')\r\nGo\r\n");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, missingPrompt("t_Goods", "FNameEN"));
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::OkCancel + ui::style::Information);
    EXPECT_EQ(targetColumns("t_Goods"), (std::vector<std::string>{"FItemID", "FName", "FNumber"}));
}

TEST_F(InsertsTest, AnAcceptedColumnIsAddedToTheTargetAtOnceAndAcceptingNull) {
    recreate(kSourceDb, "t_Parts",
             "FItemID int NOT NULL, FPrice decimal(18,4) NOT NULL, FWide nvarchar(10) NULL, FCode char(4) NULL");
    recreate(kTargetDb, "t_Parts", "FItemID int NOT NULL");
    prepare(kSourceDb, "INSERT INTO t_Parts VALUES (1, 2.5, N'宽', 'ab')");
    boxes.queue(ui::Answer::Ok);  // FPrice: added
    boxes.queue(ui::Answer::Ok);  // FWide: its kind cannot be added, a warning follows
    boxes.queue(ui::Answer::Ok);
    boxes.queue(ui::Answer::Ok);  // FCode: added
    EXPECT_EQ(inserts("t_Parts", "FItemID"),
              "Insert into t_Parts(FItemID,FPrice,FCode)\r\nVALUES (1,2.5,'ab  ')\r\nGo\r\n");
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{missingPrompt("t_Parts", "FPrice"), missingPrompt("t_Parts", "FWide"),
                                        engine::texts::kSpecialType, missingPrompt("t_Parts", "FCode")}));
    EXPECT_EQ(targetColumns("t_Parts"), (std::vector<std::string>{"FItemID", "FPrice", "FCode"}));
    // decimal(18,4) and char(4), both accepting Null.
    prepare(kTargetDb,
            "INSERT INTO t_Parts (FItemID, FPrice, FCode) VALUES (2, 1.23456, 'x')\n"
            "INSERT INTO t_Parts (FItemID) VALUES (3)");
    EXPECT_EQ(rows(kTargetDb, "SELECT FItemID, FPrice, FCode FROM t_Parts ORDER BY FItemID"),
              (std::vector<std::string>{"2|1.2346|x   ", "3|NULL|NULL"}));
}

TEST_F(InsertsTest, ATableWithoutRowsIsStillAskedAboutItsColumns) {
    recreate(kSourceDb, "t_Void", "FItemID int NOT NULL, FExtra int NULL");
    recreate(kTargetDb, "t_Void", "FItemID int NOT NULL");
    boxes.queue(ui::Answer::Cancel);
    EXPECT_EQ(inserts("t_Void", "FItemID"), "");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{missingPrompt("t_Void", "FExtra")}));
    EXPECT_EQ(action.StatementCount, 0);
}

// Such a table would only be emptied: it stops its item.
TEST_F(InsertsTest, ATableWithNoColumnToWriteGivesNoStatementsAndStopsTheItem) {
    recreate(kSourceDb, "t_Odd", "FStamp timestamp, FWide nvarchar(10) NULL");
    recreate(kTargetDb, "t_Odd", "FOther int NULL");
    prepare(kSourceDb, "INSERT INTO t_Odd (FWide) VALUES (N'x')");
    boxes.queue(ui::Answer::Cancel);
    EXPECT_EQ(inserts("t_Odd", ""), "");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{missingPrompt("t_Odd", "FWide"),
                                                    "表[t_Odd]无法完整传输：目标数据库的对应表中没有一个字段能够写入"
                                                    "\r\n该项目未执行，目标数据库保持不变！"}));
    EXPECT_EQ(action.StatementCount, 0);
    EXPECT_TRUE(action.scriptIncomplete());
}

TEST_F(InsertsTest, AFailedSourceQueryGivesAnEmptyBlockAndTwoMessages) {
    EXPECT_EQ(inserts("t_NoSuchTable", "FNumber"), "");
    const std::vector<std::string> shown = boxTexts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("Invalid object name 't_NoSuchTable'"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find(engine::texts::kNoObject), std::string::npos) << shown[1];
}

TEST_F(InsertsTest, TheCountGoesPastSixteenBits) {
    recreate(kTargetDb, "t_Many", "FID int NOT NULL");
    std::vector<std::vector<db::Variant>> values;
    for (std::int64_t i = 1; i <= 40000; ++i) values.push_back({db::Variant(i)});
    db::Recordset many = memoryRows({{"FID", db::adInteger, false}}, values);
    action.StatementCount = 32000;
    const std::string block = action.RenderInserts(&many, "t_Many", "FID");
    EXPECT_EQ(action.StatementCount, 72000);
    EXPECT_TRUE(block.ends_with("Insert into t_Many(FID)\r\nVALUES (40000)\r\nGo\r\n"));
}

TEST_F(InsertsTest, NamesInsideTheColumnLookupHaveTheirQuotesDoubled) {
    recreate(kTargetDb, "[t_O'Brien]", "FID int NULL");
    recreate(kSourceDb, "t_Plain", "FID int NULL");
    db::Recordset source = OrvoBIE::shared().SourceConn->Execute("SELECT FID FROM t_Plain");
    EXPECT_EQ(action.CheckTargetColumn(source.Fields(0), "[t_O'Brien]"), "");
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace orvo::test
