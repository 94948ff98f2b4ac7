#include "core/db/connection.h"

#include "core/db/db_error.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/core/failure_number.h"

namespace orvo::test {
namespace {

using db::Variant;

// One column of every SQL Server type the system meets, with the field
// description and the value it must come back as.
struct TypeCase {
    const char* column;
    const char* sqlType;
    const char* literal;
    int type;
    std::int32_t definedSize;
    int precision;
    int scale;
    Variant value;
    std::int32_t actualSize;
};

const std::vector<TypeCase>& typeCases() {
    using db::Bytes;
    using db::DateTime;
    using db::Decimal;
    static const std::vector<TypeCase> cases = {
        {"c_int", "int", "-42", 3, 4, 10, 255, Variant(std::int64_t{-42}), 4},
        {"c_smallint", "smallint", "32767", 2, 2, 5, 255, Variant(std::int64_t{32767}), 2},
        {"c_tinyint", "tinyint", "200", 17, 1, 3, 255, Variant(std::int64_t{200}), 1},
        {"c_bigint", "bigint", "9000000000", 20, 8, 19, 255, Variant(std::int64_t{9000000000}), 8},
        {"c_bit", "bit", "1", 11, 2, 255, 255, Variant(true), 2},
        {"c_real", "real", "1.5", 4, 4, 7, 255, Variant(1.5f), 4},
        {"c_float", "float", "2.25", 5, 8, 15, 255, Variant(2.25), 8},
        {"c_money", "money", "12.5", 6, 8, 19, 255, Variant(Decimal{"12.5000"}), 8},
        {"c_smallmoney", "smallmoney", "-3.25", 6, 4, 10, 255, Variant(Decimal{"-3.2500"}), 4},
        {"c_decimal", "decimal(18,4)", "-1234.5678", 131, 19, 18, 4, Variant(Decimal{"-1234.5678"}), 19},
        {"c_numeric", "numeric(10,2)", "99.5", 131, 19, 10, 2, Variant(Decimal{"99.50"}), 19},
        {"c_datetime", "datetime", "'2003-07-09 08:05:09'", 135, 16, 23, 3, Variant(DateTime{2003, 7, 9, 8, 5, 9, 0}),
         16},
        {"c_smalldatetime", "smalldatetime", "'2001-03-05 14:30'", 135, 16, 16, 0,
         Variant(DateTime{2001, 3, 5, 14, 30, 0, 0}), 16},
        {"c_char", "char(10)", "'ab'", 129, 10, 255, 255, Variant(std::string("ab        ")), 10},
        {"c_varchar", "varchar(80)", "'中文O''Neil'", 200, 80, 255, 255, Variant(std::string("中文O'Neil")), 12},
        {"c_text", "text", "'长文本'", 201, 2147483647, 255, 255, Variant(std::string("长文本")), 9},
        {"c_nchar", "nchar(4)", "N'中'", 130, 4, 255, 255, Variant(std::string("中   ")), 8},
        {"c_nvarchar", "nvarchar(40)", "N'한국어'", 202, 40, 255, 255, Variant(std::string("한국어")), 6},
        {"c_ntext", "ntext", "N'ü'", 203, 1073741823, 255, 255, Variant(std::string("ü")), 2},
        {"c_binary", "binary(4)", "0x01020304", 128, 4, 255, 255, Variant(Bytes{1, 2, 3, 4}), 4},
        {"c_varbinary", "varbinary(8)", "0xFF00", 204, 8, 255, 255, Variant(Bytes{0xFF, 0x00}), 2},
        {"c_image", "image", "0x0A0B0C", 205, 2147483647, 255, 255, Variant(Bytes{0x0A, 0x0B, 0x0C}), 3},
        {"c_guid", "uniqueidentifier", "'6F9619FF-8B86-D011-B42D-00C04FC964FF'", 72, 16, 255, 255,
         Variant(std::string("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")), 16},
    };
    return cases;
}

class FieldTest : public CoreDbTest {
protected:
    static void SetUpTestSuite() {
        std::string definition = "FID int NOT NULL, FStamp timestamp";
        std::string columns = "FID", full = "1", nulls = "2";
        for (const TypeCase& c : typeCases()) {
            definition += std::string(", ") + c.column + " " + c.sqlType + " NULL";
            columns += std::string(", ") + c.column;
            full += std::string(", ") + c.literal;
            nulls += ", NULL";
        }
        recreate("OrvoTypes", "t_Types", definition);
        prepare("OrvoTypes", "INSERT INTO t_Types (" + columns + ") VALUES (" + full + ")\n" + "INSERT INTO t_Types (" +
                                 columns + ") VALUES (" + nulls + ")");
        recreate("OrvoTypes", "t_Empty", "e varchar(10) NOT NULL, w nvarchar(10) NULL");
        prepare("OrvoTypes", "INSERT INTO t_Empty VALUES ('', N'')");
    }

