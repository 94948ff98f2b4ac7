/*
 * Checks the arithmetic rules for SQL Server types. One table gives the result type, or error
 * number, that arithmeticType picks for each operator and pair of operand types. A second table
 * runs applyArithmetic on values and compares the value or error through expectOutcome. A last
 * test covers unary negation with negate. The message text is also checked for three type errors
 * so its wording stays exact.
 */
#include "sandbox/types/arithmetic.h"

#include <gtest/gtest.h>

#include "test_values.h"

namespace orvo::sandbox {
namespace {

using namespace testing;
using Op = ArithmeticOp;

// One row of the result-type table, with operand and result types written as declarations.
struct TypeRuleCase {
    Op op;
    const char* left;
    const char* right;
    const char* result;  // typeDeclaration, or "error NNN"
};

// Decimal rows follow precision and scale arithmetic: decimal(5,2)+decimal(7,3) keeps scale 3 and
// integer digits max(3,4)=4 plus one carry, giving decimal(8,3); multiplying adds the precisions
// plus one and adds the scales, giving 13 and 5; dividing takes scale max(6, 2+7+1)=10 and
// precision 5-2+3+10=16. An int reads as decimal(10,0), so decimal(18,2)-int needs 16+1 integer
// digits and gives decimal(19,2).
const TypeRuleCase kTypeRules[] = {
    {Op::Add, "decimal(5,2)", "decimal(7,3)", "decimal(8,3)"},
    {Op::Subtract, "decimal(18,2)", "int", "decimal(19,2)"},
    {Op::Multiply, "decimal(5,2)", "decimal(7,3)", "decimal(13,5)"},
    {Op::Divide, "decimal(5,2)", "decimal(7,3)", "decimal(16,10)"},
    {Op::Divide, "int", "decimal(5,2)", "decimal(18,6)"},
    {Op::Modulo, "decimal(5,2)", "decimal(7,3)", "decimal(6,3)"},
    {Op::Multiply, "decimal(38,10)", "decimal(38,10)", "decimal(38,6)"},
    {Op::Divide, "decimal(38,2)", "decimal(10,2)", "decimal(38,6)"},
    {Op::Add, "decimal(38,30)", "decimal(10,0)", "decimal(38,27)"},
    {Op::Multiply, "money", "decimal(5,2)", "decimal(25,6)"},
    {Op::Add, "money", "int", "money"},
    {Op::Add, "smallmoney", "smallmoney", "smallmoney"},
    {Op::Add, "int", "smallint", "int"},
    {Op::Add, "bigint", "int", "bigint"},
    {Op::Add, "int", "float", "float"},
    {Op::Add, "real", "real", "real"},
    {Op::Add, "varchar(10)", "int", "int"},
    {Op::Add, "varchar(10)", "varchar(5)", "varchar(15)"},
    {Op::Add, "varchar(6000)", "char(5000)", "varchar(8000)"},
    {Op::Add, "nvarchar(10)", "varchar(5)", "nvarchar(15)"},
    {Op::Add, "nchar(3000)", "varchar(3000)", "nvarchar(4000)"},
    {Op::Add, "varchar(max)", "char(5000)", "varchar(max)"},
    {Op::Add, "varchar(10)", "nvarchar(max)", "nvarchar(max)"},
    {Op::Add, "varbinary(max)", "binary(5000)", "varbinary(max)"},
    {Op::Add, "varbinary(6000)", "binary(5000)", "varbinary(8000)"},
    {Op::Add, "ntext", "nvarchar(5)", "error 402"},
    {Op::Add, "varchar(max)", "text", "error 402"},
    {Op::Add, "varbinary(4)", "binary(2)", "varbinary(6)"},
    {Op::Add, "datetime", "int", "datetime"},
    {Op::Subtract, "smalldatetime", "float", "smalldatetime"},
    {Op::Subtract, "varchar(5)", "varchar(5)", "error 403"},
    {Op::Multiply, "datetime", "int", "error 8117"},
    {Op::Modulo, "float", "int", "error 8117"},
    {Op::Add, "text", "varchar(5)", "error 402"},
    {Op::Add, "uniqueidentifier", "int", "error 206"},
    {Op::Add, "uniqueidentifier", "uniqueidentifier", "error 403"},
};

// Past 38 digits the precision is capped and the scale gives way, but not below 6: decimal(38,10)
// times decimal(38,10) would need 77 digits with scale 20 and becomes decimal(38,6), while
// decimal(38,30)+decimal(10,0) needs 11 integer digits, so its scale drops only to 27. String
// lengths add up to 8000 bytes or 4000 nvarchar characters, a max operand gives max, and text or
// ntext operands fail with error 402.
TEST(Arithmetic, ResultTypes) {
    for (const auto& c : kTypeRules) {
        auto t = arithmeticType(c.op, T(c.left), T(c.right));
        // A failed type lookup becomes the word error followed by its number, so it compares in
        // the same column as a type declaration.
        std::string got = t ? typeDeclaration(t.value()) : "error " + std::to_string(t.error().number);
        EXPECT_EQ(got, c.result) << c.left << " op " << c.right;
    }
    EXPECT_EQ(arithmeticType(Op::Multiply, T("datetime"), T("int")).error().text,
              "Operand data type datetime is invalid for multiply operator.");
    EXPECT_EQ(arithmeticType(Op::Subtract, T("varchar(5)"), T("varchar(5)")).error().text,
              "Invalid operator for data type. Operator equals subtract, type equals varchar.");
    EXPECT_EQ(arithmeticType(Op::Add, T("text"), T("varchar(5)")).error().text,
              "The data types text and varchar are incompatible in the add operator.");
}

// One evaluation row: each operand value with its declared type, and the expected value or error.
struct EvalCase {
    Op op;
    Value a;
    const char* ta;
    Value b;
    const char* tb;
    Expect expect;
};

// Division keeps the scale of its result type, so 2.0/3 with scale max(6, 1+10+1)=12 gives twelve
// sixes, while 1/3.00 with scale 6 gives 0.333333. Multiplication within decimal(38,6) rounds
// 0.01524157875... to 0.015242. Integer division and modulo truncate toward zero, so -7/2 is -3
// and -7%2 is -1. -2147483648/-1 has no int result and fails with 8115. int plus bigint is done as
// bigint, so 2147483647+1 fits.
const EvalCase kEvaluations[] = {
    {Op::Add, D("1.25"), "decimal(5,2)", D("2.125"), "decimal(7,3)", ok(D("3.375"))},
    {Op::Subtract, D("1.00"), "decimal(5,2)", I(3), "int", ok(D("-2.00"))},
    {Op::Multiply, D("1.25"), "decimal(5,2)", D("2.125"), "decimal(7,3)", ok(D("2.65625"))},
    {Op::Divide, D("2.0"), "decimal(2,1)", I(3), "int", ok(D("0.666666666666"))},  // cut, not rounded
    {Op::Divide, I(1), "int", D("3.00"), "decimal(3,2)", ok(D("0.333333"))},
    {Op::Divide, D("-2.0"), "decimal(2,1)", I(3), "int", ok(D("-0.666666666666"))},
    {Op::Modulo, D("7.5"), "decimal(2,1)", I(2), "int", ok(D("1.5"))},
    {Op::Multiply, D("0.1234567890"), "decimal(38,10)", D("0.1234567890"), "decimal(38,10)", ok(D("0.015242"))},
    {Op::Multiply, D("99999999999999999999"), "decimal(20,0)", D("99999999999999999999"), "decimal(20,0)",
     err(8115, "Arithmetic overflow error converting expression to data type numeric.")},
    {Op::Divide, D("1.0"), "decimal(2,1)", D("0.0"), "decimal(2,1)", err(8134, "Divide by zero error encountered.")},
    {Op::Add, M(12345), "money", M(10000), "money", ok(M(22345))},
    {Op::Multiply, M(15000), "money", M(15000), "money", ok(M(22500))},
    {Op::Divide, M(10000), "money", M(30000), "money", ok(M(3333))},
    {Op::Multiply, M(15000), "money", I(3), "int", ok(M(45000))},
    {Op::Multiply, M(10000), "money", D("0.5"), "decimal(2,1)", ok(D("0.50000"))},
    {Op::Divide, M(10000), "money", I(0), "int", err(8134)},
    {Op::Add, I(2147483647), "int", I(1), "int",
     err(8115, "Arithmetic overflow error converting expression to data type int.")},
    {Op::Multiply, I(200), "tinyint", I(2), "tinyint",
     err(8115, "Arithmetic overflow error converting expression to data type tinyint.")},
    {Op::Add, I(2147483647), "int", I(1), "bigint", ok(I(2147483648))},
    {Op::Divide, I(7), "int", I(2), "int", ok(I(3))},
    {Op::Divide, I(-7), "int", I(2), "int", ok(I(-3))},
    {Op::Modulo, I(-7), "int", I(2), "int", ok(I(-1))},
    {Op::Divide, I(-2147483648), "int", I(-1), "int", err(8115)},
    {Op::Divide, I(1), "int", I(0), "int", err(8134, "Divide by zero error encountered.")},
    {Op::Modulo, I(1), "int", I(0), "int", err(8134)},
    {Op::Divide, F(1), "float", F(0), "float", err(8134)},
    {Op::Add, F(1.5), "float", I(2), "int", ok(F(3.5))},
    {Op::Add, S("12"), "varchar(5)", I(1), "int", ok(I(13))},
    {Op::Add, S("abc"), "varchar(5)", I(1), "int",
     err(245, "Conversion failed when converting the varchar value 'abc' to data type int.")},
    {Op::Add, S("ab "), "char(3)", S("c"), "varchar(1)", ok(S("ab c"))},
    {Op::Add, S("物料"), "nvarchar(5)", S("A"), "varchar(1)", ok(S("物料A"))},
    {Op::Add, B("\x01"), "varbinary(1)", B("\x02"), "varbinary(1)", ok(B("\x01\x02"))},
    {Op::Add, DT(2001, 3, 5), "datetime", I(30), "int", ok(DT(2001, 4, 4))},
    {Op::Subtract, DT(2001, 3, 5), "datetime", F(0.5), "float", ok(DT(2001, 3, 4, 12))},
    {Op::Add, DT(9999, 12, 31), "datetime", I(1), "int",
     err(8115, "Arithmetic overflow error converting expression to data type datetime.")},
    {Op::Add, N(), "int", I(1), "int", ok(N())},
    {Op::Add, S("x"), "varchar(1)", N(), "varchar(1)", ok(N())},
};

TEST(Arithmetic, EvaluatesExactly) {
    for (const auto& c : kEvaluations) {
        // The label carries the row index, found by pointer difference from the table start, so a
        // failure names its row.
        std::string what = std::string(c.ta) + " op " + c.tb + " #" + std::to_string(&c - kEvaluations);
        auto r = applyArithmetic(c.op, {c.a, T(c.ta)}, {c.b, T(c.tb)});
        // Errors and successes are both wrapped as Result<Value> so one expectOutcome call checks
        // either kind of row; on success only the value member is compared, not the type returned
        // with it.
        if (!r.ok()) {
            expectOutcome(Result<Value>(r.error()), c.expect, what);
            continue;
        }
        expectOutcome(Result<Value>(r.value().value), c.expect, what);
    }
}

// Negating the smallest int has no int result and gives error 8115. Decimal and money values flip
// sign. A varchar operand is rejected with a type error naming the minus operator.
TEST(Arithmetic, NegatesWithOverflow) {
    auto minInt = negate({I(-2147483648), T("int")});
    ASSERT_FALSE(minInt.ok());
    EXPECT_EQ(minInt.error().number, 8115);
    EXPECT_TRUE(negate({D("1.50"), T("decimal(3,2)")}).value().value == D("-1.50"));
    EXPECT_TRUE(negate({M(5), T("money")}).value().value == M(-5));
    EXPECT_EQ(negate({S("a"), T("varchar(1)")}).error().text,
              "Operand data type varchar is invalid for minus operator.");
}

}  // namespace
}  // namespace orvo::sandbox
