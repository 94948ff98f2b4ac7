#include "core/db/wide_text.h"

#include "core/db/utf8.h"

namespace orvo::db {

// Every byte yields at most one code unit (a surrogate pair takes four),
// so the text fits in as many units as it has bytes.
WideString toWide(std::string_view utf8) {
    WideString out(utf8.size(), SQLWCHAR{0});
    SQLWCHAR* at = out.data();
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            *at++ = byte;
            ++i;
        } else {
            at = putUtf16(at, decodeUtf8(utf8, i));
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

std::string fromWide(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = kReplacementCharacter;
        }
        appendUtf8(out, code);
    }
    return out;
}

}  // namespace orvo::db
