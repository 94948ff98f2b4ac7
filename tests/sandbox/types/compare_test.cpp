/*
 * Checks three things: the order of text under three Chinese collations and a Latin one, the order
 * of mixed-type values after conversion by precedence, and the type that a union of two types
 * takes. compareText and compareValues return -1, 0 or 1. textSortKey must give byte strings whose
 * order matches compareText for every pair tried.
 */
#include "sandbox/types/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_values.h"

namespace orvo::sandbox {
namespace {

using namespace testing;

// Each helper but ci dereferences the lookup result without a check, so the named collations must
// exist.
const Collation& ci() { return defaultCollation(); }
Collation cs() { return *findCollation("Chinese_PRC_CS_AS"); }
Collation bin() { return *findCollation("Chinese_PRC_BIN"); }
Collation latin() { return *findCollation("Latin1_General_CI_AS"); }

// Each expected result is the sign of comparing a with b: -1, 0 or 1.
struct TextCase {
    const char* a;
    const char* b;
    int ci;   // under Chinese_PRC_CI_AS
    int cs;   // under Chinese_PRC_CS_AS
    int bin;  // under Chinese_PRC_BIN
};

// Under BIN the order follows character codes, not case or accents: 'a' at 0x61 sorts above 'B' at
// 0x42, and 啊 sorts above 吧 although pinyin puts it first. Full-width letters equal plain ones
// only under CI.
const TextCase kTexts[] = {
    {"abc", "ABC", 0, -1, 1},     {"abc", "abc   ", 0, 0, 0},  // trailing blanks never count
    {"abc", " abc", 1, 1, 1},                                  // leading ones do
    {"", "   ", 0, 0, 0},         {"a", "B", -1, -1, 1},       {"Z", "a", 1, 1, -1},
    {"a_b", "aab", -1, -1, -1},                                                         // punctuation before letters
    {"9", "a", -1, -1, -1},       {"#", "1", -1, -1, -1},      {"e", "é", -1, -1, -1},  // accent-sensitive: e < é < f
    {"é", "f", -1, -1, 1},        {"É", "é", 0, 1, -1},        {"ＡＢＣ", "abc", 0, 1, 1},  // width-insensitive
    {"物料", "物料 ", 0, 0, 0},   {"啊", "吧", -1, -1, 1},  // pinyin a < ba under code page 936
    {"中国", "中文", -1, -1, -1},                           // guo < wen
    {"A物料", "a物料", 0, 1, -1}, {"abc", "abcd", -1, -1, -1},
};

// Only the CI case is also run with the operands swapped, which requires the result to flip sign.
TEST(CompareText, UnderChineseCollations) {
    for (const auto& c : kTexts) {
        EXPECT_EQ(compareText(c.a, c.b, ci()), c.ci) << c.a << " vs " << c.b << " CI";
        EXPECT_EQ(compareText(c.b, c.a, ci()), -c.ci) << c.b << " vs " << c.a << " CI";
        EXPECT_EQ(compareText(c.a, c.b, cs()), c.cs) << c.a << " vs " << c.b << " CS";
        EXPECT_EQ(compareText(c.a, c.b, bin()), c.bin) << c.a << " vs " << c.b << " BIN";
    }
}

TEST(CompareText, SortKeysOrderLikeTheComparison) {
    std::vector<std::string> words = {"b", "B ", "a", "物料", "中文", "A", "ab", "é", "e", "9", "_x", "", "啊", "Ab"};
    for (const Collation& collation : {ci(), cs(), latin()}) {
        for (const auto& x : words) {
            for (const auto& y : words) {
                int byKey = textSortKey(x, collation).compare(textSortKey(y, collation));
                // std::string::compare may return any negative or positive number, so it is
                // reduced to its sign before the check.
                byKey = (byKey > 0) - (byKey < 0);
                EXPECT_EQ(byKey, compareText(x, y, collation)) << x << " vs " << y << " " << collation.name;
            }
        }
    }
    // Under CI, neither case nor trailing blanks change the key.
    EXPECT_EQ(textSortKey("Mixed Case  ", ci()), textSortKey("mixed case", ci()));
}

struct ValueCase {
    Value a;
    const char* ta;
    Value b;
    const char* tb;
    Expect expect;  // ok(I(sign)) or an error
};

// Each pair is compared after converting to the type of higher precedence: ' 12' becomes int 12,
// which is above 9, while 'abc' cannot become int and fails with 245. Binary 01 00 equals 01,
// since a trailing zero byte does not count. The largest decimal(38,0) is still found above the
// tiny decimal(38,38) value.
const ValueCase kValues[] = {
    {I(1), "int", D("1.00"), "decimal(3,2)", ok(I(0))},
    {I(2), "int", D("1.99"), "decimal(3,2)", ok(I(1))},
    {M(15000), "money", D("1.5"), "decimal(2,1)", ok(I(0))},
    {I(1), "int", F(1.5), "float", ok(I(-1))},
    {S("12"), "varchar(5)", I(12), "int", ok(I(0))},
    {S(" 12"), "varchar(5)", I(9), "int", ok(I(1))},
    {S("abc"), "varchar(5)", I(1), "int",
     err(245, "Conversion failed when converting the varchar value 'abc' to data type int.")},
    {S("ABC"), "varchar(5)", S("abc  "), "nchar(5)", ok(I(0))},
    {S("2001-03-05"), "varchar(20)", DT(2001, 3, 5), "datetime", ok(I(0))},
    {DT(2001, 3, 5, 0, 0, 0, 3), "datetime", DT(2001, 3, 5), "smalldatetime", ok(I(1))},
    {B(std::string("\x01\x00", 2)), "varbinary(2)", B("\x01"), "varbinary(2)", ok(I(0))},
    {B("\x01\x02"), "varbinary(2)", B("\x01\x03"), "binary(2)", ok(I(-1))},
    {D("99999999999999999999999999999999999999"), "decimal(38,0)", D("0.00000000000000000000000000000000000001"),
     "decimal(38,38)", ok(I(1))},
    {S("x"), "text", S("x"), "varchar(5)",
     err(402, "The data types text and varchar are incompatible in the equal to operator.")},
    {I(1), "int", B(std::string(16, '\0')), "uniqueidentifier",
     err(206, "Operand type clash: uniqueidentifier is incompatible with int")},  // int ranks higher
    {DT(2001, 3, 5), "datetime", I(1), "int", ok(I(1))},
};

TEST(CompareValues, ConvertsByPrecedence) {
    for (const auto& c : kValues) {
        std::string what = std::string(c.ta) + " vs " + c.tb + " #" + std::to_string(&c - kValues);
        // Every comparison uses the CI default collation, so 'ABC' equals 'abc  ' in the row that
        // mixes varchar and nchar.
        auto r = compareValues({c.a, T(c.ta)}, {c.b, T(c.tb)}, ci());
        if (r.ok())
            expectOutcome(Result<Value>(I(r.value())), c.expect, what);
        else
            expectOutcome(Result<Value>(r.error()), c.expect, what);
    }
    // The last argument names the operator in the error text, here less than.
    EXPECT_EQ(compareValues({S("x"), T("ntext")}, {S("x"), T("nvarchar(1)")}, ci(), {}, "less than").error().text,
              "The data types ntext and nvarchar are incompatible in the less than operator.");
}

// Although low's first byte 0x7F is larger than any byte of high, low orders first, because byte
// 15, where high has 0x01 and low has 0, decides.
TEST(CompareValues, GuidsOrderByTheirLastBytesFirst) {
    std::string low(16, '\0'), high(16, '\0');
    low[0] = '\x7F';    // first group: least significant for ordering
    high[15] = '\x01';  // last group: most significant
    EXPECT_EQ(compareValues({B(low), T("uniqueidentifier")}, {B(high), T("uniqueidentifier")}, ci()).value(), -1);
}

struct UnionCase {
    SqlType a;
    SqlType b;
    SqlType both;  // what a value of either is held as
};

// The union takes the type of higher precedence, wide enough for both. int reads as decimal(10,0),
// so with decimal(5,2) it needs 10 integer digits and scale 2, giving decimal(12,2). decimal(10,4)
// with decimal(12,1) needs 11 integer digits and scale 4, giving decimal(15,4). At 38 digits the
// integer digits win and the scale drops to 0. nvarchar(4000) with varchar(8000) exceeds the 4000
// nvarchar limit, so it becomes max.
const UnionCase kUnionTypes[] = {
    {{TypeId::Int}, {TypeId::SmallInt}, {TypeId::Int}},
    {{TypeId::Int}, {TypeId::Decimal, 0, 5, 2}, {TypeId::Decimal, 0, 12, 2}},  // int reads as decimal(10,0)
    {{TypeId::Decimal, 0, 10, 4}, {TypeId::Decimal, 0, 12, 1}, {TypeId::Decimal, 0, 15, 4}},
    {{TypeId::Decimal, 0, 38, 10}, {TypeId::Decimal, 0, 38, 0}, {TypeId::Decimal, 0, 38, 0}},  // integer digits first
    {{TypeId::Money}, {TypeId::Float}, {TypeId::Float}},
    {{TypeId::VarChar, 5}, {TypeId::VarChar, 20}, {TypeId::VarChar, 20}},
    {{TypeId::Char, 10}, {TypeId::VarChar, 3}, {TypeId::VarChar, 10}},
    {{TypeId::VarChar, 30}, {TypeId::NVarChar, 10}, {TypeId::NVarChar, 30}},
    {{TypeId::NChar, 4}, {TypeId::VarChar, kMaxTypeLength}, {TypeId::NVarChar, kMaxTypeLength}},
    {{TypeId::NVarChar, 4000}, {TypeId::VarChar, 8000}, {TypeId::NVarChar, kMaxTypeLength}},
    {{TypeId::Binary, 4}, {TypeId::VarBinary, 10}, {TypeId::VarBinary, 10}},
    {{TypeId::VarChar, 10}, {TypeId::Int}, {TypeId::Int}},
    {{TypeId::DateTime}, {TypeId::VarChar, 20}, {TypeId::DateTime}},
};

TEST(UnionType, HighestPrecedenceWideEnoughForBoth) {
    for (const auto& c : kUnionTypes) {
        SCOPED_TRACE(typeDeclaration(c.a) + " | " + typeDeclaration(c.b));
        // Both argument orders are tried, so the union must not depend on order.
        for (const auto& [first, second] : {std::pair{c.a, c.b}, std::pair{c.b, c.a}}) {
            const Result<SqlType> both = unionType(first, second);
            ASSERT_TRUE(both) << both.error().text;
            EXPECT_EQ(both.value(), c.both) << typeDeclaration(both.value());
        }
    }
}

TEST(UnionType, RefusesPairsThatDoNotConvert) {
    // int and uniqueidentifier do not convert into each other, so the union fails with 206.
    const Result<SqlType> clash = unionType({TypeId::Int}, {TypeId::UniqueIdentifier});
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().number, 206);
}

}  // namespace
}  // namespace orvo::sandbox
