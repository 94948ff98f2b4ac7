// Exact decimal arithmetic for decimal, numeric and money: 38-digit values
// in __int128, products and quotients through 256-bit intermediates.
// Internal to sandbox_types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::sandbox::decimal {

using Int = __int128;

constexpr int kMaxDigits = 38;

// 10^N for 0 <= N <= 38.
Int pow10(int n);

// Whether |V| < 10^PRECISION.
bool fits(Int v, int precision);

// V (at scale FROM) at scale TO: rounded half away from zero when TRUNCATE is
// false, cut toward zero otherwise. Nothing when the result needs more than
// 38 digits.
std::optional<Int> rescale(Int v, int from, int to, bool truncate = false);

// A * B at scale SA + SB brought to scale TO (rounded), or nothing when it
// exceeds 38 digits.
std::optional<Int> multiply(Int a, int sa, Int b, int sb, int to);

// A / B (B != 0) at scale TO, cut toward zero, or nothing past 38 digits.
std::optional<Int> divide(Int a, int sa, Int b, int sb, int to);

// "-12.50" for (-1250, 2); "0.05" for (5, 2).
std::string toText(Int unscaled, int scale);

// A decimal number as text: optional blanks, sign, digits with an optional
// point and fraction ("12", "-0.5", ".5", "5."). Nothing when the text is not
// of that form; overflow is set when it has more than 38 integer digits.
// Fraction digits beyond 38 digits in total are rounded away.
struct Parsed {
    Int unscaled = 0;
    int scale = 0;
    bool overflow = false;
};
std::optional<Parsed> parse(std::string_view text);

// Number of integer digits of V at SCALE (0 for |V| < 1).
int integerDigits(Int v, int scale);

}  // namespace orvo::sandbox::decimal
