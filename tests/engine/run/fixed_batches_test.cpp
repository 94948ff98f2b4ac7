#include "tests/engine/run/engine_run_fixture.h"

namespace orvo::test {
namespace {

class FixedBatchesTest : public EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        recreate("OrvoFixed", "t_Department", "FItemID int NOT NULL, FAcctID int NULL");
        prepare("OrvoFixed", "Insert Into t_Department Values(1, NULL) Insert Into t_Department Values(2, 1020)");
        recreate("OrvoFixed", "t_SubMessage", "FInterID int NOT NULL, FID varchar(10) NULL, FTypeID int NULL");
        prepare("OrvoFixed",
                "Insert Into t_SubMessage Values(5, 'ZT01', 309) Insert Into t_SubMessage Values(6, 'ZT01', 310)");
        for (const char* partner : {"t_Supplier", "t_Organization"}) {
            recreate("OrvoFixed", partner, "FItemID int NOT NULL, FStatus int NULL");
            prepare("OrvoFixed", std::string("Insert Into ") + partner + " Values(1, 0) Insert Into " + partner +
                                     " Values(2, NULL)");
        }
        openSource("OrvoFixed");
        openTarget("OrvoFixed");
    }

    static std::vector<std::string> statuses() {
        std::vector<std::string> all = rows("OrvoFixed", "SELECT 'S', FStatus FROM t_Supplier");
        for (std::string& row : rows("OrvoFixed", "SELECT 'O', FStatus FROM t_Organization")) all.push_back(row);
        return all;
    }
};

TEST_F(FixedBatchesTest, FixDepartmentAccountsTurnsNullAccountsIntoZero) {
    action.FixDepartmentAccounts();
    EXPECT_EQ(rows("OrvoFixed", "SELECT FItemID, FAcctID FROM t_Department ORDER BY FItemID"),
              (std::vector<std::string>{"1|0", "2|1020"}));
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;

    recreate("OrvoFixed", "t_Department", "FItemID int NOT NULL, FName varchar(10) NULL");
    action.FixDepartmentAccounts();  // no FAcctID column: nothing to do
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
}

TEST_F(FixedBatchesTest, FixDepartmentAccountsShowsOnlyTheFailuresDetails) {
    OrvoBIE::shared().SourceConn->Close();
    action.FixDepartmentAccounts();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "系统发生错误!\r\n错误原因:对象关闭时，不允许操作。\r\n"
              "错误来源:OrvoBaseImpExp.Connection\r\n");
    EXPECT_EQ(boxes.boxes()[0].style, 64);
}

TEST_F(FixedBatchesTest, ResetPartnerStatusSetsEveryPartnerToTheStatusEntry) {
    action.ResetPartnerStatus();
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
    EXPECT_EQ(statuses(), (std::vector<std::string>{"S|6", "S|6", "O|6", "O|6"}));

    prepare("OrvoFixed", "Delete From t_SubMessage Where FTypeID = 310");
    action.ResetPartnerStatus();
    EXPECT_EQ(statuses(), (std::vector<std::string>{"S|NULL", "S|NULL", "O|NULL", "O|NULL"}));
}

TEST_F(FixedBatchesTest, ResetPartnerStatusShowsTheBatchWhenItFails) {
    recreate("OrvoFixed", "t_Organization", "FItemID int NOT NULL, FStatus int NOT NULL");
    prepare("OrvoFixed", "Insert Into t_Organization Values(1, 0) Delete From t_SubMessage");
    action.ResetPartnerStatus();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string& text = boxes.boxes()[0].text;
    EXPECT_TRUE(text.starts_with("系统发生错误!\r\n错误原因:")) << text;
    EXPECT_NE(text.find("Cannot insert the value NULL into column 'FStatus'"), std::string::npos) << text;
    EXPECT_TRUE(
        text.ends_with("\r\n系统在执行Declare @Status int\r\n"
                       "Select @Status=FInterID From t_SubMessage Where FID='ZT01' And FTypeID=310\r\n"
                       "Update t_Supplier Set FStatus=@Status\r\n"
                       "Update t_Organization Set FStatus=@Status\r\n"
                       "时发生错误！"))
        << text;
}

}  // namespace
}  // namespace orvo::test
