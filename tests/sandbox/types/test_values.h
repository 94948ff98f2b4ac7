// Short constructors of typed values for the tables of the types tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sandbox/types/datetime.h"
#include "sandbox/types/sqltype.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox::testing {

inline Value I(std::int64_t v) { return Value{v}; }
inline Value F(double v) { return Value{v}; }
inline Value S(std::string v) { return Value{Text{std::move(v)}}; }
inline Value B(std::string v) { return Value{Bytes{std::move(v)}}; }
inline Value M(std::int64_t units) { return Value{Money{units}}; }
inline Value N() { return Value{Null{}}; }

// decimal from its text: "12.50" is unscaled 1250 at scale 2.
inline Value D(std::string_view text) {
    __int128 unscaled = 0;
    std::uint8_t scale = 0;
    bool negative = false, point = false;
    for (char c : text) {
        if (c == '-')
            negative = true;
        else if (c == '.')
            point = true;
        else {
            unscaled = unscaled * 10 + (c - '0');
            if (point) ++scale;
        }
    }
    return Value{Decimal{negative ? -unscaled : unscaled, scale}};
}

inline Value DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return Value{fromCivil({y, mo, d, h, mi, s, ms}, false, "varchar").value()};
}

inline SqlType T(const char* text) {
    auto t = parseType(text);
    EXPECT_TRUE(t.ok()) << text;
    return t.ok() ? t.value() : SqlType{};
}

// The outcome a table row expects: a value, or an error number and text.
struct Expect {
    std::optional<Value> value;
    int number = 0;
    std::string text;
};
inline Expect ok(Value v) { return Expect{std::move(v), 0, {}}; }
inline Expect err(int number, std::string text = {}) { return Expect{std::nullopt, number, std::move(text)}; }

// Checks RESULT against EXPECT; an empty expected text checks the number only.
template <class R>
void expectOutcome(const R& result, const Expect& expect, const std::string& what) {
    if (expect.value) {
        ASSERT_TRUE(result.ok()) << what << ": " << result.error().number << " " << result.error().text;
        EXPECT_TRUE(result.value() == *expect.value) << what;
        return;
    }
    ASSERT_FALSE(result.ok()) << what << ": expected error " << expect.number;
    EXPECT_EQ(result.error().number, expect.number) << what << ": " << result.error().text;
    if (!expect.text.empty()) {
        EXPECT_EQ(result.error().text, expect.text) << what;
    }
}

}  // namespace orvo::sandbox::testing
