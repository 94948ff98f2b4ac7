// The catalogue's texts as names and filters: what parses, how it is
// written back, and which filters are refused, one case a line.
#include <gtest/gtest.h>

#include "engine/item_check.h"
#include "engine/sql_name.h"

namespace orvo::test {
namespace {

TEST(CatalogueTextTest, TableNamesParseIntoOwnerAndName) {
    struct Case {
        const char* text;
        bool parses;
        const char* owner;
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"t_Currency", true, "", "t_Currency", "t_Currency"},
        {"  t_Item ", true, "", "t_Item", "t_Item"},
        {"[t_Currency]", true, "", "t_Currency", "t_Currency"},
        {"[t_Cur'rency]", true, "", "t_Cur'rency", "[t_Cur'rency]"},
        {"[t_Cur]]x]", true, "", "t_Cur]x", "[t_Cur]]x]"},
        {"[币别 表]", true, "", "币别 表", "[币别 表]"},
        {"币别表", true, "", "币别表", "[币别表]"},
        {"dbo.t_Currency", true, "dbo", "t_Currency", "dbo.t_Currency"},
        {"[dbo].[t_Cur'rency]", true, "dbo", "t_Cur'rency", "dbo.[t_Cur'rency]"},
        {"[Order]", true, "", "Order", "[Order]"},
        {"t_Currency;DELETE canary", false, "", "", ""},
        {"t_Currency DELETE canary", false, "", "", ""},
        {"t_Cur'rency", false, "", "", ""},
        {"[t_Currency", false, "", "", ""},
        {"[t_Cur]x]", false, "", "", ""},
        {"[]", false, "", "", ""},
        {"", false, "", "", ""},
        {"db.dbo.t_Currency", false, "", "", ""},
        {"dbo.", false, "", "", ""},
        {"1t_Currency", false, "", "", ""},
        {"@t", false, "", "", ""},
        {"[t_Cur\r\nrency]", false, "", "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<engine::TableName> table = engine::parseTableName(c.text);
        ASSERT_EQ(table.has_value(), c.parses) << c.text;
        if (!table) continue;
        EXPECT_EQ(table->owner, c.owner) << c.text;
        EXPECT_EQ(table->name, c.name) << c.text;
        EXPECT_EQ(engine::sqlName(*table), c.written) << c.text;
        EXPECT_EQ(engine::sqlName(*engine::parseTableName(engine::sqlName(*table))), c.written) << c.text;
    }
    EXPECT_FALSE(engine::parseIdentifier(std::string(129, 'x')));
    EXPECT_TRUE(engine::parseIdentifier(std::string(128, 'x')));
    EXPECT_FALSE(engine::parseIdentifier("dbo.FID"));
    EXPECT_EQ(engine::parseIdentifier(" [F ID] "), "F ID");
}

TEST(CatalogueTextTest, AFilterMustBeOneSearchCondition) {
    struct Case {
        const char* condition;
        const char* fault;  // nullptr: accepted
    };
    const Case cases[] = {
        {"FItemClassID=8", nullptr},
        {"FMeasureUnitID>0 And FName<>'x;y -- DELETE'", nullptr},
        {"FName='it''s' Or [Delete]=1", nullptr},
        {"FItemID In (Select FItemID From t_Item Where FItemClassID=(4))", nullptr},
        {"FNote Like N'%(%'", nullptr},
        {"", nullptr},
        {"FCurrencyID>1;DELETE canary", "含有语句分隔符 ;"},
        {"FCurrencyID>1 DELETE canary", "含有语句关键字 DELETE"},
        {"FCurrencyID>1 delete from canary", "含有语句关键字 delete"},
        {"1=1 Exec('x')", "含有语句关键字 Exec"},
        {"1=1 Select 1", "含有语句关键字 Select"},
        {"1=1 WAITFOR DELAY '0:1'", "含有语句关键字 WAITFOR"},
        {"FID In (1,2", "圆括号不配对"},
        {"FID=1)", "圆括号不配对"},
        {"[FID=1", "方括号不配对"},
        {"FID]=1", "方括号不配对"},
        {"FName='x", "引号不配对"},
        {"FID=1 --'", "含有注释"},
        {"FID=1 /* x */", "含有注释"},
        {"FID=1\r\nGO", "含有换行或控制字符"},
        {"FName='a\nb'", "含有换行或控制字符"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> fault = engine::filterFault(c.condition);
        if (c.fault == nullptr)
            EXPECT_FALSE(fault) << c.condition << ": " << fault.value_or("");
        else
            EXPECT_EQ(fault.value_or("(accepted)"), c.fault) << c.condition;
    }
}

TEST(CatalogueTextTest, ScriptFileNamesStayInTheFolder) {
    EXPECT_EQ(engine::scriptFileStem(" 币别信息 "), "币别信息");
    EXPECT_EQ(engine::scriptFileStem("../../escape"), ".._.._escape");
    EXPECT_EQ(engine::scriptFileStem("/etc/x\ny"), "_etc_x_y");
}

}  // namespace
}  // namespace orvo::test
