#include "sandbox/types/messages.h"

#include <cstdio>
#include <string>

namespace orvo::sandbox::errors {
namespace {

SqlError make(std::int32_t number, std::uint8_t state, std::string text) {
    return SqlError{number, 16, state, std::move(text)};
}

std::string s(std::string_view v) { return std::string(v); }

}  // namespace

SqlError divideByZero() { return make(8134, 1, "Divide by zero error encountered."); }

SqlError stringTruncated() { return make(8152, 14, "String or binary data would be truncated."); }

SqlError arithmeticOverflow(std::string_view source, std::string_view target) {
    return make(8115, 2, "Arithmetic overflow error converting " + s(source) + " to data type " + s(target) + ".");
}

SqlError operandTypeClash(std::string_view from, std::string_view to) {
    return make(206, 2, "Operand type clash: " + s(from) + " is incompatible with " + s(to));
}

SqlError conversionFailed(std::string_view fromType, std::string_view text, std::string_view toType) {
    return make(245, 1,
                "Conversion failed when converting the " + s(fromType) + " value '" + s(text) + "' to data type " +
                    s(toType) + ".");
}

SqlError dateFromString() {
    return make(241, 1, "Conversion failed when converting date and/or time from character string.");
}

SqlError dateOutOfRange(std::string_view fromType, std::string_view toType) {
    return make(242, 3,
                "The conversion of a " + s(fromType) + " data type to a " + s(toType) +
                    " data type resulted in an out-of-range value.");
}

SqlError convertingDataType(std::string_view fromType, std::string_view toType) {
    return make(8114, 5, "Error converting data type " + s(fromType) + " to " + s(toType) + ".");
}

SqlError moneySyntax(bool small) {
    std::string type = small ? "smallmoney" : "money";
    return SqlError{small ? 293 : 235, 16, 0,
                    "Cannot convert a char value to " + type + ". The char value has incorrect syntax."};
}

SqlError guidFromString() {
    return make(8169, 2, "Conversion failed when converting from a character string to uniqueidentifier.");
}

SqlError integerStringOverflow(std::string_view fromType, std::string_view text, std::string_view toType) {
    std::string head = "The conversion of the " + s(fromType) + " value '" + s(text) + "' overflowed ";
    if (toType == "int") return make(248, 1, head + "an int column.");
    std::string column = toType == "tinyint" ? "INT1" : "INT2";
    return make(244, 1, head + "an " + column + " column. Use a larger integer column.");
}

SqlError integerOverflow(std::string_view toType, std::int64_t value) {
    return make(220, 1,
                "Arithmetic overflow error for data type " + s(toType) + ", value = " + std::to_string(value) + ".");
}

SqlError floatOverflow(std::string_view toType, double value) {
    char number[64];
    std::snprintf(number, sizeof number, "%f", value);
    return make(232, 1, "Arithmetic overflow error for type " + s(toType) + ", value = " + number + ".");
}

SqlError implicitNotAllowed(std::string_view fromType, std::string_view toType) {
    return make(257, 3,
                "Implicit conversion from data type " + s(fromType) + " to " + s(toType) +
                    " is not allowed. Use the CONVERT function to run this query.");
}

SqlError explicitNotAllowed(std::string_view fromType, std::string_view toType) {
    return make(529, 2, "Explicit conversion from data type " + s(fromType) + " to " + s(toType) + " is not allowed.");
}

SqlError incompatibleInOperator(std::string_view left, std::string_view right, std::string_view op) {
    return make(402, 1,
                "The data types " + s(left) + " and " + s(right) + " are incompatible in the " + s(op) + " operator.");
}

SqlError invalidOperator(std::string_view op, std::string_view type) {
    return make(403, 1, "Invalid operator for data type. Operator equals " + s(op) + ", type equals " + s(type) + ".");
}

SqlError invalidOperand(std::string_view type, std::string_view op) {
    return make(8117, 1, "Operand data type " + s(type) + " is invalid for " + s(op) + " operator.");
}

}  // namespace orvo::sandbox::errors
