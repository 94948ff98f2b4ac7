/*
 * Tests the datetime and smalldatetime text parser, its rounding, its day numbering and its
 * CONVERT styles, then the readers and writers for date, time, datetime2 and datetimeoffset. Most
 * tests are tables of text, options and expected result, and one loop walks each table and tags
 * failures with the input text. parseDateTime takes the text, a smalldatetime flag, the DATEFORMAT
 * order and, optionally, the source type named in range messages. toCivil breaks its value into
 * fields from year to millisecond. Moments are read by parseMoment against a type from parseType,
 * and formatMoment writes them back in style 0.
 */
#include "sandbox/types/datetime.h"

#include <gtest/gtest.h>

#include "sandbox/types/sqltype.h"

namespace orvo::sandbox {
namespace {

struct ParseCase {
    const char* text;
    DateFormat format;
    CivilDateTime expected;
};

// Short aliases keep each table row on one line.
constexpr DateFormat mdy = DateFormat::Mdy;
constexpr DateFormat dmy = DateFormat::Dmy;
constexpr DateFormat ymd = DateFormat::Ymd;

// Two-digit years pivot at 50, so "3-5-49" is 2049 and "3-5-50" is 1950. A missing date becomes
// 1900-01-01 and a missing day becomes the 1st. The empty string is 1900-01-01 midnight. A
// fraction after a dot is decimal, so ".5" is 500 ms, while a number after a colon counts
// milliseconds.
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
        // Every row is read as datetime. The ASSERT leaves the test at the first failure, so later
        // rows go unchecked until it passes.
        auto r = parseDateTime(c.text, false, c.format);
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().text;
        EXPECT_EQ(toCivil(r.value()), c.expected) << c.text;
    }
}

// The messages checked below show what the numbers mean: 241 is text that cannot be read as a
// date, and 242 is a readable date or time outside the range.
struct RejectCase {
    const char* text;
    bool small;
    int number;
};

// Malformed shapes give 241: "1/2", a bare hour after the date, a T form without seconds, and four
// fraction digits. Well-formed text naming an impossible or out-of-range moment gives 242: Feb 29
// 2025, month 13, a year before 1753, 13 o'clock with AM, and hour 24. Smalldatetime accepts only
// 1900-01-01 through 2079-06-06.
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
    // The fourth argument names the source type in the range message. Without it, as in the next
    // check, the message says varchar.
    EXPECT_EQ(parseDateTime("2001-02-30", false, mdy, "nvarchar").error().text,
              "The conversion of a nvarchar data type to a datetime data type resulted in an out-of-range value.");
    EXPECT_EQ(parseDateTime("2080-01-01", true, mdy).error().text,
              "The conversion of a varchar data type to a smalldatetime data type resulted in an out-of-range value.");
}

// Milliseconds written -> milliseconds held, as SQL Server rounds them.
TEST(DateTimeParse, RoundsToThreeHundredthsOfASecond) {
    // Datetime holds 1/300-second ticks, rounded to the nearest tick with halves going up. So .002
    // is 0.6 ticks, which becomes 1 tick shown as 3 ms. Then .005 is 1.5 ticks, which becomes 2
    // ticks shown as 7 ms. And .999 is 299.7 ticks, which becomes 300 ticks and carries into the
    // next second, minute or year.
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
    // The results fit rounding to datetime ticks first and to the minute second. 29.998 becomes
    // 29.997 and rounds down. 29.999 becomes 30.000 and rounds up. 2079-06-06 23:59 is the latest
    // accepted value.
    const std::pair<const char*, CivilDateTime> cases[] = {
        {"2001-01-01 10:00:29.998", {2001, 1, 1, 10, 0}}, {"2001-01-01 10:00:29.999", {2001, 1, 1, 10, 1}},
        {"2001-01-01 10:00:30", {2001, 1, 1, 10, 1}},     {"2001-01-01 23:59:59", {2001, 1, 2, 0, 0}},
        {"2079-06-06 23:59", {2079, 6, 6, 23, 59}},
    };
    for (const auto& [text, expected] : cases) {
        auto r = parseDateTime(text, true, mdy);
        ASSERT_TRUE(r.ok()) << text;
        EXPECT_EQ(toCivil(r.value()), expected) << text;
    }
}

TEST(DateTimeCalendar, DayNumbersMatchSqlServer) {
    // Day 0 is 1900-01-01, so earlier dates are negative. Smalldatetime's last day, 2079-06-06, is
    // day 65535.
    EXPECT_EQ(daysFromCivil(1900, 1, 1), 0);
    EXPECT_EQ(daysFromCivil(1753, 1, 1), -53690);
    EXPECT_EQ(daysFromCivil(9999, 12, 31), 2958463);
    EXPECT_EQ(daysFromCivil(2079, 6, 6), 65535);
    EXPECT_EQ(toCivil(DateTime{-53690, 0}), (CivilDateTime{1753, 1, 1}));
    // The last tick of a day reads back as .997, the largest millisecond value datetime shows.
    EXPECT_EQ(toCivil(DateTime{2958463, kTicksPerDay - 1}), (CivilDateTime{9999, 12, 31, 23, 59, 59, 997}));
}

