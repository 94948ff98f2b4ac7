#include "sandbox/types/datetime.h"

#include <gtest/gtest.h>

namespace orvo::sandbox {
namespace {

struct ParseCase {
    const char* text;
    DateFormat format;
    CivilDateTime expected;
};

constexpr DateFormat mdy = DateFormat::Mdy;
constexpr DateFormat dmy = DateFormat::Dmy;
constexpr DateFormat ymd = DateFormat::Ymd;

const ParseCase kAccepted[] = {
    {"2001-3-5", mdy, {2001, 3, 5}},
    {"2001-03-05", dmy, {2001, 5, 3}},  // year first keeps DATEFORMAT's day/month order
    {"20010305", dmy, {2001, 3, 5}},
    {"010305", mdy, {2001, 3, 5}},
    {"2001-03-05 14:30:00.000", mdy, {2001, 3, 5, 14, 30}},
    {"2001-03-05T14:30:00.000", dmy, {2001, 3, 5, 14, 30}},
    {"2001-03-05T14:30:05", mdy, {2001, 3, 5, 14, 30, 5}},
    {"2001/3/5", mdy, {2001, 3, 5}},
    {"3/5/2001", mdy, {2001, 3, 5}},
    {"3/5/2001", dmy, {2001, 5, 3}},
    {"3.5.01", mdy, {2001, 3, 5}},
    {"3-5-49", mdy, {2049, 3, 5}},
    {"3-5-50", mdy, {1950, 3, 5}},
    {"01/02/03", ymd, {2001, 2, 3}},
    {"Mar 5 2001", mdy, {2001, 3, 5}},
    {"Mar  5 2001  2:30PM", mdy, {2001, 3, 5, 14, 30}},
    {"5 March 2001", dmy, {2001, 3, 5}},
    {"March 5, 2001", mdy, {2001, 3, 5}},
    {"2001 March 5", mdy, {2001, 3, 5}},
    {"05-Mar-2001", mdy, {2001, 3, 5}},
    {"April 1996", mdy, {1996, 4, 1}},
    {"2001", mdy, {2001, 1, 1}},
    {"14:30", mdy, {1900, 1, 1, 14, 30}},
    {"2:30 pm", mdy, {1900, 1, 1, 14, 30}},
    {"12:15AM", mdy, {1900, 1, 1, 0, 15}},
    {"12PM", mdy, {1900, 1, 1, 12, 0}},
    {"14:30:15.5", mdy, {1900, 1, 1, 14, 30, 15, 500}},
    {"14:30:15:10", mdy, {1900, 1, 1, 14, 30, 15, 10}},  // milliseconds after a colon
    {"  2001-03-05  ", mdy, {2001, 3, 5}},
    {"", mdy, {1900, 1, 1}},
    {"1753-01-01", mdy, {1753, 1, 1}},
    {"9999-12-31 23:59:59.997", mdy, {9999, 12, 31, 23, 59, 59, 997}},
    {"2000-02-29", mdy, {2000, 2, 29}},
};

TEST(DateTimeParse, AcceptsSqlServerForms) {
    for (const auto& c : kAccepted) {
        auto r = parseDateTime(c.text, false, c.format);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text;
        EXPECT_EQ(toCivil(r.value()), c.expected) << c.text;
    }
}

struct RejectCase {
    const char* text;
    bool small;
    int number;
};

const RejectCase kRejected[] = {
    {"abc", false, 241},
    {"2001-03-05 25", false, 241},
    {"2001-03-05T14:30", false, 241},
    {"12:00:00.1234", false, 241},
    {"1/2", false, 241},
    {"2001-03-05 1:2:3 4:5", false, 241},
    {"02/29/2025", false, 242},
    {"06/31/2025", false, 242},
    {"13/31/2025", false, 242},
    {"01/01/1600", false, 242},
    {"01/01/2025 13:00:00AM", false, 242},
    {"2001-03-05 24:00", false, 242},
    {"9999-12-31 23:59:59.999", false, 242},  // rounds into year 10000
    {"1899-12-31", true, 242},
    {"2079-06-07", true, 242},
};

TEST(DateTimeParse, RejectsWithSyntaxOrRangeError) {
    for (const auto& c : kRejected) {
        auto r = parseDateTime(c.text, c.small, DateFormat::Mdy);
        ASSERT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error().number, c.number) << c.text;
    }
    EXPECT_EQ(parseDateTime("x", false, mdy).error().text,
              "Conversion failed when converting date and/or time from character string.");
    EXPECT_EQ(parseDateTime("2001-02-30", false, mdy, "nvarchar").error().text,
              "The conversion of a nvarchar data type to a datetime data type resulted in an out-of-range value.");
    EXPECT_EQ(parseDateTime("2080-01-01", true, mdy).error().text,
              "The conversion of a varchar data type to a smalldatetime data type resulted in an out-of-range value.");
}

// Milliseconds written -> milliseconds held, as SQL Server rounds them.
TEST(DateTimeParse, RoundsToThreeHundredthsOfASecond) {
    const std::pair<const char*, CivilDateTime> cases[] = {
        {"2001-01-01 10:00:00.000", {2001, 1, 1, 10, 0, 0, 0}},
        {"2001-01-01 10:00:00.001", {2001, 1, 1, 10, 0, 0, 0}},
        {"2001-01-01 10:00:00.002", {2001, 1, 1, 10, 0, 0, 3}},
        {"2001-01-01 10:00:00.004", {2001, 1, 1, 10, 0, 0, 3}},
        {"2001-01-01 10:00:00.005", {2001, 1, 1, 10, 0, 0, 7}},
        {"2001-01-01 10:00:00.008", {2001, 1, 1, 10, 0, 0, 7}},
        {"2001-01-01 10:00:00.009", {2001, 1, 1, 10, 0, 0, 10}},
        {"2001-01-01 10:00:00.123", {2001, 1, 1, 10, 0, 0, 123}},
        {"2001-01-01 10:00:00.998", {2001, 1, 1, 10, 0, 0, 997}},
        {"2001-01-01 10:00:59.999", {2001, 1, 1, 10, 1, 0, 0}},
        {"2001-12-31 23:59:59.999", {2002, 1, 1, 0, 0, 0, 0}},
    };
    for (const auto& [text, expected] : cases) {
        auto r = parseDateTime(text, false, mdy);
        ASSERT_TRUE(r.ok()) << text;
        EXPECT_EQ(toCivil(r.value()), expected) << text;
    }
}

TEST(DateTimeParse, SmallDateTimeRoundsToTheMinute) {
    const std::pair<const char*, CivilDateTime> cases[] = {
        {"2001-01-01 10:00:29.998", {2001, 1, 1, 10, 0}},
        {"2001-01-01 10:00:29.999", {2001, 1, 1, 10, 1}},
        {"2001-01-01 10:00:30", {2001, 1, 1, 10, 1}},
        {"2001-01-01 23:59:59", {2001, 1, 2, 0, 0}},
        {"2079-06-06 23:59", {2079, 6, 6, 23, 59}},
    };
    for (const auto& [text, expected] : cases) {
        auto r = parseDateTime(text, true, mdy);
        ASSERT_TRUE(r.ok()) << text;
        EXPECT_EQ(toCivil(r.value()), expected) << text;
    }
}

TEST(DateTimeCalendar, DayNumbersMatchSqlServer) {
    EXPECT_EQ(daysFromCivil(1900, 1, 1), 0);
    EXPECT_EQ(daysFromCivil(1753, 1, 1), -53690);
    EXPECT_EQ(daysFromCivil(9999, 12, 31), 2958463);
    EXPECT_EQ(daysFromCivil(2079, 6, 6), 65535);
    EXPECT_EQ(toCivil(DateTime{-53690, 0}), (CivilDateTime{1753, 1, 1}));
    EXPECT_EQ(toCivil(DateTime{2958463, kTicksPerDay - 1}), (CivilDateTime{9999, 12, 31, 23, 59, 59, 997}));
}

TEST(DateTimeFormat, WritesConvertStyles) {
    auto v = fromCivil({2001, 3, 5, 14, 30, 7, 123}, false, "varchar").value();
    auto morning = fromCivil({2001, 11, 25, 0, 5}, false, "varchar").value();
    const std::tuple<DateTime, int, const char*> cases[] = {
        {v, 0, "Mar  5 2001  2:30PM"},
        {morning, 100, "Nov 25 2001 12:05AM"},
        {v, 1, "03/05/01"},
        {v, 101, "03/05/2001"},
        {v, 102, "2001.03.05"},
        {v, 103, "05/03/2001"},
        {v, 104, "05.03.2001"},
        {v, 106, "05 Mar 2001"},
        {v, 107, "Mar 05, 2001"},
        {v, 108, "14:30:07"},
        {v, 109, "Mar  5 2001  2:30:07:123PM"},
        {v, 111, "2001/03/05"},
        {v, 112, "20010305"},
        {v, 12, "010305"},
        {v, 113, "05 Mar 2001 14:30:07:123"},
        {v, 120, "2001-03-05 14:30:07"},
        {v, 121, "2001-03-05 14:30:07.123"},
        {v, 126, "2001-03-05T14:30:07.123"},
        {morning, 126, "2001-11-25T00:05:00"},
    };
    for (const auto& [value, style, expected] : cases) {
        auto text = formatDateTime(value, style);
        ASSERT_TRUE(text) << style;
        EXPECT_EQ(*text, expected) << style;
    }
    EXPECT_FALSE(formatDateTime(v, 99));
    EXPECT_FALSE(formatDateTime(v, 26));
}

TEST(DateTimeFormat, DateFormatNames) {
    EXPECT_EQ(parseDateFormat("DMY"), DateFormat::Dmy);
    EXPECT_EQ(parseDateFormat("ydm"), DateFormat::Ydm);
    EXPECT_FALSE(parseDateFormat("yyy"));
}

}  // namespace
}  // namespace orvo::sandbox
