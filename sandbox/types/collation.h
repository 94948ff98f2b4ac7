// Database collations known to the sandbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::sandbox {

// What a client needs to read char-family data: the Windows LCID and
// comparison flags packed as TDS carries them (LCID in the low 20 bits, then
// the flags byte, then the version nibble), the sort id (0 for Windows
// collations) and the code page that char/varchar/text values are held in.
struct Collation {
    std::string name;         // "Chinese_PRC_CI_AS"
    std::uint32_t info = 0;   // first four collation bytes of TDS, little-endian
    std::uint8_t sortId = 0;  // fifth collation byte
    int codePage = 0;         // 936
    bool caseInsensitive = true;
};

// The collation named NAME (case-insensitive), or nothing when the sandbox
// does not know it.
std::optional<Collation> findCollation(std::string_view name);

// Chinese_PRC_CI_AS, the default of every database.
const Collation& defaultCollation();

}  // namespace orvo::sandbox
