#include <gtest/gtest.h>

#include "core/orvo_bie.h"
#include "core/ui/scripted_ui.h"
#include "engine/orvo_bie_action.h"
#include "tests/core/scoped_locale.h"
#include "tests/engine/script/memory_rows.h"

namespace orvo::test {
namespace {

using db::Variant;

class ExistsGuardTest : public ::testing::Test {
protected:
    void SetUp() override { OrvoBIE::shared().reset(); }
    void TearDown() override { OrvoBIE::shared().reset(); }

    std::string guard(db::Recordset rows, const std::string& table, const std::string& keys) {
        return action.RenderExistsGuard(rows, table, keys);
    }

    ScopedLocale locale{"C.UTF-8"};
    OrvoBIEAction action;
    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    ui::ScopedServices services{boxes, pump};
};

TEST_F(ExistsGuardTest, ComparesTheKeyFieldsInFieldOrder) {
    const db::Recordset shelf = memoryRows({{"FShelfID", db::adInteger},
                                            {"FStockID", db::adInteger},
                                            {"FNumber", db::adVarChar},
                                            {"FName", db::adVarChar}},
                                           {{integer(11), integer(3), text("A-01"), text("Top")}});
    struct KeyCase {
        const char* keys;
        const char* where;
    };
    const KeyCase cases[] = {
        {"FStockID/FNumber", "FStockID=3 And FNumber='A-01'"},
        {"FNumber/FStockID", "FStockID=3 And FNumber='A-01'"},
        {"FNumber", "FNumber='A-01'"},
        {"FShelfIDs", "FShelfID=11"},  // a name inside a longer key name takes part
        {"FNameEN,FShelfID", "FShelfID=11 And FName='Top'"},
        {"fnumber", "FShelfID=11 And FStockID=3 And FNumber='A-01' And FName='Top'"},  // case-sensitive: no key
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(guard(shelf, "t_Shelf", c.keys),
                  std::string("If not Exists(Select * From t_Shelf Where ") + c.where + ")\r\n")
            << c.keys;
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ExistsGuardTest, LeavesOutNullKeysButNotANullTruthValue) {
    const db::Recordset rows =
        memoryRows({{"FItemID", db::adInteger},
                    {"FBatchNo", db::adVarChar},
                    {"FStockID", db::adInteger},
                    {"FFlag", db::adBoolean},
                    {"FDate", db::adDBTimeStamp}},
                   {{integer(5), kNull, integer(2), kNull, Variant(db::DateTime{2001, 3, 5, 14, 30})}});
    EXPECT_EQ(guard(rows, "ICInventory", "FItemID/FBatchNo/FStockID/FFlag"),
              "If not Exists(Select * From ICInventory Where FItemID=5 And FStockID=2 And FFlag=0)\r\n");
    EXPECT_EQ(guard(rows, "ICInventory", "FDate"),
              "If not Exists(Select * From ICInventory Where FDate='2001-03-05T14:30:00.000')\r\n");
}

// With no key value to compare, the guard compares the row's comparable,
// non-Null values, never the table's mere non-emptiness (" Wh").
TEST_F(ExistsGuardTest, WithoutKeyValuesComparesEveryComparableValueOfTheRow) {
    const db::Recordset circle = memoryRows({{"FParentID", db::adInteger},
                                             {"FChildID", db::adInteger},
                                             {"FNote", db::adLongVarChar},
                                             {"FStamp", db::adBinary},
                                             {"FRate", db::adSingle},
                                             {"FName", db::adVarWChar},
                                             {"FGuid", db::adGUID},
                                             {"FCode", db::adVarChar},
                                             {"FEmpty", db::adVarChar}},
                                            {{integer(1), integer(2), text("long"), Variant(db::Bytes{0, 1}),
                                              Variant(0.5f), text("名"), text("{0}"), kNull, text("")}});
    const std::string expected =
        "If not Exists(Select * From ICBOMCircle Where FParentID=1 And FChildID=2 And FName=N'名' And FGuid='0')\r\n";
    for (const char* keys : {"", "FNothing", "FCode", "FEmpty"})
        EXPECT_EQ(guard(circle, "ICBOMCircle", keys), expected) << keys;
    EXPECT_EQ(guard(circle, "ICBOMCircle", "").find(" Wh)"), std::string::npos);
}

TEST_F(ExistsGuardTest, ARowWithNothingToCompareGetsNoGuard) {
    const db::Recordset rows =
        memoryRows({{"FNote", db::adLongVarChar}, {"FID", db::adInteger}}, {{text("only text"), kNull}});
    EXPECT_EQ(guard(rows, "t_Note", ""), "");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ExistsGuardTest, PastTheLastRowReportsOnceAndGivesNoGuard) {
    db::Recordset rows = memoryRows({{"FNumber", db::adVarChar}}, {{text("01")}});
    rows.MoveNext();
    EXPECT_EQ(action.RenderExistsGuard(rows, "t_Area", "FNumber"), "");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("BOF"), std::string::npos) << boxes.boxes()[0].text;
    EXPECT_TRUE(action.scriptIncomplete());
}

}  // namespace
}  // namespace orvo::test
