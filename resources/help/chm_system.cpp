/*
 * Builds the bytes of "#SYSTEM": the version 3, then records in a fixed order. `putRecord` writes
 * code, length and data; `putText` skips empty texts and appends the NUL. The Language record is
 * always written, whatever the fields hold.
 */
#include "resources/help/chm_system.h"

#include <limits>
#include <stdexcept>

#include "resources/help/little_endian.h"

namespace orvo::help {
namespace {

void putRecord(std::string& out, std::uint16_t code, const std::string& data) {
    // The length field is 16 bits, so data over 65535 bytes throws. For a text the NUL counts,
    // leaving 65534 characters.
    if (data.size() > std::numeric_limits<std::uint16_t>::max()) throw std::invalid_argument("#SYSTEM record too long");
    PutLittleEndian(out, code, 2);
    PutLittleEndian(out, data.size(), 2);
    out += data;
}

void putText(std::string& out, std::uint16_t code, const std::string& text) {
    if (!text.empty()) putRecord(out, code, text + '\0');
}

}  // namespace

std::string SystemFile(const ChmSystem& system) {
    std::string out;
    PutLittleEndian(out, 3, 4);
    putText(out, system_code::ContentsFile, system.contentsFile);
    putText(out, system_code::IndexFile, system.indexFile);
    putText(out, system_code::DefaultTopic, system.defaultTopic);
    putText(out, system_code::Title, system.title);

    // Language, double-byte flag, full-text search, keyword links, associative
    // links (all off), a file time (none) and two reserved words.
    std::string language;
    // The Language record's data is 36 bytes: seven 4-byte words and one 8-byte file time.
    PutLittleEndian(language, system.lcid, 4);
    PutLittleEndian(language, system.doubleByte ? 1 : 0, 4);
    PutLittleEndian(language, 0, 4);
    PutLittleEndian(language, 0, 4);
    PutLittleEndian(language, 0, 4);
    PutLittleEndian(language, 0, 8);
    PutLittleEndian(language, 0, 4);
    PutLittleEndian(language, 0, 4);
    putRecord(out, system_code::Language, language);

    putText(out, system_code::CompiledFile, system.compiledFile);
    putText(out, system_code::DefaultFont, system.defaultFont);
    return out;
}

}  // namespace orvo::help
