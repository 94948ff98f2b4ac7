/*
 * Works out the result type of a binary arithmetic operator and then evaluates it. arithmeticType
 * picks the operand of higher precedence and checks that the other converts to it implicitly. It
 * then maps the pair to a concatenation, datetime, approximate, decimal, money or integer result
 * type. applyArithmetic calls arithmeticType first and returns a typed NULL for a NULL operand. It
 * joins strings or binaries directly; otherwise it converts both operands and hands them to one
 * helper per result family, and each helper reports overflow of the result type. negate reuses the
 * money and integer helpers by subtracting the operand from zero.
 */
#include "sandbox/types/arithmetic.h"

#include <algorithm>
#include <cmath>

#include "sandbox/types/codepage.h"
#include "sandbox/types/decimal_math.h"
#include "sandbox/types/messages.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox {
namespace {

using decimal::Int;

// Gives the operator word used in error messages; "?" is returned only if op holds a value outside
// the enum.
std::string_view opName(ArithmeticOp op) {
    switch (op) {
    case ArithmeticOp::Add: return "add";
    case ArithmeticOp::Subtract: return "subtract";
    case ArithmeticOp::Multiply: return "multiply";
    case ArithmeticOp::Divide: return "divide";
    case ArithmeticOp::Modulo: return "modulo";
    }
    return "?";
}

// These three families steer both the result-type choice in arithmeticType and the dispatch in
// applyArithmetic and negate.
bool isApproximate(TypeId id) { return id == TypeId::Float || id == TypeId::Real; }
bool isMoney(TypeId id) { return id == TypeId::Money || id == TypeId::SmallMoney; }
bool isDecimal(TypeId id) { return id == TypeId::Decimal || id == TypeId::Numeric; }

// Both operands must already be in decimal form. Example for divide: decimal(10,2) / decimal(5,0)
// gives s = max(6, 2+5+1) = 8 and p = 10-2+0+8 = 16. Example for modulo: decimal(10,2) %
// decimal(5,0) gives s = 2 and p = min(8,5)+2 = 7.
SqlType decimalResult(ArithmeticOp op, const SqlType& l, const SqlType& r) {
    int p1 = l.precision, s1 = l.scale, p2 = r.precision, s2 = r.scale;
    int p = 0, s = 0;
    switch (op) {
    case ArithmeticOp::Add:
    case ArithmeticOp::Subtract:
        s = std::max(s1, s2);
        p = s + std::max(p1 - s1, p2 - s2) + 1;
        break;
    case ArithmeticOp::Multiply:
        p = p1 + p2 + 1;
        s = s1 + s2;
        break;
    case ArithmeticOp::Divide:
        s = std::max(6, s1 + p2 + 1);
        p = p1 - s1 + s2 + s;
        break;
    case ArithmeticOp::Modulo:
        s = std::max(s1, s2);
        p = std::min(p1 - s1, p2 - s2) + s;
        break;
    }
    if (p > decimal::kMaxDigits) {
        // Keep the integral digits; the scale gives way, but not below
        // min(s, 6).
        int integral = p - s;
        // Example with a cap of 38: decimal(38,10) + decimal(38,10) gives s = 10 and p = 39, so
        // integral = 29. The new scale is min(10, max(38-29, min(10,6))) = min(10, max(9, 6)) = 9,
        // which yields decimal(38,9).
        s = std::min(s, std::max(decimal::kMaxDigits - integral, std::min(s, 6)));
        p = decimal::kMaxDigits;
    }
    // The id is always Decimal, even when both operands were Numeric, and the length field stays
    // 0.
    return SqlType{TypeId::Decimal, 0, static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(s)};
}

// Concatenation of two strings or two binaries: as long as both operands
// together, but at most 8000 bytes (4000 characters when Unicode) unless a
// (max) operand takes part.
SqlType concatenationType(const SqlType& l, const SqlType& r) {
    // Only the left operand decides binary-ness, which is sufficient because arithmeticType calls
    // this only when both operands are strings or both are binaries.
    bool binary = isBinaryType(l.id);
    bool unicode = isNCharType(l.id) || isNCharType(r.id);
    TypeId id = binary ? TypeId::VarBinary : unicode ? TypeId::NVarChar : TypeId::VarChar;
    // A (max) operand makes the result (max) whatever the other length is.
    if (isMaxType(l) || isMaxType(r)) return SqlType{id, kMaxTypeLength, 0, 0};
    std::int32_t maximum = unicode ? 4000 : 8000;
    // Timestamp counts as 8 units and its length field is ignored. Example: varchar(5000) +
    // varchar(5000) gives varchar(8000). nvarchar(3000) + varchar(2000) gives nvarchar(4000).
    auto length = [](const SqlType& t) { return t.id == TypeId::Timestamp ? 8 : t.length; };
    return SqlType{id, std::min(maximum, length(l) + length(r)), 0, 0};
}

// Which operand's type wins: the one of higher precedence.
const SqlType& higher(const SqlType& l, const SqlType& r) {
    // On equal precedence the left operand wins.
    return typePrecedence(r.id) > typePrecedence(l.id) ? r : l;
}

}  // namespace

