/*
 * Tests parseType, which reads a T-SQL type declaration into a SqlType of id, length, precision
 * and scale. It also tests typeDeclaration, which prints that type in canonical form, and the
 * numbered errors parseType raises at each kind of declaring site. Last comes typePrecedence, the
 * ranking used for mixed operands. Each table is walked in a loop that tags failures with the
 * row's text.
 */
#include "sandbox/types/sqltype.h"

#include <gtest/gtest.h>

namespace orvo::sandbox {
namespace {

struct TypeCase {
    const char* text;
    TypeId id;
    int length, precision, scale;
    const char* printed;
};

// Synonyms collapse to one id: INTEGER, character varying, national char, dec, double precision
// and rowversion. Case, square brackets and inner spaces are ignored. Unsized char, varchar and
// binary get length 1, and bare decimal gets precision 18, scale 0. float(24) and below is real,
// and from 25 it is float. max is held as kMaxTypeLength and printed as max.
const TypeCase kTypes[] = {
    {"int", TypeId::Int, 0, 0, 0, "int"},
    {"INTEGER", TypeId::Int, 0, 0, 0, "int"},
    {"bigint", TypeId::BigInt, 0, 0, 0, "bigint"},
    {"char", TypeId::Char, 1, 0, 0, "char(1)"},
    {"varchar", TypeId::VarChar, 1, 0, 0, "varchar(1)"},
    {"varchar(50)", TypeId::VarChar, 50, 0, 0, "varchar(50)"},
    {"VarChar ( 8000 )", TypeId::VarChar, 8000, 0, 0, "varchar(8000)"},
    {"character varying(10)", TypeId::VarChar, 10, 0, 0, "varchar(10)"},
    {"nvarchar(4000)", TypeId::NVarChar, 4000, 0, 0, "nvarchar(4000)"},
    {"national  char(5)", TypeId::NChar, 5, 0, 0, "nchar(5)"},
    {"decimal", TypeId::Decimal, 0, 18, 0, "decimal(18,0)"},
    {"decimal(18,2)", TypeId::Decimal, 0, 18, 2, "decimal(18,2)"},
    {"dec(5)", TypeId::Decimal, 0, 5, 0, "decimal(5,0)"},
    {"numeric(38,38)", TypeId::Numeric, 0, 38, 38, "numeric(38,38)"},
    {"float", TypeId::Float, 0, 0, 0, "float"},
    {"float(24)", TypeId::Real, 0, 0, 0, "real"},
    {"float(25)", TypeId::Float, 0, 0, 0, "float"},
    {"double precision", TypeId::Float, 0, 0, 0, "float"},
    {"money", TypeId::Money, 0, 0, 0, "money"},
    {"smalldatetime", TypeId::SmallDateTime, 0, 0, 0, "smalldatetime"},
    {"binary", TypeId::Binary, 1, 0, 0, "binary(1)"},
    {"varbinary(16)", TypeId::VarBinary, 16, 0, 0, "varbinary(16)"},
    {"image", TypeId::Image, 0, 0, 0, "image"},
    {"ntext", TypeId::NText, 0, 0, 0, "ntext"},
    {"rowversion", TypeId::Timestamp, 0, 0, 0, "timestamp"},
    {"uniqueidentifier", TypeId::UniqueIdentifier, 0, 0, 0, "uniqueidentifier"},
    {"[datetime]", TypeId::DateTime, 0, 0, 0, "datetime"},
    {"sysname", TypeId::NVarChar, 128, 0, 0, "nvarchar(128)"},
    {"varchar(MAX)", TypeId::VarChar, kMaxTypeLength, 0, 0, "varchar(max)"},
    {"nvarchar(max)", TypeId::NVarChar, kMaxTypeLength, 0, 0, "nvarchar(max)"},
    {"varbinary( max )", TypeId::VarBinary, kMaxTypeLength, 0, 0, "varbinary(max)"},
};

TEST(TypeName, ParsesAndPrints) {
    for (const auto& c : kTypes) {
        auto t = parseType(c.text);
        ASSERT_TRUE(t.ok()) << c.text << ": " << t.error().text;
        // The table keeps precision and scale as int, so they are narrowed to SqlType's uint8_t
        // fields before comparing.
        EXPECT_EQ(t.value(),
                  (SqlType{c.id, c.length, static_cast<std::uint8_t>(c.precision), static_cast<std::uint8_t>(c.scale)}))
            << c.text;
        EXPECT_EQ(typeDeclaration(t.value()), c.printed) << c.text;
    }
}

struct TypeErrorCase {
    const char* text;
    TypeSite site;
    int number;
    const char* message;
};

// One text can fail differently by site. varchar(9000) quotes the column name at a column but the
// type name at a variable. decimal(5,6) gives 183 at a column but 192 at a variable. nvarchar's
// cap of 4000 has its own number, 2717, and float's precision stops at 53.
const TypeErrorCase kTypeErrors[] = {
    {"varchar(9000)", TypeSite::Column, 131,
     "The size (9000) given to the column 'c' exceeds the maximum allowed for any data type (8000)."},
    {"varchar(9000)", TypeSite::Variable, 131,
     "The size (9000) given to the type 'varchar' exceeds the maximum allowed for any data type (8000)."},
    {"nvarchar(4001)", TypeSite::Column, 2717,
     "The size (4001) given to the column 'c' exceeds the maximum allowed (4000)."},
    {"binary(8001)", TypeSite::Convert, 131,
     "The size (8001) given to the convert specification 'binary' exceeds the maximum allowed for any data type "
     "(8000)."},
    {"varchar(0)", TypeSite::Column, 1001, "Line 3: Length or precision specification 0 is invalid."},
    {"decimal(39,2)", TypeSite::Column, 2750,
     "Column or parameter #2: Specified column precision 39 is greater than the maximum precision of 38."},
    {"decimal(5,6)", TypeSite::Column, 183, "The scale (6) for column 'c' must be within the range 0 to 5."},
    {"decimal(5,6)", TypeSite::Variable, 192, "The scale must be less than or equal to the precision."},
    {"float(54)", TypeSite::Variable, 2750,
     "Column or parameter #2: Specified column precision 54 is greater than the maximum precision of 53."},
    {"int(4)", TypeSite::Column, 2716,
     "Column, parameter, or variable #2: Cannot specify a column width on data type int."},
    {"varchar2(10)", TypeSite::Column, 2715, "Column, parameter, or variable #2: Cannot find data type varchar2."},
    {"strange", TypeSite::Convert, 243, "Type strange is not a defined system type."},
};

TEST(TypeName, RefusesWithSqlServerErrors) {
    for (const auto& c : kTypeErrors) {
        TypeContext context{c.site, "c", 2, 3};
        auto t = parseType(c.text, context);
        ASSERT_FALSE(t.ok()) << c.text;
        EXPECT_EQ(t.error().number, c.number) << c.text;
        EXPECT_EQ(t.error().text, c.message) << c.text;
    }
}

TEST(TypeName, PrecedenceOrdersMixedOperands) {
    // Each pair's first type must rank strictly above its second. datetime sits over float, float
    // over decimal, decimal over money and money over bigint. The character types run nvarchar,
    // nchar, varchar, char, all above varbinary.
    const std::pair<TypeId, TypeId> higherLower[] = {
        {TypeId::DateTime, TypeId::Float},
        {TypeId::Float, TypeId::Decimal},
        {TypeId::Decimal, TypeId::Money},
        {TypeId::Money, TypeId::BigInt},
        {TypeId::Int, TypeId::SmallInt},
        {TypeId::Bit, TypeId::NText},
        {TypeId::NVarChar, TypeId::NChar},
        {TypeId::NChar, TypeId::VarChar},
        {TypeId::VarChar, TypeId::Char},
        {TypeId::Char, TypeId::VarBinary},
        {TypeId::UniqueIdentifier, TypeId::NVarChar},
    };
    for (auto [high, low] : higherLower)
        EXPECT_GT(typePrecedence(high), typePrecedence(low)) << typeName(high) << " over " << typeName(low);
    // Decimal and numeric must share one rank.
    EXPECT_EQ(typePrecedence(TypeId::Decimal), typePrecedence(TypeId::Numeric));
}

}  // namespace
}  // namespace orvo::sandbox
