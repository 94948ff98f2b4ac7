#include "core/text_file.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/db/failure.h"
#include "core/texts.h"

namespace orvo {

Failure fileError(int number) {
    switch (number) {
    case 5: return Failure(5, "无效的过程调用或参数", texts::kRuntimeSource);
    case 53: return Failure(53, "文件未找到", texts::kRuntimeSource);
    case 57: return Failure(57, "设备 I/O 错误", texts::kRuntimeSource);
    case 62: return Failure(62, "输入超出文件尾", texts::kRuntimeSource);
    case 76: return Failure(76, "路径未找到", texts::kRuntimeSource);
    default: return Failure(75, "路径/文件访问错误", texts::kRuntimeSource);
    }
}

namespace {

iconv_t asIconv(void* descriptor) { return static_cast<iconv_t>(descriptor); }

// The locales' stateless code sets whose multi-byte characters are made of
// bytes from '0' (GB18030's second and fourth bytes) upwards and whose
// single bytes below 0x80 are ASCII. Names compared without case, '-' and
// '_'.
bool keepsAscii(const std::string& codeSet) {
    std::string name;
    for (const char c : codeSet)
        if (c != '-' && c != '_') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* known : {"UTF8", "GBK", "GB18030", "GB2312", "EUCCN", "BIG5", "ANSIX3.41968", "ASCII", "USASCII"})
        if (name == known) return true;
    return false;
}

// Where the run of ASCII bytes from FROM ends: the first byte at or above
// 0x80, or the end. Eight bytes at a time.
std::size_t asciiRunEnd(std::string_view text, std::size_t from) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (from + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + from, 8);
        if ((word & kHighBits) != 0) break;
        from += 8;
    }
    while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80) ++from;
    return from;
}

// Where the stretch of non-ASCII text from FROM ends: before the next byte
// below '0', which no multi-byte character holds, or at the end.
std::size_t stretchEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && static_cast<unsigned char>(text[from]) >= '0') ++from;
    return from;
}

}  // namespace

std::string ansiCodeSet() { return nl_langinfo(CODESET); }

CodeSetConverter::CodeSetConverter(const std::string& to, const std::string& from)
    : descriptor_(iconv_open(to.c_str(), from.c_str())) {
    if (descriptor_ == reinterpret_cast<void*>(-1)) throw fileError(5);
    if (!keepsAscii(to) || !keepsAscii(from)) return;
    // Checked once through iconv itself: ASCII comes out unchanged.
    std::string ascii(0x80, '\0');
    for (std::size_t c = 0; c < ascii.size(); ++c) ascii[c] = static_cast<char>(c);
    std::string out;
    try {
        convertPiece(ascii, out);
    } catch (const Failure&) {
        return;
    }
    copiesAscii_ = out == ascii;
}

CodeSetConverter::~CodeSetConverter() { iconv_close(asIconv(descriptor_)); }

std::string CodeSetConverter::convert(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append(text, out);
    return out;
}

void CodeSetConverter::append(std::string_view text, std::string& out) {
    iconv(asIconv(descriptor_), nullptr, nullptr, nullptr, nullptr);
    if (!copiesAscii_) return convertPiece(text, out);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t run = asciiRunEnd(text, at);
        out.append(text.data() + at, run - at);
        at = stretchEnd(text, run);
        if (at > run) convertPiece(text.substr(run, at - run), out);
    }
}

void CodeSetConverter::convertPiece(std::string_view piece, std::string& out) {
    char* in = const_cast<char*>(piece.data());
    std::size_t inLeft = piece.size();
    while (inLeft > 0) {
        const std::size_t done = out.size();
        out.resize(done + inLeft * 2 + 16);
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t rc = iconv(asIconv(descriptor_), &in, &inLeft, &outPtr, &outLeft);
        out.resize(out.size() - outLeft);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno != E2BIG) throw fileError(5);
    }
}

TextReader::TextReader(const std::filesystem::path& path, const std::string& codeSet) : converter_("UTF-8", codeSet) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw fileError(53);
    stream_.open(path, std::ios::binary);
    if (!stream_) throw fileError(75);
}

bool TextReader::fill() {
    constexpr std::size_t kBlock = 64 * 1024;
    if (!stream_.is_open() || stream_.eof()) return false;
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    stream_.read(buffer_.data() + had, static_cast<std::streamsize>(kBlock));
    buffer_.resize(had + static_cast<std::size_t>(stream_.gcount()));
    if (stream_.bad()) throw fileError(57);
    return buffer_.size() > had;
}

bool TextReader::AtEndOfStream() {
    if (!stream_.is_open()) return true;
    if (start_ < buffer_.size()) return false;
    try {
        return !fill();
    } catch (const Failure&) {
        return true;
    }
}

// Splitting on the LF byte is safe for the code sets in use: no GBK or
// UTF-8 multi-byte sequence contains 0x0A.
std::string TextReader::ReadLine() {
    if (AtEndOfStream()) throw fileError(62);
    std::size_t searched = start_;
    std::size_t end;
    while ((end = buffer_.find('\n', searched)) == std::string::npos) {
        searched = buffer_.size() - start_;
        if (!fill()) break;
        searched += start_;
    }
    std::string_view line(buffer_);
    line = line.substr(start_, end == std::string::npos ? std::string::npos : end - start_);
    start_ = end == std::string::npos ? buffer_.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return converter_.convert(line);
}