    void SetUp() override {
        CoreDbTest::SetUp();
        connection.Open(connectionString("OrvoTypes"));
    }

    db::Connection connection;
};

TEST_F(FieldTest, EveryTypeGivesItsKindSizesNullabilityAndValue) {
    db::Recordset rows = connection.Execute("SELECT * FROM t_Types ORDER BY FID");
    ASSERT_EQ(rows.RecordCount(), 2);
    ASSERT_EQ(rows.Fields().Count(), static_cast<std::int32_t>(typeCases().size()) + 2);
    for (const TypeCase& c : typeCases()) {
        SCOPED_TRACE(c.sqlType);
        const db::Field f = rows.Fields(c.column);
        EXPECT_EQ(f.Name(), c.column);
        EXPECT_EQ(f.Type(), c.type);
        EXPECT_EQ(f.DefinedSize(), c.definedSize);
        EXPECT_EQ(f.Precision(), c.precision);
        EXPECT_EQ(f.NumericScale(), c.scale);
        EXPECT_EQ(f.Attributes() & db::adFldIsNullable, db::adFldIsNullable);
        EXPECT_EQ(f.Value(), c.value);
        EXPECT_EQ(f.ActualSize(), c.actualSize);
    }
    rows.MoveNext();
    for (const TypeCase& c : typeCases()) {
        EXPECT_TRUE(rows.Fields(c.column).Value().isNull()) << c.sqlType;
        EXPECT_EQ(rows.Fields(c.column).ActualSize(), 0) << c.sqlType;
    }
}

TEST_F(FieldTest, NotNullColumnsAndTimestampsDescribeThemselves) {
    db::Recordset rows = connection.Execute("SELECT FID, FStamp FROM t_Types ORDER BY FID");
    EXPECT_EQ(rows.Fields("FID").Attributes() & db::adFldIsNullable, 0);
    const db::Field stamp = rows.Fields("FStamp");
    EXPECT_EQ(stamp.Type(), db::adBinary);
    EXPECT_EQ(stamp.DefinedSize(), 8);
    EXPECT_EQ(stamp.ActualSize(), 8);
    ASSERT_NE(stamp.Value().get<db::Bytes>(), nullptr);
    EXPECT_EQ(stamp.Value().get<db::Bytes>()->size(), 8u);
}

TEST_F(FieldTest, EmptyTextHasActualSizeZeroButIsNotNull) {
    db::Recordset rows = connection.Execute("SELECT e, w FROM t_Empty");
    EXPECT_EQ(rows.Fields("e").ActualSize(), 0);
    EXPECT_EQ(rows.Fields("e").Value(), Variant(std::string()));
    EXPECT_EQ(rows.Fields("w").ActualSize(), 0);
}

TEST_F(FieldTest, RecordSetIsCountedBeforeAnyRowIsVisited) {
    db::Recordset rows = connection.Execute("SELECT FID FROM t_Types ORDER BY FID");
    EXPECT_EQ(rows.RecordCount(), 2);
    EXPECT_FALSE(rows.Bof());
    EXPECT_EQ(rows.Fields(0).Value(), Variant(std::int64_t{1}));
    rows.MoveNext();
    rows.MoveNext();
    EXPECT_TRUE(rows.Eof());
    EXPECT_EQ(failureNumber([&] { rows.Fields("FID").Value(); }), 3021);

    db::Recordset none = connection.Execute("SELECT FID FROM t_Types WHERE FID = 0");
    EXPECT_TRUE(none.Bof());
    EXPECT_TRUE(none.Eof());
    EXPECT_EQ(none.RecordCount(), 0);

    EXPECT_EQ(connection.Execute("UPDATE t_Types SET FID = FID WHERE FID = 0").State(), 0);
}

}  // namespace
}  // namespace orvo::test
