#include <gtest/gtest.h>

#include "core/db/connection_string.h"
#include "core/db/db_error.h"

namespace orvo::db {
namespace {

TEST(OdbcValue, BracesOnlyWhatCouldEndOrOpenAnAttribute) {
    const std::pair<const char*, const char*> cases[] = {
        {"secret", "secret"},    {"", ""},
        {"a;b", "{a;b};"},       {"x;Database=master", "{x;Database=master};"},
        {"{abc}", "{{abc}};"},   {"a}b", "{a}b};"},
        {"ab}", "{ab}};"},       {" lead", "{ lead};"},
        {"trail ", "{trail };"}, {"in side", "in side"},
        {"a=b", "a=b"},          {"中文", "中文"},
    };
    for (const auto& [value, written] : cases) EXPECT_EQ(odbcValue(value), written) << value;
    EXPECT_THROW(odbcValue("x};Database=master"), DbError);
}

TEST(ComponentConnectionString, PlainValuesGiveTheFixedLayout) {
    EXPECT_EQ(componentConnectionString("ERP01", "AIS20010101", "sa", "pw"),
              "Driver={SQL Server};Server=ERP01;Database=AIS20010101;Uid=sa;Pwd=pw");
}

TEST(ComponentConnectionString, NoTypedValueAddsAnAttribute) {
    const std::string text = componentConnectionString("h,1433", "db;Uid=x", "sa", "p}w;Database=master}");
    const ConnectionString parsed = ConnectionString::parse(text);
    ASSERT_EQ(parsed.attributes().size(), 5u) << text;
    EXPECT_EQ(parsed.value("Server"), "h,1433");
    EXPECT_EQ(parsed.value("Database"), "db;Uid=x");
    EXPECT_EQ(parsed.value("Uid"), "sa");
    EXPECT_EQ(parsed.value("Pwd"), "p}w;Database=master}");
}

struct HostCase {
    const char* text;
    const char* odbc;  // what the driver is given
};

TEST(ConnectionStringParse, HostStringsInEitherStyleBecomeOdbc) {
    const HostCase cases[] = {
        {"Driver={SQL Server};Server=ERP01;Database=AIS1;Uid=sa;Pwd=x",
         "Driver={SQL Server};Server=ERP01;Database=AIS1;Uid=sa;Pwd=x"},
        {"DRIVER={SQL Server};SERVER=ERP01;DATABASE=AIS1;UID=sa;PWD={a;b}",
         "DRIVER={SQL Server};SERVER=ERP01;DATABASE=AIS1;UID=sa;PWD={a;b};"},
        {"Driver={SQL Server};Pwd={x}y};Uid=sa", "Driver={SQL Server};Pwd={x}y};Uid=sa"},
        {"Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=x;Initial Catalog=AIS1;"
         "Data Source=ERP01",
         "Driver={SQL Server};Server=ERP01;Database=AIS1;Uid=sa;Pwd=x"},
        {"Provider=SQLOLEDB;Data Source = ERP01,1433 ;Initial Catalog=\"AIS 1\";User ID=sa;Password='it''s;x'",
         "Driver={SQL Server};Server=ERP01,1433;Database=AIS 1;Uid=sa;Pwd={it's;x};"},
        {"Provider=SQLOLEDB;Integrated Security=SSPI;Initial Catalog=AIS1;Data Source=ERP01",
         "Driver={SQL Server};Server=ERP01;Database=AIS1;Trusted_Connection=Yes"},
        {"Provider=MSDASQL.1;Extended Properties=\"Driver={SQL Server};Server=ERP01;Database=AIS1;Uid=sa;Pwd=x\"",
         "Driver={SQL Server};Server=ERP01;Database=AIS1;Uid=sa;Pwd=x"},
    };
    for (const HostCase& c : cases) EXPECT_EQ(ConnectionString::parse(c.text).text(), c.odbc) << c.text;
}

}  // namespace
}  // namespace orvo::db
