/*
 * Parses and formats SQL Server date and time values in two forms. DateTime counts days from
 * 1900-01-01 plus 1/300-second ticks, for datetime and smalldatetime. Moment counts days from
 * 0001-01-01, 100 ns units and an offset in minutes, for the types with a fractional scale (date,
 * time and datetimeoffset among them). Text goes through splitTokens and parseFields, which sorts
 * tokens into a time part (parseTime) and a date part (parseDate). The result then reaches a
 * DateTime through fromCivil (parseDateTime) or a Moment through fitMoment (parseMoment).
 * daysFromCivil and toCivil map between calendar dates and day numbers; formatDateTime and
 * formatMoment turn values back into text by CONVERT style.
 */
#include "sandbox/types/datetime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "sandbox/types/messages.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox {
namespace {

// Full lower-case names, so monthNumber can match a token by prefix after lowering it.
constexpr std::array<std::string_view, 12> kMonthNames{"january",   "february", "march",    "april",
                                                       "may",       "june",     "july",     "august",
                                                       "september", "october",  "november", "december"};
// Only formatDateTime reads these; "%.3s" prints exactly three characters from each.
constexpr std::array<std::string_view, 12> kMonthAbbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// M must be 1..12, since it indexes kDays directly; fromCivil and parseMoment test the month
// before the day, and the || short-circuits, so a bad month never reaches this call.
int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Lowers byte by byte with std::tolower; the caller's text is left as it was.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An empty field is not digits, so forms such as "2001--05" or "12::30" fail instead of reading as
// zero.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds no sign and checks no overflow; callers pass at most eight digits (the yyyymmdd form),
// which fits in int.
int number(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// Month 1..12 of a full or three-letter English month name, 0 otherwise.
int monthNumber(std::string_view token) {
    std::string t = lower(token);
    // Examples: "ma" gives 0; "mar" and "MAR" give 3 as a prefix of "march"; "marc" gives 0,
    // because four letters or more must be the whole name; "May" gives 5.
    if (t.size() < 3) return 0;
    for (std::size_t i = 0; i < kMonthNames.size(); ++i)
        if (kMonthNames[i].substr(0, t.size()) == t && (t.size() == 3 || t == kMonthNames[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

// A year of one, two or four digits; two-digit years 00-49 are 20xx.
std::optional<int> yearOf(std::string_view digits) {
    // Three digits and more than four are rejected, so "123" and "02001" are syntax errors, not
    // years.
    if (!allDigits(digits) || digits.size() == 3 || digits.size() > 4) return std::nullopt;
    int y = number(digits);
    // Examples: "5" gives 2005, "49" gives 2049, "50" gives 1950 and "01" gives 2001; four digits
    // stay as written.
    if (digits.size() <= 2) y += y < 50 ? 2000 : 1900;
    return y;
}

// Defaults to 1900-01-01, the date a string with only a time gets, because parseDate leaves OUT
// untouched when there are no date tokens.
struct DateParts {
    int year = 1900, month = 1, day = 1;
};

// Syntax and Range stay apart because parseDateTime raises a different error for each; parseMoment
// treats both as a syntax error.
enum class Outcome { Ok, Syntax, Range };

// Day and month positions of FORMAT: true when the month comes before the day.
bool monthBeforeDay(DateFormat f) { return f == DateFormat::Mdy || f == DateFormat::Ymd || f == DateFormat::Myd; }

// Three numeric fields in FORMAT's order, or year first when the first field
// has four digits (then month before day for the types of SQL Server 2008
// (MODERN), in FORMAT's order for datetime and smalldatetime).
Outcome numericDate(const std::array<std::string_view, 3>& f, DateFormat format, bool modern, DateParts& out) {
    // Each field may have up to four digits here, so a four-digit year can stand in any position;
    // month and day are held to two digits after they are placed.
    for (auto part : f)
        if (!allDigits(part) || part.size() > 4) return Outcome::Syntax;
    std::string_view y, m, d;
    if (f[0].size() == 4) {
        // Example: "2001/05/03" under Dmy gives 2001-03-05 for datetime, since month comes last in
        // Dmy, but 2001-05-03 when MODERN is set.
        const bool monthFirst = modern || monthBeforeDay(format);
        y = f[0];
        m = monthFirst ? f[1] : f[2];
        d = monthFirst ? f[2] : f[1];
    } else {
        // Rows are indexed by the DateFormat value, which parseDateFormat makes from the same
        // order of names (mdy, dmy, ymd, ydm, myd, dym).
        static constexpr std::array<std::array<int, 3>, 6> kPositions{{
            // year, month, day positions for Mdy, Dmy, Ymd, Ydm, Myd, Dym
            {2, 0, 1},
            {2, 1, 0},
            {0, 1, 2},
            {0, 2, 1},
            {1, 0, 2},
            {1, 2, 0},
        }};
        const auto& pos = kPositions[static_cast<std::size_t>(format)];
        // Example: "5/3/01" under Mdy uses row {2,0,1}, giving year "01" (2001), month 5 and day
        // 3; under Dmy it gives 2001-03-05.
        y = f[pos[0]];
        m = f[pos[1]];
        d = f[pos[2]];
    }
    auto year = yearOf(y);
    if (!year || m.size() > 2 || d.size() > 2) return Outcome::Syntax;
    // Month and day are not range-checked here; fromCivil or parseMoment rejects values such as
    // month 13 or February 30.
    out = {*year, number(m), number(d)};
    return Outcome::Ok;
}

// A month name with one or two numbers: "Mar 5 2001", "5 Mar 01",
// "2001 March 5", "April 1996".
Outcome alphabeticDate(int month, const std::vector<std::string_view>& numbers, DateParts& out) {
    for (auto n : numbers)
        if (!allDigits(n)) return Outcome::Syntax;
    // A single number must be a four-digit year, and the day becomes 1: "April 1996" gives
    // 1996-04-01.
    if (numbers.size() == 1) {
        if (numbers[0].size() != 4) return Outcome::Syntax;
        out = {number(numbers[0]), month, 1};
        return Outcome::Ok;
    }
    if (numbers.size() != 2) return Outcome::Syntax;
    // A four-digit first number is the year and the second the day ("2001 March 5"); otherwise the
    // day comes first and the year second, so "5 Mar 01" gives 2001-03-05.
    bool yearFirst = numbers[0].size() == 4;
    std::string_view dayText = yearFirst ? numbers[1] : numbers[0];
    auto year = yearOf(yearFirst ? numbers[0] : numbers[1]);
    if (!year || dayText.size() > 2) return Outcome::Syntax;
    out = {*year, month, number(dayText)};
    return Outcome::Ok;
}

// The date tokens of a string (the time already removed).
Outcome parseDate(const std::vector<std::string_view>& tokens, DateFormat format, bool modern, DateParts& out) {
    // No date tokens leaves OUT at its defaults, so "14:30" alone is a time on 1900-01-01.
    if (tokens.empty()) return Outcome::Ok;
    if (tokens.size() == 1) {
        std::string_view t = tokens[0];
        if (allDigits(t)) {
            // Unseparated digits are read by length only, whatever FORMAT says: 8 as yyyymmdd, 6
            // as yymmdd with yearOf's two-digit rule, and 4 as a year on January 1.
            if (t.size() == 8) {
                out = {number(t.substr(0, 4)), number(t.substr(4, 2)), number(t.substr(6, 2))};
                return Outcome::Ok;
            }
            if (t.size() == 6) {
                out = {*yearOf(t.substr(0, 2)), number(t.substr(2, 2)), number(t.substr(4, 2))};
                return Outcome::Ok;
            }
            if (t.size() == 4) {
                out = {number(t), 1, 1};
                return Outcome::Ok;
            }
            return Outcome::Syntax;
        }
        // The first of '-', '/' or '.' sets the only separator, so "2001-03/05" splits into two
        // fields and fails.
        std::size_t sep = t.find_first_of("-/.");
        if (sep == std::string_view::npos) return Outcome::Syntax;
        char separator = t[sep];
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        // Running to i == t.size() flushes the last field; adjacent separators give empty fields,
        // which later fail allDigits.
        for (std::size_t i = 0; i <= t.size(); ++i) {
            if (i == t.size() || t[i] == separator) {
                fields.push_back(t.substr(start, i - start));
                start = i + 1;
            }
        }
        if (fields.size() != 3) return Outcome::Syntax;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // A month name in any position makes the date alphabetic, taking the other two fields
            // in order: "05-Mar-2001" gives 2001-03-05.
            if (int month = monthNumber(fields[i])) {
                std::vector<std::string_view> numbers;
                for (std::size_t j = 0; j < fields.size(); ++j)
                    if (j != i) numbers.push_back(fields[j]);
                return alphabeticDate(month, numbers, out);
            }
        }
        return numericDate({fields[0], fields[1], fields[2]}, format, modern, out);
    }
    // Several tokens need exactly one month name and only numbers besides: "5 3 2001" fails and so
    // does "Mar Apr 5".
    int month = 0;
    std::vector<std::string_view> numbers;
    for (auto t : tokens) {
        if (int m = monthNumber(t)) {
            if (month != 0) return Outcome::Syntax;
            month = m;
        } else {
            numbers.push_back(t);
        }
    }
    if (month == 0) return Outcome::Syntax;
    return alphabeticDate(month, numbers, out);
}

// Both fraction forms are kept: millisecond serves datetime through fromCivil, fraction serves the
// scaled types through parseMoment.
struct TimeParts {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    std::int64_t fraction = 0;  // the fraction of the second in 100 ns units
    int meridiem = 0;           // 0 none, 1 AM, 2 PM
};

// Strips a trailing AM/PM from TOKEN into TIME.meridiem.
std::string_view takeMeridiem(std::string_view token, TimeParts& time) {
    // Example: "2:30PM" returns "2:30" with meridiem 2, and "am" returns an empty view with
    // meridiem 1.
    if (token.size() >= 2) {
        std::string tail = lower(token.substr(token.size() - 2));
        if (tail == "am" || tail == "pm") {
            time.meridiem = tail == "am" ? 1 : 2;
            token.remove_suffix(2);
            while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
        }
    }
    return token;
}

// "hh", "hh:mm", "hh:mm:ss", "hh:mm:ss.fff", "hh:mm:ss:fff" (meridiem
// already taken off), at most MAXDIGITS digits after the point. A lone
// "hh" needs a meridiem.
Outcome parseTime(std::string_view text, TimeParts& time, std::size_t maxDigits = 3) {
    std::string_view fraction;
    bool colonMillis = false;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // A '.' ends the split, and everything after it becomes the fraction; it is accepted only
    // after at least hh:mm, so "12:30:15.5" works and "12:30.5" fails.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ':' || text[i] == '.') {
            if (i < text.size() && text[i] == '.') {
                if (fields.size() < 2) return Outcome::Syntax;
                fields.push_back(text.substr(start, i - start));
                fraction = text.substr(i + 1);
                break;
            }
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // A fourth colon field holds milliseconds: "12:30:15:5" means 5 ms.
    if (fields.size() == 4) {
        fraction = fields[3];
        fields.pop_back();
        colonMillis = true;
    }
    // A lone hour such as "2" passes only when a meridiem was found, as in "2PM".
    if (fields.empty() || fields.size() > 3 || (fields.size() == 1 && time.meridiem == 0)) return Outcome::Syntax;
    for (auto f : fields)
        if (!allDigits(f) || f.size() > 2) return Outcome::Syntax;
    // The second test catches a trailing point with nothing after it, as in "12:30:15.", which
    // then fails allDigits.
    if (!fraction.empty() || (fields.size() == 3 && text.find('.') != std::string_view::npos)) {
        if (!allDigits(fraction) || fraction.size() > (colonMillis ? 3 : maxDigits)) return Outcome::Syntax;
        std::int64_t units = number(fraction);
        if (colonMillis) {
            units *= 10000;
        } else {
            // A point fraction is scaled to seven digits: ".5" becomes 5000000 units (500 ms),
            // while the colon form ":5" gives 50000 units (5 ms).
            for (std::size_t i = fraction.size(); i < 7; ++i) units *= 10;
        }
        time.fraction = units;
        time.millisecond = static_cast<int>(units / 10000);
    }
    // Hours, minutes and seconds are only held to two digits here; parseFields, fromCivil and
    // parseMoment check their ranges.
    time.hour = number(fields[0]);
    if (fields.size() > 1) time.minute = number(fields[1]);
    if (fields.size() > 2) time.second = number(fields[2]);
    return Outcome::Ok;
}

// A token counts as a time when it has a colon, or when it is a meridiem with nothing or only
// digits before it: "2PM" and "PM" count, "Mar" and "2001" do not.
bool isTimeToken(std::string_view token) {
    if (token.find(':') != std::string_view::npos) return true;
    TimeParts probe;
    std::string_view rest = takeMeridiem(token, probe);
    return probe.meridiem != 0 && (rest.empty() || allDigits(rest));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Commas separate like blanks, so "Mar 5, 2001" yields "Mar", "5" and "2001"; runs of separators
// yield no empty tokens.
std::vector<std::string_view> splitTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',')) ++i;
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',') ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

}  // namespace

std::optional<DateFormat> parseDateFormat(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kNames{"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
    std::string t = lower(trim(text));
    // The index of the name is cast to DateFormat, so this list must keep the enum's order;
    // numericDate's kPositions relies on the same order.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == t) return static_cast<DateFormat>(i);
    return std::nullopt;
}

const Language* findLanguage(std::string_view nameOrAlias) {
    // sys.syslanguages: the names, aliases and date orders of SQL Server's
    // own languages.
    static constexpr std::array<Language, 18> kLanguages{{
        {"us_english", "English", DateFormat::Mdy},
        {"Deutsch", "German", DateFormat::Dmy},
        {"Fran\xC3\xA7"
         "ais",
         "French", DateFormat::Dmy},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "Japanese", DateFormat::Ymd},
        {"Dansk", "Danish", DateFormat::Dmy},
        {"Espa\xC3\xB1ol", "Spanish", DateFormat::Dmy},
        {"Italiano", "Italian", DateFormat::Dmy},
        {"Nederlands", "Dutch", DateFormat::Dmy},
        {"Portugu\xC3\xAAs", "Portuguese", DateFormat::Dmy},
        {"Svenska", "Swedish", DateFormat::Ymd},
        {"magyar", "Hungarian", DateFormat::Ymd},
        {"polski", "Polish", DateFormat::Dmy},
        {"\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", "Russian", DateFormat::Dmy},
        {"British", "British English", DateFormat::Dmy},
        {"\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87", "Traditional Chinese", DateFormat::Ymd},
        {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "Korean", DateFormat::Ymd},
        {"\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87", "Simplified Chinese", DateFormat::Ymd},
        {"Suomi", "Finnish", DateFormat::Dmy},
    }};
    // Both sides are lowered before comparing, so the name or the alias matches in any case; the
    // pointer returned refers to the static table and stays valid.
    const std::string wanted = lower(trim(nameOrAlias));
    for (const Language& language : kLanguages)
        if (lower(language.name) == wanted || lower(language.alias) == wanted) return &language;
    return nullptr;
}

std::int32_t daysFromCivil(int year, int month, int day) {
    // Days from 0000-03-01, shifted so that 1900-01-01 is day 0.
    int y = year - (month <= 2 ? 1 : 0);
    // 146097 is the number of days in a 400-year Gregorian cycle; the adjustment makes the
    // division round down for negative years.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    // Example: January (month 1) maps to month index 10 of the March-based year, giving
    // (153*10+2)/5 = 306 days from March 1 before day 1.
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr int kDaysTo1900 = 693901;  // 0000-03-01 .. 1900-01-01
    // Check: 1900-01-01 gives era 4, year-of-era 299 and day-of-era 109513, totalling 693901, so
    // the result is 0.
    return era * 146097 + doe - kDaysTo1900;
}

CivilDateTime toCivil(const DateTime& v) {
    // Moves day 0 from 1900-01-01 back to 0000-03-01 so the inverse of daysFromCivil can work in
    // 400-year eras.
    int z = v.days + 693901;
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    CivilDateTime c;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    // Each second has 300 ticks, so ticks / 300 is the seconds since midnight.
    std::uint32_t seconds = v.ticks / 300;
    c.hour = static_cast<int>(seconds / 3600);
    c.minute = static_cast<int>(seconds / 60 % 60);
    c.second = static_cast<int>(seconds % 60);
    // Rounds ticks to the milliseconds datetime shows: a remainder of 1 tick gives 3 ms, 2 gives 7
    // ms and 299 gives 997 ms.
    c.millisecond = static_cast<int>(((v.ticks % 300) * 10 + 1) / 3);
    return c;
}

Result<DateTime> fromCivil(const CivilDateTime& v, bool small, std::string_view sourceType) {
    std::string_view target = small ? "smalldatetime" : "datetime";
    auto outOfRange = [&] { return errors::dateOutOfRange(sourceType, target); };
    // Every field is range-checked before any arithmetic; the month test comes before daysInMonth,
    // which needs a valid month.
    if (v.month < 1 || v.month > 12 || v.day < 1 || v.day > daysInMonth(v.year, v.month) || v.hour > 23 ||
        v.minute > 59 || v.second > 59 || v.millisecond > 999 || v.year < 1 || v.year > 9999)
        return outOfRange();
    std::int32_t days = daysFromCivil(v.year, v.month, v.day);
    std::uint32_t ticks = 0;
    if (small) {
        std::uint32_t minutes = static_cast<std::uint32_t>(v.hour * 60 + v.minute);
        // smalldatetime rounds to the minute, up from 29.999 s: 12:00:29.998 stays 12:00 while
        // 12:00:29.999 becomes 12:01.
        if (v.second * 1000 + v.millisecond >= 29999) ++minutes;
        ticks = minutes * 60 * 300;
    } else {
        // Milliseconds become ticks rounded to the nearest: 999 ms gives (2997+5)/10 = 300 ticks,
        // a whole second.
        ticks =
            static_cast<std::uint32_t>((v.hour * 3600 + v.minute * 60 + v.second) * 300 + (v.millisecond * 3 + 5) / 10);
    }
    // Rounding can reach midnight (23:59:59.999, or 23:59:30 for smalldatetime), which carries
    // into the next day before the range test.
    if (ticks >= kTicksPerDay) {
        ticks -= kTicksPerDay;
        ++days;
    }
    // Allowed days: 1753-01-01 through 9999-12-31 for datetime, 1900-01-01 (day 0) through
    // 2079-06-06 for smalldatetime.
    std::int32_t first = small ? 0 : daysFromCivil(1753, 1, 1);
    std::int32_t last = small ? daysFromCivil(2079, 6, 6) : daysFromCivil(9999, 12, 31);
    if (days < first || days > last) return outOfRange();
    return DateTime{days, ticks};
}

namespace {

struct Fields {
    DateParts date;
    TimeParts time;
};

// The date and time of TEXT, the forms of parseDateTime; MODERN allows
// seven digits of a second and reads a leading four-digit year as ISO's
// year-month-day.
Outcome parseFields(std::string_view text, DateFormat format, bool modern, Fields& out) {
    // MODERN allows seven fraction digits, the 100 ns units of the scaled types, where datetime
    // allows three.
    const std::size_t digits = modern ? 7 : 3;
    text = trim(text);
    std::vector<std::string_view> tokens = splitTokens(text);
    // ISO 8601: yyyy-mm-ddThh:mm[:ss[.fff]], whatever DATEFORMAT says.
    if (tokens.size() == 1 && tokens[0].size() > 11 && (tokens[0][10] == 'T' || tokens[0][10] == 't')) {
        // Position 10 is only tested after the size check, so a short token cannot be read past
        // its end; the length above 11 also requires text after the 'T'.
        std::string_view t = tokens[0];
        std::string_view date = t.substr(0, 10);
        // The date part must be exactly yyyy-mm-dd in digits; datetime needs at least two colons
        // (hh:mm:ss), while the modern types accept "2001-03-05T14:30".
        if (date[4] != '-' || date[7] != '-' || !allDigits(date.substr(0, 4)) || !allDigits(date.substr(5, 2)) ||
            !allDigits(date.substr(8, 2)) || std::count(t.begin(), t.end(), ':') < (modern ? 1 : 2))
            return Outcome::Syntax;
        if (parseTime(t.substr(11), out.time, digits) != Outcome::Ok) return Outcome::Syntax;
        out.date = {number(date.substr(0, 4)), number(date.substr(5, 2)), number(date.substr(8, 2))};
        return Outcome::Ok;
    }
    std::vector<std::string_view> dateTokens;
    TimeParts& time = out.time;
    bool haveTime = false;
    // Tokens are sorted by isTimeToken; every other token goes to parseDate, in the order it
    // appears.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string_view t = tokens[i];
        if (!isTimeToken(t)) {
            dateTokens.push_back(t);
            continue;
        }
        // A second time token is a syntax error, as in "2:30 3:45".
        if (haveTime) return Outcome::Syntax;
        haveTime = true;
        std::string_view clock = takeMeridiem(t, time);
        // A meridiem may stand as its own next token, as in "2:30 PM"; that token is consumed here
        // so it is not read as a date.
        if (time.meridiem == 0 && i + 1 < tokens.size()) {
            TimeParts probe;
            if (takeMeridiem(tokens[i + 1], probe).empty()) {
                time.meridiem = probe.meridiem;
                ++i;
            }
        }
        if (parseTime(clock, time, digits) != Outcome::Ok) return Outcome::Syntax;
    }
    if (parseDate(dateTokens, format, modern, out.date) != Outcome::Ok) return Outcome::Syntax;
    // 12 AM becomes hour 0 and 12 PM hour 12; 2 PM becomes 14; an hour above 12 with a meridiem,
    // such as "13:00PM", is a range error, not a syntax error.
    if (time.meridiem != 0) {
        if (time.hour > 12) return Outcome::Range;
        if (time.hour == 12) time.hour = 0;
        if (time.meridiem == 2) time.hour += 12;
    }
    return Outcome::Ok;
}

// A trailing "+hh:mm", "-hh:mm" or "Z" of TEXT: its minutes east of UTC,
// taken off TEXT.
std::optional<int> takeOffset(std::string_view& text) {
    text = trim(text);
    // A trailing 'Z' is taken only when the text has a colon, so it must follow a time.
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z') && text.find(':') != std::string_view::npos) {
        text.remove_suffix(1);
        return 0;
    }
    // An offset needs six characters plus at least one before it, and a colon must come before it,
    // so the date's own "-05" is never taken as an offset.
    if (text.size() < 7) return std::nullopt;
    std::string_view tail = text.substr(text.size() - 6);
    if ((tail[0] != '+' && tail[0] != '-') || tail[3] != ':' || !allDigits(tail.substr(1, 2)) ||
        !allDigits(tail.substr(4, 2)) || text.substr(0, text.size() - 6).find(':') == std::string_view::npos)
        return std::nullopt;
    // Example: "-08:00" gives 480 minutes, returned as -480.
    int minutes = number(tail.substr(1, 2)) * 60 + number(tail.substr(4, 2));
    text.remove_suffix(6);
    return tail[0] == '-' ? -minutes : minutes;
}

// Seconds in the 100 ns units of Moment.time.
constexpr std::int64_t kUnitsPerSecond = 10000000;

std::int64_t pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// 0001-01-01 and 9999-12-31 as days since 0001-01-01.
std::int32_t firstMomentDay() { return 0; }
// Moment days count from 0001-01-01, so the last allowed day is the distance from 0001-01-01 to
// 9999-12-31.
std::int32_t lastMomentDay() { return daysFromCivil(9999, 12, 31) - daysFromCivil(1, 1, 1); }

}  // namespace

