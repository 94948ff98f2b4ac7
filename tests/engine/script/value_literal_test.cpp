#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "core/ui/scripted_ui.h"
#include "engine/orvo_bie_action.h"
#include "engine/texts.h"
#include "tests/core/scoped_locale.h"
#include "tests/engine/script/memory_rows.h"

namespace orvo::test {
namespace {

using db::Bytes;
using db::DateTime;
using db::Decimal;
using db::Variant;

struct LiteralCase {
    const char* what;
    int type;
    Variant value;
    std::int32_t actualSize;  // -1: the size of the value as fetched
    bool nullable;
    const char* literal;
    std::int32_t attributes = 0;  // beyond adFldIsNullable
};

TEST(RenderValue, WritesEveryKindGroupAsATSqlLiteral) {
    const LiteralCase cases[] = {
        {"int", db::adInteger, integer(42), -1, true, "42"},
        {"negative smallint", db::adSmallInt, integer(-7), -1, false, "-7"},
        {"bigint past 32 bits", db::adBigInt, integer(9000000000), -1, true, "9000000000"},
        {"Null int", db::adInteger, kNull, 0, false, "NULL"},
        {"money", db::adCurrency, Variant(Decimal{"12.5000"}), 8, true, "12.5"},
        {"negative decimal", db::adNumeric, Variant(Decimal{"-1234.5678"}), 19, true, "-1234.5678"},
        {"zero decimal", db::adNumeric, Variant(Decimal{"0.00"}), 19, true, "0"},
        {"float, shortest digits", db::adDouble, Variant(0.1), -1, true, "0.1"},
        {"float, a third", db::adDouble, Variant(1.0 / 3), -1, true, "0.3333333333333333"},
        {"float, exponent", db::adDouble, Variant(1e20), -1, true, "1e+20"},
        {"float, small", db::adDouble, Variant(-2.5e-7), -1, true, "-2.5e-07"},
        {"Null float", db::adDouble, kNull, 0, true, "NULL"},
        {"datetime at midnight", db::adDBTimeStamp, Variant(DateTime{2001, 3, 5}), 16, true,
         "'2001-03-05T00:00:00.000'"},
        {"datetime at midnight, two digits", db::adDBTimeStamp, Variant(DateTime{1999, 12, 31}), 16, true,
         "'1999-12-31T00:00:00.000'"},
        {"datetime2, seven digits", db::adDBTimeStamp, Variant(DateTime{1, 1, 2, 23, 59, 59, 999999900}), 16, true,
         "'0001-01-02T23:59:59.9999999'"},
        {"time, seven digits", db::adDBTime, Variant(DateTime{1900, 1, 1, 8, 0, 0, 100}), 16, true,
         "'08:00:00.0000001'"},
        {"datetime with a time", db::adDBTimeStamp, Variant(DateTime{2001, 3, 5, 14, 30}), 16, true,
         "'2001-03-05T14:30:00.000'"},
        {"datetime with seconds", db::adDBTimeStamp, Variant(DateTime{2003, 7, 9, 8, 5, 9}), 16, true,
         "'2003-07-09T08:05:09.000'"},
        {"datetime with milliseconds", db::adDBTimeStamp, Variant(DateTime{2003, 7, 9, 0, 0, 0, 3000000}), 16, true,
         "'2003-07-09T00:00:00.003'"},
        {"time of day", db::adDBTime, Variant(DateTime{1900, 1, 1, 14, 30, 5}), 16, true, "'14:30:05.000'"},
        {"Null datetime", db::adDBTimeStamp, kNull, 0, true, "NULL"},
        {"varchar", db::adVarChar, text("abc"), -1, true, "'abc'"},
        {"varchar with a quote", db::adVarChar, text("O'Neil"), -1, true, "'O''Neil'"},
        {"two quotes in a row", db::adVarChar, text("a''b"), -1, true, "'a''''b'"},
        {"three blanks", db::adVarChar, text("   "), -1, false, "'   '"},
        {"char keeps its blanks", db::adChar, text("ab        "), -1, false, "'ab        '"},
        {"line breaks outside the quotes", db::adLongVarChar, text("a\r\nGo\r\nb"), -1, true,
         "'a'+CHAR(13)+CHAR(10)+'Go'+CHAR(13)+CHAR(10)+'b'"},
        {"lone CR and LF, NUL", db::adVarChar, Variant(std::string("\ra\n\0", 4)), -1, true,
         "CHAR(13)+'a'+CHAR(10)+CHAR(0)"},
        {"a run of line breaks", db::adVarChar, text(" \r\n\r\n "), -1, true, "' '+CONVERT(varchar(4),0x0D0A0D0A)+' '"},
        {"tab and comment marks stay", db::adVarChar, text("\t-- x /* */\t"), -1, true, "'\t-- x /* */\t'"},
        {"Unicode line break", db::adVarWChar, text("北\n区"), -1, true, "N'北'+NCHAR(10)+N'区'"},
        {"Chinese varchar", db::adVarChar, text("北区"), -1, true, "'北区'"},
        {"empty text, nullable", db::adVarChar, text(""), 0, true, "NULL"},
        {"empty text, not nullable", db::adVarChar, text(""), 0, false, "' '"},
        {"Null text, nullable", db::adVarChar, kNull, 0, true, "NULL"},
        {"Null text, not nullable", db::adChar, kNull, 0, false, "' '"},
        {"nvarchar", db::adVarWChar, text("한국어"), -1, true, "N'한국어'"},
        {"nchar with a quote", db::adWChar, text("d'é"), -1, true, "N'd''é'"},
        {"ntext", db::adLongVarWChar, text("ü"), -1, true, "N'ü'"},
        {"empty nvarchar, not nullable", db::adVarWChar, text(""), 0, false, "' '"},
        {"varbinary", db::adVarBinary, Variant(Bytes{0xFF, 0x00}), -1, true, "0xFF00"},
        {"image", db::adLongVarBinary, Variant(Bytes{0x0A, 0x0B, 0x0C}), -1, true, "0x0A0B0C"},
        {"empty varbinary, not nullable", db::adVarBinary, Variant(Bytes{}), 0, false, "0x"},
        {"Null image", db::adLongVarBinary, kNull, 0, true, "NULL"},
        {"bit true", db::adBoolean, Variant(true), -1, false, "1"},
        {"bit false", db::adBoolean, Variant(false), -1, false, "0"},
        {"Null bit", db::adBoolean, kNull, 0, true, "0"},
        {"timestamp holding a value", db::adBinary, Variant(Bytes{0, 0, 0, 0, 0, 0, 7, 209}), 8, false, "NULL",
         db::adFldRowVersion},
        {"binary", db::adBinary, Variant(Bytes{0, 0, 7, 209}), 4, false, "0x000007D1"},
        {"Null binary", db::adBinary, kNull, 0, true, "NULL"},
        {"uniqueidentifier", db::adGUID, text("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), 38, true,
         "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
        {"Null uniqueidentifier", db::adGUID, kNull, 0, true, "NULL"},
        {"sql_variant cannot be written", 12, text("1"), 2, true, ""},
        {"date that is no date", db::adDBTimeStamp, text("yesterday"), 9, true, ""},
        {"number that is no number", db::adInteger, Variant(Bytes{1}), 1, true, ""},
        {"bytes where text is expected", db::adVarChar, Variant(Bytes{1}), 1, true, ""},
    };
    const ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    for (const LiteralCase& c : cases) {
        const std::int32_t size = c.actualSize < 0 ? sizeOf(c.type, c.value) : c.actualSize;
        std::vector<db::ColumnInfo> columns(1);
        columns[0].name = "F";
        columns[0].type = c.type;
        columns[0].attributes = (c.nullable ? db::adFldIsNullable : 0) | c.attributes;
        const db::Recordset rows(columns, {{db::Cell{c.value, size}}});
        EXPECT_EQ(OrvoBIEAction::RenderValue(rows.Fields(0)), c.literal) << c.what;
    }
}

// A real is written in the digits of the double it widens to: they give the
// same bits back read as a double and narrowed (a float literal stored in a
// real) and read straight as a real, where the real's own shortest digits
// (3.4028235e+38 for the largest) may name a double past the real range.
TEST(RenderValue, WritesARealInTheDigitsOfItsExactValue) {
    struct RealCase {
        const char* what;
        std::uint32_t bits;
        const char* literal;
    };
    const RealCase cases[] = {
        {"largest", 0x7F7FFFFF, "3.4028234663852886e+38"},
        {"most negative", 0xFF7FFFFF, "-3.4028234663852886e+38"},
        {"smallest normal", 0x00800000, "1.1754943508222875e-38"},
        {"negative smallest normal", 0x80800000, "-1.1754943508222875e-38"},
        {"largest subnormal", 0x007FFFFF, "1.1754942106924411e-38"},
        {"smallest subnormal", 0x00000001, "1.401298464324817e-45"},
        {"negative smallest subnormal", 0x80000001, "-1.401298464324817e-45"},
        {"a tenth, 0.1 as a real", 0x3DCCCCCD, "0.10000000149011612"},
        {"1e20 as a real, whole digits", 0x60AD78EC, "100000002004087734272"},
        {"a third as a real", 0x3EAAAAAB, "0.3333333432674408"},
        {"a whole number", 0x4B800000, "16777216"},
        {"zero", 0x00000000, "0"},
    };
    for (const RealCase& c : cases) {
        const float value = std::bit_cast<float>(c.bits);
        const db::Recordset rows = memoryRows({{"F", db::adSingle}}, {{Variant(value)}});
        const std::string literal = OrvoBIEAction::RenderValue(rows.Fields(0));
        EXPECT_EQ(literal, c.literal) << c.what;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(std::strtod(literal.c_str(), nullptr))), c.bits)
            << c.what << ": read as a float literal";
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(literal.c_str(), nullptr)), c.bits)
            << c.what << ": read as a real";
    }
}