// The order of the checks matters. LOB types fail first, and a string or binary pair never reaches
// the conversion check. The datetime and non-numeric checks look only at the winning type, and
// only after the losing type has been shown to convert to it.
Result<SqlType> arithmeticType(ArithmeticOp op, const SqlType& left, const SqlType& right) {
    if (isLobType(left.id) || isLobType(right.id))
        return errors::incompatibleInOperator(typeName(left.id), typeName(right.id), opName(op));
    bool strings = isStringType(left.id) && isStringType(right.id);
    bool binaries = isBinaryType(left.id) && isBinaryType(right.id);
    if (strings || binaries) {
        if (op == ArithmeticOp::Add) return concatenationType(left, right);
        return errors::invalidOperator(opName(op), typeName(higher(left, right).id));
    }
    const SqlType& high = higher(left, right);
    // Comparing addresses picks the other operand even when both types are equal, because higher
    // returns left on a tie.
    const SqlType& low = &high == &left ? right : left;
    if (auto refused = checkConversion(low, high, ConversionMode::Implicit)) return *refused;
    TypeId id = high.id;
    if (isDateTimeType(id)) {
        if (op != ArithmeticOp::Add && op != ArithmeticOp::Subtract)
            return errors::invalidOperand(typeName(id), opName(op));
        // The winning datetime type is returned whole, so datetime + int stays datetime with its
        // own length, precision and scale fields.
        return high;
    }
    if (!isNumericType(id)) return errors::invalidOperator(opName(op), typeName(id));
    // Real results only when both operands are real; real + int gives float.
    if (isApproximate(id)) {
        if (op == ArithmeticOp::Modulo) return errors::invalidOperand(typeName(id), opName(op));
        bool bothReal = left.id == TypeId::Real && right.id == TypeId::Real;
        return SqlType{bothReal ? TypeId::Real : TypeId::Float, 0, 0, 0};
    }
    if (isDecimal(id)) {
        // A string operand that lost to decimal is given the winning decimal type itself. Every
        // other operand goes through asDecimalType before the precision/scale rules apply.
        SqlType l = isStringType(left.id) ? high : asDecimalType(left);
        SqlType r = isStringType(right.id) ? high : asDecimalType(right);
        return decimalResult(op, l, r);
    }
    if (isMoney(id)) {
        // Smallmoney results only when both operands are smallmoney; smallmoney + money gives
        // money.
        bool bothSmall = left.id == TypeId::SmallMoney && right.id == TypeId::SmallMoney;
        return SqlType{bothSmall ? TypeId::SmallMoney : TypeId::Money, 0, 0, 0};
    }
    // A bit result becomes int, and every other remaining type is kept as it is.
    return SqlType{id == TypeId::Bit ? TypeId::Int : id, 0, 0, 0};
}

