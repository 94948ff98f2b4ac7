#include "core/routines.h"
#include "tests/core/db/core_db_fixture.h"

namespace orvo::test {
namespace {

// A profile value as the setup writes it: a quoted text, NULL, or no row.
constexpr const char* kNoRow = nullptr;

struct VersionCase {
    const char* source;
    const char* target;
    int result;
    std::vector<std::string> causes;  // the failure texts of the boxes, in order
};

class CompareVersionsTest : public CoreDbTest {
protected:
    static void setVersion(const std::string& database, const char* value) {
        recreate(database, "t_SystemProfile",
                 "FCategory varchar(30) NOT NULL, FKey varchar(30) NOT NULL, FValue varchar(255) NULL");
        if (value != kNoRow)
            prepare(database, std::string("INSERT INTO t_SystemProfile VALUES ('Base', 'Version', ") + value + ")");
    }

    void useDatabases() {
        OrvoBIE& state = OrvoBIE::shared();
        state.renewAtWizardCreation();
        state.SourceInfo = {"SQL Server", server(), "OrvoVerSrc", "sa", password()};
        state.TargetInfo = {"SQL Server", server(), "OrvoVerDst", "sa", password()};
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes()) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(CompareVersionsTest, ComparesTheVersionTextsAsNumbers) {
    const std::string noRow = "BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除，所需的操作要求一个当前的记录。";
    const VersionCase cases[] = {
        {"'8.10'", "'8.2'", -1, {}},
        {"'8.0'", "'8.00'", 0, {}},
        {"'8.2'", "'8.10'", 1, {}},
        {"'8.2'", kNoRow, 1, {noRow}},
        {"'8.0.1'", "'8.0'", 0, {"类型不匹配"}},
        {"'8.0'", "'x'", 0, {"类型不匹配"}},
        {"NULL", "'8.0'", 0, {"无效使用 Null"}},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " vs " + (c.target ? c.target : "no row"));
        setVersion("OrvoVerSrc", c.source);
        setVersion("OrvoVerDst", c.target);
        useDatabases();
        boxes.clear();
        EXPECT_EQ(CompareVersions(), c.result);
        std::vector<std::string> expected;
        for (const std::string& cause : c.causes) {
            const std::string source = cause == noRow ? "OrvoBaseImpExp.Field" : "OrvoBaseImpExp";
            expected.push_back("系统发生错误!\r\n错误原因:" + cause + "\r\n错误来源:" + source + "\r\n");
        }
        EXPECT_EQ(boxTexts(), expected);
        for (const auto& box : boxes.boxes()) {
            EXPECT_EQ(box.title, "Brenmar提示：");
            EXPECT_EQ(box.style, 64);
        }
        EXPECT_EQ(OrvoBIE::shared().SourceConn->State(), db::adStateOpen);
    }
}

TEST_F(CompareVersionsTest, ASourceThatCannotOpenShowsTwoMessagesAndCountsAsZero) {
    setVersion("OrvoVerDst", "'8.2'");
    useDatabases();
    OrvoBIE::shared().SourceInfo.Password = "wrong";
    EXPECT_EQ(CompareVersions(), -1);
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_NE(boxes.boxes()[0].text.find("Login failed for user 'sa'."), std::string::npos);
    EXPECT_EQ(boxes.boxes()[1].text,
              "系统发生错误!\r\n错误原因:对象关闭时，不允许操作。\r\n错误来源:OrvoBaseImpExp.Connection\r\n");
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);  // the target opened last
}

TEST_F(CompareVersionsTest, GetProfileValueReturnsTheStoredText) {
    setVersion("OrvoVerSrc", "'8.10'");
    db::Connection connection;
    connection.Open(connectionString("OrvoVerSrc"));
    EXPECT_EQ(GetProfileValue(connection, "Base", "Version"), db::Variant(std::string("8.10")));
    EXPECT_TRUE(GetProfileValue(connection, "IC", "ICClosed").isEmpty());
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

}  // namespace
}  // namespace orvo::test
