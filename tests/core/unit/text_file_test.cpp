#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "core/db/failure.h"
#include "core/text_file.h"
#include "tests/core/failure_number.h"
#include "tests/core/scoped_locale.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using test::failureNumber;

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvo-core-text-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string bytesOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path folder;
};

// "中文" in GBK and in UTF-8.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";

struct LocaleCase {
    const char* locale;
    std::string chinese;  // how the locale's code set writes 中文
};

TEST_F(TextFileTest, ScriptInTheLocalesCodeSetIsWrittenAndReadBackWithCrLf) {
    for (const LocaleCase& c : {LocaleCase{"zh_CN.GBK", kGbk}, LocaleCase{"zh_CN.UTF-8", kUtf8}}) {
        test::ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.ok()) << "locale " << c.locale << " missing: localedef -i zh_CN -f "
                                 << (c.chinese == kGbk ? "GBK zh_CN.GBK" : "UTF-8 zh_CN.UTF-8");
        const fs::path script = folder / "物料~.tmp";
        {
            TextWriter writer(script, TextWriter::Mode::Write);
            writer.WriteLine("Insert Into t_Item (FName) Values('中文')");
            writer.WriteLine("GO");
            writer.Close();
        }
        {
            TextWriter appender(script, TextWriter::Mode::Append);
            appender.WriteBlankLines(1);
            appender.Write("--中文");
            appender.Close();
        }
        EXPECT_EQ(bytesOf(script), "Insert Into t_Item (FName) Values('" + c.chinese + "')\r\nGO\r\n\r\n--" + c.chinese)
            << c.locale;

        TextReader reader(script);
        std::vector<std::string> lines;
        while (!reader.AtEndOfStream()) lines.push_back(reader.ReadLine());
        EXPECT_EQ(lines, (std::vector<std::string>{"Insert Into t_Item (FName) Values('中文')", "GO", "", "--中文"}))
            << c.locale;
        EXPECT_EQ(readTextFile(script), "Insert Into t_Item (FName) Values('中文')\r\nGO\r\n\r\n--中文");
    }
}

TEST_F(TextFileTest, ACharacterTheCodeSetCannotHoldIsAFailure) {
    test::ScopedLocale locale("zh_CN.GBK");
    ASSERT_TRUE(locale.ok());
    const fs::path file = folder / "report~.tmp";
    TextWriter writer(file, TextWriter::Mode::Write);
    EXPECT_EQ(failureNumber([&] { writer.WriteLine("smile \xF0\x9F\x98\x80"); }), 5);
    writer.Close();
    EXPECT_EQ(bytesOf(file), "");
}

TEST_F(TextFileTest, BytesTheCodeSetCannotReadAreAFailure) {
    test::ScopedLocale locale("zh_CN.UTF-8");
    ASSERT_TRUE(locale.ok());
    writeBytes(folder / "gbk.sql", kGbk + "\r\n");
    TextReader reader(folder / "gbk.sql");
    EXPECT_EQ(failureNumber([&] { reader.ReadLine(); }), 5);
}

TEST_F(TextFileTest, FileFailuresCarryTheirNumbers) {
    EXPECT_EQ(failureNumber([&] { TextReader(folder / "missing.sql", "UTF-8"); }), 53);
    EXPECT_EQ(failureNumber([&] { TextWriter(folder / "no" / "x.sql", TextWriter::Mode::Write, "UTF-8"); }), 76);
    EXPECT_EQ(failureNumber([&] { deleteFile(folder / "missing.sql"); }), 53);
    writeBytes(folder / "one.sql", "x\n");
    TextReader reader(folder / "one.sql", "UTF-8");
    EXPECT_EQ(reader.ReadLine(), "x");
    EXPECT_TRUE(reader.AtEndOfStream());
    EXPECT_EQ(failureNumber([&] { reader.ReadLine(); }), 62);
}