TEST(DateTimeFormat, WritesConvertStyles) {
    // v carries 123 ms so each style shows whether it keeps milliseconds. morning is 00:05 and
    // checks that the midnight hour prints as 12AM.
    auto v = fromCivil({2001, 3, 5, 14, 30, 7, 123}, false, "varchar").value();
    auto morning = fromCivil({2001, 11, 25, 0, 5}, false, "varchar").value();
    // Styles below 100 write a two-digit year and their 100-plus partners write four digits.
    // Styles 0 and 100 pad a one-digit day and hour with a space. Style 126 omits a zero fraction.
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
    // Unknown style numbers give no text.
    EXPECT_FALSE(formatDateTime(v, 99));
    EXPECT_FALSE(formatDateTime(v, 26));
}

// date, time, datetime2 and datetimeoffset: each text read into a type and
// written back in the canonical style, or the error SQL Server raises.
struct MomentCase {
    const char* type;
    const char* text;
    DateFormat format;
    const char* written;  // or "error NNN"
};

// Unlike datetime, date keeps ISO year-month-day under dmy, starts at year 0001 and drops any time
// part. Fractions round to the type's precision, so time(0) wraps 23:59:59.5 to midnight. Here
// hour 24 and eight fraction digits are 241. Rounding past 9999 gives 8115. datetimeoffset reads Z
// or no offset as +00:00 and rejects +15:00.
const MomentCase kMoments[] = {
    {"date", "2001-03-05", dmy, "2001-03-05"},  // ISO stays year-month-day under dmy
    {"date", "2001/03/05", dmy, "2001-03-05"},
    {"date", "05/03/2001", dmy, "2001-03-05"},
    {"date", "20010305", mdy, "2001-03-05"},
    {"date", "0001-01-01", mdy, "0001-01-01"},
    {"date", "2001-03-05 23:59:59.9999999", mdy, "2001-03-05"},
    {"date", "2001-02-29", mdy, "error 241"},
    {"date", "10000-01-01", mdy, "error 241"},
    {"time(7)", "14:30:15.1234567", mdy, "14:30:15.1234567"},
    {"time(3)", "14:30:15.1234567", mdy, "14:30:15.123"},
    {"time(0)", "14:30:15.5", mdy, "14:30:16"},
    {"time(0)", "23:59:59.5", mdy, "00:00:00"},
    {"time(2)", "2:30PM", mdy, "14:30:00.00"},
    {"time(7)", "2001-03-05 14:30", mdy, "14:30:00.0000000"},
    {"time(7)", "14:30:15.12345678", mdy, "error 241"},
    {"time(7)", "24:00", mdy, "error 241"},
    {"datetime2(7)", "2001-03-05T14:30", mdy, "2001-03-05 14:30:00.0000000"},
    {"datetime2(3)", "9999-12-31 23:59:59.9994", mdy, "9999-12-31 23:59:59.999"},
    {"datetime2(3)", "9999-12-31 23:59:59.9995", mdy, "error 8115"},
    {"datetime2(0)", "2001-03-05 14:30 +08:00", mdy, "2001-03-05 14:30:00"},
    {"datetimeoffset(0)", "2001-03-05 14:30 +08:00", mdy, "2001-03-05 14:30:00 +08:00"},
    {"datetimeoffset(3)", "2001-03-05T14:30:00.5-05:30", mdy, "2001-03-05 14:30:00.500 -05:30"},
    {"datetimeoffset(0)", "2001-03-05T14:30:00Z", mdy, "2001-03-05 14:30:00 +00:00"},
    {"datetimeoffset(0)", "2001-03-05 14:30", mdy, "2001-03-05 14:30:00 +00:00"},
    {"datetimeoffset(0)", "2001-03-05 14:30 +15:00", mdy, "error 241"},
};

TEST(MomentParse, ReadsAndWritesEachType) {
    for (const auto& c : kMoments) {
        const SqlType type = parseType(c.type).value();
        auto m = parseMoment(c.text, type, c.format);
        // A parse failure prints "error" and its number. A format failure would print "?", which
        // no row expects.
        std::string got =
            m ? formatMoment(m.value(), type, 0).value_or("?") : "error " + std::to_string(m.error().number);
        EXPECT_EQ(got, c.written) << c.type << " " << c.text;
    }
}

TEST(MomentParse, DateTimeRoundTripsThroughDatetime2) {
    // .997 is tick 299 of the second, 299/300 s, which datetime2(7) writes as .9966667. Converting
    // back must land on the same tick.
    const DateTime v = parseDateTime("2001-03-05 14:30:15.997", false, mdy).value();
    const Moment m = momentOf(v);
    EXPECT_EQ(formatMoment(m, parseType("datetime2(7)").value(), 0), "2001-03-05 14:30:15.9966667");
    EXPECT_EQ(dateTimeOf(m, false, "datetime2").value(), v);
    // 1752-12-31 is a valid date but comes before datetime's first day, hence 242.
    EXPECT_EQ(
        dateTimeOf(parseMoment("1752-12-31", parseType("date").value(), mdy).value(), false, "date").error().number,
        242);
}

TEST(DateTimeFormat, DateFormatNames) {
    // Names match regardless of case, and an unknown name gives an empty result.
    EXPECT_EQ(parseDateFormat("DMY"), DateFormat::Dmy);
    EXPECT_EQ(parseDateFormat("ydm"), DateFormat::Ydm);
    EXPECT_FALSE(parseDateFormat("yyy"));
}

}  // namespace
}  // namespace orvo::sandbox