namespace {

// Computes in 64 bits with checked builtins, then checks the range of the result type. So
// 2147483647 + 1 as int passes the 64-bit add but fails the final range check.
Result<Value> integerOp(ArithmeticOp op, std::int64_t a, std::int64_t b, const SqlType& type) {
    auto overflow = [&] { return errors::arithmeticOverflow("expression", typeName(type.id)); };
    std::int64_t r = 0;
    switch (op) {
    case ArithmeticOp::Add:
        if (__builtin_add_overflow(a, b, &r)) return overflow();
        break;
    case ArithmeticOp::Subtract:
        if (__builtin_sub_overflow(a, b, &r)) return overflow();
        break;
    case ArithmeticOp::Multiply:
        if (__builtin_mul_overflow(a, b, &r)) return overflow();
        break;
    case ArithmeticOp::Divide:
    case ArithmeticOp::Modulo:
        if (b == 0) return errors::divideByZero();
        // INT64_MIN / -1 does not fit in 64 bits, and % on that pair is undefined in C++. The
        // remainder is 0, which r already holds when the code breaks out.
        if (a == INT64_MIN && b == -1) {
            if (op == ArithmeticOp::Divide) return overflow();
            break;
        }
        // C++ truncates toward zero, so -7 / 2 = -3 and -7 % 2 = -1.
        r = op == ArithmeticOp::Divide ? a / b : a % b;
        break;
    }
    // This one check covers every integer width, including narrowing a 64-bit result that is valid
    // but too large for int, smallint or tinyint.
    if (r < integerMin(type.id) || r > integerMax(type.id)) return overflow();
    return Value{r};
}

// The default branch handles both Divide and Modulo. Through applyArithmetic, modulo never arrives
// here, because arithmeticType refuses it for float and real.
Result<Value> floatOp(ArithmeticOp op, double a, double b, const SqlType& type) {
    double r = 0;
    switch (op) {
    case ArithmeticOp::Add: r = a + b; break;
    case ArithmeticOp::Subtract: r = a - b; break;
    case ArithmeticOp::Multiply: r = a * b; break;
    default:
        if (b == 0) return errors::divideByZero();
        r = a / b;
        break;
    }
    // A real result is rounded to single precision before the finiteness check.
    if (type.id == TypeId::Real) r = static_cast<float>(r);
    // Infinity or NaN from the double operations, such as 1e308 * 10, is reported as overflow
    // rather than returned.
    if (!std::isfinite(r)) return errors::arithmeticOverflow("expression", typeName(type.id));
    return Value{r};
}

// Exact operands A (scale SA) and B (scale SB) combined at scale S; nothing
// on overflow past 38 digits.
std::optional<Int> exactOp(ArithmeticOp op, Int a, int sa, Int b, int sb, int s) {
    switch (op) {
    case ArithmeticOp::Multiply: return decimal::multiply(a, sa, b, sb, s);
    case ArithmeticOp::Divide: return decimal::divide(a, sa, b, sb, s);
    default: break;
    }
    int common = std::max(sa, sb);
    auto x = decimal::rescale(a, sa, common);
    auto y = decimal::rescale(b, sb, common);
    if (!x || !y) return std::nullopt;
    Int r = 0;
    if (op == ArithmeticOp::Modulo)
        r = *x % *y;
    else if (op == ArithmeticOp::Add ? __builtin_add_overflow(*x, *y, &r) : __builtin_sub_overflow(*x, *y, &r))
        return std::nullopt;
    // Rescaling to s can fail too, and then nullopt reaches the caller as overflow.
    return decimal::rescale(r, common, s);
}

// Length of V in TYPE's units: code-page bytes, UTF-16 code units or bytes.
std::size_t unitsOf(const Value& v, const SqlType& type, int codePage) {
    // Binary values count bytes. For nvarchar, UTF-8 never takes fewer bytes than UTF-16 takes
    // code units, so a text whose byte size is within the limit skips the UTF-16 conversion.
    if (const Bytes* b = std::get_if<Bytes>(&v)) return b->data.size();
    const std::string& text = std::get<Text>(v).utf8;
    if (type.id == TypeId::NVarChar)
        return text.size() <= static_cast<std::size_t>(type.length) ? text.size() : utf8ToUtf16le(text).size() / 2;
    // Char-family text counts the bytes of its code-page form, so one character can count as two
    // units under a double-byte code page.
    return codePageLength(text, codePage);
}

bool divides(ArithmeticOp op) { return op == ArithmeticOp::Divide || op == ArithmeticOp::Modulo; }

// Operands arrive at their own precision and scale, as applyArithmetic's operandType gives them.
// The result is produced at the result type's scale and then checked against its precision.
Result<Value> decimalOp(ArithmeticOp op, const Decimal& a, const Decimal& b, const SqlType& type) {
    // Zero is tested on the unscaled integer, so 0.00 counts as zero.
    if (divides(op) && b.unscaled == 0) return errors::divideByZero();
    auto r = exactOp(op, a.unscaled, a.scale, b.unscaled, b.scale, type.scale);
    if (!r || !decimal::fits(*r, type.precision)) return errors::arithmeticOverflow("expression", "numeric");
    return Value{Decimal{*r, type.scale}};
}

// Money is held in units of scale 4, so both operands and the result use scale 4. The exact result
// is then checked against the signed 32-bit range for smallmoney, or the signed 64-bit range for
// money.
Result<Value> moneyOp(ArithmeticOp op, const Money& a, const Money& b, const SqlType& type) {
    if (divides(op) && b.units == 0) return errors::divideByZero();
    auto r = exactOp(op, a.units, 4, b.units, 4, 4);
    Int limit = type.id == TypeId::SmallMoney ? Int{INT32_MAX} : Int{INT64_MAX};
    if (!r || *r > limit || *r < -limit - 1) return errors::arithmeticOverflow("expression", typeName(type.id));
    return Value{Money{static_cast<std::int64_t>(*r)}};
}

// datetime plus or minus a datetime or a number of days.
Result<Value> dateTimeOp(ArithmeticOp op, const DateTime& a, const DateTime& b, const SqlType& type) {
    auto ticksOf = [](const DateTime& d) { return static_cast<std::int64_t>(d.days) * kTicksPerDay + d.ticks; };
    std::int64_t t = op == ArithmeticOp::Add ? ticksOf(a) + ticksOf(b) : ticksOf(a) - ticksOf(b);
    std::int64_t days = t >= 0 ? t / kTicksPerDay : -((-t + kTicksPerDay - 1) / kTicksPerDay);
    DateTime r{static_cast<std::int32_t>(days), static_cast<std::uint32_t>(t - days * kTicksPerDay)};
    bool small = type.id == TypeId::SmallDateTime;
    // For smalldatetime, day 0 is the first allowed day; datetime's bounds are taken from
    // daysFromCivil.
    std::int32_t first = small ? 0 : daysFromCivil(1753, 1, 1);
    std::int32_t last = small ? daysFromCivil(2079, 6, 6) : daysFromCivil(9999, 12, 31);
    if (days < first || days > last) return errors::arithmeticOverflow("expression", typeName(type.id));
    return Value{r};
}

}  // namespace