Result<DateTime> parseDateTime(std::string_view text, bool small, DateFormat format, std::string_view sourceType) {
    Fields f;
    // parseFields runs in datetime mode here: three fraction digits at most, and a leading
    // four-digit year follows FORMAT.
    switch (parseFields(text, format, false, f)) {
    case Outcome::Syntax: return errors::dateFromString();
    case Outcome::Range: return errors::dateOutOfRange(sourceType, small ? "smalldatetime" : "datetime");
    case Outcome::Ok: break;
    }
    return fromCivil(
        {f.date.year, f.date.month, f.date.day, f.time.hour, f.time.minute, f.time.second, f.time.millisecond}, small,
        sourceType);
}

// The day of 1900-01-01 counted from 0001-01-01; adding it turns a DateTime day into a Moment day,
// subtracting it turns back.
std::int32_t momentDaysOf1900() { return -daysFromCivil(1, 1, 1); }

Result<Moment> fitMoment(Moment m, const SqlType& type) {
    // Date gives a unit of 1 (10 to the power 0) and its time is cleared anyway; scale 3 gives
    // 10000, whole milliseconds.
    const std::int64_t unit = pow10(7 - (type.id == TypeId::Date ? 7 : type.scale));
    if (type.id == TypeId::Date) {
        m.time = 0;
    } else if (unit > 1) {
        // Rounds half up to the unit: at scale 3, 12345000 becomes (12345000+5000)/10000*10000 =
        // 12350000.
        m.time = (m.time + unit / 2) / unit * unit;
    }
    // Rounding up can reach midnight and carry a day, which may then fall beyond 9999-12-31 and
    // fail below.
    if (m.time >= kMomentUnitsPerDay) {
        m.time -= kMomentUnitsPerDay;
        ++m.days;
    }
    // A time value keeps no day and only datetimeoffset keeps its offset, so stored Moments of the
    // other types compare on their own fields.
    if (type.id == TypeId::Time) m.days = 0;
    if (type.id != TypeId::DateTimeOffset) m.offset = 0;
    if (m.days < firstMomentDay() || m.days > lastMomentDay())
        return errors::arithmeticOverflow("expression", typeName(type.id));
    return m;
}

