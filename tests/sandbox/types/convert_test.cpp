/*
 * Checks convert against SQL Server conversion rules for many pairs of source and target types,
 * under explicit, implicit and assignment modes. Each table row gives a value, its source and
 * target declarations, a mode and the expected value or error, and one loop runs every row through
 * expectOutcome. Further tests fill ConversionSettings to pick a CONVERT style, a DATEFORMAT order
 * or a code page. A last test checks valueText, which renders the text CAST gives and throws for a
 * varchar type.
 */
#include "sandbox/types/convert.h"

#include <gtest/gtest.h>

#include "test_values.h"

namespace orvo::sandbox {
namespace {

using namespace testing;

// The mode changes both what is allowed and which error is raised: int to uniqueidentifier fails
// with 529 when explicit but with 206 under assignment.
constexpr ConversionMode kExplicit = ConversionMode::Explicit;
constexpr ConversionMode kImplicit = ConversionMode::Implicit;
constexpr ConversionMode kAssign = ConversionMode::Assignment;

// One conversion row; source and target are type declarations, and the mode selects explicit,
// implicit or assignment rules.
struct ConvertCase {
    Value in;
    const char* from;
    const char* to;
    ConversionMode mode;
    Expect expect;
};

// Wire bytes of a uniqueidentifier: the first four bytes and the next two pairs are stored
// reversed, so 33 22 11 00 prints as 00112233, 55 44 as 4455 and 77 66 as 6677, while the last
// eight bytes print in order.
const std::string kGuidWire("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);

// Integer targets trim blanks and take an empty string as 0. They report string overflow as 244
// for tinyint and smallint, 248 for int and 8115 for bigint. Decimal and float sources truncate
// toward zero, so -2.7 and -3.9 lose their fractions, while decimal targets round half away from
// zero, 12.345 to 12.35 and -12.345 to -12.35. Binary to int keeps the last four bytes, so 01 02
// 03 04 05 gives 0x02030405. An empty string fails for numeric but not for int.
const ConvertCase kConversions[] = {
    // strings to integers and bit
    {S(" 42 "), "varchar(10)", "int", kExplicit, ok(I(42))},
    {S("-7"), "varchar(10)", "smallint", kExplicit, ok(I(-7))},
    {S(""), "varchar(10)", "int", kExplicit, ok(I(0))},
    {S("abc"), "varchar(10)", "int", kExplicit,
     err(245, "Conversion failed when converting the varchar value 'abc' to data type int.")},
    {S("1.5"), "nvarchar(10)", "int", kImplicit,
     err(245, "Conversion failed when converting the nvarchar value '1.5' to data type int.")},
    {S("300"), "varchar(10)", "tinyint", kExplicit,
     err(244, "The conversion of the varchar value '300' overflowed an INT1 column. Use a larger integer column.")},
    {S("40000"), "varchar(10)", "smallint", kExplicit,
     err(244, "The conversion of the varchar value '40000' overflowed an INT2 column. Use a larger integer column.")},
    {S("9999999999"), "varchar(10)", "int", kExplicit,
     err(248, "The conversion of the varchar value '9999999999' overflowed an int column.")},
    {S("99999999999999999999"), "varchar(30)", "bigint", kExplicit,
     err(8115, "Arithmetic overflow error converting expression to data type bigint.")},
    {S("TRUE"), "varchar(10)", "bit", kExplicit, ok(I(1))},
    {S("2"), "varchar(10)", "bit", kExplicit, ok(I(1))},
    {S("yes"), "varchar(10)", "bit", kExplicit,
     err(245, "Conversion failed when converting the varchar value 'yes' to data type bit.")},
    // numbers to integers
    {I(300), "int", "tinyint", kExplicit, err(220, "Arithmetic overflow error for data type tinyint, value = 300.")},
    {I(-40000), "int", "smallint", kAssign,
     err(220, "Arithmetic overflow error for data type smallint, value = -40000.")},
    {I(3000000000), "bigint", "int", kExplicit,
     err(8115, "Arithmetic overflow error converting expression to data type int.")},
    {D("2.7"), "decimal(5,1)", "int", kExplicit, ok(I(2))},
    {D("-2.7"), "decimal(5,1)", "int", kExplicit, ok(I(-2))},
    {D("99999999999"), "decimal(11,0)", "int", kExplicit,
     err(8115, "Arithmetic overflow error converting numeric to data type int.")},
    {M(25000), "money", "int", kExplicit, ok(I(3))},  // money rounds
    {F(12345.12), "float", "tinyint", kExplicit,
     err(232, "Arithmetic overflow error for type tinyint, value = 12345.120000.")},
    {F(-3.9), "float", "int", kExplicit, ok(I(-3))},
    {F(5e9), "float", "int", kExplicit, err(8115, "Arithmetic overflow error converting expression to data type int.")},
    {I(5), "int", "bit", kExplicit, ok(I(1))},
    {B(std::string("\x01\x02\x03\x04\x05", 5)), "varbinary(5)", "int", kExplicit, ok(I(0x02030405))},
    {B(std::string("\xFF\xFF", 2)), "varbinary(2)", "smallint", kExplicit, ok(I(-1))},
    // strings to decimal, float, money
    {S("12.345"), "varchar(10)", "decimal(5,2)", kExplicit, ok(D("12.35"))},
    {S("-12.345"), "varchar(10)", "decimal(5,2)", kExplicit, ok(D("-12.35"))},
    {S(".5"), "varchar(10)", "decimal(3,1)", kExplicit, ok(D("0.5"))},
    {S("1234"), "varchar(10)", "decimal(5,2)", kExplicit,
     err(8115, "Arithmetic overflow error converting varchar to data type numeric.")},
    {S("12a"), "varchar(10)", "decimal(5,2)", kExplicit, err(8114, "Error converting data type varchar to numeric.")},
    {S(""), "varchar(10)", "numeric(5,2)", kExplicit, err(8114, "Error converting data type varchar to numeric.")},
    {S("1e3"), "nvarchar(10)", "float", kExplicit, ok(F(1000))},
    {S("1e3x"), "nvarchar(10)", "float", kExplicit, err(8114, "Error converting data type nvarchar to float.")},
    {S("$1,234.5"), "varchar(20)", "money", kExplicit, ok(M(12345000))},
    {S("-0.00005"), "varchar(20)", "money", kExplicit, ok(M(-1))},
    {S("abc"), "varchar(20)", "money", kExplicit,
     err(235, "Cannot convert a char value to money. The char value has incorrect syntax.")},
    {S("abc"), "varchar(20)", "smallmoney", kExplicit,
     err(293, "Cannot convert a char value to smallmoney. The char value has incorrect syntax.")},
    // numbers to decimal and money
    {I(123456), "int", "decimal(5,0)", kExplicit,
     err(8115, "Arithmetic overflow error converting int to data type numeric.")},
    {D("12345.6"), "decimal(6,1)", "decimal(5,1)", kAssign,
     err(8115, "Arithmetic overflow error converting numeric to data type numeric.")},
    {D("1.005"), "decimal(4,3)", "decimal(3,2)", kExplicit, ok(D("1.01"))},
    {F(0.1), "float", "decimal(10,4)", kExplicit, ok(D("0.1000"))},
    {F(1e40), "float", "decimal(38,0)", kExplicit,
     err(8115, "Arithmetic overflow error converting float to data type numeric.")},
    {M(12345678), "money", "decimal(10,2)", kExplicit, ok(D("1234.57"))},
    {D("1.23456"), "decimal(6,5)", "money", kExplicit, ok(M(12346))},
    {I(1000000), "int", "smallmoney", kExplicit,
     err(8115, "Arithmetic overflow error converting expression to data type smallmoney.")},
    {I(7), "int", "float", kImplicit, ok(F(7))},
    // strings and numbers to datetime
    {S("2001-03-05 14:30"), "varchar(30)", "datetime", kAssign, ok(DT(2001, 3, 5, 14, 30))},
    {S("bad"), "varchar(30)", "datetime", kAssign,
     err(241, "Conversion failed when converting date and/or time from character string.")},
    {S("02/30/2001"), "varchar(30)", "datetime", kAssign,
     err(242, "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.")},
    {I(1), "int", "datetime", kImplicit, ok(DT(1900, 1, 2))},
    {F(1.5), "float", "datetime", kExplicit, ok(DT(1900, 1, 2, 12))},
    {I(-60000), "int", "datetime", kExplicit,
     err(8115, "Arithmetic overflow error converting expression to data type datetime.")},
    {DT(2001, 3, 5, 12, 0, 29, 997), "datetime", "smalldatetime", kAssign, ok(DT(2001, 3, 5, 12, 0))},
    {DT(2080, 1, 1), "datetime", "smalldatetime", kAssign,
     err(242,
         "The conversion of a datetime data type to a smalldatetime data type resulted in an out-of-range value.")},
    {DT(2001, 3, 5, 18), "datetime", "int", kExplicit, ok(I(36954))},
    // disallowed pairs
    {DT(2001, 3, 5), "datetime", "int", kImplicit,
     err(257,
         "Implicit conversion from data type datetime to int is not allowed. Use the CONVERT function to run this "
         "query.")},
    {S("ab"), "varchar(2)", "varbinary(2)", kAssign,
     err(257,
         "Implicit conversion from data type varchar to varbinary is not allowed. Use the CONVERT function to run this "
         "query.")},
    {I(1), "int", "uniqueidentifier", kExplicit,
     err(529, "Explicit conversion from data type int to uniqueidentifier is not allowed.")},
    {I(1), "int", "uniqueidentifier", kAssign,
     err(206, "Operand type clash: int is incompatible with uniqueidentifier")},
    {I(1), "int", "image", kImplicit, err(206, "Operand type clash: int is incompatible with image")},
    {S("1"), "text", "int", kExplicit, err(529, "Explicit conversion from data type text to int is not allowed.")},
    {B("x"), "image", "varchar(5)", kExplicit,
     err(529, "Explicit conversion from data type image to varchar is not allowed.")},
    {F(1), "float", "uniqueidentifier", kExplicit,
     err(529, "Explicit conversion from data type float to uniqueidentifier is not allowed.")},
    // to strings: padding, truncation, code page
    {S("abc"), "varchar(10)", "char(5)", kAssign, ok(S("abc  "))},
    {S("abcdef"), "varchar(10)", "varchar(3)", kExplicit, ok(S("abc"))},
    {S("abcdef"), "varchar(10)", "varchar(3)", kAssign, err(8152, "String or binary data would be truncated.")},
    {S("abc   "), "varchar(10)", "varchar(3)", kAssign, ok(S("abc"))},
    {S("中文字"), "nvarchar(10)", "varchar(4)", kAssign, err(8152)},
    {S("中文字"), "nvarchar(10)", "varchar(5)", kExplicit, ok(S("中文"))},  // never half a character
    {S("中文"), "nvarchar(10)", "char(6)", kAssign, ok(S("中文  "))},
    {S("中é한"), "nvarchar(10)", "varchar(10)", kAssign, ok(S("中é?"))},
    {S("中é한"), "nvarchar(10)", "nvarchar(10)", kAssign, ok(S("中é한"))},
    {S("中文字"), "nvarchar(10)", "nchar(2)", kExplicit, ok(S("中文"))},
    {S("中"), "varchar(10)", "nchar(3)", kAssign, ok(S("中  "))},
    {S("中文字"), "nvarchar(10)", "nvarchar(2)", kAssign, err(8152)},
    {S("long text"), "varchar(20)", "text", kAssign, ok(S("long text"))},
    {S("한"), "nvarchar(20)", "text", kAssign, ok(S("?"))},
    // numbers and dates to strings
    {I(-123), "int", "varchar(10)", kExplicit, ok(S("-123"))},
    {I(123), "int", "varchar(2)", kExplicit, ok(S("*"))},
    {I(123), "int", "nvarchar(2)", kExplicit,
     err(8115, "Arithmetic overflow error converting expression to data type nvarchar.")},
    {D("12.50"), "decimal(5,2)", "varchar(10)", kExplicit, ok(S("12.50"))},
    {D("-0.05"), "decimal(5,2)", "varchar(10)", kExplicit, ok(S("-0.05"))},
    {D("123.45"), "decimal(5,2)", "varchar(3)", kExplicit,
     err(8115, "Arithmetic overflow error converting numeric to data type varchar.")},
    {M(12345678), "money", "varchar(20)", kExplicit, ok(S("1234.57"))},
    {M(-50), "money", "varchar(20)", kExplicit, ok(S("-0.01"))},
    {F(1.5), "float", "varchar(20)", kExplicit, ok(S("1.5"))},
    {F(123456789.0), "float", "varchar(20)", kExplicit, ok(S("1.23457e+008"))},
    {F(100000.0), "float", "varchar(20)", kExplicit, ok(S("100000"))},
    {F(0.00001), "float", "varchar(20)", kExplicit, ok(S("1e-005"))},
    {DT(2001, 3, 5, 14, 30), "datetime", "varchar(30)", kExplicit, ok(S("Mar  5 2001  2:30PM"))},
    {DT(2001, 3, 5, 14, 30), "datetime", "varchar(6)", kExplicit, ok(S("Mar  5"))},
    {DT(2001, 3, 5, 14, 30), "datetime", "char(20)", kAssign, ok(S("Mar  5 2001  2:30PM "))},
    {I(1), "bit", "varchar(1)", kExplicit, ok(S("1"))},
    {B(kGuidWire), "uniqueidentifier", "varchar(36)", kExplicit, ok(S("00112233-4455-6677-8899-AABBCCDDEEFF"))},
    {B(kGuidWire), "uniqueidentifier", "varchar(10)", kExplicit,
     err(8170, "Insufficient result space to convert uniqueidentifier value to varchar.")},
    {B("AB"), "varbinary(5)", "varchar(5)", kExplicit, ok(S("AB"))},
    {B("\xD6\xD0"), "varbinary(5)", "varchar(5)", kExplicit, ok(S("中"))},
    {B(std::string("A\0", 2)), "varbinary(5)", "nvarchar(5)", kExplicit, ok(S("A"))},
    // to binary and uniqueidentifier
    {S("AB"), "varchar(5)", "varbinary(5)", kExplicit, ok(B("AB"))},
    {S("AB"), "varchar(5)", "binary(4)", kExplicit, ok(B(std::string("AB\0\0", 4)))},
    {S("中"), "varchar(5)", "varbinary(5)", kExplicit, ok(B("\xD6\xD0"))},
    {S("中"), "nvarchar(5)", "varbinary(5)", kExplicit, ok(B("\x2D\x4E"))},
    {B("ABCD"), "varbinary(5)", "varbinary(2)", kExplicit, ok(B("AB"))},
    {B("ABCD"), "varbinary(5)", "varbinary(2)", kAssign, err(8152)},
    {I(0x01020304), "int", "binary(2)", kExplicit, ok(B("\x03\x04"))},
    {I(0x0102), "int", "binary(6)", kExplicit, ok(B(std::string("\0\0\0\0\x01\x02", 6)))},
    {I(0x0102), "smallint", "varbinary(8)", kExplicit, ok(B("\x01\x02"))},
    {S("00112233-4455-6677-8899-aabbccddeeff"), "varchar(40)", "uniqueidentifier", kAssign, ok(B(kGuidWire))},
    {S("{00112233-4455-6677-8899-AABBCCDDEEFF}"), "varchar(40)", "uniqueidentifier", kAssign, ok(B(kGuidWire))},
    {S("00112233-4455-6677-8899-AABBCCDDEEFFxyz"), "varchar(40)", "uniqueidentifier", kAssign, ok(B(kGuidWire))},
    {S("00112233-4455-6677-8899"), "varchar(40)", "uniqueidentifier", kAssign,
     err(8169, "Conversion failed when converting from a character string to uniqueidentifier.")},
    // NULL stays NULL whatever the pair
    {N(), "int", "datetime", kAssign, ok(N())},
    {N(), "varchar(5)", "int", kAssign, ok(N())},
};

// Under assignment a string longer than its target fails with 8152, but explicit conversion cuts
// it, and trailing blanks are dropped without error. Char lengths count bytes of code page 936, so
// 中文字 needs six bytes: varchar(5) keeps 中文 rather than split the third character, and char(6) pads
// 中文 with two blanks, while nchar and nvarchar count characters. An int too long for varchar(2)
// becomes *, but for nvarchar(2) it raises 8115.
TEST(Convert, FollowsSqlServerRulesAndErrors) {
    // Floats written as text keep six significant digits and use a three-digit exponent, so
    // 123456789.0 becomes 1.23457e+008 and 0.00001 becomes 1e-005, while 100000 stays plain.
    for (const auto& c : kConversions) {
        // The row index comes from pointer difference with the table start, so a failure names its
        // row.
        std::string what = std::string(c.from) + " -> " + c.to + " #" + std::to_string(&c - kConversions);
        // Int to binary(2) keeps the low-order bytes 03 04, and binary(6) pads zeros on the left,
        // while strings pad binary targets with zeros on the right. Uniqueidentifier text may be
        // wrapped in braces or followed by extra characters, but too few groups fail with 8169,
        // and conversion to varchar(10) fails with 8170 instead of cutting. NULL converts to NULL
        // for every pair tried.
        expectOutcome(convert(c.in, T(c.from), T(c.to), c.mode), c.expect, what);
    }
}

// Style 103 reads date text day first, 120 writes an ISO date and time, and 99 is refused with 281
// for datetime to string. Style 1 writes binary as 0x followed by hex digits and reads that form
// back, and for money it inserts thousands separators.
TEST(Convert, StylesOfConvert) {
    ConversionSettings dmyStyle;
    dmyStyle.style = 103;
    expectOutcome(convert(S("05/03/2001"), T("varchar(20)"), T("datetime"), kExplicit, dmyStyle), ok(DT(2001, 3, 5)),
                  "style 103 in");
    ConversionSettings iso;
    iso.style = 120;
    expectOutcome(convert(DT(2001, 3, 5, 14, 30), T("datetime"), T("varchar(30)"), kExplicit, iso),
                  ok(S("2001-03-05 14:30:00")), "style 120 out");
    ConversionSettings bad;
    bad.style = 99;
    expectOutcome(convert(DT(2001, 3, 5), T("datetime"), T("varchar(30)"), kExplicit, bad),
                  err(281, "99 is not a valid style number when converting from datetime to a character string."),
                  "style 99");
    ConversionSettings hex;
    hex.style = 1;
    expectOutcome(convert(B("\x01\xAB"), T("varbinary(2)"), T("varchar(10)"), kExplicit, hex), ok(S("0x01AB")),
                  "binary style 1");
    expectOutcome(convert(S("0x01AB"), T("varchar(10)"), T("varbinary(10)"), kExplicit, hex), ok(B("\x01\xAB")),
                  "hex style 1 in");
    ConversionSettings commas;
    commas.style = 1;
    expectOutcome(convert(M(12345678900), T("money"), T("varchar(30)"), kExplicit, commas), ok(S("1,234,567.89")),
                  "money style 1");
    ConversionSettings dmy;
    // DATEFORMAT dmy changes how an assignment reads the same text, with no style set.
    dmy.dateFormat = DateFormat::Dmy;
    expectOutcome(convert(S("05/03/2001"), T("varchar(20)"), T("datetime"), kAssign, dmy), ok(DT(2001, 3, 5)),
                  "DATEFORMAT dmy");
}

// With no settings the lengths count code page 936 bytes, where é takes two, so 'éé' overflows
// varchar(2). Code page 1252 holds é in one byte but has no 中, which becomes '?'.
TEST(Convert, CodePageDecidesWhatCharDataHolds) {
    ConversionSettings latin;
    latin.codePage = 1252;
    expectOutcome(convert(S("中é"), T("nvarchar(5)"), T("varchar(5)"), kAssign, latin), ok(S("?é")), "1252");
    expectOutcome(convert(S("éé"), T("nvarchar(5)"), T("varchar(2)"), kAssign, latin), ok(S("éé")), "1252 bytes");
    expectOutcome(convert(S("éé"), T("nvarchar(5)"), T("varchar(2)"), kAssign), err(8152), "936 counts two bytes each");
}

// Money comes out with two decimals, decimal at its own scale, and datetime in the default style.
TEST(Convert, ValueTextGivesCastText) {
    EXPECT_EQ(valueText(M(10000), T("money")), "1.00");
    EXPECT_EQ(valueText(D("0.50"), T("decimal(3,2)")), "0.50");
    EXPECT_EQ(valueText(DT(2001, 3, 5, 9, 5), T("datetime")), "Mar  5 2001  9:05AM");
    // NULL yields an empty string, and a varchar type is rejected with std::logic_error.
    EXPECT_EQ(valueText(N(), T("int")), "");
    EXPECT_THROW(valueText(I(1), T("varchar(5)")), std::logic_error);
}

}  // namespace
}  // namespace orvo::sandbox