// What iconv makes of TEXT in a single call; nothing when it fails.
std::optional<std::string> iconvWhole(const char* to, const char* from, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    char* at = out.data();
    std::size_t inLeft = text.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::optional<std::string> converted(const char* to, const char* from, const std::string& text) {
    CodeSetConverter converter(to, from);
    try {
        return converter.convert(text);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// ASCII runs are copied and only the stretches between them converted:
// the result, and whether it fails, must be those of converting the whole
// text at once. Pieces around the stretches' edges: GBK trail bytes in the
// ASCII range, GB18030's digits, lead bytes cut off by a quote, a line end
// or the text's end, and invalid UTF-8.
TEST(CodeSetConverterTest, ConvertsAsOneIconvCallWould) {
    const std::vector<std::string> gbkPieces = {"a",
                                                "'",
                                                "\r\n",
                                                " ",
                                                "0",
                                                "9",
                                                "@",
                                                "~",
                                                "\x7F",
                                                std::string(1, '\0'),
                                                kGbk,
                                                "\x81\x40",          // 丂: a trail byte in the ASCII range
                                                "\x81\x30\x81\x30",  // GB18030's four bytes, digits inside
                                                "\xD6",
                                                "\x80",
                                                "\xFF",
                                                "\xD6'",
                                                "\xD6\r\n"};
    const std::vector<std::string> utf8Pieces = {
        "a",        "'",        "\r\n",         " ",    "0",        kUtf8, "\xC2\x80", "\xF0\x9F\x98\x80",
        "\xE4\xB8", "\xC0\x80", "\xED\xA0\x80", "\x80", "\xE4\xB8'"};
    struct Direction {
        const char* to;
        const char* from;
        const std::vector<std::string>& pieces;
    };
    std::mt19937 random(17);
    for (const Direction& d :
         {Direction{"UTF-8", "GBK", gbkPieces}, Direction{"UTF-8", "GB18030", gbkPieces},
          Direction{"GBK", "UTF-8", utf8Pieces}, Direction{"GB18030", "UTF-8", utf8Pieces},
          Direction{"UTF-8", "UTF-8", utf8Pieces}, Direction{"ANSI_X3.4-1968", "UTF-8", utf8Pieces},
          Direction{"UTF-8", "ANSI_X3.4-1968", gbkPieces}}) {
        std::vector<std::string> texts = {""};
        for (const std::string& piece : d.pieces) texts.push_back("abc" + piece + "def" + piece);
        for (int n = 0; n < 400; ++n) {
            std::string text;
            for (int k = static_cast<int>(random() % 12); k > 0; --k) text += d.pieces[random() % d.pieces.size()];
            texts.push_back(text);
        }
        for (const std::string& text : texts)
            EXPECT_EQ(converted(d.to, d.from, text), iconvWhole(d.to, d.from, text))
                << d.from << " -> " << d.to << ": " << ::testing::PrintToString(text);
    }
}

// The reader reads ahead in blocks of 64 KiB: lines and characters that
// straddle a block, and a failing line that leaves the lines after it
// readable, as reading the file line by line did.
TEST_F(TextFileTest, LinesAcrossReadBlocksAndFailingLines) {
    const std::string longLine = std::string(65535, 'a') + kGbk + std::string(70000, 'b');
    struct Case {
        std::string bytes;
        std::vector<std::optional<std::string>> lines;  // nothing: failure 5
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"x", {"x"}},
        {"\r\n\n", {"", ""}},
        {longLine + "\r\n" + kGbk, {std::string(65535, 'a') + kUtf8 + std::string(70000, 'b'), kUtf8}},
        {std::string(65535, 'c') + "\n" + kGbk + "\r\n", {std::string(65535, 'c'), kUtf8}},
        {"ok\r\n\xD6'\r\n" + kGbk + "\xD6\r\nafter", {"ok", std::nullopt, std::nullopt, "after"}},
        {"tail\xD6", {std::nullopt}},
    };
    const fs::path file = folder / "lines.sql";
    for (const Case& c : cases) {
        writeBytes(file, c.bytes);
        TextReader reader(file, "GBK");
        std::vector<std::optional<std::string>> lines;
        while (!reader.AtEndOfStream()) {
            try {
                lines.push_back(reader.ReadLine());
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.number(), 5);
                lines.push_back(std::nullopt);
            }
        }
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.bytes.substr(0, 40));
        EXPECT_EQ(failureNumber([&] { reader.ReadLine(); }), 62);
        EXPECT_EQ(reader.ReadAll(), "");
    }
}

// The whole file in one read, also after some lines were read, and line
// ends as they stand.
TEST_F(TextFileTest, ReadAllReturnsTheRestAsItStands) {
    const fs::path file = folder / "all.sql";
    const std::string body = std::string(100000, 'a') + kGbk + "\r\nGo\n" + kGbk;
    writeBytes(file, "first\r\n" + body);
    TextReader reader(file, "GBK");
    EXPECT_EQ(reader.ReadLine(), "first");
    EXPECT_EQ(reader.ReadAll(), std::string(100000, 'a') + kUtf8 + "\r\nGo\n" + kUtf8);
    EXPECT_TRUE(reader.AtEndOfStream());
    EXPECT_EQ(readTextFile(file, "GBK"), "first\r\n" + *converted("UTF-8", "GBK", body));
    writeBytes(file, "");
    EXPECT_EQ(readTextFile(file, "GBK"), "");
    writeBytes(file, "ok\r\n\xD6");
    EXPECT_EQ(failureNumber([&] { readTextFile(file, "GBK"); }), 5);
}

