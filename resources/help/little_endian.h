// Little-endian integers as the help file's structures store them.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::help {

inline void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace orvo::help
