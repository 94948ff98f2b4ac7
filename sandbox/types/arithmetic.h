// Arithmetic operators on SQL Server values: result types by precedence and
// decimal precision/scale rules, exact decimal and money arithmetic, integer
// overflow, string concatenation.
#pragma once

#include "sandbox/types/convert.h"
#include "sandbox/types/error.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox {

enum class ArithmeticOp { Add, Subtract, Multiply, Divide, Modulo };

struct TypedValue {
    Value value;
    SqlType type;
};

// Type of LEFT OP RIGHT. The operand of lower precedence converts to the
// other's type (checkConversion, Implicit mode) and then:
//  - integers of the same type keep it (int + int = int), bit + bit = bit;
//  - decimal with precision/scale p1,s1 OP p2,s2 (integers and money as
//    decimal(10,0), decimal(19,4), ...):
//      +,-  p = max(s1,s2) + max(p1-s1, p2-s2) + 1, s = max(s1,s2)
//      *    p = p1 + p2 + 1, s = s1 + s2
//      /    p = p1 - s1 + s2 + max(6, s1 + p2 + 1), s = max(6, s1 + p2 + 1)
//      %    p = min(p1-s1, p2-s2) + max(s1,s2), s = max(s1,s2)
//    and, above precision 38, p = 38 with the scale cut to keep the integral
//    digits (never below min(s, 6));
//  - money OP money = money, float beats everything numeric, datetime + or -
//    a number = datetime;
//  - char-family + char-family is concatenation: varchar(n1 + n2) (capped at
//    8000; nvarchar and 4000 if either is Unicode; the value is cut to
//    that silently), varchar(max) or nvarchar(max) when a (max) operand
//    takes part.
// Errors: 8117 (% on float/real/money/datetime), 403 (an operator a type does
// not have, e.g. varchar - varchar), 402 (text/ntext/image operands), 257/206
// from the conversion check.
Result<SqlType> arithmeticType(ArithmeticOp op, const SqlType& left, const SqlType& right);

// LEFT OP RIGHT evaluated with arithmeticType's result type. A NULL operand
// gives NULL of that type. Errors: those of arithmeticType; conversion
// errors of the operand that converts (245 for 'abc' + 1, ...); 8134 for /
// or % by zero (integers, decimal, money, float); 8115 for results outside
// the result type ("Arithmetic overflow error converting expression to data
// type int."). Decimal results are exact, rounded half away from zero to
// the result scale. Integer / and % truncate toward zero.
Result<TypedValue> applyArithmetic(ArithmeticOp op, const TypedValue& left, const TypedValue& right,
                                   const ConversionSettings& settings = {});

// Unary minus: 8115 for -(-2147483648) as int and the like; 8117-style 403
// for non-numeric operands.
Result<TypedValue> negate(const TypedValue& operand);

}  // namespace orvo::sandbox
