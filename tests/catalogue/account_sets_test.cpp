#include "tests/support/account_sets.h"

#include <map>

#include "tests/core/db/core_db_fixture.h"

namespace orvo::test {
namespace {

// The sets are loaded once for the program: loading is the costly part.
class AccountSetsTest : public CoreDbTest {
protected:
    static void SetUpTestSuite() {
        loadAccountSet(sharedSandbox(), "OrvoSetSource", AccountSet::Source);
        loadAccountSet(sharedSandbox(), "OrvoSetTarget", AccountSet::Target);
    }

    static std::map<std::string, int> counts(const std::string& database) {
        std::map<std::string, int> out;
        OdbcConnection connection(sharedSandbox().connectionString(database));
        for (const std::string& table : accountTables())
            out[table] = std::stoi(connection.query("SELECT Count(*) FROM " + table).at(0).at(0).value());
        return out;
    }
};

TEST_F(AccountSetsTest, TheSourceHoldsRowsInEveryTable) {
    const std::map<std::string, int> expected = {
        {"t_SystemProfile", 7}, {"t_Identity", 13},   {"t_Currency", 14},    {"t_SubMessage", 24},  {"t_Settle", 12},
        {"t_SetDL", 10},        {"t_ComInfo", 12},    {"t_UnitGroup", 6},    {"t_MeasureUnit", 20}, {"t_Account", 34},
        {"t_Item", 198},        {"t_Department", 12}, {"t_Emp", 30},         {"t_Stock", 12},       {"t_Exp", 15},
        {"t_Organization", 28}, {"t_Supplier", 35},   {"t_ICItem", 42},      {"ICBOMGroup", 8},     {"ICBOM", 15},
        {"ICBOMChild", 69},     {"ICBOMCircle", 69},  {"t_SupplyEntry", 40}, {"ICInventory", 44},   {"t_Price", 40},
        {"t_DisCount", 36},     {"ICStockBill", 40},
    };
    EXPECT_EQ(counts("OrvoSetSource"), expected);
}

TEST_F(AccountSetsTest, TheTargetIsAnOlderSmallerCopyWithRowsOfItsOwn) {
    const std::map<std::string, int> source = counts("OrvoSetSource");
    const std::map<std::string, int> target = counts("OrvoSetTarget");
    for (const char* table : {"t_Item", "t_Supplier", "t_ICItem", "ICBOM", "t_Price", "ICStockBill"})
        EXPECT_LT(target.at(table), source.at(table)) << table;
    EXPECT_EQ(rows("OrvoSetTarget", "SELECT FNumber, FName FROM t_Supplier WHERE FItemID = 2007"),
              std::vector<std::string>{"V999|黑名单供应商"});
    EXPECT_EQ(rows("OrvoSetSource", "SELECT Count(*) FROM t_Item WHERE FItemID > 2000"), std::vector<std::string>{"0"});
    const std::string renamed = "SELECT FName FROM t_Supplier WHERE FItemID = 703";
    EXPECT_EQ(rows("OrvoSetTarget", renamed).at(0), rows("OrvoSetSource", renamed).at(0) + "(旧)");
    EXPECT_EQ(
        rows("OrvoSetTarget", "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'Base' AND FKey = 'Version'"),
        rows("OrvoSetSource", "SELECT FValue FROM t_SystemProfile WHERE FCategory = 'Base' AND FKey = 'Version'"));
}

// The values that make transfers hard come through the driver intact.
TEST_F(AccountSetsTest, TheSourceKeepsItsAwkwardValues) {
    EXPECT_EQ(rows("OrvoSetSource", "SELECT FName, FSymbol FROM t_Currency WHERE FNumber = 'KRW'"),
              std::vector<std::string>{"韩元|₩"});
    EXPECT_EQ(rows("OrvoSetSource", "SELECT FName FROM t_Supplier WHERE FNumber = 'V006'"),
              std::vector<std::string>{"上海'长江'物资有限公司"});
    EXPECT_EQ(rows("OrvoSetSource", "SELECT FShortName FROM t_Supplier WHERE FNumber = 'V003'"),
              std::vector<std::string>{"Ñandú S.A."});
    EXPECT_EQ(
        rows("OrvoSetSource", "SELECT FCreateDate, FPrice, FWeight, FIsBatch, FSpec FROM t_ICItem WHERE FItemID = 305"),
        std::vector<std::string>{"2020-03-07 10:34:02.500|74.8642|1234.5678|0|Größe 2"});
    EXPECT_EQ(rows("OrvoSetSource", "SELECT FPicture FROM t_ICItem WHERE FItemID = 307"),
              std::vector<std::string>{"89504e470d0a1a0a0000000d4948445278dde6c4"});
    EXPECT_EQ(rows("OrvoSetSource", "SELECT Count(*) FROM t_Department WHERE FAcctID IS NULL"),
              std::vector<std::string>{"4"});
    EXPECT_EQ(rows("OrvoSetSource", "SELECT FInterID FROM t_SubMessage WHERE FID = 'ZT01' AND FTypeID = 310"),
              std::vector<std::string>{"1"});
}

// The referencing tables and key names that sp_fkeys lists for TABLE.
std::vector<std::string> referencesTo(const std::string& database, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& row :
         OdbcConnection(sharedSandbox().connectionString(database)).query("EXEC sp_fkeys '" + table + "'"))
        out.push_back(row.at(6).value_or("NULL") + "." + row.at(7).value_or("NULL") + " " +
                      row.at(11).value_or("NULL"));
    return out;
}

TEST_F(AccountSetsTest, ForeignKeysRunFromTheRowsThatUseAnItemToTheItem) {
    EXPECT_EQ(referencesTo("OrvoSetTarget", "t_ICItem"),
              (std::vector<std::string>{
                  "ICBOM.FParentID FK_ICBOM_t_ICItem", "ICBOMChild.FItemID FK_ICBOMChild_t_ICItem",
                  "ICInventory.FItemID FK_ICInventory_t_ICItem", "ICStockBill.FItemID FK_ICStockBill_t_ICItem",
                  "t_DisCount.FItemID FK_t_DisCount_t_ICItem", "t_Price.FItemID FK_t_Price_t_ICItem",
                  "t_SupplyEntry.FItemID FK_t_SupplyEntry_t_ICItem"}));
    EXPECT_EQ(referencesTo("OrvoSetSource", "t_Account"),
              (std::vector<std::string>{"t_Account.FParentID FK_t_Account_t_Account",
                                        "t_ICItem.FAcctID FK_t_ICItem_t_Account",
                                        "t_ICItem.FSaleAcctID FK_t_ICItem_t_Account_FSaleAcctID"}));
    const BatchOutcome refused =
        OdbcConnection(sharedSandbox().connectionString("OrvoSetSource"))
            .run("INSERT INTO t_Emp (FNumber, FName, FDepartmentID) VALUES ('E900', '新员工', 99999)");
    ASSERT_FALSE(refused.errors().empty());
    EXPECT_EQ(refused.errors().front().native, 547);
}

// Loaded after the data, the trigger has written nothing until a supplier
// is added; updates leave no rows.
TEST_F(AccountSetsTest, TheAuditTriggerRecordsEverySupplierAdded) {
    loadAccountSet(sharedSandbox(), "OrvoSetAudit", AccountSet::Target);
    EXPECT_EQ(rows("OrvoSetAudit", "SELECT Count(*) FROM t_Audit"), std::vector<std::string>{"0"});
    OdbcConnection(sharedSandbox().connectionString("OrvoSetAudit"))
        .query(
            "UPDATE t_Supplier SET FPhone = NULL WHERE FItemID <= 702 "
            "SET IDENTITY_INSERT t_Item ON "
            "INSERT INTO t_Item (FItemID, FItemClassID, FNumber, FName) VALUES (3001, 8, 'V997', '新供应商'), "
            "(3002, 8, 'V998', '另一供应商') "
            "SET IDENTITY_INSERT t_Item OFF "
            "SET IDENTITY_INSERT t_Supplier ON "
            "INSERT INTO t_Supplier (FItemID, FNumber, FName) VALUES (3001, 'V997', '新供应商'), "
            "(3002, 'V998', '另一供应商') "
            "SET IDENTITY_INSERT t_Supplier OFF");
    EXPECT_EQ(rows("OrvoSetAudit", "SELECT FTableName, FItemID, FNumber FROM t_Audit ORDER BY FItemID"),
              (std::vector<std::string>{"t_Supplier|3001|V997", "t_Supplier|3002|V998"}));
}

TEST_F(AccountSetsTest, GeneratedMaterialsFollowTheSetsKeys) {
    loadAccountSet(sharedSandbox(), "OrvoSetLarge", AccountSet::Empty);
    generateMaterials(sharedSandbox(), "OrvoSetLarge", 6001);
    generateMaterials(sharedSandbox(), "OrvoSetLarge", 2);
    EXPECT_EQ(rows("OrvoSetLarge", "SELECT Count(*), Min(FItemID), Max(FItemID) FROM t_Item WHERE FItemClassID = 4"),
              std::vector<std::string>{"6003|1|6003"});
    EXPECT_EQ(rows("OrvoSetLarge", "SELECT Count(*), Max(FItemID) FROM t_ICItem"),
              std::vector<std::string>{"6003|6003"});
    EXPECT_EQ(rows("OrvoSetLarge", "SELECT FNumber, FName, FSpec, FUnitID FROM t_ICItem WHERE FItemID = 6002"),
              std::vector<std::string>{"9.6002|物料 6002|규격 6002|NULL"});
}

}  // namespace
}  // namespace orvo::test