Result<Moment> parseMoment(std::string_view text, const SqlType& type, DateFormat format) {
    // The offset must come off first, since parseFields would not accept "+05:30" as a token.
    std::optional<int> offset = takeOffset(text);
    Fields f;
    if (parseFields(text, format, true, f) != Outcome::Ok) return errors::dateFromString();
    const DateParts& d = f.date;
    const TimeParts& t = f.time;
    // The range checks happen here because this path does not use fromCivil; the offset is limited
    // to 14 hours either way (840 minutes), and any failure is reported as a conversion error from
    // a string.
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > daysInMonth(d.year, d.month) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
        (offset && (*offset < -14 * 60 || *offset > 14 * 60)))
        return errors::dateFromString();
    Moment m;
    m.days = daysFromCivil(d.year, d.month, d.day) - daysFromCivil(1, 1, 1);
    // t.fraction is already in 100 ns units, so adding it to the whole seconds scaled by 10^7
    // gives the full time of day.
    m.time = (t.hour * 3600 + t.minute * 60 + t.second) * kUnitsPerSecond + t.fraction;
    m.offset = static_cast<std::int16_t>(offset.value_or(0));
    return fitMoment(m, type);
}

// Example: 1 tick becomes (100000+1)/3 = 33333 units, and 2 ticks become 66667.
Moment momentOf(const DateTime& v) {
    // 1/300 s ticks to 100 ns units, rounded.
    return Moment{v.days + momentDaysOf1900(), (static_cast<std::int64_t>(v.ticks) * 100000 + 1) / 3, 0};
}

