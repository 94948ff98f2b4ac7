// The value of a field, of a profile lookup, or of any other database
// read: what the callers convert to text, number, date parts or boolean.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/db/failure.h"

namespace orvo::db {

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;
    bool operator==(const DateTime&) const = default;
};

// An exact decimal (decimal, numeric, money) as the server sent it, e.g.
// "-12.5000".
struct Decimal {
    std::string text;
    bool operator==(const Decimal&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

// The runtime's conversion failures: 13 (a value that is not of the kind
// asked for), 94 (a Null where a value is needed) and 6 (a whole number
// beyond its range).
Failure typeMismatch();
Failure invalidUseOfNull();
Failure overflow();

class Variant {
public:
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Storage = std::variant<Empty, Null, bool, std::int64_t, float, double, Decimal, std::string, Bytes, DateTime>;

    Variant() = default;
    Variant(Storage value) : value_(std::move(value)) {}
    static Variant null() { return Variant(Null{}); }

    bool isEmpty() const { return std::holds_alternative<Empty>(value_); }
    bool isNull() const { return std::holds_alternative<Null>(value_); }
    const Storage& storage() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }

    // Conversions as callers use them. Text: Empty gives "", numbers their
    // plain decimal text ("." as the mark, no grouping, exact decimals
    // without trailing zeros), booleans "True"/"False", dates
    // "YYYY-MM-DD HH:MM:SS". Null and bytes throw Failure 94 / 13.
    std::string toText() const;
    // Number: Empty gives 0; text is read as a decimal number; Null throws
    // Failure 94, anything that is not a number Failure 13.
    double toDouble() const;
    // Boolean: non-zero numbers are true; Null and Empty are false.
    bool toBool() const;

    bool operator==(const Variant&) const = default;

private:
    Storage value_;
};

}  // namespace orvo::db
