#include "catalogue/catalogue.h"
#include "tests/catalogue/catalogue_fixture.h"

namespace orvo::test {
namespace {

std::vector<std::string> interIds(db::Recordset& rows) {
    std::vector<std::string> ids;
    for (rows.MoveFirst(); !rows.Eof(); rows.MoveNext()) ids.push_back(rows.Fields("FInterID").Value().toText());
    return ids;
}

std::vector<std::string> oneToSeventeen() {
    std::vector<std::string> ids;
    for (int i = 1; i <= 17; ++i) ids.push_back(std::to_string(i));
    return ids;
}

TEST_F(CatalogueTest, AMissingTableIsInstalledWithTheSeventeenDefaultRows) {
    std::optional<db::Recordset> rows = OpenCatalogue();
    ASSERT_TRUE(rows);
    EXPECT_EQ(interIds(*rows), oneToSeventeen());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    EXPECT_TRUE(leftFiles().empty());
    // Stored as the script wrote them: blanks kept, row 18 never inserted.
    const auto stored = this->stored("FInterID, FName, FMasterAction, FSlaveIdtKey, FSysFlag");
    ASSERT_EQ(stored.size(), 17u);
    EXPECT_EQ(stored[0], "1|供应商资料| |FItemID|1");
    EXPECT_EQ(stored[3], "4|物料资料 | |FItemID|1");
    EXPECT_EQ(stored[4], "5|BOM单| |,,FInterID|1");
    EXPECT_EQ(stored[16], "17|折扣资料| | |1");
}

TEST_F(CatalogueTest, AnOlderLayoutWithoutFMasterIdtKeyIsReplacedByTheDefaults) {
    makeCatalogue("FInterID int NOT NULL, FName varchar(80) NOT NULL, FMaster varchar(80) NOT NULL, FSysFlag int",
                  "INSERT INTO t_SysBaseImpExp VALUES (1, 'old', 't_Old', 0) "
                  "INSERT INTO t_SysBaseImpExp VALUES (40, 'older', 't_Older', 0)");
    std::optional<db::Recordset> rows = OpenCatalogue();
    ASSERT_TRUE(rows);
    EXPECT_EQ(interIds(*rows), oneToSeventeen());
    EXPECT_EQ(rows->Fields("FMasterIdtKey").Name(), "FMasterIdtKey");
    EXPECT_EQ(stored("FMaster")[0], "t_Supplier");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(leftFiles().empty());
}

// The question before writing learns what would be done; a refusal
// leaves the source as it was, says nothing and gives no rows; a current
// catalogue asks nothing.
TEST_F(CatalogueTest, InstallingAsksFirstAndARefusalWritesNothing) {
    std::vector<CatalogueOrigin> asked;
    const InstallConsent refuse = [&](const CatalogueOrigin& planned) {
        asked.push_back(planned);
        return false;
    };
    EXPECT_FALSE(OpenCatalogue(true, nullptr, refuse));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CatalogueOrigin::Kind::Installed);
    EXPECT_FALSE(asked[0].olderLayout);
    EXPECT_FALSE(OpenCatalogue(true, nullptr, refuse));
    EXPECT_TRUE(rows(kDatabase, "SELECT name FROM sysobjects WHERE name = 't_SysBaseImpExp'").empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(leftFiles().empty());

    makeCatalogue("FInterID int NOT NULL, FName varchar(80) NOT NULL, FMaster varchar(80) NOT NULL, FSysFlag int",
                  "INSERT INTO t_SysBaseImpExp VALUES (1, 'old', 't_Old', 0)");
    asked.clear();
    EXPECT_FALSE(OpenCatalogue(true, nullptr, refuse));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CatalogueOrigin::Kind::Replaced);
    EXPECT_EQ(asked[0].olderItems, std::vector<std::string>{"1 old"});
    EXPECT_EQ(stored("FMaster"), std::vector<std::string>{"t_Old"});
    EXPECT_TRUE(boxes.boxes().empty());

    const InstallConsent agree = [&](const CatalogueOrigin&) { return true; };
    ASSERT_TRUE(OpenCatalogue(true, nullptr, agree));
    EXPECT_EQ(stored("FMaster")[0], "t_Supplier");
    asked.clear();
    ASSERT_TRUE(OpenCatalogue(true, nullptr, refuse));
    EXPECT_TRUE(asked.empty());
}

TEST_F(CatalogueTest, ACurrentTableWithUserRowsIsReturnedUnchanged) {
    makeCatalogue(currentLayout(),
                  "INSERT INTO t_SysBaseImpExp VALUES (1, '供应商资料', 't_Supplier', ' ', 'FItemID', 'FNumber', "
                  "NULL, NULL, NULL, NULL, NULL, 1) "
                  "INSERT INTO t_SysBaseImpExp VALUES (2, '运输单位资料', 't_TransPort ', ' ', ' ', ' ', ' ', ' ', "
                  "' ', ' ', ' ', 0)");
    std::optional<db::Recordset> rows = OpenCatalogue();
    ASSERT_TRUE(rows);
    EXPECT_EQ(interIds(*rows), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(stored("FName, FMaster, FSlave, FSysFlag"),
              (std::vector<std::string>{"供应商资料|t_Supplier|NULL|1", "运输单位资料|t_TransPort | |0"}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CatalogueTest, AClosedSourceConnectionIsReportedOnceAndGivesNoRows) {
    OrvoBIE::shared().SourceConn->Close();
    EXPECT_FALSE(OpenCatalogue());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::Information);
    EXPECT_NE(boxes.boxes()[0].text.find("错误原因:"), std::string::npos);
    EXPECT_TRUE(leftFiles().empty());
}

// The folder is gone: the script cannot be written, nothing is run, and the
// select on the missing table is the one failure reported.
TEST_F(CatalogueTest, AnUnwritableScriptLeavesTheTableMissingAndIsReported) {
    OrvoBIE::shared().AppFolder = (folder.path() / "gone").string() + "/";
    EXPECT_FALSE(OpenCatalogue());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("t_SysBaseImpExp"), std::string::npos) << boxes.boxes()[0].text;
}

// A code page without the Chinese names cannot hold the script: rather than
// run the part written so far (drop, create, no rows), nothing runs and the
// old catalogue stays as it was.
TEST_F(CatalogueTest, AScriptTheCodePageCannotHoldIsNotRunAndLeavesNoFile) {
    makeCatalogue("FInterID int NOT NULL, FName varchar(80) NOT NULL, FMaster varchar(80) NOT NULL, FSysFlag int",
                  "INSERT INTO t_SysBaseImpExp VALUES (1, 'old', 't_Old', 0)");
    ScopedLocale ascii("C");
    ASSERT_TRUE(ascii.ok());
    std::optional<db::Recordset> rows = OpenCatalogue();
    ASSERT_TRUE(rows);
    EXPECT_EQ(interIds(*rows), (std::vector<std::string>{"1"}));
    EXPECT_EQ(stored("FName"), (std::vector<std::string>{"old"}));
    EXPECT_TRUE(leftFiles().empty());
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
}

}  // namespace
}  // namespace orvo::test
