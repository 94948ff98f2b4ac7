// The compiler's container, read back through chmlib: every file found
// through the index and read byte for byte, the listing walked whole, in
// directories of one chunk, of listing chunks under an index chunk, and of
// two index levels.
#include "resources/help/chm_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/resources/help/chm/chm_reader.h"

namespace orvo::help {
namespace {

namespace fs = std::filesystem;

std::uint32_t readLe32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The directory header's shape: depth of the tree, its root chunk and the
// number of chunks.
struct Directory {
    std::uint32_t depth;
    std::int32_t root;
    std::uint32_t chunks;
};

Directory directoryOf(const std::string& chm) {
    const std::size_t itsp = readLe32(chm, 0x48);
    EXPECT_EQ(chm.substr(itsp, 4), "ITSP");
    return {readLe32(chm, itsp + 0x18), static_cast<std::int32_t>(readLe32(chm, itsp + 0x1C)),
            readLe32(chm, itsp + 0x2C)};
}

// COUNT files whose names mix letter case, digits, punctuation and Chinese
// characters, so that the readers' case-blind order is exercised, and whose
// contents include empty files, NUL and high bytes.
std::vector<ChmFile> sampleFiles(int count) {
    const char* prefixes[] = {"/pages/Page", "/pages/page_", "/A", "/b/", "/Z-", "/帮助/第", "/#META", "/$X"};
    std::vector<ChmFile> files;
    for (int i = 0; i < count; ++i) {
        ChmFile file{prefixes[i % 8] + std::to_string(i) + ".htm", {}};
        const int length = (i % 7 == 0) ? 0 : (i * 37) % 700;
        for (int k = 0; k < length; ++k) file.data.push_back(static_cast<char>((i + k * 13) & 0xFF));
        files.push_back(std::move(file));
    }
    return files;
}

std::string writeTemporary(const std::string& bytes, const std::string& name) {
    const fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".chm");
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

struct LayoutCase {
    const char* name;
    int files;
    std::uint32_t chunkSize;
    std::uint32_t depth;  // 1: one listing chunk; 2: one index level; 3: two
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class ChmLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ChmLayout, EveryFileReadsBackThroughChmlib) {
    const LayoutCase& c = GetParam();
    const std::vector<ChmFile> files = sampleFiles(c.files);
    const std::string chm = BuildChm(files, 0x0804, c.chunkSize);

    const Directory directory = directoryOf(chm);
    EXPECT_EQ(directory.depth, c.depth);
    if (c.depth == 1) {
        EXPECT_EQ(directory.root, -1);
        EXPECT_EQ(directory.chunks, 1u);
    } else {
        EXPECT_EQ(directory.root, static_cast<std::int32_t>(directory.chunks) - 1);
    }

    const std::string path = writeTemporary(chm, c.name);
    test::ChmReader reader(path);
    ASSERT_TRUE(reader.ok());
    std::set<std::string> expected{kNameListFile};
    for (const ChmFile& file : files) {
        expected.insert(file.name);
        auto bytes = reader.read(file.name);
        ASSERT_TRUE(bytes.has_value()) << file.name;
        EXPECT_EQ(*bytes, file.data) << file.name;
    }
    EXPECT_EQ(reader.names(), expected);
    EXPECT_FALSE(reader.read("/pages/Page-missing.htm").has_value());
    fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Directories, ChmLayout,
                         testing::Values(LayoutCase{"empty", 0, kDefaultChunkSize, 1},
                                         LayoutCase{"one_chunk", 40, kDefaultChunkSize, 1},
                                         LayoutCase{"one_index_level", 2000, kDefaultChunkSize, 2},
                                         LayoutCase{"two_index_levels", 2000, 512, 3}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ChmLayout, HeadersCarryTheLanguageAndTheFileSize) {
    const std::string chm = BuildChm({{"/a.htm", "abc"}}, 0x0804);
    EXPECT_EQ(chm.substr(0, 4), "ITSF");
    EXPECT_EQ(readLe32(chm, 0x04), 3u);
    EXPECT_EQ(readLe32(chm, 0x14), 0x0804u);
    EXPECT_EQ(readLe32(chm, 0x60 + 0x08), chm.size());
    EXPECT_EQ(readLe32(chm, 0x58) + 32 + 3, chm.size());  // the content section: the name list and the file

    const std::string path = writeTemporary(chm, "headers");
    test::ChmReader reader(path);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.read(kNameListFile),
              std::string("\x10\0\x01\0\x0c\0U\0n\0c\0o\0m\0p\0r\0e\0s\0s\0e\0d\0\0\0", 32));
    fs::remove(path);
}

TEST(ChmLayout, RefusesNamesReadersCannotLookUp) {
    struct Case {
        const char* why;
        std::vector<ChmFile> files;
        std::uint32_t chunkSize;
    };
    const Case cases[] = {
        {"same name in another letter case", {{"/Index.htm", "1"}, {"/index.HTM", "2"}}, kDefaultChunkSize},
        {"relative name", {{"index.htm", ""}}, kDefaultChunkSize},
        {"empty name", {{"", ""}}, kDefaultChunkSize},
        {"longer than readers' path buffer", {{"/" + std::string(512, 'a'), ""}}, kDefaultChunkSize},
        {"longer than a chunk", {{"/" + std::string(300, 'a'), ""}}, 256},
    };
    for (const Case& c : cases) EXPECT_THROW(BuildChm(c.files, 0x0804, c.chunkSize), std::invalid_argument) << c.why;
}

}  // namespace
}  // namespace orvo::help