// The script file is in the locale's code set: a Unicode character that it
// cannot hold is written as NCHAR(code) outside the quotes.
TEST(RenderValue, WritesUnicodeCharactersTheScriptCannotHoldAsNChar) {
    struct UnicodeCase {
        const char* locale;
        const char* value;
        const char* literal;
    };
    const UnicodeCase cases[] = {
        {"zh_CN.gbk", "中文", "N'中文'"},
        {"zh_CN.gbk", "한", "NCHAR(54620)"},
        {"zh_CN.gbk", "a'한b'", "N'a'''+NCHAR(54620)+N'b'''"},
        {"zh_CN.gbk", "中😀", "N'中'+NCHAR(55357)+NCHAR(56832)"},
        {"C", "O'é", "N'O'''+NCHAR(233)"},
        {"C", "plain", "N'plain'"},
        {"C.UTF-8", "한😀", "N'한😀'"},
    };
    for (const UnicodeCase& c : cases) {
        const ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.ok()) << c.locale;
        const db::Recordset rows = memoryRows({{"F", db::adVarWChar}}, {{text(c.value)}});
        EXPECT_EQ(OrvoBIEAction::RenderValue(rows.Fields(0)), c.literal) << c.locale << " " << c.value;
    }
}

// A value that no literal can hold whole stays a short, flat sum: a run of
// characters outside the file's code set is one binary literal, a value of
// many pieces is one binary literal whole, and a sum that could pass the
// 8,000-byte or 4,000-character limit of "+" starts with a (max) operand.
TEST(RenderValue, KeepsLongValuesWholeInShortFlatExpressions) {
    const ScopedLocale gbk("zh_CN.gbk");
    ASSERT_TRUE(gbk.ok());
    const auto render = [](int type, const std::string& value) {
        const db::Recordset rows = memoryRows({{"F", type}}, {{Variant(value)}});
        return OrvoBIEAction::RenderValue(rows.Fields(0));
    };
    EXPECT_EQ(render(db::adVarWChar, "한국어"), "CONVERT(nvarchar(3),0x5CD56DADB4C5)");
    EXPECT_EQ(render(db::adVarChar, "þorn"), "NCHAR(254)+N'orn'");

    std::string hangul;
    for (int i = 0; i < 20000; ++i) hangul += "한";
    const std::string wide = render(db::adLongVarWChar, hangul);
    EXPECT_TRUE(wide.starts_with("CONVERT(nvarchar(max),CONVERT(nvarchar(4000),0x5CD55CD5")) << wide.substr(0, 80);
    EXPECT_EQ(std::count(wide.begin(), wide.end(), '+'), 4);

    const std::string half(4500, 'x');
    EXPECT_EQ(render(db::adLongVarChar, half + "\r\n" + half),
              "CONVERT(varchar(max),'" + half + "')+CHAR(13)+CHAR(10)+'" + half + "'");
    EXPECT_EQ(render(db::adVarChar, half + "\n"), "'" + half + "'+CHAR(10)");

    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "GO\r\n";
    const std::string many = render(db::adLongVarChar, lines);
    EXPECT_TRUE(many.starts_with("CONVERT(nvarchar(160),0x47004F000D000A00")) << many.substr(0, 60);
    EXPECT_EQ(many.find('+'), std::string::npos);
}