std::string TextReader::ReadAll() {
    if (!stream_.is_open()) return {};
    std::string bytes = buffer_.substr(start_);
    buffer_.clear();
    start_ = 0;
    // The rest of the file in one read where its size is known, then
    // whatever it has grown by.
    const std::streamoff here = stream_.tellg();
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    stream_.seekg(here);
    if (here >= 0 && end > here) {
        const std::size_t had = bytes.size();
        bytes.resize(had + static_cast<std::size_t>(end - here));
        stream_.read(bytes.data() + had, end - here);
        bytes.resize(had + static_cast<std::size_t>(stream_.gcount()));
    }
    if (stream_.bad()) throw fileError(57);
    while (fill()) {
        bytes += buffer_;
        buffer_.clear();
    }
    return converter_.convert(bytes);
}

std::string_view TextReader::ReadLineBytes() {
    if (!stream_.is_open()) return {};
    for (;;) {
        const std::size_t end = buffer_.rfind('\n');
        if (end != std::string::npos && end >= start_) {
            const std::string_view lines = std::string_view(buffer_).substr(start_, end + 1 - start_);
            start_ = end + 1;
            return lines;
        }
        if (!fill()) {
            const std::string_view rest = std::string_view(buffer_).substr(start_);
            start_ = buffer_.size();
            return rest;
        }
    }
}

void TextReader::Close() {
    stream_.close();
    buffer_.clear();
    start_ = 0;
}

TextWriter::TextWriter(const std::filesystem::path& path, Mode mode, const std::string& codeSet)
    : codeSet_(codeSet), converter_(codeSet, "UTF-8") {
    std::error_code ec;
    const auto folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) throw fileError(76);
    stream_.open(path, std::ios::binary | (mode == Mode::Append ? std::ios::app : std::ios::trunc));
    if (!stream_) throw fileError(75);
}

void TextWriter::Write(std::string_view text) { Write({text}); }

// Runs CONVERT, which converts its text a block of lines at a time and
// hands each block's bytes to the sink it is given, twice: first only
// converting, so that a failure leaves nothing written, then writing. Line
// ends are safe places to cut the text, as in ReadLine.
template <class Convert>
void TextWriter::writeChecked(const Convert& convert) {
    for (const bool writing : {false, true})
        convert([&](std::string_view bytes) {
            if (writing) writeBytes(bytes);
        });
}

// A text larger than a block goes through writeChecked, cut at the last
// line end within each block (or the first after it, for a longer line).
void TextWriter::Write(std::initializer_list<std::string_view> pieces) {
    constexpr std::size_t kBlock = 64 * 1024;
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string bytes;
    if (size <= kBlock) {
        for (const std::string_view piece : pieces) converter_.append(piece, bytes);
        return writeBytes(bytes);
    }
    writeChecked([&](const auto& put) {
        for (std::string_view rest : pieces) {
            while (!rest.empty()) {
                std::size_t cut = rest.size() <= kBlock ? std::string_view::npos : rest.rfind('\n', kBlock - 1);
                if (cut == std::string_view::npos && rest.size() > kBlock) cut = rest.find('\n', kBlock);
                const std::size_t length = cut == std::string_view::npos ? rest.size() : cut + 1;
                bytes.clear();
                converter_.append(rest.substr(0, length), bytes);
                rest.remove_prefix(length);
                put(bytes);
            }
        }
    });
}

void TextWriter::writeBytes(std::string_view bytes) {
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) throw fileError(57);
}

// Through writeChecked, reading the file a block of lines at a time.
void TextWriter::WriteFile(const std::filesystem::path& path) {
    CodeSetConverter reading("UTF-8", codeSet_);
    std::string text, bytes;
    writeChecked([&](const auto& put) {
        TextReader reader(path, codeSet_);
        for (std::string_view lines; !(lines = reader.ReadLineBytes()).empty();) {
            text.clear();
            bytes.clear();
            reading.append(lines, text);
            converter_.append(text, bytes);
            put(bytes);
        }
    });
}

void TextWriter::WriteLine(std::string_view text) {
    Write(text);
    Write(texts::kCrLf);
}

void TextWriter::WriteBlankLines(int count) {
    for (int i = 0; i < count; ++i) Write(texts::kCrLf);
}

void TextWriter::Close() {
    if (!stream_.is_open()) return;
    stream_.close();
    if (!stream_) throw fileError(57);
}

std::string readTextFile(const std::filesystem::path& path, const std::string& codeSet) {
    TextReader reader(path, codeSet);
    return reader.ReadAll();
}

void writeTextFile(const std::filesystem::path& path, std::string_view text, const std::string& codeSet) {
    TextWriter writer(path, TextWriter::Mode::Write, codeSet);
    writer.Write(text);
    writer.Close();
}

bool fileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void deleteFile(const std::filesystem::path& path) {
    if (!fileExists(path)) throw fileError(53);
    std::error_code ec;
    if (!std::filesystem::remove(path, ec)) throw fileError(75);
}

std::vector<std::filesystem::path> listFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace orvo