// A file appended through the writer comes out as reading it whole and
// writing that would make it, in blocks of lines; a file that does not
// convert leaves the target as it was.
TEST_F(TextFileTest, WriteFileAppendsAsReadingAndWritingTheWholeWould) {
    const std::string lines = "Insert into t(a)\r\nVALUES ('" + kGbk + "')\r\nGo\r\n";
    std::string many;
    while (many.size() < 200000) many += lines;
    const std::vector<std::string> sources = {
        "", "x", lines, many + kGbk, std::string(65535, 'a') + kGbk + "\n" + many, many + "\xD6\r\n" + many, "\xD6"};
    const fs::path source = folder / "source~.tmp";
    const fs::path archive = folder / "archive.sql";
    for (const std::string& bytes : sources) {
        writeBytes(source, bytes);
        writeBytes(archive, "before\r\n");
        std::optional<std::string> expected;
        try {
            expected = "before\r\n" + *converted("GBK", "UTF-8", readTextFile(source, "GBK"));
        } catch (const Failure&) {
        }
        TextWriter writer(archive, TextWriter::Mode::Append, "GBK");
        EXPECT_EQ(failureNumber([&] { writer.WriteFile(source); }), expected ? 0 : 5);
        writer.Close();
        EXPECT_EQ(bytesOf(archive), expected.value_or("before\r\n")) << bytes.size();
    }
    TextWriter writer(archive, TextWriter::Mode::Append, "GBK");
    EXPECT_EQ(failureNumber([&] { writer.WriteFile(folder / "missing.sql"); }), 53);
}

// Texts larger than the writer's block of 64 KiB are written in blocks of
// lines: the file holds what converting the whole text at once makes of
// it, and a character that the code set cannot hold, even in the last
// block, leaves the file as it was.
TEST_F(TextFileTest, LargeTextsAreWrittenWholeOrNotAtAll) {
    std::string many;
    while (many.size() < 200000) many += "VALUES ('" + kUtf8 + "')\r\nGo\r\n";
    const std::string longLine = std::string(70000, 'a') + kUtf8 + std::string(70000, 'b');
    const std::vector<std::vector<std::string>> cases = {
        {many},
        {"head\r\n", many, "\r\n", longLine},
        {longLine, "\r\n" + kUtf8},
        {many, "smile \xF0\x9F\x98\x80\r\n"},
        {many + "\xE4\xB8"},
    };
    const fs::path file = folder / "large~.tmp";
    for (const std::vector<std::string>& pieces : cases) {
        std::string whole;
        for (const std::string& piece : pieces) whole += piece;
        const std::optional<std::string> expected = converted("GBK", "UTF-8", whole);
        writeBytes(file, "before\r\n");
        TextWriter writer(file, TextWriter::Mode::Append, "GBK");
        const int failure = failureNumber([&] {
            if (pieces.size() == 1) return writer.Write(pieces[0]);
            std::vector<std::string_view> views(pieces.begin(), pieces.end());
            if (pieces.size() == 2) return writer.Write({views[0], views[1]});
            writer.Write({views[0], views[1], views[2], views[3]});
        });
        writer.Close();
        EXPECT_EQ(failure, expected ? 0 : 5);
        EXPECT_EQ(bytesOf(file), "before\r\n" + expected.value_or("")) << whole.size();
    }
}

TEST_F(TextFileTest, ExistsDeleteAndList) {
    writeBytes(folder / "b~.tmp", "");
    writeBytes(folder / "a~.tmp", "");
    fs::create_directory(folder / "sub");
    EXPECT_EQ(listFiles(folder), (std::vector<fs::path>{folder / "a~.tmp", folder / "b~.tmp"}));
    EXPECT_TRUE(fileExists(folder / "a~.tmp"));
    EXPECT_FALSE(fileExists(folder / "sub"));
    deleteFile(folder / "a~.tmp");
    EXPECT_FALSE(fileExists(folder / "a~.tmp"));
    EXPECT_TRUE(listFiles(folder / "none").empty());
}

}  // namespace
}  // namespace orvo
