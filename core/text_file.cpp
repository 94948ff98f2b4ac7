#include "core/text_file.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

std::string ansiCodeSet() { return nl_langinfo(CODESET); }

CodeSetConverter::CodeSetConverter(const std::string& to, const std::string& from)
    : descriptor_(iconv_open(to.c_str(), from.c_str())) {
    if (descriptor_ == reinterpret_cast<void*>(-1)) throw fileError(5);
}

CodeSetConverter::~CodeSetConverter() { iconv_close(asIconv(descriptor_)); }

std::string CodeSetConverter::convert(std::string_view text) {
    std::string out(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    std::size_t done = 0;
    iconv(asIconv(descriptor_), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* outPtr = out.data() + done;
        std::size_t outLeft = out.size() - done;
        const std::size_t rc = iconv(asIconv(descriptor_), &in, &inLeft, &outPtr, &outLeft);
        done = out.size() - outLeft;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno != E2BIG) throw fileError(5);
        out.resize(out.size() * 2);
    }
    out.resize(done);
    return out;
}

TextReader::TextReader(const std::filesystem::path& path, const std::string& codeSet)
    : converter_("UTF-8", codeSet) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw fileError(53);
    stream_.open(path, std::ios::binary);
    if (!stream_) throw fileError(75);
}

bool TextReader::AtEndOfStream() {
    return !stream_.is_open() || stream_.peek() == std::char_traits<char>::eof();
}

// Splitting on the LF byte is safe for the code sets in use: no GBK or
// UTF-8 multi-byte sequence contains 0x0A.
std::string TextReader::ReadLine() {
    if (AtEndOfStream()) throw fileError(62);
    std::string line;
    std::getline(stream_, line);
    if (stream_.bad()) throw fileError(57);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return converter_.convert(line);
}

std::string TextReader::ReadAll() {
    if (!stream_.is_open()) return {};
    std::string bytes((std::istreambuf_iterator<char>(stream_)), std::istreambuf_iterator<char>());
    if (stream_.bad()) throw fileError(57);
    return converter_.convert(bytes);
}

TextWriter::TextWriter(const std::filesystem::path& path, Mode mode, const std::string& codeSet)
    : converter_(codeSet, "UTF-8") {
    std::error_code ec;
    const auto folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) throw fileError(76);
    stream_.open(path, std::ios::binary | (mode == Mode::Append ? std::ios::app : std::ios::trunc));
    if (!stream_) throw fileError(75);
}

void TextWriter::Write(std::string_view text) {
    const std::string bytes = converter_.convert(text);
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) throw fileError(57);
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
