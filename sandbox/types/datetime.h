// datetime and smalldatetime: the calendar, parsing strings the way SQL
// Server does, rounding to its 1/300 second ticks, and text forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/types/error.h"
#include "sandbox/types/value.h"

namespace orvo::sandbox {

// SET DATEFORMAT: the order of month, day and year in numeric dates. The
// session default is Mdy.
enum class DateFormat { Mdy, Dmy, Ymd, Ydm, Myd, Dym };

// "mdy", "dmy", ... (case-insensitive), nothing for anything else.
std::optional<DateFormat> parseDateFormat(std::string_view text);

// A language of SET LANGUAGE: its name as SQL Server reports it, its
// English alias and the date order it sets.
struct Language {
    std::string_view name;
    std::string_view alias;
    DateFormat dateFormat;
};

// The language called NAME or ALIAS (ASCII letters case-insensitive), or
// null for a language the sandbox does not know.
const Language* findLanguage(std::string_view nameOrAlias);

struct CivilDateTime {
    int year = 1900, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

constexpr std::uint32_t kTicksPerDay = 300u * 86400u;

// Days since 1900-01-01 of a proleptic Gregorian date (no validation).
std::int32_t daysFromCivil(int year, int month, int day);

// Calendar form of V; milliseconds are the tick rounded as SQL Server shows
// it (.000, .003, .007).
CivilDateTime toCivil(const DateTime& v);

// V with milliseconds rounded to 1/300 s the way SQL Server does (.xx0/.xx1
// down to .xx0, .xx2-.xx4 to .xx3, .xx5-.xx8 to .xx7, .xx9 up), carrying into
// the next second and day. Fails with 242 outside 1753-01-01..9999-12-31.
// For smalldatetime (SMALL = true) seconds round to the minute (29.998 s
// down, 29.999 s up) and the range is 1900-01-01..2079-06-06 23:59.
Result<DateTime> fromCivil(const CivilDateTime& v, bool small, std::string_view sourceType);

// TEXT as SQL Server converts a string to datetime (SMALL = false) or
// smalldatetime: numeric dates in the order of FORMAT ("3/5/2001",
// "3-5-01", "2001-3-5", "2001/03/05"; a leading four-digit year keeps
// FORMAT's order of month and day), unseparated "20010305" and "010305",
// ISO 8601 "2001-03-05T14:30:00.000" (independent of FORMAT), month names
// ("Mar 5 2001", "5 March 2001", "March 5, 2001"), a time alone (date
// 1900-01-01), a date alone (midnight), times "14:30", "14:30:15.123",
// "2:30PM", "14:30:15:123" (milliseconds after a colon), blank text
// (1900-01-01). Two-digit years: 00-49 are 20xx, 50-99 are 19xx.
// Errors: 241 for text of no accepted form, 242 for a well-formed date out of
// range or not in the calendar (SOURCETYPE, "varchar" or "nvarchar", names
// the source in its text).
Result<DateTime> parseDateTime(std::string_view text, bool small, DateFormat format,
                               std::string_view sourceType = "varchar");

// V as CONVERT(varchar, V, STYLE) writes it. Styles: 0/100 "Mar  5 2001
// 2:30PM", 101 "03/05/2001", 102 "2001.03.05", 103 "05/03/2001", 104
// "05.03.2001", 108 "14:30:00", 109/9 "Mar  5 2001  2:30:00:000PM", 111
// "2001/03/05", 112 "20010305", 120 "2001-03-05 14:30:00", 121 "2001-03-05
// 14:30:00.000", 126 "2001-03-05T14:30:00" (.mmm when not zero), and the
// two-digit-year forms 1..12 of 101..112. Returns nothing for a style SQL
// Server does not know for datetime (error 281 is the caller's).
std::optional<std::string> formatDateTime(const DateTime& v, int style = 0);

}  // namespace orvo::sandbox
