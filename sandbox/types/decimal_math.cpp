#include "sandbox/types/decimal_math.h"

#include <array>
#include <cctype>

namespace orvo::sandbox::decimal {
namespace {

using U128 = unsigned __int128;

// Unsigned 256-bit magnitude, four 64-bit limbs, least significant first.
struct U256 {
    std::array<std::uint64_t, 4> limb{};

    static U256 from(U128 v) {
        U256 r;
        r.limb[0] = static_cast<std::uint64_t>(v);
        r.limb[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }

    bool fitsU128() const { return limb[2] == 0 && limb[3] == 0; }
    U128 low() const { return (static_cast<U128>(limb[1]) << 64) | limb[0]; }

    void mulSmall(std::uint64_t m) {
        U128 carry = 0;
        for (auto& l : limb) {
            U128 t = static_cast<U128>(l) * m + carry;
            l = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }

    // Divides in place and returns the remainder.
    std::uint64_t divSmall(std::uint64_t d) {
        U128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            U128 cur = (rem << 64) | limb[static_cast<std::size_t>(i)];
            limb[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint64_t>(rem);
    }

    void mulPow10(int n) {
        for (; n > 0; n -= 19) mulSmall(static_cast<std::uint64_t>(pow10(n > 19 ? 19 : n)));
    }

    // Divides by 10^N, rounding half up on the magnitude unless TRUNCATE.
    void divPow10(int n, bool truncate) {
        if (n <= 0) return;
        for (int k = n - 1; k > 0; k -= 19) divSmall(static_cast<std::uint64_t>(pow10(k > 19 ? 19 : k)));
        std::uint64_t last = divSmall(10);
        if (!truncate && last >= 5) addOne();
    }

    void addSmall(std::uint64_t v) {
        for (auto& l : limb) {
            l += v;
            if (l >= v) break;
            v = 1;
        }
    }
    void addOne() { addSmall(1); }

    bool bit(int i) const { return (limb[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1; }
};

U256 wideMultiply(U128 a, U128 b) {
    std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r;
    auto add = [&](U128 v, std::size_t at) {
        for (std::size_t i = at; i < 4 && v != 0; ++i) {
            U128 t = static_cast<U128>(r.limb[i]) + static_cast<std::uint64_t>(v);
            r.limb[i] = static_cast<std::uint64_t>(t);
            v = (v >> 64) + (t >> 64);
        }
    };
    add(static_cast<U128>(a0) * b0, 0);
    add(static_cast<U128>(a0) * b1, 1);
    add(static_cast<U128>(a1) * b0, 1);
    add(static_cast<U128>(a1) * b1, 2);
    return r;
}

// Quotient of N / D by shift and subtract; D < 2^127 keeps the remainder
// within 128 bits.
U256 wideDivide(const U256& n, U128 d) {
    U256 q;
    U128 rem = 0;
    for (int i = 255; i >= 0; --i) {
        rem = (rem << 1) | (n.bit(i) ? 1 : 0);
        if (rem >= d) {
            rem -= d;
            q.limb[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
        }
    }
    return q;
}

U128 magnitude(Int v) { return v < 0 ? static_cast<U128>(-(v + 1)) + 1 : static_cast<U128>(v); }

std::optional<Int> signedResult(const U256& m, bool negative) {
    if (!m.fitsU128() || m.low() >= static_cast<U128>(pow10(kMaxDigits))) return std::nullopt;
    Int v = static_cast<Int>(m.low());
    return negative ? -v : v;
}

}  // namespace

Int pow10(int n) {
    static const std::array<Int, kMaxDigits + 1> table = [] {
        std::array<Int, kMaxDigits + 1> t{};
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
        return t;
    }();
    return table[static_cast<std::size_t>(n)];
}

bool fits(Int v, int precision) { return magnitude(v) < static_cast<U128>(pow10(precision)); }

std::optional<Int> rescale(Int v, int from, int to, bool truncate) {
    U256 m = U256::from(magnitude(v));
    if (to >= from)
        m.mulPow10(to - from);
    else
        m.divPow10(from - to, truncate);
    return signedResult(m, v < 0);
}

std::optional<Int> multiply(Int a, int sa, Int b, int sb, int to) {
    U256 m = wideMultiply(magnitude(a), magnitude(b));
    int scale = sa + sb;
    if (to >= scale)
        m.mulPow10(to - scale);
    else
        m.divPow10(scale - to, false);
    return signedResult(m, (a < 0) != (b < 0));
}

std::optional<Int> divide(Int a, int sa, Int b, int sb, int to) {
    // a/10^sa / (b/10^sb) * 10^to = a * 10^(to - sa + sb) / b
    U256 n = U256::from(magnitude(a));
    int shift = to - sa + sb;
    if (shift >= 0)
        n.mulPow10(shift);
    else
        n.divPow10(-shift, true);
    return signedResult(wideDivide(n, magnitude(b)), (a < 0) != (b < 0));
}

std::string toText(Int unscaled, int scale) {
    U128 m = magnitude(unscaled);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (static_cast<int>(digits.size()) <= scale)
        digits.insert(0, static_cast<std::size_t>(scale) - digits.size() + 1, '0');
    if (scale > 0) digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    return unscaled < 0 ? "-" + digits : digits;
}

std::optional<Parsed> parse(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    U256 m;
    int integer = 0, fraction = 0, dropped = 0;
    bool point = false, roundUp = false, overflow = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (!point) {
            if (integer > 0 || c != '0') ++integer;
            if (integer > kMaxDigits) overflow = true;
            if (overflow) continue;
        } else if (integer + fraction >= kMaxDigits) {
            if (dropped++ == 0) roundUp = c >= '5';
            continue;
        } else {
            ++fraction;
        }
        m.mulSmall(10);
        m.addSmall(static_cast<std::uint64_t>(c - '0'));
    }
    if (text.empty() || text == ".") return std::nullopt;
    if (roundUp) m.addOne();
    auto v = signedResult(m, negative);
    if (overflow || !v) return Parsed{0, 0, true};
    return Parsed{*v, fraction, false};
}

int integerDigits(Int v, int scale) {
    U128 m = magnitude(v) / static_cast<U128>(pow10(scale));
    int n = 0;
    for (; m != 0; m /= 10) ++n;
    return n;
}

}  // namespace orvo::sandbox::decimal
