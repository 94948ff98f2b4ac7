#include "sandbox/types/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>

namespace orvo::sandbox {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One iconv descriptor. iconv_t is not shareable between threads, so each
// thread keeps its own (descriptorFor).
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::invalid_argument("iconv cannot convert " + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much of IN as it can, appending to OUT. Returns errno of
    // the stop (0 when all input was consumed) and advances IN past what was
    // converted.
    int convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
        char buffer[256];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            if (error != 0 && error != E2BIG) return error;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

std::string codePageName(int codePage) { return "CP" + std::to_string(codePage); }

// This thread's descriptor from FROM to TO, opened on first use: collations
// compare text through here once per comparison, and iconv_open is costly.
Iconv& descriptorFor(const std::string& to, const std::string& from) {
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Iconv>> open;
    auto& slot = open[{to, from}];
    if (!slot) slot = std::make_unique<Iconv>(to, from);
    return *slot;
}

// Every code page the sandbox knows keeps ASCII as it is.
bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Writes CP's UTF-8 form at OUT and returns the end of it.
char* putUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

void appendUtf16(std::string& out, char32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
}

// Length of the UTF-8 sequence starting with LEAD, 1 for a stray byte.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

char32_t nextCodePoint(std::string_view& in) {
    auto lead = static_cast<unsigned char>(in[0]);
    std::size_t n = utf8SequenceLength(lead);
    if (n == 1 || n > in.size()) {
        in.remove_prefix(1);
        return lead < 0x80 ? lead : kReplacement;
    }
    char32_t cp = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        auto b = static_cast<unsigned char>(in[i]);
        if ((b & 0xC0) != 0x80) {
            in.remove_prefix(1);
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    in.remove_prefix(n);
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

std::string toCodePage(std::string_view utf8, int codePage) {
    if (isAscii(utf8)) return std::string(utf8);
    Iconv& cd = descriptorFor(codePageName(codePage), "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        if (cd.convert(utf8, out) == 0) break;
        // Not representable (or not UTF-8): one '?' per character.
        nextCodePoint(utf8);
        out += '?';
    }
    return out;
}

std::string fromCodePage(std::string_view bytes, int codePage) {
    if (isAscii(bytes)) return std::string(bytes);
    Iconv& cd = descriptorFor("UTF-8", codePageName(codePage));
    std::string out;
    out.reserve(bytes.size() * 2);
    while (!bytes.empty()) {
        if (cd.convert(bytes, out) == 0) break;
        bytes.remove_prefix(1);
        appendUtf8(out, kReplacement);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, putUtf8(bytes, cp));
}

std::size_t codePageLength(std::string_view utf8, int codePage) { return toCodePage(utf8, codePage).size(); }

std::string utf8ToUtf16le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    while (!utf8.empty()) {
        char32_t cp = nextCodePoint(utf8);
        if (cp < 0x10000) {
            appendUtf16(out, cp);
        } else {
            cp -= 0x10000;
            appendUtf16(out, 0xD800 + (cp >> 10));
            appendUtf16(out, 0xDC00 + (cp & 0x3FF));
        }
    }
    return out;
}

// Whole SQL batches go through here: written into a buffer sized for the
// worst case (three bytes per unit; a pair of units takes four), not
// appended byte by byte.
std::string utf16leToUtf8(std::string_view utf16le) {
    std::string out(utf16le.size() / 2 * 3 + 3, '\0');
    char* const begin = out.data();
    char* at = begin;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf16le.data());
    auto unitAt = [&](std::size_t i) { return static_cast<char32_t>(bytes[i] | (bytes[i + 1] << 8)); };
    std::size_t i = 0;
    for (; i + 1 < utf16le.size(); i += 2) {
        char32_t unit = unitAt(i);
        if (unit < 0x80) {
            *at++ = static_cast<char>(unit);
            continue;
        }
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < utf16le.size()) {
            char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                at = putUtf8(at, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        at = putUtf8(at, unit >= 0xD800 && unit < 0xE000 ? kReplacement : unit);
    }
    if (i < utf16le.size()) at = putUtf8(at, kReplacement);
    out.resize(static_cast<std::size_t>(at - begin));
    return out;
}

namespace {

void appendThreeByteForm(std::string& out, char16_t unit) {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

// The surrogate half whose three-byte form starts at AT, or 0.
char16_t surrogateAt(const std::string& utf8, std::size_t at) {
    if (at + 3 > utf8.size() || static_cast<unsigned char>(utf8[at]) != 0xED) return 0;
    const auto b1 = static_cast<unsigned char>(utf8[at + 1]);
    const auto b2 = static_cast<unsigned char>(utf8[at + 2]);
    if (b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
    return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

}  // namespace

std::string utf8OfUnit(char16_t unit) {
    std::string out;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        appendThreeByteForm(out, unit);
    } else {
        appendUtf8(out, unit);
    }
    return out;
}

void joinSurrogates(std::string& utf8, std::size_t seam) {
    if (seam < 3) return;
    const char16_t high = surrogateAt(utf8, seam - 3);
    const char16_t low = surrogateAt(utf8, seam);
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00) return;
    std::string joined;
    appendUtf8(joined, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00));
    utf8.replace(seam - 3, 6, joined);
}

}  // namespace orvo::sandbox