Result<DateTime> dateTimeOf(const Moment& m, bool small, std::string_view sourceType) {
    // Only the calendar date comes from toCivil; the time of day is rebuilt from m.time below.
    CivilDateTime c = toCivil(DateTime{m.days - momentDaysOf1900(), 0});
    std::int64_t seconds = m.time / kUnitsPerSecond;
    c.hour = static_cast<int>(seconds / 3600);
    c.minute = static_cast<int>(seconds / 60 % 60);
    c.second = static_cast<int>(seconds % 60);
    // Milliseconds as datetime rounds them: to the nearest 1/300 s.
    const std::int64_t ticks = (m.time % kUnitsPerSecond * 3 + 50000) / 100000;
    // fromCivil gets whole seconds, so the range check and smalldatetime's minute rounding use the
    // seconds alone; the fraction is added back afterwards for datetime only.
    c.millisecond = 0;
    auto r = fromCivil(c, small, sourceType);
    if (!r) return r;
    DateTime dt = r.value();
    if (!small) {
        dt.ticks += static_cast<std::uint32_t>(ticks);
        // The added fraction may push the time to midnight, which carries into the next day.
        if (dt.ticks >= kTicksPerDay) {
            dt.ticks -= kTicksPerDay;
            ++dt.days;
        }
    }
    return dt;
}

