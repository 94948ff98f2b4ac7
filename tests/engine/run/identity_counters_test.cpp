#include "tests/engine/run/engine_run_fixture.h"

namespace orvo::test {
namespace {

class IdentityCountersTest : public EngineRunTest {
protected:
    void SetUp() override {
        EngineRunTest::SetUp();
        recreate("OrvoCounters", "t_Identity", "FName varchar(50) NOT NULL, FNext bigint NULL, FStep int NULL");
        openTarget("OrvoCounters");
    }

    // A table KEY column of KEYTYPE holding KEYS.
    static void table(const std::string& name, const std::string& keyType, const std::vector<std::string>& keys) {
        recreate("OrvoCounters", name, "FID " + keyType + " NOT NULL, FText varchar(10) NULL");
        for (const std::string& key : keys)
            prepare("OrvoCounters", "Insert Into " + name + " (FID) Values(" + key + ")");
    }
    static void counter(const std::string& name, const std::string& next) {
        prepare("OrvoCounters", "Insert Into t_Identity Values('" + name + "', " + next + ", 1)");
    }
    static std::vector<std::string> counters() {
        return rows("OrvoCounters", "SELECT FName, FNext, FStep FROM t_Identity ORDER BY FName");
    }
};

// Counters are raised to the largest key + 1, created when missing, never
// lowered, and carry 64-bit values.
TEST_F(IdentityCountersTest, RaisesCreatesAndNeverLowers) {
    struct Case {
        const char* name;
        const char* keyType;
        std::vector<std::string> keys;
        const char* stored;    // nullptr: no t_Identity row
        const char* expected;  // the row afterwards
    };
    const Case cases[] = {
        {"empty table, no row", "int", {}, nullptr, "t_Case|1|1"},
        {"no row", "int", {"3", "7"}, nullptr, "t_Case|8|1"},
        {"below the largest key", "int", {"3", "7"}, "2", "t_Case|8|1"},
        {"above the largest key", "int", {"3", "7"}, "100", "t_Case|100|1"},
        {"equal to the seed", "int", {"3", "7"}, "8", "t_Case|8|1"},
        {"beyond 16 bits", "int", {"40000"}, "5", "t_Case|40001|1"},
        {"beyond 32 bits", "bigint", {"5000000000"}, "2147483647", "t_Case|5000000001|1"},
        {"stored beyond 32 bits", "int", {"9"}, "6000000000", "t_Case|6000000000|1"},
        {"decimal key", "numeric(18,0)", {"41"}, nullptr, "t_Case|42|1"},
        {"negative keys", "int", {"-5"}, nullptr, "t_Case|-4|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("OrvoCounters", "Delete From t_Identity");
        table("t_Case", c.keyType, c.keys);
        if (c.stored) counter("t_Case", c.stored);
        action.RaiseTableCounter("t_Case", "FID");
        EXPECT_EQ(counters(), (std::vector<std::string>{c.expected}));
        EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
    }
}

TEST_F(IdentityCountersTest, ABlankKeySendsNothing) {
    action.RaiseTableCounter("t_NoSuchTable", "  ");
    action.RaiseTableCounter("t_NoSuchTable", "");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(counters().empty());
}

// The counter row is named by the table's own name, without the brackets
// the catalogue wrote it in; a quote in it is doubled inside the literals.
TEST_F(IdentityCountersTest, QuotesInTheNameAreDoubledInsideLiterals) {
    table("[t_Shop's]", "int", {"4"});
    action.RaiseTableCounter("[t_Shop's]", "FID");
    table("[t_Shop's]", "int", {"4", "9"});
    action.RaiseTableCounter("[t_Shop's]", "FID");
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
    EXPECT_EQ(counters(), (std::vector<std::string>{"t_Shop's|10|1"}));
}

// Each failure names the statement composed last, after the failure's
// details, and leaves that counter as it was.
TEST_F(IdentityCountersTest, AFailureNamesItsStatementAndLeavesTheCounter) {
    struct Case {
        const char* name;
        const char* table;
        const char* stored;
        const char* cause;
        const char* statement;
    };
    const Case cases[] = {
        {"missing table", "t_Missing", nullptr, "[FreeTDS][SQL Server]Invalid object name 't_Missing'.",
         "Select Isnull(Max(FID),0)+1 as FIdtSeed From t_Missing"},
        {"NULL counter", "t_Case", "NULL", "无效使用 Null", "Select FNext From t_Identity Where FName='t_Case'"},
        {"seed beyond 64 bits", "t_Big", nullptr, "溢出", "Select Isnull(Max(FID),0)+1 as FIdtSeed From t_Big"},
    };
    table("t_Case", "int", {"7"});
    table("t_Big", "numeric(38,0)", {"99999999999999999999"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare("OrvoCounters", "Delete From t_Identity");
        if (c.stored) counter(c.table, c.stored);
        boxes.clear();
        action.RaiseTableCounter(c.table, "FID");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto& box = boxes.boxes()[0];
        EXPECT_EQ(box.style, 64);
        EXPECT_EQ(box.title, "Brenmar提示：");
        EXPECT_EQ(box.text.substr(0, box.text.find("错误来源:")),
                  std::string("系统发生错误!\r\n错误原因:") + c.cause + "\r\n");
        EXPECT_TRUE(box.text.ends_with(std::string("\r\n系统在执行[") + c.statement + "]时发生错误！")) << box.text;
        EXPECT_EQ(counters(),
                  c.stored ? std::vector<std::string>{std::string(c.table) + "|NULL|1"} : std::vector<std::string>{});
    }
}

// The master table first, then each slave with the key in the same slot; a
// short key list leaves the remaining slaves without a key. The first table
// whose counter fails ends the item's counters (reported): inside the
// item's transaction, the item is then rolled back as a whole.
TEST_F(IdentityCountersTest, AnItemRaisesItsMasterAndItsSlavesInOrder) {
    table("t_Master", "int", {"10"});
    table("t_SlaveA", "int", {"20"});
    table("t_SlaveC", "int", {"40"});
    BaseItemInfo item;
    item.FMaster = " t_Master ";
    item.FMasterIdtKey = " FID ";
    item.FSlave = "t_SlaveA,t_Missing,t_SlaveC,t_SlaveD";
    item.FSlaveIdtKey = "FID,FID,FID";
    OrvoBIE::shared().BaseItems.resize(2);
    OrvoBIE::shared().BaseItems(2) = item;

    EXPECT_FALSE(action.RaiseIdentityCounters(2));
    EXPECT_EQ(counters(), (std::vector<std::string>{"t_Master|11|1", "t_SlaveA|21|1"}));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("From t_Missing]"), std::string::npos);

    item.FSlave = "t_SlaveA,t_SlaveC";
    OrvoBIE::shared().BaseItems(2) = item;
    EXPECT_TRUE(action.RaiseIdentityCounters(2));
    EXPECT_EQ(counters(), (std::vector<std::string>{"t_Master|11|1", "t_SlaveA|21|1", "t_SlaveC|41|1"}));

    // No such element is a programming error, which is not swallowed.
    EXPECT_THROW(action.RaiseIdentityCounters(3), std::out_of_range);
}

}  // namespace
}  // namespace orvo::test
