#include "catalogue/catalogue.h"
#include "tests/catalogue/catalogue_fixture.h"

namespace orvo::test {
namespace {

struct Loaded {
    int FInterID;
    const char* FName;
    const char* FMaster;
    const char* FMasterAction;
    const char* FMasterIdtKey;
    const char* FMasterUserKey;
    const char* FSlave;
    const char* FSlaveAction;
    const char* FSlaveIdtKey;
    const char* FSlaveUserKey;
    const char* FBaseNeed;
    int FSysFlag;
};

void expectItem(const BaseItemInfo& item, const Loaded& want) {
    SCOPED_TRACE(want.FInterID);
    EXPECT_EQ(item.FInterID, want.FInterID);
    EXPECT_EQ(item.FName, want.FName);
    EXPECT_EQ(item.FMaster, want.FMaster);
    EXPECT_EQ(item.FMasterAction, want.FMasterAction);
    EXPECT_EQ(item.FMasterIdtKey, want.FMasterIdtKey);
    EXPECT_EQ(item.FMasterUserKey, want.FMasterUserKey);
    EXPECT_EQ(item.FSlave, want.FSlave);
    EXPECT_EQ(item.FSlaveAction, want.FSlaveAction);
    EXPECT_EQ(item.FSlaveIdtKey, want.FSlaveIdtKey);
    EXPECT_EQ(item.FSlaveUserKey, want.FSlaveUserKey);
    EXPECT_EQ(item.FBaseNeed, want.FBaseNeed);
    EXPECT_EQ(item.FSysFlag, want.FSysFlag);
    EXPECT_EQ(item.Selected, 0);
    EXPECT_EQ(item.Required, 0);
    EXPECT_EQ(item.Propagated, 0);
}

// Entries left over from an earlier load, every flag set.
void fillWithSelectedEntries(int count) {
    BaseItemArray& items = OrvoBIE::shared().BaseItems;
    items.resize(static_cast<std::int16_t>(count));
    for (BaseItemInfo& item : items) {
        item.Selected = item.Required = item.Propagated = -1;
        item.FName = "stale";
    }
}

TEST_F(CatalogueTest, TheDefaultsLoadTrimmedWithEveryFlagCleared) {
    fillWithSelectedEntries(20);
    InstallCatalogue();
    db::Recordset rows = selectRows();
    while (!rows.Eof()) rows.MoveNext();  // the loader rewinds
    LoadBaseItems(rows);
    const BaseItemArray& items = OrvoBIE::shared().BaseItems;
    ASSERT_EQ(items.count(), 17);
    for (int i = 1; i <= 17; ++i) {
        EXPECT_EQ(items(i).FInterID, i);
        EXPECT_EQ(items(i).FSysFlag, 1);
    }
    for (const Loaded& want : {
             Loaded{1, "供应商资料", "t_Supplier", "", "FItemID", "FNumber", "t_Item", "FItemClassID=8", "FItemID",
                    "FNumber", "", 1},
             Loaded{4, "物料资料", "t_ICItem", "", "FItemID", "FNumber", "t_Item", "FItemClassID=4", "FItemID",
                    "FNumber", "8,9", 1},
             Loaded{5, "BOM单", "ICBOM", "", "FInterID", "FParentID/FBOMNumber", "ICBOMChild,ICBOMCircle,ICBOMGroup",
                    "", ",,FInterID", "FParentID,,FInterID/FNumber", "4", 1},
             Loaded{8, "计量单位", "t_MeasureUnit", "FMeasureUnitID>0", "FMeasureUnitID", "FNumber",
                    "t_Item,t_UnitGroup", "FItemClassID=7,FUnitGroupID>0", "FItemID,FUnitGroupID",
                    "FNumber,FName/FDefaultUnitID", "", 1},
             Loaded{12, "辅助资料", "t_SubMessage", "", "FInterID", "FID", "t_Settle,t_SetDL", "", "FItemID,FItemID",
                    "FNumber,FID/FName", "", 1},
             Loaded{15, "库存查询", "ICInventory", "", "", "FItemID/FBatchNo/FStockID", "", "", "", "", "3,4", 1},
             Loaded{16, "价格资料", "t_Price", "", "FInterID", "FItemID/fsubtypeid", "", "", "", "", "4,12", 1},
         })
        expectItem(items(want.FInterID), want);
}

// Makes a catalogue of the current layout holding INSERTS' rows and loads
// it into BaseItems.
const BaseItemArray& loadCatalogueOf(const std::string& inserts) {
    CatalogueTest::makeCatalogue(CatalogueTest::currentLayout(), inserts);
    db::Recordset rows = CatalogueTest::selectRows();
    LoadBaseItems(rows);
    return OrvoBIE::shared().BaseItems;
}

TEST_F(CatalogueTest, NullsAndBlanksLoadAsEmptyTextsInEveryNullableColumn) {
    const BaseItemArray& items = loadCatalogueOf(
        "INSERT INTO t_SysBaseImpExp VALUES (1, '  运输单位资料 ', ' t_TransPort ', NULL, NULL, NULL, NULL, NULL, "
        "NULL, "
        "NULL, NULL, 0) "
        "INSERT INTO t_SysBaseImpExp VALUES (2, 'x', 't_X', '', ' ', '  a/b  ', ' t_Y ', ' F=1 ', ' ', '', ' 1 ', -1)");
    ASSERT_EQ(items.count(), 2);
    expectItem(items(1), Loaded{1, "运输单位资料", "t_TransPort", "", "", "", "", "", "", "", "", 0});
    expectItem(items(2), Loaded{2, "x", "t_X", "", "", "a/b", "t_Y", "F=1", "", "", "1", -1});
}

// A value outside the 16-bit range leaves only its own field at 0; the
// row's other fields and the next rows load.
TEST_F(CatalogueTest, NumbersOutsideSixteenBitsLeaveTheirFieldAtZero) {
    const BaseItemArray& items = loadCatalogueOf(
        "INSERT INTO t_SysBaseImpExp VALUES (40000, 'far', 't_Far', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', -32768) "
        "INSERT INTO t_SysBaseImpExp VALUES (-32769, 'low', 't_Low', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 32768) "
        "INSERT INTO t_SysBaseImpExp VALUES (32767, 'edge', 't_Edge', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 32767)");
    ASSERT_EQ(items.count(), 3);
    expectItem(items(1), Loaded{0, "low", "t_Low", "", "", "", "", "", "", "", "", 0});
    expectItem(items(2), Loaded{32767, "edge", "t_Edge", "", "", "", "", "", "", "", "", 32767});
    expectItem(items(3), Loaded{0, "far", "t_Far", "", "", "", "", "", "", "", "", -32768});
}

// The array's index is 16-bit: rows past 32,767 are left out rather than
// wrapping the count.
TEST_F(CatalogueTest, AtMost32767EntriesAreLoaded) {
    std::string inserts;
    for (int i = 1; i <= 32768; ++i)
        inserts += std::string(i % 1000 == 1 ? "INSERT INTO t_SysBaseImpExp (FInterID, FName, FMaster) VALUES " : ",") +
                   "(" + std::to_string(i) + ", 'n', 't')" + (i % 1000 == 0 ? "\n" : "");
    const BaseItemArray& items = loadCatalogueOf(inserts);
    ASSERT_EQ(items.count(), 32767);
    EXPECT_EQ(items(32767).FInterID, 32767);
    EXPECT_EQ(items(32767).FSysFlag, 1);
}

TEST_F(CatalogueTest, AnEmptyTableGivesNoEntries) {
    fillWithSelectedEntries(3);
    EXPECT_EQ(loadCatalogueOf({}).count(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CatalogueTest, AClosedRecordSetGivesNoEntries) {
    fillWithSelectedEntries(3);
    db::Recordset closed;
    LoadBaseItems(closed);
    EXPECT_EQ(OrvoBIE::shared().BaseItems.count(), 0);
}

}  // namespace
}  // namespace orvo::test
