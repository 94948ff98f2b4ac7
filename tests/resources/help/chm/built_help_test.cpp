// The help file that the build put beside the component, read back through
// chmlib: its files are the project's, its texts the UTF-8 sources in the
// help's code page, its #SYSTEM names what a viewer needs, and every link
// of its contents, index and pages leads to a page it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_file.h"
#include "tests/resources/help/chm/chm_reader.h"

namespace orvo::help {
namespace {

namespace fs = std::filesystem;

// Both paths are preprocessor macros fixed at compile time, so the sources and the built help file
// are found without any runtime configuration.
fs::path contentFolder() { return ORVO_HELP_CONTENT_DIR; }
std::string helpFile() { return ORVO_HELP_FILE; }

// Reads in binary so CRLF line ends and UTF-8 bytes come back untouched for byte-for-byte
// comparison; a file that cannot be opened yields an empty string, since nothing is extracted.
std::string readSource(const std::string& name) {
    std::ifstream in(contentFolder() / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The files that the project lists, the contents and index included.
std::vector<std::string> projectFiles() {
    // The two sitemaps are seeded by hand because only the lines under the [FILES] section are
    // gathered below.
    std::istringstream lines(readSource("OrvoHelp.hhp"));
    std::vector<std::string> files{"OrvoHelp.hhc", "OrvoHelp.hhk"};
    bool inFiles = false;
    for (std::string line; std::getline(lines, line);) {
        // Strips a trailing carriage return so that "[FILES]" still compares equal when the
        // project uses CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Any section header switches the state: "[FILES]" starts collecting and any other header,
        // such as "[OPTIONS]", stops it; each other line is taken verbatim as a file name.
        if (line[0] == '[')
            inFiles = line == "[FILES]";
        else if (inFiles)
            files.push_back(line);
    }
    return files;
}

// Only style sheets are compared as raw bytes; pages and sitemaps are treated as code-page text.
bool isText(const std::string& name) { return fs::path(name).extension() != ".css"; }

std::string fromGbk(const std::string& bytes) { return CodeSetConverter("UTF-8", "CP936").convert(bytes); }

class BuiltHelp : public testing::Test {
protected:
    test::ChmReader reader{helpFile()};

    // A page missing from the file is a non-fatal failure naming it, and the empty string lets the
    // caller's remaining checks still run.
    std::string page(const std::string& name) {
        auto bytes = reader.read("/" + name);
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes ? *bytes : std::string();
    }
};

TEST_F(BuiltHelp, HoldsTheProjectsFilesAndItsSystemFile) {
    // Stops here when chmlib cannot open the file, before names() walks it.
    ASSERT_TRUE(reader.ok()) << helpFile();
    // Besides the project's files, only #SYSTEM and the name list may be stored; an extra or
    // absent name fails the set comparison.
    std::set<std::string> expected{"/#SYSTEM", "::DataSpace/NameList"};
    for (const std::string& name : projectFiles()) expected.insert("/" + name);
    EXPECT_EQ(reader.names(), expected);
}

TEST_F(BuiltHelp, TextsAreTheSourcesInCodePage936DeclaredAsGb2312) {
    ASSERT_TRUE(reader.ok());
    for (const std::string& name : projectFiles()) {
        const std::string source = readSource(name);
        const std::string stored = page(name);
        if (!isText(name)) {
            EXPECT_EQ(stored, source) << name;
            continue;
        }
        std::string expected = source;
        // Replaces every occurrence, 13 being the length of "charset=utf-8"; the search can
        // restart from the start because the replacement never contains the pattern.
        for (std::size_t at; (at = expected.find("charset=utf-8")) != std::string::npos;)
            expected.replace(at, 13, "charset=gb2312");
        // Converting back to UTF-8 must give exactly the source with its charset rewritten; the
        // next two lines check the declaration in the stored bytes themselves.
        EXPECT_EQ(fromGbk(stored), expected) << name;
        EXPECT_NE(stored.find("charset=gb2312"), std::string::npos) << name;
        EXPECT_EQ(stored.find("charset=utf-8"), std::string::npos) << name;
    }
}

// #SYSTEM's records by code.
std::map<std::uint16_t, std::string> systemRecords(const std::string& file) {
    std::map<std::uint16_t, std::string> records;
    // Little-endian 16-bit read: the bytes 0D 00 give 13.
    auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(file[at]) |
                                          static_cast<unsigned char>(file[at + 1]) << 8);
    };
    // Skips the 4-byte header, then walks code, length, data records; e.g. 00 00 0D 00 and 13
    // bytes give records[0] and move on by 17. A repeated code overwrites the earlier one, and the
    // loop ends once fewer than 4 bytes remain.
    for (std::size_t at = 4; at + 4 <= file.size();) {
        const std::uint16_t code = word(at), length = word(at + 2);
        records[code] = file.substr(at + 4, length);
        at += 4 + length;
    }
    return records;
}

TEST_F(BuiltHelp, SystemFileNamesTitleTopicContentsIndexAndLanguage) {
    ASSERT_TRUE(reader.ok());
    const std::string system = page("#SYSTEM");
    ASSERT_GE(system.size(), 4u);
    EXPECT_EQ(system.substr(0, 4), std::string("\x03\0\0\0", 4));
    auto records = systemRecords(system);
    // Strings are stored with their NUL, hence the explicit lengths; operator[] yields an empty
    // string for an absent code, so an absent record fails as a mismatch.
    EXPECT_EQ(records[0], std::string("OrvoHelp.hhc\0", 13));
    EXPECT_EQ(records[1], std::string("OrvoHelp.hhk\0", 13));
    EXPECT_EQ(records[2], std::string("overview.html\0", 14));
    EXPECT_EQ(fromGbk(records[3]), std::string("Orvo工业版基础资料引入引出向导 帮助") + '\0');
    ASSERT_EQ(records[4].size(), 36u);
    EXPECT_EQ(records[4].substr(0, 8), std::string("\x04\x08\0\0\x01\0\0\0", 8));  // LCID 0x0804, double-byte
    EXPECT_EQ(records[6], std::string("OrvoHelp\0", 9));
    EXPECT_EQ(fromGbk(records[16]), std::string("宋体,9,134") + '\0');
}

// Every target of PATTERN's first group in TEXT.
std::vector<std::string> targets(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    // Collects capture group 1 of each non-overlapping match, in text order.
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.push_back((*it)[1]);
    return found;
}

TEST_F(BuiltHelp, EveryLinkLeadsToAPageAndAnchorItHolds) {
    ASSERT_TRUE(reader.ok());
    const std::regex local(R"re(<param name="Local" value="([^"]+)">)re");
    const std::regex href(R"re(href="([^"]+)")re");
    std::vector<std::string> links;
    std::set<std::string> inContents;
    for (const std::string& name : projectFiles()) {
        if (!isText(name)) continue;
        const std::string text = fromGbk(page(name));
        // Anything that is not .html (the .hhc and .hhk here) is read as a sitemap, whose targets
        // sit in Local params.
        const bool sitemap = fs::path(name).extension() != ".html";
        for (const std::string& target : targets(text, sitemap ? local : href)) {
            links.push_back(target);
            // Only the contents file's targets are kept for the coverage check at the end.
            if (name == "OrvoHelp.hhc") inContents.insert(target);
        }
    }
    for (const std::string& link : links) {
        // "page.html#top" splits into file "page.html" and anchor "top"; without '#', substr(0,
        // npos) keeps the whole link, and page() fails the test when the file is absent.
        const std::size_t hash = link.find('#');
        const std::string file = link.substr(0, hash);
        const std::string text = page(file);
        if (hash != std::string::npos) {
            EXPECT_NE(text.find("name=\"" + link.substr(hash + 1) + "\""), std::string::npos) << link;
        }
    }
    // Every HTML page must be reachable from the contents, not only from the index or other pages.
    for (const std::string& name : projectFiles()) {
        if (fs::path(name).extension() == ".html") {
            EXPECT_TRUE(inContents.count(name)) << name << " not in the contents";
        }
    }
}

}  // namespace
}  // namespace orvo::help
