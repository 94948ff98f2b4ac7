#include "sandbox/tds/wire.h"

#include "sandbox/tds/error.h"
#include "sandbox/types/codepage.h"

namespace orvo::sandbox::tds {

namespace {

void putLe(std::string& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putBe(std::string& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// UTF-16LE of UTF8 and its length in code units, checked against MAXUNITS.
std::string utf16Checked(std::string_view utf8, std::size_t maxUnits) {
    std::string wide = utf8ToUtf16le(utf8);
    if (wide.size() / 2 > maxUnits) {
        throw TdsError(TdsErrc::BadValue, "string of " + std::to_string(wide.size() / 2) + " characters is too long");
    }
    return wide;
}

}  // namespace

void ByteWriter::u16(std::uint16_t v) { putLe(out_, v, 2); }
void ByteWriter::u16be(std::uint16_t v) { putBe(out_, v, 2); }
void ByteWriter::u32(std::uint32_t v) { putLe(out_, v, 4); }
void ByteWriter::u32be(std::uint32_t v) { putBe(out_, v, 4); }
void ByteWriter::u64(std::uint64_t v) { putLe(out_, v, 8); }

void ByteWriter::bVarchar(std::string_view utf8) {
    std::string wide = utf16Checked(utf8, 0xFF);
    u8(static_cast<std::uint8_t>(wide.size() / 2));
    bytes(wide);
}

void ByteWriter::usVarchar(std::string_view utf8) {
    std::string wide = utf16Checked(utf8, 0xFFFF);
    u16(static_cast<std::uint16_t>(wide.size() / 2));
    bytes(wide);
}

void ByteWriter::patchLength16(std::size_t pos) {
    const std::size_t n = out_.size() - pos - 2;
    if (n > 0xFFFF) throw TdsError(TdsErrc::BadValue, "token longer than 65535 bytes");
    out_[pos] = static_cast<char>(n & 0xFF);
    out_[pos + 1] = static_cast<char>(n >> 8);
}

std::string_view ByteReader::bytes(std::size_t n) {
    if (n > remaining()) {
        throw TdsError(TdsErrc::Truncated, "need " + std::to_string(n) + " bytes at offset " + std::to_string(pos_) +
                                               ", have " + std::to_string(remaining()));
    }
    std::string_view out = in_.substr(pos_, n);
    pos_ += n;
    return out;
}

namespace {

std::uint64_t getLe(std::string_view b) {
    std::uint64_t v = 0;
    for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(b[i]);
    return v;
}

std::uint64_t getBe(std::string_view b) {
    std::uint64_t v = 0;
    for (char c : b) v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

}  // namespace

std::uint8_t ByteReader::u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }
std::uint16_t ByteReader::u16() { return static_cast<std::uint16_t>(getLe(bytes(2))); }
std::uint16_t ByteReader::u16be() { return static_cast<std::uint16_t>(getBe(bytes(2))); }
std::uint32_t ByteReader::u32() { return static_cast<std::uint32_t>(getLe(bytes(4))); }
std::uint32_t ByteReader::u32be() { return static_cast<std::uint32_t>(getBe(bytes(4))); }
std::uint64_t ByteReader::u64() { return getLe(bytes(8)); }

}  // namespace orvo::sandbox::tds
