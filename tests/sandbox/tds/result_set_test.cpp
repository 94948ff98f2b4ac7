#include "sandbox/tds/result_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/sandbox/tds/expect_error.h"
#include "tests/sandbox/tds/hex.h"

namespace orvo::sandbox::tds {
namespace {

using test::hex;

const Collation kChinese{"Chinese_PRC_CI_AS", 0x00D00804, 0, 936, true};
const Collation kChineseCs{"Chinese_PRC_CS_AS", 0x00500804, 0, 936, false};
const Collation kLatin{"Latin1_General_CI_AS", 0x00D00409, 0, 1252, true};

SqlType type(TypeId id, std::int32_t length = 0, std::uint8_t precision = 0, std::uint8_t scale = 0) {
    return {id, length, precision, scale};
}

// A nullable expression column named "c" (flags 0x0009).
ColumnInfo column(SqlType t, const Collation& collation = kChinese) {
    ColumnInfo c;
    c.name = "c";
    c.type = t;
    c.collation = collation;
    return c;
}

std::string metadata(std::span<const ColumnInfo> columns, TdsVersion v = TdsVersion::V7_4) {
    ByteWriter w;
    encodeColMetadata(w, columns, v);
    return hex(w.data());
}

std::string row(std::span<const ColumnInfo> columns, std::span<const Value> values) {
    ByteWriter w;
    encodeRow(w, columns, values);
    return hex(w.data());
}

TEST(ColMetadata, TypeInfoPerType) {
    struct Case {
        SqlType type;
        const char* typeInfo;
    };
    const Case cases[] = {
        {type(TypeId::Int), "26 04"},
        {type(TypeId::SmallInt), "26 02"},
        {type(TypeId::TinyInt), "26 01"},
        {type(TypeId::BigInt), "26 08"},
        {type(TypeId::Bit), "68 01"},
        {type(TypeId::Real), "6d 04"},
        {type(TypeId::Float), "6d 08"},
        {type(TypeId::Money), "6e 08"},
        {type(TypeId::SmallMoney), "6e 04"},
        {type(TypeId::Decimal, 0, 9, 2), "6a 05 09 02"},
        {type(TypeId::Decimal, 0, 38, 4), "6a 11 26 04"},
        {type(TypeId::Numeric, 0, 10, 0), "6c 09 0a 00"},
        {type(TypeId::Numeric, 0, 28, 6), "6c 0d 1c 06"},
        {type(TypeId::Numeric, 0, 29, 0), "6c 11 1d 00"},
        {type(TypeId::DateTime), "6f 08"},
        {type(TypeId::SmallDateTime), "6f 04"},
        {type(TypeId::Char, 10), "af 0a 00 04 08 d0 00 00"},
        {type(TypeId::VarChar, 8000), "a7 40 1f 04 08 d0 00 00"},
        {type(TypeId::NChar, 10), "ef 14 00 04 08 d0 00 00"},
        {type(TypeId::NVarChar, 4000), "e7 40 1f 04 08 d0 00 00"},
        {type(TypeId::Binary, 16), "ad 10 00"},
        {type(TypeId::VarBinary, 8000), "a5 40 1f"},
        {type(TypeId::UniqueIdentifier), "24 10"},
        {type(TypeId::Text), "23 ff ff ff 7f 04 08 d0 00 00 00"},
        {type(TypeId::NText), "63 fe ff ff 7f 04 08 d0 00 00 00"},
        {type(TypeId::Image), "22 ff ff ff 7f 00"},
        {type(TypeId::VarChar, -1), "a7 ff ff 04 08 d0 00 00"},
        {type(TypeId::NVarChar, -1), "e7 ff ff 04 08 d0 00 00"},
        {type(TypeId::VarBinary, -1), "a5 ff ff"},
    };
    for (const Case& c : cases) {
        const ColumnInfo col = column(c.type);
        EXPECT_EQ(metadata({&col, 1}), "81 01 00 00 00 00 00 09 00 " + std::string(c.typeInfo) + " 01 63 00")
            << c.typeInfo;
    }
}

TEST(ColMetadata, TimestampCarriesItsUserType) {
    const ColumnInfo ts = ColumnInfo::of("ts", type(TypeId::Timestamp), false, false, "t", kChinese);
    EXPECT_EQ(metadata({&ts, 1}), "81 01 00 50 00 00 00 00 00 ad 08 00 02 74 00 73 00");
    EXPECT_EQ(metadata({&ts, 1}, TdsVersion::V7_1), "81 01 00 50 00 00 00 ad 08 00 02 74 00 73 00");
}

TEST(ColMetadata, LobTableNameByVersion) {
    ColumnInfo text = column(type(TypeId::Text));
    text.table = "dbo.t";
    ColumnInfo ntext = column(type(TypeId::NText));
    ntext.table = "t";
    ColumnInfo image = column(type(TypeId::Image));
    image.table = "dbo.t";
    EXPECT_EQ(metadata({&text, 1}),
              "81 01 00 00 00 00 00 09 00 23 ff ff ff 7f 04 08 d0 00 00 "
              "02 03 00 64 00 62 00 6f 00 01 00 74 00 01 63 00");
    EXPECT_EQ(metadata({&ntext, 1}, TdsVersion::V7_2),
              "81 01 00 00 00 00 00 09 00 63 fe ff ff 7f 04 08 d0 00 00 01 01 00 74 00 01 63 00");
    EXPECT_EQ(metadata({&image, 1}, TdsVersion::V7_1),
              "81 01 00 00 00 09 00 22 ff ff ff 7f 05 00 64 00 62 00 6f 00 2e 00 74 00 01 63 00");
}

TEST(ColMetadata, FlagsAsSqlServerSetsThem) {
    struct Case {
        const char* name;
        ColumnInfo column;
        std::uint16_t flags;
    };
    ColumnInfo computed = ColumnInfo::of("x", type(TypeId::Int), true, false, "", kChinese);
    computed.computed = true;
    const Case cases[] = {
        {"identity", ColumnInfo::of("id", type(TypeId::Int), false, true, "t", kChinese), 0x0010},
        {"nullable table column", ColumnInfo::of("v", type(TypeId::VarChar, 5), true, false, "t", kChinese), 0x0009},
        {"not-null table column", ColumnInfo::of("v", type(TypeId::Int), false, false, "t", kChinese), 0x0008},
        {"timestamp", ColumnInfo::of("ts", type(TypeId::Timestamp), false, false, "t", kChinese), 0x0000},
        {"expression", ColumnInfo::of("", type(TypeId::Int), true, false, "", kChinese), 0x0001},
        {"case-sensitive text", ColumnInfo::of("v", type(TypeId::NChar, 5), false, false, "t", kChineseCs), 0x000A},
        {"case-sensitive collation, int", ColumnInfo::of("v", type(TypeId::Int), false, false, "t", kChineseCs),
         0x0008},
        {"read/write when asked",
         [] {
             ColumnInfo c = ColumnInfo::of("v", type(TypeId::Int), false, false, "t", kChinese);
             c.updateable = Updateable::ReadWrite;
             return c;
         }(),
         0x0004},
        {"computed", computed, 0x0021},
    };
    for (const Case& c : cases) EXPECT_EQ(columnFlags(c.column), c.flags) << c.name;
}

TEST(ColMetadata, UnnamedColumnsAndNoColumns) {
    const std::vector<ColumnInfo> cols{ColumnInfo::of("", type(TypeId::Int), true, false, "", kChinese),
                                       ColumnInfo::of("名", type(TypeId::Bit), false, false, "t", kChinese)};
    EXPECT_EQ(metadata(cols), "81 02 00 00 00 00 00 01 00 26 04 00 00 00 00 00 08 00 68 01 01 0d 54");
    EXPECT_EQ(metadata({}), "81 ff ff");
}

TEST(ColMetadata, RejectsTypesTheWireCannotCarry) {
    const SqlType bad[] = {
        type(TypeId::VarChar, 8001),    type(TypeId::Char, 0),          type(TypeId::Binary, -1),
        type(TypeId::NVarChar, 4001),   type(TypeId::Decimal, 0, 0, 0), type(TypeId::Numeric, 0, 39, 0),
        type(TypeId::Decimal, 0, 5, 6),
    };
    for (const SqlType& t : bad) {
        const ColumnInfo col = column(t);
        test::expectTdsError(TdsErrc::BadValue, std::to_string(static_cast<int>(t.id)), [&] { metadata({&col, 1}); });
    }
}

TEST(Row, ValuesPerType) {
    const std::string textPointer = "10 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 00 00 00 00 00 00 00 00 ";
    constexpr std::int64_t kMinBig = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMaxBig = std::numeric_limits<std::int64_t>::max();
    const __int128 max38 = static_cast<__int128>(10000000000000000000ull) * 10000000000000000000ull - 1;
    struct Case {
        const char* name;
        SqlType type;
        Value value;
        std::string expected;
        const Collation* collation = &kChinese;
    };
    const Case cases[] = {
        {"int -1", type(TypeId::Int), std::int64_t{-1}, "04 ff ff ff ff"},
        {"int max", type(TypeId::Int), std::int64_t{2147483647}, "04 ff ff ff 7f"},
        {"int null", type(TypeId::Int), Null{}, "00"},
        {"tinyint 255", type(TypeId::TinyInt), std::int64_t{255}, "01 ff"},
        {"smallint min", type(TypeId::SmallInt), std::int64_t{-32768}, "02 00 80"},
        {"bigint min", type(TypeId::BigInt), kMinBig, "08 00 00 00 00 00 00 00 80"},
        {"bit 1", type(TypeId::Bit), std::int64_t{1}, "01 01"},
        {"bit 0", type(TypeId::Bit), std::int64_t{0}, "01 00"},
        {"bit null", type(TypeId::Bit), Null{}, "00"},
        {"real 1.5", type(TypeId::Real), 1.5, "04 00 00 c0 3f"},
        {"float -2", type(TypeId::Float), -2.0, "08 00 00 00 00 00 00 00 c0"},
        {"float null", type(TypeId::Float), Null{}, "00"},
        {"money -1", type(TypeId::Money), Money{-10000}, "08 ff ff ff ff f0 d8 ff ff"},
        {"money max", type(TypeId::Money), Money{kMaxBig}, "08 ff ff ff 7f ff ff ff ff"},
        {"money min", type(TypeId::Money), Money{kMinBig}, "08 00 00 00 80 00 00 00 00"},
        {"smallmoney min", type(TypeId::SmallMoney), Money{-2147483648LL}, "04 00 00 00 80"},
        {"money null", type(TypeId::Money), Null{}, "00"},
        {"decimal(38,0) max", type(TypeId::Decimal, 0, 38, 0), Decimal{max38, 0},
         "11 01 ff ff ff ff 3f 22 8a 09 7a c4 86 5a a8 4c 3b 4b"},
        {"decimal(38,4) -max", type(TypeId::Decimal, 0, 38, 4), Decimal{-max38, 4},
         "11 00 ff ff ff ff 3f 22 8a 09 7a c4 86 5a a8 4c 3b 4b"},
        {"decimal(5,2) 123.45", type(TypeId::Decimal, 0, 5, 2), Decimal{12345, 2}, "05 01 39 30 00 00"},
        {"decimal(5,2) from 12.5", type(TypeId::Decimal, 0, 5, 2), Decimal{125, 1}, "05 01 e2 04 00 00"},
        {"numeric(5,2) from 12.345", type(TypeId::Numeric, 0, 5, 2), Decimal{12345, 3}, "05 01 d3 04 00 00"},
        {"numeric(5,2) from -0.004", type(TypeId::Numeric, 0, 5, 2), Decimal{-4, 3}, "05 01 00 00 00 00"},
        {"decimal(19,0) -1", type(TypeId::Decimal, 0, 19, 0), Decimal{-1, 0}, "09 00 01 00 00 00 00 00 00 00"},
        {"decimal null", type(TypeId::Decimal, 0, 18, 2), Null{}, "00"},
        {"datetime 1899-12-31", type(TypeId::DateTime), DateTime{-1, 0}, "08 ff ff ff ff 00 00 00 00"},
        {"datetime 1753-01-01", type(TypeId::DateTime), DateTime{-53690, 0}, "08 46 2e ff ff 00 00 00 00"},
        {"datetime 23:59:59.997", type(TypeId::DateTime), DateTime{36524, 25919999}, "08 ac 8e 00 00 ff 81 8b 01"},
        {"datetime null", type(TypeId::DateTime), Null{}, "00"},
        {"smalldatetime max", type(TypeId::SmallDateTime), DateTime{65535, 1439 * 18000}, "04 ff ff 9f 05"},
        {"smalldatetime 1900", type(TypeId::SmallDateTime), DateTime{0, 0}, "04 00 00 00 00"},
        {"char(6) padded GBK", type(TypeId::Char, 6), Text{"中文"}, "06 00 d6 d0 ce c4 20 20"},
        {"varchar GBK", type(TypeId::VarChar, 10), Text{"中文"}, "04 00 d6 d0 ce c4"},
        {"varchar 1252", type(TypeId::VarChar, 10), Text{"é"}, "01 00 e9", &kLatin},
        {"varchar empty", type(TypeId::VarChar, 10), Text{""}, "00 00"},
        {"varchar null", type(TypeId::VarChar, 10), Null{}, "ff ff"},
        {"nchar(3) padded", type(TypeId::NChar, 3), Text{"中"}, "06 00 2d 4e 20 00 20 00"},
        {"nvarchar UTF-16", type(TypeId::NVarChar, 10), Text{"中文"}, "04 00 2d 4e 87 65"},
        {"nvarchar surrogate pair", type(TypeId::NVarChar, 10), Text{"😀"}, "04 00 3d d8 00 de"},
        {"nvarchar null", type(TypeId::NVarChar, 10), Null{}, "ff ff"},
        {"text GBK", type(TypeId::Text), Text{"中文"}, textPointer + "04 00 00 00 d6 d0 ce c4"},
        {"text null", type(TypeId::Text), Null{}, "00"},
        {"ntext", type(TypeId::NText), Text{"中"}, textPointer + "02 00 00 00 2d 4e"},
        {"ntext null", type(TypeId::NText), Null{}, "00"},
        {"image", type(TypeId::Image), Bytes{"\x01\x02"}, textPointer + "02 00 00 00 01 02"},
        {"image empty", type(TypeId::Image), Bytes{""}, textPointer + "00 00 00 00"},
        {"binary(4) padded", type(TypeId::Binary, 4), Bytes{"\x01\x02"}, "04 00 01 02 00 00"},
        {"varbinary", type(TypeId::VarBinary, 4), Bytes{"\x01\x02"}, "02 00 01 02"},
        {"varbinary empty", type(TypeId::VarBinary, 4), Bytes{""}, "00 00"},
        {"varbinary null", type(TypeId::VarBinary, 4), Null{}, "ff ff"},
        {"timestamp", type(TypeId::Timestamp), Bytes{std::string("\0\0\0\0\0\0\x07\xd1", 8)},
         "08 00 00 00 00 00 00 00 07 d1"},
        {"uniqueidentifier", type(TypeId::UniqueIdentifier),
         Bytes{std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f", 16)},
         "10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"},
        {"uniqueidentifier null", type(TypeId::UniqueIdentifier), Null{}, "00"},
        {"varchar(max) in one chunk", type(TypeId::VarChar, -1), Text{"中文"},
         "04 00 00 00 00 00 00 00 04 00 00 00 d6 d0 ce c4 00 00 00 00"},
        {"nvarchar(max)", type(TypeId::NVarChar, -1), Text{"中"},
         "02 00 00 00 00 00 00 00 02 00 00 00 2d 4e 00 00 00 00"},
        {"varbinary(max) empty", type(TypeId::VarBinary, -1), Bytes{""}, "00 00 00 00 00 00 00 00 00 00 00 00"},
        {"varbinary(max) null", type(TypeId::VarBinary, -1), Null{}, "ff ff ff ff ff ff ff ff"},
    };
    for (const Case& c : cases) {
        const ColumnInfo col = column(c.type, *c.collation);
        EXPECT_EQ(row({&col, 1}, {&c.value, 1}), "d1 " + c.expected) << c.name;
    }
}

TEST(Row, LongMaxValuesTravelInChunks) {
    const ColumnInfo col = column(type(TypeId::VarBinary, -1));
    const Value value = Bytes{std::string(0x4001, '\x5a')};
    const std::string encoded = row({&col, 1}, {&value, 1});
    // Whole length 0x4001, a chunk of 0x4000 bytes, one of 1, the terminator.
    EXPECT_EQ(encoded.substr(0, 3 * 13), "d1 01 40 00 00 00 00 00 00 00 40 00 00 ");
    EXPECT_EQ(encoded.substr(encoded.size() - (3 * 9 - 1)), "01 00 00 00 5a 00 00 00 00");
}

TEST(Row, ColumnsFollowEachOther) {
    const std::vector<ColumnInfo> cols{column(type(TypeId::Int)), column(type(TypeId::NVarChar, 5)),
                                       column(type(TypeId::Decimal, 0, 18, 2))};
    const std::vector<Value> values{std::int64_t{7}, Text{"a"}, Null{}};
    EXPECT_EQ(row(cols, values), "d1 04 07 00 00 00 02 00 61 00 00");
}

TEST(Row, RejectsValuesThatDoNotFit) {
    struct Case {
        const char* name;
        SqlType type;
        Value value;
    };
    const Case cases[] = {
        {"text for int", type(TypeId::Int), Text{"1"}},
        {"int for decimal", type(TypeId::Decimal, 0, 5, 0), std::int64_t{1}},
        {"tinyint 256", type(TypeId::TinyInt), std::int64_t{256}},
        {"tinyint -1", type(TypeId::TinyInt), std::int64_t{-1}},
        {"smallint 32768", type(TypeId::SmallInt), std::int64_t{32768}},
        {"int 2^31", type(TypeId::Int), std::int64_t{2147483648LL}},
        {"smallmoney overflow", type(TypeId::SmallMoney), Money{2147483648LL}},
        {"decimal above precision", type(TypeId::Decimal, 0, 5, 2), Decimal{100000, 2}},
        {"decimal rescale overflow", type(TypeId::Decimal, 0, 38, 10), Decimal{static_cast<__int128>(1) << 100, 0}},
        {"smalldatetime before 1900", type(TypeId::SmallDateTime), DateTime{-1, 0}},
        {"varchar longer than declared", type(TypeId::VarChar, 3), Text{"中文"}},
        {"char longer than declared", type(TypeId::Char, 3), Text{"中文"}},
        {"nchar longer than declared", type(TypeId::NChar, 1), Text{"中文"}},
        {"binary longer than declared", type(TypeId::Binary, 1), Bytes{"ab"}},
        {"varbinary longer than declared", type(TypeId::VarBinary, 1), Bytes{"ab"}},
        {"uniqueidentifier of 15 bytes", type(TypeId::UniqueIdentifier), Bytes{std::string(15, 'x')}},
    };
    for (const Case& c : cases) {
        const ColumnInfo col = column(c.type);
        test::expectTdsError(TdsErrc::BadValue, c.name, [&] { row({&col, 1}, {&c.value, 1}); });
    }
    const ColumnInfo col = column(type(TypeId::Int));
    test::expectTdsError(TdsErrc::BadValue, "value count", [&] { row({&col, 1}, {}); });
}

}  // namespace
}  // namespace orvo::sandbox::tds
