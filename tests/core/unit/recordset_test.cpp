#include <gtest/gtest.h>

#include "core/db/db_error.h"
#include "core/db/recordset.h"
#include "tests/core/failure_number.h"

namespace orvo::db {
namespace {

Recordset twoRows() {
    ColumnInfo id{"FItemID", adInteger, 4, 10, 255, 0, FetchAs::Integer};
    ColumnInfo name{"FName", adVarChar, 80, 255, 255, adFldIsNullable | adFldMayBeNull, FetchAs::NarrowText};
    std::vector<std::vector<Cell>> rows{{{Variant(std::int64_t{1}), 4}, {Variant(std::string("a")), 1}},
                                        {{Variant(std::int64_t{2}), 4}, {Variant::null(), 0}}};
    return Recordset({id, name}, std::move(rows));
}

using test::failureNumber;

TEST(Recordset, WalksEveryRowThenReportsEof) {
    Recordset rs = twoRows();
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_FALSE(rs.Bof());
    EXPECT_EQ(rs.Fields("fitemid").Value(), Variant(std::int64_t{1}));
    rs.MoveNext();
    EXPECT_TRUE(rs.Fields(1).Value().isNull());
    EXPECT_EQ(rs.Fields(1).ActualSize(), 0);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(failureNumber([&] { rs.Fields(0).Value(); }), 3021);
    EXPECT_EQ(failureNumber([&] { rs.MoveNext(); }), 3021);
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields(1).Value().toText(), "a");
}

TEST(Recordset, EmptyIsBofAndEofClosedRefusesEverything) {
    Recordset empty({ColumnInfo{"x", adInteger}}, {});
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_EQ(empty.Fields().Count(), 1);

    Recordset closed;
    EXPECT_EQ(closed.State(), 0);
    EXPECT_EQ(failureNumber([&] { closed.Eof(); }), 3704);
    EXPECT_EQ(failureNumber([&] { closed.Fields().Count(); }), 3704);
}

TEST(Recordset, UnknownFieldIsItemNotFound) {
    Recordset rs = twoRows();
    EXPECT_EQ(failureNumber([&] { rs.Fields("FNumber"); }), 3265);
    EXPECT_EQ(failureNumber([&] { rs.Fields(2); }), 3265);
}

TEST(Variant, ConvertsAsCallersRead) {
    EXPECT_EQ(Variant().toText(), "");
    EXPECT_EQ(Variant().toDouble(), 0);
    EXPECT_EQ(Variant(Decimal{"12.5000"}).toText(), "12.5");
    EXPECT_EQ(Variant(Decimal{"-0.0000"}).toText(), "0");
    EXPECT_EQ(Variant(Decimal{"100"}).toText(), "100");
    EXPECT_EQ(Variant(1.5f).toText(), "1.5");
    EXPECT_EQ(Variant(1e20).toText(), "1e+20");
    EXPECT_EQ(Variant(true).toText(), "True");
    EXPECT_EQ(Variant(DateTime{2003, 7, 9, 8, 5, 9, 0}).toText(), "2003-07-09 08:05:09");
    EXPECT_EQ(Variant(std::string(" 8.2 ")).toDouble(), 8.2);
    EXPECT_TRUE(Variant(std::int64_t{-1}).toBool());
    EXPECT_FALSE(Variant::null().toBool());
    EXPECT_EQ(failureNumber([] { Variant::null().toText(); }), 94);
    EXPECT_EQ(failureNumber([] { Variant::null().toDouble(); }), 94);
    EXPECT_EQ(failureNumber([] { Variant(std::string("8.0.1")).toDouble(); }), 13);
    EXPECT_EQ(failureNumber([] { Variant(Bytes{1, 2}).toText(); }), 13);
}

}  // namespace
}  // namespace orvo::db