std::optional<std::string> formatMoment(const Moment& m, const SqlType& type, int style) {
    // These styles print the ISO-like form; any other style goes through formatDateTime, after the
    // time is rounded to 1/300 s ticks.
    const bool canonical =
        style == 0 || style == 20 || style == 21 || style == 120 || style == 121 || style == 126 || style == 127;
    if (!canonical) {
        const std::int64_t ticks = (m.time * 3 + 50000) / 100000;
        return formatDateTime(DateTime{m.days - momentDaysOf1900(), static_cast<std::uint32_t>(ticks)}, style);
    }
    const CivilDateTime c = toCivil(DateTime{m.days - momentDaysOf1900(), 0});
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", c.year, c.month, c.day);
    if (type.id == TypeId::Date) return std::string(date);
    const std::int64_t seconds = m.time / kUnitsPerSecond;
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    std::string clock = time;
    // The fraction is printed to seven digits and cut to the scale, not rounded: at scale 3,
    // 1234567 units gives ".123".
    if (type.scale > 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%07lld", static_cast<long long>(m.time % kUnitsPerSecond));
        clock += std::string(fraction, static_cast<std::size_t>(1 + type.scale));
    }
    if (type.id == TypeId::Time) return clock;
    // Styles 126 and 127 join date and time with 'T', the others with a blank: "2001-03-05
    // 14:30:00".
    std::string out = std::string(date) + (style == 126 || style == 127 ? "T" : " ") + clock;
    if (type.id == TypeId::DateTimeOffset) {
        // The sign is printed apart from the magnitude: an offset of -480 gives " -08:00".
        const int minutes = m.offset < 0 ? -m.offset : m.offset;
        char zone[16];
        std::snprintf(zone, sizeof zone, " %c%02d:%02d", m.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
        out += zone;
    }
    return out;
}

std::optional<std::string> formatDateTime(const DateTime& v, int style) {
    CivilDateTime c = toCivil(v);
    // Styles of 100 and above share the layout of the style 100 less, and differ only in printing
    // a four-digit year.
    int base = style >= 100 ? style - 100 : style;
    // Style 0 and the listed styles also get four digits; among the rest below 100, style 1 for
    // 2001-03-05 gives "03/05/01" and style 101 gives "03/05/2001".
    bool century = style >= 100 || style == 0 || style == 8 || style == 9 || style == 13 || style == 14 ||
                   style == 20 || style == 21;
    char yearText[8];
    std::snprintf(yearText, sizeof yearText, century ? "%04d" : "%02d", century ? c.year : c.year % 100);
    std::string_view mon = kMonthAbbreviations[static_cast<std::size_t>(c.month - 1)];
    // Midnight and noon print as 12, so hour 0 is "12AM" and hour 14 is "2PM".
    int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    const char* ampm = c.hour < 12 ? "AM" : "PM";
    char out[64];
    auto date = [&](const char* pattern, int a, int b) {
        // Patterns of two numeric fields and the year.
        std::snprintf(out, sizeof out, pattern, a, b, yearText);
    };
    switch (base) {
    case 0:
        // %2d pads day and hour with blanks, giving "Mar  5 2001  2:30PM".
        std::snprintf(out, sizeof out, "%.3s %2d %s %2d:%02d%s", mon.data(), c.day, yearText, hour12, c.minute, ampm);
        break;
    case 1: date("%02d/%02d/%s", c.month, c.day); break;
    case 2: std::snprintf(out, sizeof out, "%s.%02d.%02d", yearText, c.month, c.day); break;
    case 3: date("%02d/%02d/%s", c.day, c.month); break;
    case 4: date("%02d.%02d.%s", c.day, c.month); break;
    case 5: date("%02d-%02d-%s", c.day, c.month); break;
    case 6: std::snprintf(out, sizeof out, "%02d %.3s %s", c.day, mon.data(), yearText); break;
    case 7: std::snprintf(out, sizeof out, "%.3s %02d, %s", mon.data(), c.day, yearText); break;
    case 8: std::snprintf(out, sizeof out, "%02d:%02d:%02d", c.hour, c.minute, c.second); break;
    case 9:
        std::snprintf(out, sizeof out, "%.3s %2d %s %2d:%02d:%02d:%03d%s", mon.data(), c.day, yearText, hour12,
                      c.minute, c.second, c.millisecond, ampm);
        break;
    case 10: date("%02d-%02d-%s", c.month, c.day); break;
    case 11: std::snprintf(out, sizeof out, "%s/%02d/%02d", yearText, c.month, c.day); break;
    case 12: std::snprintf(out, sizeof out, "%s%02d%02d", yearText, c.month, c.day); break;
    case 13:
        std::snprintf(out, sizeof out, "%02d %.3s %s %02d:%02d:%02d:%03d", c.day, mon.data(), yearText, c.hour,
                      c.minute, c.second, c.millisecond);
        break;
    case 14: std::snprintf(out, sizeof out, "%02d:%02d:%02d:%03d", c.hour, c.minute, c.second, c.millisecond); break;
    case 20:
    case 21:
    case 26: {
        std::snprintf(out, sizeof out, "%04d-%02d-%02d%c%02d:%02d:%02d", c.year, c.month, c.day, base == 26 ? 'T' : ' ',
                      c.hour, c.minute, c.second);
        std::string text = out;
        // Style 121 always shows milliseconds; style 126 shows them only when they are nonzero.
        if (base == 21 || (base == 26 && c.millisecond != 0)) {
            std::snprintf(out, sizeof out, ".%03d", c.millisecond);
            text += out;
        }
        // Base 26 is accepted only as style 126; a plain 26 has no result.
        if (base == 26 && style != 126) return std::nullopt;
        return text;
    }
    default: return std::nullopt;
    }
    // The layouts that break out of the switch reach this test, so styles 115 through 119 have no
    // result; 120 and 121 return inside the switch.
    if (style > 114 && style != 120 && style != 121) return std::nullopt;
    return std::string(out);
}

}  // namespace orvo::sandbox
