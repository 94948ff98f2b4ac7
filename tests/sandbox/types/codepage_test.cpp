/*
 * Checks conversion between UTF-8 and code pages 936 and 1252, between UTF-8 and UTF-16LE, and the
 * lookup of collations by name. Each code-page row is converted out, read back and measured, so
 * toCodePage, fromCodePage and codePageLength must agree with each other.
 */
#include "sandbox/types/codepage.h"

#include <gtest/gtest.h>

#include "sandbox/types/collation.h"

namespace orvo::sandbox {
namespace {

struct CodePageCase {
    const char* utf8;
    int codePage;
    const char* bytes;      // expected code-page bytes
    const char* roundTrip;  // UTF-8 read back from those bytes
};

const CodePageCase kCodePageCases[] = {
    {"abc", 936, "abc", "abc"},
    {"", 936, "", ""},
    {"中文", 936, "\xD6\xD0\xCE\xC4", "中文"},
    {"物料A", 936,
     "\xCE\xEF\xC1\xCF"
     "A",
     "物料A"},
    {"é", 936, "\xA8\xA6", "é"},  // pinyin letters are in GBK
    {"한ก", 936, "??", "??"},
    {"😀x", 936, "?x", "?x"},
    {"é", 1252, "\xE9", "é"},
    {"€", 1252, "\x80", "€"},
    {"中a", 1252, "?a", "?a"},
};

// A character the code page cannot hold becomes one '?', so the emoji in the 936 row turns into a
// single '?' and the Hangul and Thai letters into two. The round trip then gives '?' back, not the
// original text.
TEST(CodePage, ConvertsAndReplacesUnrepresentable) {
    for (const auto& c : kCodePageCases) {
        SCOPED_TRACE(std::string(c.utf8) + " cp" + std::to_string(c.codePage));
        EXPECT_EQ(toCodePage(c.utf8, c.codePage), c.bytes);
        EXPECT_EQ(fromCodePage(c.bytes, c.codePage), c.roundTrip);
        EXPECT_EQ(codePageLength(c.utf8, c.codePage), std::string(c.bytes).size());
    }
}

// Bytes that map to no character come back as U+FFFD, written in UTF-8 as EF BF BD.
TEST(CodePage, InvalidBytesBecomeReplacementCharacter) {
    EXPECT_EQ(fromCodePage("a\xFF"
                           "b",
                           936),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(fromCodePage("\xD6", 936), "\xEF\xBF\xBD");  // lead byte without its trail
}

// UTF-16LE puts the low byte of each unit first; a character outside the basic plane takes a
// surrogate pair of two units, four bytes in all.
TEST(Utf16, RoundTripsIncludingSurrogatePairs) {
    const std::pair<const char*, std::string> cases[] = {
        {"A", std::string("A\0", 2)},
        {"中", std::string("\x2D\x4E", 2)},
        {"😀", std::string("\x3D\xD8\x00\xDE", 4)},
    };
    for (const auto& [utf8, wire] : cases) {
        EXPECT_EQ(utf8ToUtf16le(utf8), wire) << utf8;
        EXPECT_EQ(utf16leToUtf8(wire), utf8) << utf8;
    }
}

// Bad input on either side gives U+FFFD: an invalid UTF-8 byte encodes as FD FF, a high surrogate
// with no low one decodes to U+FFFD, and the stray last byte of an odd-length input is replaced as
// well.
TEST(Utf16, MalformedInputBecomesReplacementCharacter) {
    EXPECT_EQ(utf8ToUtf16le("\xFF"), std::string("\xFD\xFF", 2));
    EXPECT_EQ(utf16leToUtf8(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");  // lone high surrogate
    EXPECT_EQ(utf16leToUtf8(std::string("A\0B", 3)), "A\xEF\xBF\xBD");     // odd trailing byte
}

// Names match regardless of case. The SQL_ collation carries sort id 52 while the others carry 0,
// and an unknown name gives an empty result.
TEST(Collation, TdsBytesOfKnownCollations) {
    struct Case {
        const char* name;
        std::uint32_t info;
        std::uint8_t sortId;
        int codePage;
        bool ci;
    };
    const Case cases[] = {
        {"Chinese_PRC_CI_AS", 0x00D00804, 0, 936, true},
        {"chinese_prc_ci_as", 0x00D00804, 0, 936, true},
        {"Chinese_PRC_CS_AS", 0x00C00804, 0, 936, false},
        {"Chinese_PRC_BIN", 0x01000804, 0, 936, false},
        {"Latin1_General_CI_AS", 0x00D00409, 0, 1252, true},
        {"SQL_Latin1_General_CP1_CI_AS", 0x00D00409, 52, 1252, true},
    };
    for (const auto& c : cases) {
        auto found = findCollation(c.name);
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->info, c.info) << c.name;
        EXPECT_EQ(found->sortId, c.sortId) << c.name;
        EXPECT_EQ(found->codePage, c.codePage) << c.name;
        EXPECT_EQ(found->caseInsensitive, c.ci) << c.name;
    }
    EXPECT_FALSE(findCollation("Klingon_CI_AS"));
    EXPECT_EQ(defaultCollation().name, "Chinese_PRC_CI_AS");
}

}  // namespace
}  // namespace orvo::sandbox
