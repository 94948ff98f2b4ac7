/*
 * Reads a compiled help file through chmlib and hands out its internal files by name. `read`
 * resolves a name and retrieves the whole object in one call. `defaultTopic` and `readText` both
 * build on `read`: the first walks the records of "#SYSTEM", and the second finds a page's charset
 * declaration and converts the page to UTF-8 with iconv. The chmlib handle sits in a `shared_ptr`
 * whose deleter is `chm_close`, so copies of a `CompiledHelp` share one open file, which is closed
 * when the last copy goes.
 */
#include "resources/help/chm_file.h"

#include <chm_lib.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "resources/help/chm_system.h"

namespace orvo::help {
namespace {

constexpr std::string_view kCharset = "charset=";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The code set that iconv should read for an HTML charset name: gb2312
// stands for its superset GBK, as every HTML engine takes it.
std::string iconvName(const std::string& charset) {
    const std::string name = lowered(charset);
    // The comparison ignores case, so "GB2312" maps to CP936 as well; any other name is passed to
    // iconv exactly as the page wrote it.
    return name == "gb2312" || name == "gbk" ? "CP936" : charset;
}

// TEXT converted from the code set FROM into UTF-8; nothing when iconv does
// not know FROM or TEXT is not valid in it.
std::optional<std::string> toUtf8(const std::string& text, const std::string& from) {
    const iconv_t converter = iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // One iconv call writes into a buffer of twice the input plus 16 bytes; an error result or any
    // input left unconverted gives nothing.
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(converter, &in, &inLeft, &at, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

CompiledHelp::CompiledHelp(chmFile* file) : file_(file, chm_close) {}

std::optional<CompiledHelp> CompiledHelp::open(const std::string& path) {
    chmFile* file = chm_open(path.c_str());
    if (file == nullptr) return std::nullopt;
    return CompiledHelp(file);
}

std::optional<std::string> CompiledHelp::read(const std::string& name) const {
    chmUnitInfo unit{};
    if (chm_resolve_object(file_.get(), name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    std::string bytes(unit.length, '\0');
    // An empty object returns an empty string without calling `chm_retrieve_object`.
    if (unit.length == 0) return bytes;
    auto* buffer = reinterpret_cast<unsigned char*>(bytes.data());
    // Retrieving fewer bytes than the object's length counts as failure.
    if (chm_retrieve_object(file_.get(), &unit, buffer, 0, static_cast<LONGINT64>(unit.length)) !=
        static_cast<LONGINT64>(unit.length))
        return std::nullopt;
    return bytes;
}

// "#SYSTEM": a 32-bit version, then records of a 16-bit code, a 16-bit
// length and the data, little-endian.
std::optional<std::string> CompiledHelp::defaultTopic() const {
    const std::optional<std::string> system = read("/#SYSTEM");
    if (!system) return std::nullopt;
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>((*system)[at]) |
                                          static_cast<unsigned char>((*system)[at + 1]) << 8);
    };
    // Records start after the 4-byte version. For example, a record at 4 with code 2 and length 10
    // has its data at bytes 8 to 17. A length that runs past the end stops the search.
    for (std::size_t at = 4; at + 4 <= system->size();) {
        const std::uint16_t code = word(at);
        const std::size_t length = word(at + 2);
        at += 4;
        if (at + length > system->size()) break;
        if (code == system_code::DefaultTopic) {
            std::string topic = system->substr(at, length);
            // The text is cut at the first NUL, which is the terminator that `SystemFile` writes
            // after each text.
            topic.erase(std::find(topic.begin(), topic.end(), '\0'), topic.end());
            return topic.starts_with('/') ? topic : "/" + topic;
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<std::string> CompiledHelp::readText(const std::string& name) const {
    std::optional<std::string> bytes = read(name);
    if (!bytes) return std::nullopt;
    const std::string lower = lowered(*bytes);
    // Searching a lowered copy matches "Charset=" in any case; only the first declaration in the
    // file counts.
    const std::size_t declared = lower.find(kCharset);
    if (declared == std::string::npos) return bytes;
    const std::size_t start = declared + kCharset.size();
    // With no closing character, `end` is npos and the charset runs to the end of the file.
    const std::size_t end = lower.find_first_of("\"'; >", start);
    const std::string charset = bytes->substr(start, end - start);
    if (lowered(charset) == "utf-8") return bytes;
    std::optional<std::string> text = toUtf8(*bytes, iconvName(charset));
    // When the conversion fails, the bytes are returned unchanged, declaration included.
    if (!text) return bytes;
    // The declaration is found again in the converted text because its position can shift. Then
    // `charset.size()` bytes are replaced, for example the 6 of "gb2312" by the 5 of "utf-8".
    const std::size_t converted = lowered(*text).find(kCharset) + kCharset.size();
    text->replace(converted, charset.size(), "utf-8");
    return text;
}

}  // namespace orvo::help