// The type check runs before anything else, so an invalid operator fails even when an operand is
// NULL.
Result<TypedValue> applyArithmetic(ArithmeticOp op, const TypedValue& left, const TypedValue& right,
                                   const ConversionSettings& settings) {
    auto type = arithmeticType(op, left.type, right.type);
    if (!type) return type.error();
    const SqlType& t = type.value();
    // A NULL result still carries the computed result type.
    if (isNull(left.value) || isNull(right.value)) return TypedValue{Null{}, t};
    // The joined value is cut to the result type silently, as SQL Server
    // does past 8000 bytes; a value that fits is kept as it is (a lone
    // surrogate waits there for its partner).
    auto fitted = [&](Value joined) -> Result<TypedValue> {
        // A (max) result, or a joined value within the length, is returned without any conversion.
        if (isMaxType(t) || unitsOf(joined, t, settings.codePage) <= static_cast<std::size_t>(t.length))
            return TypedValue{std::move(joined), t};
        // The source type is the result type widened to (max) length, so the explicit conversion
        // only has to shorten the value to t.
        SqlType whole = t;
        whole.length = kMaxTypeLength;
        auto cut = convert(joined, whole, t, ConversionMode::Explicit, settings);
        if (!cut) return cut.error();
        return TypedValue{std::move(cut).value(), t};
    };
    if (t.id == TypeId::VarChar || t.id == TypeId::NVarChar) {
        // Both operands are known to hold Text here, because arithmeticType yields varchar or
        // nvarchar only for a pair of strings.
        std::string text = std::get<Text>(left.value).utf8 + std::get<Text>(right.value).utf8;
        // The left operand's byte length marks the seam, where a high surrogate half from the left
        // can pair with a low half from the right.
        joinSurrogates(text, std::get<Text>(left.value).utf8.size());
        return fitted(Text{std::move(text)});
    }
    if (t.id == TypeId::VarBinary)
        return fitted(Bytes{std::get<Bytes>(left.value).data + std::get<Bytes>(right.value).data});
    // Decimal operands keep their own precision and scale; the others take
    // the result type.
    auto operandType = [&](const SqlType& operand) {
        // A string operand under a decimal result takes the winning decimal type, matching what
        // arithmeticType used to size the result.
        if (isDecimal(t.id)) return isStringType(operand.id) ? higher(left.type, right.type) : asDecimalType(operand);
        return t;
    };
    auto a = convert(left.value, left.type, operandType(left.type), ConversionMode::Implicit, settings);
    if (!a) return a.error();
    auto b = convert(right.value, right.type, operandType(right.type), ConversionMode::Implicit, settings);
    if (!b) return b.error();
    const Value& x = a.value();
    const Value& y = b.value();
    // This placeholder is overwritten by every branch below.
    Result<Value> r = Value{Null{}};
    if (isDateTimeType(t.id))
        r = dateTimeOp(op, std::get<DateTime>(x), std::get<DateTime>(y), t);
    else if (isApproximate(t.id))
        r = floatOp(op, std::get<double>(x), std::get<double>(y), t);
    else if (isDecimal(t.id))
        r = decimalOp(op, std::get<Decimal>(x), std::get<Decimal>(y), t);
    else if (isMoney(t.id))
        r = moneyOp(op, std::get<Money>(x), std::get<Money>(y), t);
    else
        r = integerOp(op, std::get<std::int64_t>(x), std::get<std::int64_t>(y), t);
    if (!r) return r.error();
    return TypedValue{std::move(r).value(), t};
}

