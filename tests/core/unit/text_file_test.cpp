#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    void writeBytes(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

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
