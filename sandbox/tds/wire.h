// Byte buffers as TDS lays them out: little-endian integers unless a field
// says otherwise, UTF-16LE strings with a byte or ushort character count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::sandbox::tds {

// Appends fields to an owned byte string. Never fails except on allocation.
class ByteWriter {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u16(std::uint16_t v);
    void u16be(std::uint16_t v);
    void u32(std::uint32_t v);
    void u32be(std::uint32_t v);
    void u64(std::uint64_t v);
    void bytes(std::string_view raw) { out_.append(raw); }
    // UTF-8 TEXT as UTF-16LE preceded by its length in characters as a byte
    // (B_VARCHAR) or a ushort (US_VARCHAR). Throws TdsError(BadValue) when
    // the text is longer than the count can say.
    void bVarchar(std::string_view utf8);
    void usVarchar(std::string_view utf8);
    // Overwrites the ushort at POS (written earlier as a placeholder) with
    // the number of bytes written after it.
    void patchLength16(std::size_t pos);

    // Drops what was written after the first SIZE bytes.
    void truncate(std::size_t size) { out_.resize(size); }

    std::size_t size() const { return out_.size(); }
    const std::string& data() const { return out_; }
    std::string take() { return std::move(out_); }
    void clear() { out_.clear(); }

private:
    std::string out_;
};

// Reads fields from a borrowed byte string; every read that would pass the
// end throws TdsError(Truncated) and leaves the position unchanged.
class ByteReader {
public:
    explicit ByteReader(std::string_view in) : in_(in) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint16_t u16be();
    std::uint32_t u32();
    std::uint32_t u32be();
    std::uint64_t u64();
    std::string_view bytes(std::size_t n);
    void skip(std::size_t n) { bytes(n); }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

}  // namespace orvo::sandbox::tds
