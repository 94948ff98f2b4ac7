// The internal file "#SYSTEM" of a compiled help file: what a viewer reads
// to learn the help's title, first page, contents and index files and
// language.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::help {

// Texts in the help's code page; an empty text leaves its record out.
struct ChmSystem {
    std::string contentsFile;  // relative to the help's root: "OrvoHelp.hhc"
    std::string indexFile;
    std::string defaultTopic;
    std::string title;
    std::string compiledFile;  // the help file's name without ".chm"
    std::string defaultFont;   // "face,size,charset"
    std::uint32_t lcid = 0;
    bool doubleByte = false;  // the code page uses two-byte characters
};

// The record codes of "#SYSTEM".
namespace system_code {
constexpr std::uint16_t ContentsFile = 0, IndexFile = 1, DefaultTopic = 2, Title = 3, Language = 4, CompiledFile = 6,
                        DefaultFont = 16;
}  // namespace system_code

// Version 3 of the file: a version word, then records of a 16-bit code, a
// 16-bit length and the data; texts end in a NUL. Throws
// std::invalid_argument for a text longer than a record holds.
std::string SystemFile(const ChmSystem& system);

}  // namespace orvo::help
