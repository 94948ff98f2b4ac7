#include <gtest/gtest.h>

#include "core/db/failure.h"
#include "core/routines.h"
#include "tests/core/scoped_locale.h"

namespace orvo {
namespace {

TEST(readVersionNumber, ReadsAFullStopInAnyLocaleAndTheLocalesOwnMark) {
    const std::pair<const char*, float> cases[] = {
        {"8.10", 8.1f}, {"8.2", 8.2f}, {"8.0", 8.0f}, {"8.00", 8.0f}, {" 9 ", 9.0f}, {"-1.5", -1.5f}, {"+2", 2.0f},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(readVersionNumber(text), value) << text;

    test::ScopedLocale comma("de_DE.UTF-8");
    ASSERT_TRUE(comma.ok()) << "locale de_DE.UTF-8 missing: localedef -i de_DE -f UTF-8 de_DE.UTF-8";
    EXPECT_EQ(readVersionNumber("8,10"), 8.1f);
    EXPECT_EQ(readVersionNumber("8.10"), 8.1f);
}

TEST(readVersionNumber, RefusesWhatIsNotANumber) {
    for (const char* text : {"8.0.1", "", "  ", "abc", "8.1a", "inf", "nan", "8,1.0"}) {
        try {
            readVersionNumber(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), 13) << text;
            EXPECT_EQ(f.description(), "类型不匹配");
        }
    }
}

}  // namespace
}  // namespace orvo
