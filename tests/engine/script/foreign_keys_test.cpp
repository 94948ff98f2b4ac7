#include <gtest/gtest.h>

#include "core/orvo_bie.h"
#include "core/ui/scripted_ui.h"
#include "engine/orvo_bie_action.h"
#include "tests/engine/script/memory_rows.h"
#include "tests/support/scripted_state.h"

namespace orvo::test {
namespace {

// The sp_fkeys columns that the script reads, one row per column pair.
db::Recordset fkeys(const std::vector<std::vector<const char*>>& pairs) {
    std::vector<std::vector<db::Variant>> rows;
    for (const auto& p : pairs) rows.push_back({text(p[0]), text(p[1]), text(p[2]), text(p[3]), text(p[4])});
    return memoryRows({{"PKTABLE_NAME", db::adVarWChar},
                       {"PKCOLUMN_NAME", db::adVarWChar},
                       {"FKTABLE_NAME", db::adVarWChar},
                       {"FKCOLUMN_NAME", db::adVarWChar},
                       {"FK_NAME", db::adVarWChar}},
                      rows);
}

const char* const kShopDrop =
    "IF Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Shop_t_Area' AND type = 'F')\r\n"
    "Alter Table t_Shop DROP CONSTRAINT FK_t_Shop_t_Area\r\n"
    "Go \r\n";
const char* const kShopAdd =
    "IF Not Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Shop_t_Area' AND type = 'F')\r\n"
    "Alter Table t_Shop ADD\r\n"
    " CONSTRAINT FK_t_Shop_t_Area Foreign Key (FAreaID)\r\n"
    " REFERENCES t_Area(FItemID)\r\n"
    "Go \r\n";

// A key's re-add as the script writes it: the checked block, then the same
// block WITH NOCHECK, which adds the key when its rows no longer satisfy it.
std::string withFallback(const std::string& checked) {
    std::string unchecked = checked;
    unchecked.replace(unchecked.find(" ADD\r\n"), 6, " WITH NOCHECK ADD\r\n");
    return checked + unchecked;
}

class ForeignKeyScriptTest : public ::testing::Test, protected test::ScriptedState {
protected:
    OrvoBIEAction action;
};

TEST_F(ForeignKeyScriptTest, DropsAndReAddsEachReferencingKeyInRowOrder) {
    db::Recordset rows = fkeys({{"t_Area", "FItemID", "t_Shop", "FAreaID", "FK_t_Shop_t_Area"},
                                {"t_Area", "FItemID", "t_Area", "FParentID", "FK_t_Area_self"},
                                {"t_Area", "FItemID", "t_Zone", "FAreaID", "FK_t_Zone_t_Area"}});
    const std::string zoneDrop =
        "IF Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Zone_t_Area' AND type = 'F')\r\n"
        "Alter Table t_Zone DROP CONSTRAINT FK_t_Zone_t_Area\r\nGo \r\n";
    const std::string zoneAdd =
        "IF Not Exists(SELECT * FROM sysobjects WHERE name = 'FK_t_Zone_t_Area' AND type = 'F')\r\n"
        "Alter Table t_Zone ADD\r\n CONSTRAINT FK_t_Zone_t_Area Foreign Key (FAreaID)\r\n"
        " REFERENCES t_Area(FItemID)\r\nGo \r\n";
    EXPECT_EQ(action.ForeignKeyScript("t_Area", &rows, 0), kShopDrop + zoneDrop);
    EXPECT_EQ(action.StatementCount, 2);
    EXPECT_EQ(action.ForeignKeyScript("t_Area", &rows, 1),
              withFallback(kShopAdd) + withFallback(zoneAdd));  // rewinds by itself
    EXPECT_EQ(action.StatementCount, 6);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ForeignKeyScriptTest, PassesOverAKeyFromTheTableToItselfAndAnEmptyList) {
    db::Recordset self = fkeys({{"t_Account", "FAccountID", "t_Account ", "FParentID", "FK_t_Account_Parent"}});
    db::Recordset none = fkeys({});
    for (int mode : {0, 1}) {
        EXPECT_EQ(action.ForeignKeyScript(" t_Account", &self, mode), "");
        EXPECT_EQ(action.ForeignKeyScript("t_Account", &none, mode), "");
    }
    EXPECT_EQ(action.StatementCount, 0);
    // The comparison is case-sensitive, as the names come from the server.
    EXPECT_NE(action.ForeignKeyScript("T_ACCOUNT", &self, 0), "");
}

// A key over two columns is dropped and re-added whole: re-added pair by
// pair, the first pair would be refused (its referenced column alone is no
// key) and the key lost. sp_fkeys interleaves the pairs of two keys of one
// table by their position in the key.
TEST_F(ForeignKeyScriptTest, AKeyOverSeveralColumnsIsDroppedAndReAddedWhole) {
    db::Recordset rows = fkeys({{"ICBOM", "FInterID", "ICBOMChild", "FInterID", "FK_Child_BOM"},
                                {"ICBOM", "FInterID", "ICBOMChild", "FOtherID", "FK_Child_Other"},
                                {"ICBOM", "FBOMNumber", "ICBOMChild", "FBOMNumber", "FK_Child_BOM"}});
    EXPECT_EQ(action.ForeignKeyScript("ICBOM", &rows, 0),
              "IF Exists(SELECT * FROM sysobjects WHERE name = 'FK_Child_BOM' AND type = 'F')\r\n"
              "Alter Table ICBOMChild DROP CONSTRAINT FK_Child_BOM\r\nGo \r\n"
              "IF Exists(SELECT * FROM sysobjects WHERE name = 'FK_Child_Other' AND type = 'F')\r\n"
              "Alter Table ICBOMChild DROP CONSTRAINT FK_Child_Other\r\nGo \r\n");
    EXPECT_EQ(
        action.ForeignKeyScript("ICBOM", &rows, 1),
        withFallback("IF Not Exists(SELECT * FROM sysobjects WHERE name = 'FK_Child_BOM' AND type = 'F')\r\n"
                     "Alter Table ICBOMChild ADD\r\n CONSTRAINT FK_Child_BOM Foreign Key (FInterID,FBOMNumber)\r\n"
                     " REFERENCES ICBOM(FInterID,FBOMNumber)\r\nGo \r\n") +
            withFallback("IF Not Exists(SELECT * FROM sysobjects WHERE name = 'FK_Child_Other' AND type = 'F')\r\n"
                         "Alter Table ICBOMChild ADD\r\n CONSTRAINT FK_Child_Other Foreign Key (FOtherID)\r\n"
                         " REFERENCES ICBOM(FInterID)\r\nGo \r\n"));
    EXPECT_EQ(action.StatementCount, 6);
}

// Names from the target's catalogue are data: a quote is doubled inside the
// lookup literal, and a name that is no regular identifier is bracketed in
// the statement.
TEST_F(ForeignKeyScriptTest, DoublesQuotesInsideTheLookupLiteralAndBracketsOddNames) {
    db::Recordset rows = fkeys({{"t_Area", "FItemID", "t_Shop", "FAreaID", "FK_O'Neil"}});
    EXPECT_EQ(action.ForeignKeyScript("t_Area", &rows, 0),
              "IF Exists(SELECT * FROM sysobjects WHERE name = 'FK_O''Neil' AND type = 'F')\r\n"
              "Alter Table t_Shop DROP CONSTRAINT [FK_O'Neil]\r\nGo \r\n");
}

// Without the rows the table's script is not whole: reported naming the
// table, and the item's script marked incomplete.
TEST_F(ForeignKeyScriptTest, NoRecordSetReportsOnceAndGivesNothing) {
    EXPECT_EQ(action.ForeignKeyScript("t_Area", nullptr, 0), "");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "系统发生错误!\r\n错误原因:对象变量或 With 块变量未设置\r\n错误来源:OrvoBaseImpExp\r\n"
              "表[t_Area]无法完整传输：无法读取目标数据库中引用该表的外键\r\n该项目未执行，目标数据库保持不变！");
    EXPECT_EQ(action.StatementCount, 0);
    EXPECT_TRUE(action.scriptIncomplete());
}

}  // namespace
}  // namespace orvo::test
