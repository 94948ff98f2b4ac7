// make_chm PROJECT.hhp OUTPUT.chm
//
// The build's help compiler. Reads an HTML Help project (the [OPTIONS] and
// [FILES] sections of an .hhp file), whose pages, contents and index are
// written in UTF-8, converts those texts to the code page of the help's
// language, and writes the compiled help file with every file stored
// uncompressed. A page declares its encoding as "charset=utf-8"; the
// declaration is rewritten to the code page's name, so that the stored page
// says what it holds. Exits 1 with a message on standard error when
// anything is missing or cannot be converted; no output file is left then.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text_file.h"
#include "resources/help/chm_system.h"
#include "resources/help/chm_writer.h"

namespace fs = std::filesystem;
using namespace orvo::help;

namespace {

// What a help language needs: the code page of its texts (for iconv), the
// name an HTML page gives that code page, and whether it is double-byte.
struct Language {
    std::uint32_t lcid;
    const char* codeSet;
    const char* htmlCharset;
    bool doubleByte;
};

// Simplified Chinese: GBK (code page 936). Pages call it "gb2312", the name
// that every HTML engine maps to that code page (GBK extends GB2312).
constexpr Language kLanguages[] = {{0x0804, "CP936", "gb2312", true}};

const Language& languageOf(std::uint32_t lcid) {
    for (const Language& language : kLanguages)
        if (language.lcid == lcid) return language;
    throw std::runtime_error("no code page known for language " + std::to_string(lcid));
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

struct Project {
    std::map<std::string, std::string> options;  // [OPTIONS] key=value, keys as written
    std::vector<std::string> files;              // [FILES], relative to the project's folder

    std::string option(const std::string& key) const {
        auto found = options.find(key);
        return found == options.end() ? std::string() : found->second;
    }
};

Project readProject(const fs::path& path) {
    Project project;
    std::istringstream lines(readBytes(path));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (section == "OPTIONS") {
            std::size_t equals = line.find('=');
            if (equals == std::string::npos) throw std::runtime_error("option without '=': " + line);
            project.options[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
        } else if (section == "FILES") {
            project.files.push_back(line);
        }
    }
    return project;
}

bool isText(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".htm" || extension == ".html" || extension == ".hhc" || extension == ".hhk";
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The file as stored: texts with their charset declaration rewritten and
// converted to the language's code page, anything else unchanged.
std::string storedContent(const fs::path& path, const Language& language) {
    std::string bytes = readBytes(path);
    if (!isText(path)) return bytes;
    bytes = replaceAll(bytes, "charset=utf-8", std::string("charset=") + language.htmlCharset);
    try {
        return orvo::CodeSetConverter(language.codeSet, "UTF-8").convert(bytes);
    } catch (const std::exception& e) {
        throw std::runtime_error(path.string() + ": not convertible to " + language.codeSet + ": " + e.what());
    }
}

std::string compile(const fs::path& projectPath) {
    const Project project = readProject(projectPath);
    const fs::path folder = projectPath.parent_path();
    const std::uint32_t lcid = static_cast<std::uint32_t>(std::strtoul(project.option("Language").c_str(), nullptr, 0));
    const Language& language = languageOf(lcid);
    orvo::CodeSetConverter toCodePage(language.codeSet, "UTF-8");

    std::vector<std::string> names = project.files;
    for (const char* key : {"Contents file", "Index file"}) {
        std::string name = project.option(key);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    const std::string defaultTopic = project.option("Default topic");
    if (std::find(names.begin(), names.end(), defaultTopic) == names.end())
        throw std::runtime_error("the default topic is not among the files: " + defaultTopic);

    std::vector<ChmFile> files;
    for (const std::string& name : names) files.push_back({"/" + name, storedContent(folder / name, language)});

    ChmSystem system;
    system.contentsFile = project.option("Contents file");
    system.indexFile = project.option("Index file");
    system.defaultTopic = defaultTopic;
    system.title = toCodePage.convert(project.option("Title"));
    system.compiledFile = fs::path(project.option("Compiled file")).stem().string();
    system.defaultFont = toCodePage.convert(project.option("Default Font"));
    system.lcid = lcid;
    system.doubleByte = language.doubleByte;
    files.push_back({"/#SYSTEM", SystemFile(system)});
    return BuildChm(std::move(files), lcid);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_chm PROJECT.hhp OUTPUT.chm\n";
        return 1;
    }
    const fs::path output = argv[2];
    try {
        std::string chm = compile(argv[1]);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(chm.data(), static_cast<std::streamsize>(chm.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + output.string());
    } catch (const std::exception& e) {
        std::cerr << "make_chm: " << e.what() << '\n';
        std::error_code ignored;
        fs::remove(output, ignored);
        return 1;
    }
    return 0;
}
