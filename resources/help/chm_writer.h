// The container of a compiled help file (ITSF version 3): a directory of
// listing chunks (PMGL) with index chunks (PMGI) above them when there is
// more than one, and every file's bytes stored whole in the uncompressed
// content section. Readers such as chmlib open such files as they open
// compiled ones; nothing is compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::help {

struct ChmFile {
    std::string name;  // absolute inside the container: "/index.htm", "/#SYSTEM"; UTF-8
    std::string data;  // the bytes as stored
};

inline constexpr std::uint32_t kDefaultChunkSize = 0x1000;

// Added to every container: the list of its content sections, which some
// readers (7-Zip, the Windows viewer) look for before anything else.
inline constexpr const char* kNameListFile = "::DataSpace/NameList";

// The whole container for FILES, in any order, and kNameListFile: the
// directory lists them sorted by name without regard to ASCII letter case,
// as readers look them up. LCID goes into the headers. Throws std::invalid_argument for a name
// that is empty, does not begin with "/", or equals another one in any
// letter case, and for a name too long to fit a chunk.
std::string BuildChm(std::vector<ChmFile> files, std::uint32_t lcid, std::uint32_t chunkSize = kDefaultChunkSize);

}  // namespace orvo::help