// Negation works on the operand's own type without the binary result-type rules. Money and integer
// values are subtracted from zero, reusing their overflow checks, so -(-2147483648) as int fails
// with overflow.
Result<TypedValue> negate(const TypedValue& operand) {
    const SqlType& t = operand.type;
    if (!isNumericType(t.id)) return errors::invalidOperand(typeName(t.id), "minus");
    // The type check comes first, so negating a NULL string is still an error.
    if (isNull(operand.value)) return operand;
    if (isApproximate(t.id)) return TypedValue{-std::get<double>(operand.value), t};
    if (isDecimal(t.id)) {
        Decimal d = std::get<Decimal>(operand.value);
        // A decimal keeps its precision and scale; only the sign of its unscaled value flips.
        d.unscaled = -d.unscaled;
        return TypedValue{d, t};
    }
    if (isMoney(t.id)) {
        auto r = moneyOp(ArithmeticOp::Subtract, Money{0}, std::get<Money>(operand.value), t);
        if (!r) return r.error();
        return TypedValue{std::move(r).value(), t};
    }
    // Bit is negated as int, so -1 has room.
    SqlType result = t.id == TypeId::Bit ? SqlType{TypeId::Int, 0, 0, 0} : t;
    auto r = integerOp(ArithmeticOp::Subtract, 0, std::get<std::int64_t>(operand.value), result);
    if (!r) return r.error();
    return TypedValue{std::move(r).value(), result};
}

}  // namespace orvo::sandbox
