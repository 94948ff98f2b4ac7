// SQL errors of conversions, arithmetic and type names as values.
//
// Error policy of sandbox_types: a failure that SQL Server reports as a
// server message (conversion failed, overflow, divide by zero, bad type
// name) is returned as an SqlError inside a Result, never thrown; the engine
// turns it into an ERROR token. Only misuse of the API (a Value that does not
// match its SqlType) throws std::logic_error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvo::sandbox {

struct SqlError {
    std::int32_t number = 0;
    std::uint8_t severity = 16;
    std::uint8_t state = 1;
    std::string text;
    friend bool operator==(const SqlError&, const SqlError&) = default;
};

// A value or the SQL error that replaced it.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(SqlError error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // value() on an error and error() on a value are programming errors
    // (std::bad_variant_access).
    const T& value() const& { return std::get<0>(v_); }
    T& value() & { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const SqlError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, SqlError> v_;
};

// SQL Server's messages that callers outside this library raise too. Texts
// are SQL Server's own, word for word.
namespace errors {
SqlError divideByZero();     // 8134
SqlError stringTruncated();  // 8152
// 8115 "Arithmetic overflow error converting SOURCE to data type TARGET."
// SOURCE is "expression" for most operands, "numeric" for decimal ones.
SqlError arithmeticOverflow(std::string_view source, std::string_view target);
// 206 "Operand type clash: FROM is incompatible with TO"
SqlError operandTypeClash(std::string_view from, std::string_view to);
}  // namespace errors

}  // namespace orvo::sandbox