TEST(RenderValue, GivesNoLiteralPastTheLastRow) {
    db::Recordset rows = memoryRows({{"F", db::adInteger}}, {{integer(1)}});
    rows.MoveNext();
    EXPECT_EQ(OrvoBIEAction::RenderValue(rows.Fields(0)), "");
}

TEST(ColumnTypeText, WritesTheThirteenKnownKinds) {
    struct TypeCase {
        int type;
        std::int32_t definedSize;
        int precision, scale;
        const char* text;
    };
    const TypeCase cases[] = {
        {db::adSmallInt, 2, 5, 255, "smallint"},
        {db::adInteger, 4, 10, 255, "int"},
        {db::adSingle, 4, 7, 255, "real"},
        {db::adDouble, 8, 15, 255, "float"},
        {db::adCurrency, 8, 19, 255, "Money"},
        {db::adBoolean, 2, 255, 255, "bit"},
        {db::adUnsignedTinyInt, 1, 3, 255, "tinyint"},
        {db::adChar, 10, 255, 255, "char(10)"},
        {db::adNumeric, 19, 18, 4, "decimal(18,4)"},
        {db::adDBTimeStamp, 16, 23, 3, "datetime"},
        {db::adVarChar, 80, 255, 255, "varchar(80)"},
        {db::adLongVarChar, 2147483647, 255, 255, "text"},
        {db::adLongVarBinary, 2147483647, 255, 255, "image"},
    };
    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    ui::ScopedServices services(boxes, pump);
    for (const TypeCase& c : cases)
        EXPECT_EQ(OrvoBIEAction::ColumnTypeText(c.type, c.definedSize, c.precision, c.scale), c.text) << c.type;
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(ColumnTypeText, RefusesEveryOtherKindWithOneWarning) {
    for (int type : {db::adVarWChar, db::adWChar, db::adLongVarWChar, db::adBigInt, db::adVarBinary, db::adBinary,
                     db::adGUID, db::adDecimal, db::adDate}) {
        ui::ScriptedMessageService boxes;
        ui::CountingEventPump pump;
        ui::ScopedServices services(boxes, pump);
        EXPECT_EQ(OrvoBIEAction::ColumnTypeText(type, 40, 255, 255), "") << type;
        ASSERT_EQ(boxes.boxes().size(), 1u) << type;
        EXPECT_EQ(boxes.boxes()[0].text, engine::texts::kSpecialType);
        EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示");
        EXPECT_EQ(boxes.boxes()[0].style, ui::style::OkOnly + ui::style::Exclamation);
    }
}

}  // namespace
}  // namespace orvo::test
