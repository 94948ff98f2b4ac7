#include "sandbox/types/collation.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orvo::sandbox {
namespace {

// Comparison flags as TDS packs them above the 20-bit LCID.
constexpr std::uint32_t kIgnoreCase = 1u << 20;
constexpr std::uint32_t kIgnoreKana = 1u << 22;
constexpr std::uint32_t kIgnoreWidth = 1u << 23;
constexpr std::uint32_t kBinary = 1u << 24;

// A collation name without _KS or _WS ignores kana type and width, so both
// flags are set for every non-binary collation listed here.
constexpr std::uint32_t kCiAs = kIgnoreCase | kIgnoreKana | kIgnoreWidth;
constexpr std::uint32_t kCsAs = kIgnoreKana | kIgnoreWidth;

constexpr std::uint32_t kLcidChinesePrc = 0x0804;
constexpr std::uint32_t kLcidLatin1 = 0x0409;

const std::array<Collation, 6>& knownCollations() {
    static const std::array<Collation, 6> all{{
        {"Chinese_PRC_CI_AS", kLcidChinesePrc | kCiAs, 0, 936, true},
        {"Chinese_PRC_CS_AS", kLcidChinesePrc | kCsAs, 0, 936, false},
        {"Chinese_PRC_BIN", kLcidChinesePrc | kBinary, 0, 936, false},
        {"Latin1_General_CI_AS", kLcidLatin1 | kCiAs, 0, 1252, true},
        {"Latin1_General_CS_AS", kLcidLatin1 | kCsAs, 0, 1252, false},
        {"SQL_Latin1_General_CP1_CI_AS", kLcidLatin1 | kCiAs, 52, 1252, true},
    }};
    return all;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<Collation> findCollation(std::string_view name) {
    for (const Collation& c : knownCollations())
        if (sameName(c.name, name)) return c;
    return std::nullopt;
}

const Collation& defaultCollation() { return knownCollations()[0]; }

}  // namespace orvo::sandbox
