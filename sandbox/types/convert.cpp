/*
 * Converts SQL Server values between types the way CAST, CONVERT and assignment do, and renders a
 * value's text form. convert passes NULL straight through, checks the type pair against the
 * conversion chart, checks that the Value holds the alternative its source type uses, and then
 * calls one to* routine chosen by the target's family; each of those switches on the source
 * family. The helpers share a Conversion record that only refers to the caller's types and
 * settings, so it lives just for one call. Exact numbers travel as an unscaled integer plus a
 * scale, and approximate numbers and datetimes as doubles. Strings stay UTF-8 and are re-encoded
 * to code-page bytes or UTF-16LE units only where a length must be measured or bytes produced.
 */
#include "sandbox/types/convert.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sandbox/types/codepage.h"
#include "sandbox/types/decimal_math.h"
#include "sandbox/types/messages.h"
#include "sandbox/types/sqltype.h"
#include "sandbox/types/xml.h"

namespace orvo::sandbox {
namespace {

using decimal::Int;

// Conversion families of SQL Server's conversion chart.
enum Family { Bin, Ts, Chr, NChr, Txt, NTxt, Img, Dt, Dec, Flt, Intg, Mon, Guid, Mom, Xml, kFamilies };

// Maps a type to its row and column in kChart. Any id not listed, which includes tinyint,
// smallint, int, bigint and bit, falls to Intg, so new TypeIds silently join the integer family
// unless added here.
Family familyOf(TypeId id) {
    switch (id) {
    case TypeId::Binary:
    case TypeId::VarBinary: return Bin;
    case TypeId::Timestamp: return Ts;
    case TypeId::Char:
    case TypeId::VarChar: return Chr;
    case TypeId::NChar:
    case TypeId::NVarChar: return NChr;
    case TypeId::Text: return Txt;
    case TypeId::NText: return NTxt;
    case TypeId::Image: return Img;
    case TypeId::DateTime:
    case TypeId::SmallDateTime: return Dt;
    case TypeId::Decimal:
    case TypeId::Numeric: return Dec;
    case TypeId::Real:
    case TypeId::Float: return Flt;
    case TypeId::Money:
    case TypeId::SmallMoney: return Mon;
    case TypeId::UniqueIdentifier: return Guid;
    case TypeId::Date:
    case TypeId::Time:
    case TypeId::DateTime2:
    case TypeId::DateTimeOffset: return Mom;
    case TypeId::Xml: return Xml;
    default: return Intg;
    }
}

// I: implicit, E: explicit only, X: never. Rows are sources, columns
// targets, both in Family order.
constexpr std::array<std::string_view, kFamilies> kChart{
    //  BTCNtnIDdFiMGmx
    "IIIIIIIIIXIIIXX",  // binary, varbinary
    "IIIIXXIIIXIIXXX",  // timestamp
    "EEIIIIEIIIIIIII",  // char, varchar
    "EEIIIIXIIIIIIII",  // nchar, nvarchar
    "XXIIIIXXXXXXXXX",  // text
    "XXIIIIXXXXXXXXX",  // ntext
    "IIXXXXIXXXXXXXX",  // image
    "IIIIXXXIEEEEXIX",  // datetime, smalldatetime
    "IIIIXXXIIIIIXXX",  // decimal, numeric
    "IIIIXXXIIIIIXXX",  // float, real
    "IIIIXXXIIIIIXXX",  // integers, bit
    "IIIIXXXIIIIIXXX",  // money, smallmoney
    "IXIIXXXXXXXXIXX",  // uniqueidentifier
    "XXIIXXXIXXXXXIX",  // date, time, datetime2, datetimeoffset
    "XXEEXXXXXXXXXXI",  // xml
};

// Error 50000 at severity 16, state 1, used for pairs that the chart allows but this code does not
// implement, such as decimal to binary.
SqlError unsupported(std::string_view from, std::string_view to) {
    return SqlError{50000, 16, 1,
                    "The sandbox does not support converting " + std::string(from) + " to " + std::string(to) + "."};
}

// Holds references, not copies, to the caller's types and settings, so a Conversion must not
// outlive the convert or valueText call that builds it.
struct Conversion {
    const SqlType& from;
    const SqlType& to;
    ConversionMode mode;
    const ConversionSettings& settings;

    std::string_view fromName() const { return typeName(from.id); }
    std::string_view toName() const { return typeName(to.id); }
};

// Strips space, tab, CR and LF from both ends; every parser here trims first, so " 12 " and "12"
// parse alike.
std::string_view trimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A true result lets callers skip code-page encoding, since ASCII bytes are identical in UTF-8 and
// in the code pages used here.
bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Only A to Z are folded, so non-ASCII letters keep their case; used for matching the bit
// keywords.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- reading the source ----------------------------------------------

// An exact source (integer, bit, money, decimal) as unscaled * 10^-scale.
struct Exact {
    // For money units with scale 4, 12.5 is {125000, 4}; integers use scale 0.
    Int unscaled = 0;
    int scale = 0;
};

// Chooses the Value alternative from the family: money carries four implied decimals, decimal its
// own scale, and every other family (meant for integers and bit) the int64 alternative. Callers
// must pass only exact types, or std::get throws.
Exact exactOf(const Value& v, TypeId id) {
    switch (familyOf(id)) {
    case Mon: return {std::get<Money>(v).units, 4};
    case Dec: return {std::get<Decimal>(v).unscaled, std::get<Decimal>(v).scale};
    default: return {std::get<std::int64_t>(v), 0};
    }
}

// Divides by a power of ten as doubles, so unscaled values past 2^53 lose low digits.
double doubleOfExact(const Exact& e) { return static_cast<double>(e.unscaled) / std::pow(10.0, e.scale); }

// A number or datetime (days since 1900-01-01 with the time as a fraction)
// as a double.
double doubleOf(const Value& v, TypeId id) {
    switch (familyOf(id)) {
    case Flt: return std::get<double>(v);
    case Dt: {
        const auto& d = std::get<DateTime>(v);
        // Example: days 2 with ticks equal to half of kTicksPerDay gives 2.5, i.e. noon on
        // 1900-01-03.
        return d.days + static_cast<double>(d.ticks) / kTicksPerDay;
    }
    default: return doubleOfExact(exactOf(v, id));
    }
}

// Big-endian bytes of the low WIDTH bytes of V.
std::string bigEndian(std::uint64_t v, std::size_t width) {
    // Example: bigEndian(258, 2) gives the bytes 01 02; bits above WIDTH bytes are dropped.
    std::string out(width, '\0');
    for (std::size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The last WIDTH bytes of DATA (zeros in front when shorter) as a number.
std::uint64_t fromBigEndian(std::string_view data, std::size_t width) {
    std::uint64_t v = 0;
    // Longer data keeps only its last WIDTH bytes (0x0102030405 read at width 4 is 0x02030405);
    // shorter data is read whole, which acts as zero bytes in front.
    std::size_t start = data.size() > width ? data.size() - width : 0;
    for (std::size_t i = start; i < data.size(); ++i) v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

// Byte image width of each integer type; bigint and any other id get 8.
std::size_t integerWidth(TypeId id) {
    switch (id) {
    case TypeId::Bit:
    case TypeId::TinyInt: return 1;
    case TypeId::SmallInt: return 2;
    case TypeId::Int: return 4;
    default: return 8;
    }
}

// ---- integers ---------------------------------------------------------

enum class Parse { Ok, Syntax, Overflow };

// "[+-]digits" after trimming blanks; blank text is 0.
Parse parseInteger(std::string_view text, std::int64_t& out) {
    text = trimBlanks(text);
    out = 0;
    if (text.empty()) return Parse::Ok;
    bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
    if (text.empty()) return Parse::Syntax;
    // Accumulates in 128 bits so one more digit can be added before the range test without
    // wrapping.
    unsigned __int128 m = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') return Parse::Syntax;
        m = m * 10 + static_cast<unsigned>(c - '0');
        // INT64_MAX + 1 is allowed because "-9223372036854775808" is in range. Past it the flag is
        // set and m restarts at 0, so arbitrarily long digit strings cannot overflow the
        // accumulator.
        if (m > static_cast<unsigned __int128>(INT64_MAX) + 1) overflow = true, m = 0;
    }
    if (overflow || (!negative && m > INT64_MAX)) return Parse::Overflow;
    // Negating in __int128 makes 2^63 become INT64_MIN without a signed int64 overflow.
    out = negative ? static_cast<std::int64_t>(-static_cast<__int128>(m)) : static_cast<std::int64_t>(m);
    return Parse::Ok;
}

// V as a value of the integer target, or the overflow error SQL Server
// raises for the kind of source: 220 for integers into tinyint/smallint,
// 8115 naming SOURCE otherwise. bit takes any non-zero value as 1.
Result<Value> integerInRange(__int128 v, const Conversion& c, bool fromInteger, std::string_view source) {
    TypeId id = c.to.id;
    // bit accepts any value: 0 stays 0, any other number, however large, becomes 1, so no overflow
    // is possible.
    if (id == TypeId::Bit) return Value{static_cast<std::int64_t>(v != 0)};
    if (v < integerMin(id) || v > integerMax(id)) {
        // Error 220 (naming the value) is used only for integer sources into tinyint or smallint;
        // int and bigint targets, and non-integer sources, get 8115 naming SOURCE.
        if (fromInteger && (id == TypeId::TinyInt || id == TypeId::SmallInt))
            return errors::integerOverflow(c.toName(), static_cast<std::int64_t>(v));
        return errors::arithmeticOverflow(source, c.toName());
    }
    return Value{static_cast<std::int64_t>(v)};
}

// Any source to tinyint/smallint/int/bigint/bit: decimals truncate, money
// and datetime round, strings parse (245, 244/248), binaries read their
// rightmost bytes big-endian.
Result<Value> toInteger(const Value& v, const Conversion& c) {
    TypeId to = c.to.id;
    switch (familyOf(c.from.id)) {
    // A bit source is marked as not an integer, so its rare overflow takes the 8115 path instead
    // of 220.
    case Intg: return integerInRange(std::get<std::int64_t>(v), c, c.from.id != TypeId::Bit, "expression");
    case Dec:
    case Mon: {
        // decimal truncates toward zero, money rounds.
        Exact e = exactOf(v, c.from.id);
        bool money = familyOf(c.from.id) == Mon;
        // The last argument is true only for decimal sources, which the note above says truncate;
        // money rounds. Rescaling to scale 0 leaves the whole part, checked for range next.
        auto whole = decimal::rescale(e.unscaled, e.scale, 0, !money);
        return integerInRange(*whole, c, false, money ? "expression" : "numeric");
    }
    case Flt: {
        double d = std::get<double>(v);
        if (to == TypeId::Bit) return Value{static_cast<std::int64_t>(d != 0)};
        double t = std::trunc(d);
        // The negated test also catches NaN. The extra bound is needed because bigint's maximum as
        // a double rounds up to 2^63, which the <= test would accept and which does not fit in
        // int64.
        if (!(t >= static_cast<double>(integerMin(to)) && t <= static_cast<double>(integerMax(to)) &&
              t < 9.2233720368547758e18)) {
            if (to == TypeId::TinyInt || to == TypeId::SmallInt) return errors::floatOverflow(c.toName(), d);
            return errors::arithmeticOverflow("expression", c.toName());
        }
        return Value{static_cast<std::int64_t>(t)};
    }
    case Dt: {
        const auto& dt = std::get<DateTime>(v);
        // Rounds to the nearest day: ticks of at least half a day add one, so noon on day 5 gives
        // 6 and one tick earlier gives 5.
        std::int64_t days = dt.days + (dt.ticks >= kTicksPerDay / 2 ? 1 : 0);
        return integerInRange(days, c, false, "expression");
    }
    case Chr:
    case NChr:
    case Txt:
    case NTxt: {
        const std::string& text = std::get<Text>(v).utf8;
        if (to == TypeId::Bit) {
            // Only for bit, 'true' and 'false' in any letter case are accepted beside numbers.
            std::string word = lowerAscii(trimBlanks(text));
            if (word == "true" || word == "false") return Value{std::int64_t{word == "true"}};
        }
        std::int64_t n = 0;
        Parse p = parseInteger(text, n);
        if (p == Parse::Syntax) return errors::conversionFailed(c.fromName(), text, c.toName());
        // For bit, a numeral too long for bigint still counts as non-zero and gives 1 rather than
        // an error.
        if (to == TypeId::Bit) return Value{std::int64_t{p == Parse::Overflow || n != 0}};
        if (p == Parse::Overflow || n < integerMin(to) || n > integerMax(to)) {
            // bigint overflow from text reports 8115; the narrower targets report the
            // string-specific overflow naming the text.
            if (to == TypeId::BigInt) return errors::arithmeticOverflow("expression", c.toName());
            return errors::integerStringOverflow(c.fromName(), text, c.toName());
        }
        return Value{n};
    }
    default: {
        // Binary sources keep their rightmost bytes for the target width. smallint and int
        // reinterpret those bits as signed (0xFFFF gives -1 for smallint), while tinyint and bit
        // stay unsigned (0xFF gives 255).
        std::uint64_t raw = fromBigEndian(std::get<Bytes>(v).data, integerWidth(to));
        std::size_t width = integerWidth(to);
        std::int64_t n = width == 8               ? static_cast<std::int64_t>(raw)
                         : to == TypeId::SmallInt ? static_cast<std::int16_t>(raw)
                         : to == TypeId::Int      ? static_cast<std::int32_t>(raw)
                                                  : static_cast<std::int64_t>(raw);
        if (to == TypeId::Bit) n = raw != 0;
        return Value{n};
    }
    }
}

// ---- approximate numbers -------------------------------------------

// strtod's subset that SQL Server accepts: [sign] digits [. digits]
// [e [sign] digits]; blank text is 0.
Parse parseFloat(std::string_view text, double& out) {
    text = trimBlanks(text);
    out = 0;
    if (text.empty()) return Parse::Ok;
    // DIGITS counts digits on both sides of the point, so "." or "-" alone, or "e5", is a syntax
    // error while ".5" and "5." are accepted.
    std::size_t i = 0, digits = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) ++digits;
    if (digits == 0) return Parse::Syntax;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t start = i;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        }
        // An exponent marker needs at least one digit after its optional sign; "1e" and "1e+" are
        // rejected.
        if (i == start) return Parse::Syntax;
    }
    // Anything left after the grammar, such as "1.2.3" or "12abc", is a syntax error rather than a
    // partial parse.
    if (i != text.size()) return Parse::Syntax;
    // strtod runs only after the text matched the grammar above, so it reads all of it; a value
    // past double's range returns infinity and is reported as overflow.
    out = std::strtod(std::string(text).c_str(), nullptr);
    return std::isinf(out) ? Parse::Overflow : Parse::Ok;
}

// Any numeric, datetime or string source to float/real; 8114 for text
// that is no number, 8115 past real's range.
Result<Value> toFloat(const Value& v, const Conversion& c) {
    double d = 0;
    switch (familyOf(c.from.id)) {
    case Flt:
    case Intg:
    case Dec:
    case Mon:
    case Dt: d = doubleOf(v, c.from.id); break;
    case Chr:
    case NChr:
    case Txt:
    case NTxt: {
        Parse p = parseFloat(std::get<Text>(v).utf8, d);
        if (p == Parse::Syntax) return errors::convertingDataType(c.fromName(), "float");
        if (p == Parse::Overflow) return errors::arithmeticOverflow("expression", c.toName());
        break;
    }
    // Binary, uniqueidentifier and the other families reach this error (explicitNotAllowed) rather
    // than a conversion.
    default: return errors::explicitNotAllowed(c.fromName(), c.toName());
    }
    if (c.to.id == TypeId::Real) {
        // Range is tested before narrowing so values past float's maximum raise 8115 instead of
        // becoming infinity; narrowing then drops the digits real cannot hold while the Value
        // stays a double.
        if (std::fabs(d) > FLT_MAX) return errors::arithmeticOverflow("expression", "real");
        d = static_cast<float>(d);
    }
    return Value{d};
}

// ---- decimal and money -----------------------------------------------

// D in 17 significant digits as an exact decimal.
std::optional<decimal::Parsed> exactOfDouble(double d) {
    char buffer[64];
    // "%.17f" prints 17 digits after the point. At 1e17 and above the fractional digits carry no
    // meaning and would widen the text, so the whole number is printed instead.
    std::snprintf(buffer, sizeof buffer, "%.17f", d);
    if (std::fabs(d) >= 1e17) std::snprintf(buffer, sizeof buffer, "%.0f", d);
    return decimal::parse(buffer);
}

// Any numeric, datetime or string source to decimal(p,s), rounded half away
// from zero; 8114 for text that is no number, 8115 for too many digits.
Result<Value> toDecimal(const Value& v, const Conversion& c) {
    int precision = c.to.precision, scale = c.to.scale;
    std::string_view source = c.fromName();
    Exact e;
    switch (familyOf(c.from.id)) {
    case Intg:
    case Dec:
    case Mon: e = exactOf(v, c.from.id); break;
    case Flt:
    case Dt: {
        auto p = exactOfDouble(doubleOf(v, c.from.id));
        // A failed parse or an unscaled value too large for Int is reported as overflow of the
        // source into numeric.
        if (!p || p->overflow) return errors::arithmeticOverflow(source, "numeric");
        e = {p->unscaled, p->scale};
        break;
    }
    case Chr:
    case NChr:
    case Txt:
    case NTxt: {
        auto p = decimal::parse(std::get<Text>(v).utf8);
        if (!p) return errors::convertingDataType(source, "numeric");
        if (p->overflow) return errors::arithmeticOverflow(source, "numeric");
        e = {p->unscaled, p->scale};
        break;
    }
    default: return unsupported(source, c.toName());
    }
    // Overflow from a decimal source names "numeric" whatever its declared name; other sources
    // keep their own type name.
    if (familyOf(c.from.id) == Dec) source = "numeric";
    auto scaled = decimal::rescale(e.unscaled, e.scale, scale);
    // A value fits when its digits at the target scale number no more than PRECISION; example:
    // 123.456 into decimal(4,2) rescales to 12346, five digits, and fails.
    if (!scaled || !decimal::fits(*scaled, precision)) return errors::arithmeticOverflow(source, "numeric");
    return Value{Decimal{*scaled, static_cast<std::uint8_t>(scale)}};
}

// "$1,234.50", "-12", "¥3": money text with an optional currency symbol and
// digit grouping commas; blank text is 0.
std::optional<decimal::Parsed> parseMoney(std::string_view text) {
    text = trimBlanks(text);
    std::string cleaned;
    for (std::string_view symbol : {"$", "\xC2\xA5", "\xE2\x82\xAC", "\xC2\xA3", "\xEF\xBF\xA5"}) {
        std::size_t at = text.find(symbol);
        // A currency symbol counts only at the start or right after one sign, so "-$5" becomes
        // "-5" while "5$" is left to fail in decimal::parse.
        if (at != std::string_view::npos && (at == 0 || (at == 1 && (text[0] == '-' || text[0] == '+')))) {
            cleaned = std::string(text.substr(0, at)) + std::string(text.substr(at + symbol.size()));
            text = cleaned;
            break;
        }
    }
    std::string digits;
    // Blanks between the symbol and the digits are trimmed again, and every comma is dropped
    // wherever it stands, so "1,2,3" reads as 123.
    for (char ch : trimBlanks(text))
        if (ch != ',') digits += ch;
    // Blank text, or text of only a symbol and commas, gives a default Parsed instead of a syntax
    // error.
    if (digits.empty()) return decimal::Parsed{};
    return decimal::parse(digits);
}

// Any numeric, datetime, string or binary source to money/smallmoney,
// rounded to 1/10000; 235/293 for bad text, 8115 past the range.
Result<Value> toMoney(const Value& v, const Conversion& c) {
    bool small = c.to.id == TypeId::SmallMoney;
    auto overflow = [&] { return errors::arithmeticOverflow("expression", c.toName()); };
    std::optional<Int> units;
    switch (familyOf(c.from.id)) {
    case Intg:
    case Dec:
    case Mon: {
        Exact e = exactOf(v, c.from.id);
        units = decimal::rescale(e.unscaled, e.scale, 4);
        break;
    }
    case Flt:
    case Dt: {
        // Rounds to the nearest ten-thousandth; the guard also rejects NaN and keeps the cast to
        // Int within int64.
        double u = std::round(doubleOf(v, c.from.id) * 10000.0);
        if (!(std::fabs(u) < 9.2233720368547758e18)) return overflow();
        units = static_cast<Int>(u);
        break;
    }
    case Chr:
    case NChr:
    case Txt:
    case NTxt: {
        auto p = parseMoney(std::get<Text>(v).utf8);
        // moneySyntax picks its message number from SMALL.
        if (!p) return errors::moneySyntax(small);
        if (p->overflow) return overflow();
        units = decimal::rescale(p->unscaled, p->scale, 4);
        break;
    }
    default: {
        const std::string& data = std::get<Bytes>(v).data;
        std::uint64_t raw = fromBigEndian(data, small ? 4 : 8);
        // Binary sources take their rightmost 4 or 8 bytes as raw units, with no range check
        // against smallmoney's limits.
        return Value{Money{small ? static_cast<std::int32_t>(raw) : static_cast<std::int64_t>(raw)}};
    }
    }
    // Units are 1/10000, so smallmoney spans int32 units, -214748.3648 to 214748.3647, and money
    // int64 units.
    Int limit = small ? Int{INT32_MAX} : Int{INT64_MAX};
    if (!units || *units > limit || *units < -limit - 1) return overflow();
    return Value{Money{static_cast<std::int64_t>(*units)}};
}

// ---- datetime -------------------------------------------------------

DateFormat inputFormat(const ConversionSettings& s) {
    // Only the style's last two digits matter, so 103 reads as 3 (day first); styles that do not
    // fix an order fall back to the session's DATEFORMAT.
    switch (s.style % 100) {
    case 1:
    case 10: return DateFormat::Mdy;
    case 3:
    case 4:
    case 5: return DateFormat::Dmy;
    case 2:
    case 11: return DateFormat::Ymd;
    default: return s.dateFormat;
    }
}

// Strings parse under DATEFORMAT or CONVERT's style; numbers count days
// from 1900-01-01 (8115 out of range); binaries hold days and ticks.
Result<Value> toDateTime(const Value& v, const Conversion& c) {
    bool small = c.to.id == TypeId::SmallDateTime;
    switch (familyOf(c.from.id)) {
    case Mom: {
        Moment m = std::get<Moment>(v);
        // A time value has no date, so it is placed on 1900-01-01 before it becomes a datetime.
        if (c.from.id == TypeId::Time) m.days = momentDaysOf1900();
        auto r = dateTimeOf(m, small, c.fromName());
        if (!r) return r.error();
        return Value{r.value()};
    }
    case Dt: {
        const auto& dt = std::get<DateTime>(v);
        if (!small) return Value{dt};
        // Narrowing to smalldatetime rebuilds from civil parts with the small flag, so range and
        // precision follow smalldatetime's rules.
        auto r = fromCivil(toCivil(dt), true, c.fromName());
        if (!r) return r.error();
        return Value{r.value()};
    }
    case Chr:
    case NChr:
    case Txt:
    case NTxt: {
        auto r = parseDateTime(std::get<Text>(v).utf8, small, inputFormat(c.settings), c.fromName());
        if (!r) return r.error();
        return Value{r.value()};
    }
    case Bin:
    case Ts:
    case Img: {
        const std::string& data = std::get<Bytes>(v).data;
        if (small) {
            std::uint64_t raw = fromBigEndian(data, 4);
            return Value{
                DateTime{static_cast<std::int32_t>(raw >> 16), static_cast<std::uint32_t>(raw & 0xFFFF) * 60 * 300}};
        }
        std::uint64_t raw = fromBigEndian(data, 8);
        // datetime's eight bytes hold signed days in the high 32 bits and ticks in the low 32.
        return Value{DateTime{static_cast<std::int32_t>(raw >> 32), static_cast<std::uint32_t>(raw)}};
    }
    default: {
        double d = doubleOf(v, c.from.id);
        double days = std::floor(d);
        auto overflow = [&] { return errors::arithmeticOverflow("expression", c.toName()); };
        // The whole-day part must lie between 1753-01-01 and 9999-12-31 as day numbers from
        // 1900-01-01; the negated test also rejects NaN.
        if (!(days >= daysFromCivil(1753, 1, 1) && days <= daysFromCivil(9999, 12, 31))) return overflow();
        double ticks = std::round((d - days) * kTicksPerDay);
        DateTime dt{static_cast<std::int32_t>(days), static_cast<std::uint32_t>(ticks)};
        // Rounding the fraction can reach a full day; example: 5.9999999999 rounds to kTicksPerDay
        // ticks and is carried to day 6 at tick 0.
        if (dt.ticks >= kTicksPerDay) dt = {dt.days + 1, dt.ticks - kTicksPerDay};
        if (!small) return Value{dt};
        auto r = fromCivil(toCivil(dt), true, "datetime");
        if (!r) return overflow();
        return Value{r.value()};
    }
    }
}

// ---- text forms -----------------------------------------------------

// SQL Server writes exponents with three digits: "1.23457e+008".
std::string widenExponent(std::string s) {
    std::size_t e = s.find('e');
    if (e == std::string::npos) return s;
    // Skips the 'e' and its sign and left-pads the digits to three; example: "1.23457e+08" becomes
    // "1.23457e+008". Exponents already three digits long are unchanged.
    std::string exponent = s.substr(e + 2);
    if (exponent.size() < 3) exponent = std::string(3 - exponent.size(), '0') + exponent;
    return s.substr(0, e + 2) + exponent;
}

// Style 0: six significant digits as %g; 1 and 2: 8 and 16 digits in
// scientific notation.
std::string floatText(double d, int style) {
    char buffer[64];
    if (style == 1 || style == 2)
        std::snprintf(buffer, sizeof buffer, "%.*e", style == 1 ? 7 : 15, d);
    else
        std::snprintf(buffer, sizeof buffer, "%.6g", d);
    return widenExponent(buffer);
}

std::string moneyText(std::int64_t units, int style) {
    // Style 2 keeps all four decimals; styles 0 and 1 rescale the units to two decimal places
    // first.
    if (style == 2) return decimal::toText(units, 4);
    std::string text = decimal::toText(*decimal::rescale(units, 4, 2), 2);
    if (style == 1) {
        std::size_t start = text[0] == '-' ? 1 : 0;
        // Inserts commas every three digits leftwards from the point; example: "1234567.89" gets
        // one at index 4, then 1, giving "1,234,567.89". Starting past a minus sign keeps
        // "-123.00" free of a comma.
        for (int at = static_cast<int>(text.find('.')) - 3; at > static_cast<int>(start); at -= 3)
            text.insert(static_cast<std::size_t>(at), ",");
    }
    return text;
}

std::string guidText(std::string_view b) {
    // Index -1 writes a dash; the first three groups print their bytes in reverse (3..0, 5 4, 7 6)
    // and the last two in stored order, the inverse of toGuid's kOrder.
    static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (int i : kOrder) {
        if (i < 0) {
            out += '-';
            continue;
        }
        char hex[3];
        // Indexes up to 15 without a size check, so B must hold at least 16 bytes.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(b[static_cast<std::size_t>(i)]));
        out += hex;
    }
    return out;
}

std::string hexText(std::string_view b, bool prefix) {
    // Upper-case hex digits, with "0x" only when PREFIX is set (style 1).
    std::string out = prefix ? "0x" : "";
    for (char ch : b) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(ch));
        out += hex;
    }
    return out;
}

// The text form of a non-string source, as CAST/CONVERT to a string type
// writes it, and whether it is a number (numbers that do not fit do not
// truncate).
struct SourceText {
    std::string utf8;
    bool number = false;
    // Used only when NUMBER is true and the text does not fit the target; decimal passes
    // "numeric", floats "float", integers and money "expression".
    std::string_view overflowSource;  // 8115's source word for numbers
};

// Non-numbers have no overflow source, so fitString truncates them instead of raising 8115.
SourceText plain(std::string utf8) { return SourceText{std::move(utf8), false, {}}; }

Result<SourceText> sourceText(const Value& v, const Conversion& c, bool unicodeTarget) {
    int style = c.settings.style;
    switch (familyOf(c.from.id)) {
    case Intg: return SourceText{std::to_string(std::get<std::int64_t>(v)), true, "expression"};
    case Dec: {
        const auto& d = std::get<Decimal>(v);
        return SourceText{decimal::toText(d.unscaled, d.scale), true, "numeric"};
    }
    case Mon: return SourceText{moneyText(std::get<Money>(v).units, style), true, "expression"};
    case Flt: {
        double d = std::get<double>(v);
        return SourceText{floatText(d, style), true, "float"};
    }
    case Dt: {
        auto text = formatDateTime(std::get<DateTime>(v), style);
        // formatDateTime returns nothing for a style it does not support, reported here as error
        // 281.
        if (!text)
            return SqlError{281, 16, 1,
                            std::to_string(style) +
                                " is not a valid style number when converting from datetime to a character string."};
        return plain(*text);
    }
    case Guid: return plain(guidText(std::get<Bytes>(v).data));
    case Mom: {
        auto text = formatMoment(std::get<Moment>(v), c.from, style);
        if (!text)
            return SqlError{281, 16, 1,
                            std::to_string(style) + " is not a valid style number when converting from " +
                                std::string(c.fromName()) + " to a character string."};
        return plain(*text);
    }
    case Chr:
    case Txt:
    case NChr:
    case NTxt:
    case Xml: return plain(std::get<Text>(v).utf8);
    default: {
        const std::string& data = std::get<Bytes>(v).data;
        // Binary sources print as hex under styles 1 and 2; otherwise their bytes are read as
        // text, UTF-16LE for nchar targets and the session code page for char.
        if (style == 1 || style == 2) return plain(hexText(data, style == 1));
        if (unicodeTarget) return plain(utf16leToUtf8(data));
        return plain(fromCodePage(data, c.settings.codePage));
    }
    }
}

// Byte length of the character starting at LEAD in a double-byte code page.
std::size_t codePageCharLength(unsigned char lead, int codePage) {
    switch (codePage) {
    // Lead-byte ranges of the double-byte code pages; a lead byte in range marks a two-byte
    // character, every other byte a one-byte character.
    case 932: return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    case 936:
    case 949:
    case 950: return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    default: return 1;
    }
}

// True also for an empty string, so cutting nothing counts as dropping only blanks.
bool onlyBlanks(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// TEXT cut or padded to the target char/varchar/nchar/nvarchar length.
Result<Value> fitString(std::string utf8, const Conversion& c, const SourceText& source) {
    bool unicode = isNCharType(c.to.id);
    bool fromUnicodeOrBinary =
        isNCharType(c.from.id) || isBinaryType(c.from.id) || c.from.id == TypeId::UniqueIdentifier;
    int codePage = c.settings.codePage;
    // Long targets are never cut or padded. Non-ASCII text bound for a char (max) type from a
    // unicode or binary source goes through toCodePage and back, so it ends up as the code page
    // encodes it.
    if (isLongType(c.to)) {
        if (!unicode && fromUnicodeOrBinary && !isAscii(utf8))
            utf8 = fromCodePage(toCodePage(utf8, codePage), codePage);
        return Value{Text{std::move(utf8)}};
    }
    std::size_t n = static_cast<std::size_t>(c.to.length);
    // Units: code-page bytes for char types, UTF-16 code units for nchar types.
    std::string units = unicode ? utf8ToUtf16le(utf8) : isAscii(utf8) ? utf8 : toCodePage(utf8, codePage);
    std::size_t unit = unicode ? 2 : 1;
    // Example: an int 12345 into varchar(3) gives "*", but the same number into nvarchar(3), or
    // money or decimal or float into any too-short string, raises 8115.
    if (units.size() > n * unit) {
        if (source.number) {
            if (unicode || source.overflowSource != "expression" || familyOf(c.from.id) == Mon)
                return errors::arithmeticOverflow(source.overflowSource, c.toName());
            return Value{Text{"*"}};
        }
        if (c.from.id == TypeId::UniqueIdentifier)
            return SqlError{
                8170, 16, 2,
                "Insufficient result space to convert uniqueidentifier value to " + std::string(c.toName()) + "."};
        std::size_t cut = 0;
        if (unicode) {
            cut = n * 2;
            unsigned hi = static_cast<unsigned char>(units[cut - 1]);
            // In UTF-16LE the high byte of a unit is its second byte; 0xD8 to 0xDB there marks a
            // high surrogate, which is dropped with its unit so half a pair is never kept.
            if (hi >= 0xD8 && hi <= 0xDB) cut -= 2;  // never split a surrogate pair
        } else {
            // Walks whole characters so a two-byte code-page character is never split; a character
            // that would end past N is dropped entirely.
            while (cut < units.size()) {
                std::size_t len = codePageCharLength(static_cast<unsigned char>(units[cut]), codePage);
                if (cut + len > n) break;
                cut += len;
            }
        }
        std::string_view dropped = std::string_view(units).substr(cut);
        bool blanks =
            unicode ? utf16leToUtf8(dropped).find_first_not_of(' ') == std::string::npos : onlyBlanks(dropped);
        // Only Assignment mode rejects a cut that drops non-blank characters (stringTruncated);
        // CAST and CONVERT cut silently, and trailing blanks may always be dropped.
        if (c.mode == ConversionMode::Assignment && !blanks) return errors::stringTruncated();
        units.resize(cut);
    }
    if (isFixedLength(c.to.id)) {
        std::size_t have = units.size() / unit;
        // Fixed-length targets are padded with spaces, two bytes per space in UTF-16LE, until N
        // units are filled.
        for (; have < n; ++have) units += unicode ? std::string(" \0", 2) : std::string(" ");
    }
    if (unicode) return Value{Text{utf16leToUtf8(units)}};
    // ASCII bytes are already valid UTF-8, so the code-page decode is skipped.
    if (isAscii(units)) return Value{Text{std::move(units)}};
    return Value{Text{fromCodePage(units, codePage)}};
}

// Any source to a char or nchar type: its text form fitted to the target.
Result<Value> toString(const Value& v, const Conversion& c) {
    // The text form is chosen by the target's unicode-ness so binary sources decode as UTF-16LE
    // for nchar targets and as code-page bytes for char.
    auto source = sourceText(v, c, isNCharType(c.to.id));
    if (!source) return source.error();
    std::string utf8 = source.value().utf8;
    return fitString(std::move(utf8), c, source.value());
}

// ---- binary ---------------------------------------------------------

std::optional<std::string> parseHex(std::string_view text, bool prefixed) {
    if (prefixed) {
        // With PREFIX the text must start with "0x" or "0X"; an empty digit string after it yields
        // empty bytes.
        if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
        text.remove_prefix(2);
    }
    // Odd lengths are rejected, never padded with a leading zero.
    if (text.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char h) -> int {
            if (h >= '0' && h <= '9') return h - '0';
            if (h >= 'a' && h <= 'f') return h - 'a' + 10;
            if (h >= 'A' && h <= 'F') return h - 'A' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// The IEEE-754 bits, in big-endian byte order; a real source is narrowed to float first so it
// yields four bytes.
std::string doubleBytes(double d, bool real) {
    if (real) {
        float f = static_cast<float>(d);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bigEndian(bits, 4);
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bigEndian(bits, 8);
}

// Strings give their code-page (or UTF-16LE) bytes and are cut or padded on
// the right (8152 when Assignment cuts); numbers give their big-endian image
// and keep its rightmost bytes.
Result<Value> toBinary(const Value& v, const Conversion& c) {
    std::string data;
    // Numeric images are cut from the left and padded in front; strings and binaries are cut and
    // padded on the right.
    bool numberImage = true;  // numbers keep their rightmost bytes
    switch (familyOf(c.from.id)) {
    case Intg: data = bigEndian(static_cast<std::uint64_t>(std::get<std::int64_t>(v)), integerWidth(c.from.id)); break;
    case Mon:
        data = bigEndian(static_cast<std::uint64_t>(std::get<Money>(v).units), c.from.id == TypeId::SmallMoney ? 4 : 8);
        break;
    case Flt: data = doubleBytes(std::get<double>(v), c.from.id == TypeId::Real); break;
    case Dt: {
        const auto& dt = std::get<DateTime>(v);
        if (c.from.id == TypeId::SmallDateTime)
            data = bigEndian((static_cast<std::uint64_t>(dt.days) << 16) | (dt.ticks / 300 / 60), 4);
        else
            data = bigEndian((static_cast<std::uint64_t>(static_cast<std::uint32_t>(dt.days)) << 32) | dt.ticks, 8);
        break;
    }
    case Dec: return unsupported(c.fromName(), c.toName());
    case Chr:
    case NChr:
    case Txt:
    case NTxt: {
        numberImage = false;
        const std::string& text = std::get<Text>(v).utf8;
        int style = c.settings.style;
        if (style == 1 || style == 2) {
            auto bytes = parseHex(text, style == 1);
            if (!bytes) return errors::conversionFailed(c.fromName(), text, c.toName());
            data = *bytes;
        } else {
            // nchar sources give UTF-16LE bytes and char sources their code-page bytes, so N'A' is
            // two bytes and 'A' one.
            data = isNCharType(c.from.id) ? utf8ToUtf16le(text) : toCodePage(text, c.settings.codePage);
        }
        break;
    }
    default:
        numberImage = false;
        data = std::get<Bytes>(v).data;
        break;
    }
    if (isLongType(c.to)) return Value{Bytes{std::move(data)}};
    // timestamp is always eight bytes wide; other targets use their declared length.
    std::size_t n = c.to.id == TypeId::Timestamp ? 8 : static_cast<std::size_t>(c.to.length);
    bool fixed = c.to.id == TypeId::Binary || c.to.id == TypeId::Timestamp;
    if (numberImage) {
        // Example: int 258 has the image 00 00 01 02; into binary(2) it keeps 01 02, and into
        // binary(6) it becomes 00 00 00 00 01 02.
        if (data.size() > n) data = data.substr(data.size() - n);
        if (fixed && data.size() < n) data.insert(0, n - data.size(), '\0');
        return Value{Bytes{std::move(data)}};
    }
    if (data.size() > n) {
        // Only Assignment mode rejects a right cut of strings or binaries; CAST and CONVERT drop
        // the excess bytes.
        if (c.mode == ConversionMode::Assignment) return errors::stringTruncated();
        data.resize(n);
    }
    if (fixed) data.resize(n, '\0');
    return Value{Bytes{std::move(data)}};
}

// ---- date, time, datetime2, datetimeoffset -------------------------

// Strings parse under DATEFORMAT (241); datetime and the other moments keep
// the parts the target holds.
Result<Value> toMoment(const Value& v, const Conversion& c) {
    Moment m;
    switch (familyOf(c.from.id)) {
    case Dt: m = momentOf(std::get<DateTime>(v)); break;
    case Mom: m = std::get<Moment>(v); break;
    default: {
        // Text parses straight into the target type and skips the fitMoment step below.
        auto parsed = parseMoment(std::get<Text>(v).utf8, c.to, inputFormat(c.settings));
        if (!parsed) return parsed.error();
        return Value{parsed.value()};
    }
    }
    // A time source gets the date 1900-01-01 when the target holds a date part.
    if (c.from.id == TypeId::Time) m.days = momentDaysOf1900();
    // fitMoment reduces M to the parts and precision the target declares, or returns its error.
    auto fitted = fitMoment(m, c.to);
    if (!fitted) return fitted.error();
    return Value{fitted.value()};
}

// ---- uniqueidentifier ---------------------------------------------

// 36-character text (braces allowed, anything after it ignored) or 16
// bytes to uniqueidentifier's wire order; 8169 for other text.
Result<Value> toGuid(const Value& v, const Conversion& c) {
    if (!isStringType(c.from.id)) {
        std::string data = std::get<Bytes>(v).data;
        // Non-text sources are cut or zero-padded on the right to exactly 16 bytes.
        data.resize(16, '\0');
        return Value{Bytes{std::move(data)}};
    }
    std::string_view text = trimBlanks(std::get<Text>(v).utf8);
    if (!text.empty() && text[0] == '{') {
        // With braces, the closing brace must be at index 37 right after 36 characters; the inner
        // 36 are then checked like unbraced text.
        if (text.size() < 38 || text[37] != '}') return errors::guidFromString();
        text = text.substr(1, 36);
    }
    if (text.size() < 36) return errors::guidFromString();
    text = text.substr(0, 36);  // SQL Server ignores what follows
    std::string hex;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Dashes must appear at indexes 8, 13, 18 and 23 and nowhere else; the other 32 characters
        // must be hex digits.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-')) return errors::guidFromString();
        if (!dash) hex += text[i];
    }
    auto bytes = parseHex(hex, false);
    if (!bytes) return errors::guidFromString();
    static constexpr int kOrder[] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string wire(16, '\0');
    // Text byte i goes to wire position kOrder[i], which reverses the first three groups; guidText
    // undoes this when printing.
    for (std::size_t i = 0; i < 16; ++i) wire[static_cast<std::size_t>(kOrder[i])] = (*bytes)[i];
    return Value{Bytes{std::move(wire)}};
}

// An xml value of text or bytes: an xml value is already in the stored
// form, others are parsed into it.
Result<Value> toXml(const Value& value, const SqlType& from) {
    const std::string_view text =
        std::holds_alternative<Text>(value) ? std::get<Text>(value).utf8 : std::get<Bytes>(value).data;
    // An xml source is copied as stored; text and binary sources go through normalizeXml, whose
    // error is returned as is.
    if (from.id == TypeId::Xml) return Value{Text{std::string(text)}};
    Result<std::string> normalized = normalizeXml(text);
    if (!normalized) return normalized.error();
    return Value{Text{std::move(normalized).value()}};
}

// Throws when V does not hold the alternative TYPE's values use.
void expectAlternative(const Value& v, const SqlType& type) {
    bool ok = false;
    switch (familyOf(type.id)) {
    case Intg: ok = std::holds_alternative<std::int64_t>(v); break;
    case Flt: ok = std::holds_alternative<double>(v); break;
    case Mon: ok = std::holds_alternative<Money>(v); break;
    case Dec: ok = std::holds_alternative<Decimal>(v); break;
    case Dt: ok = std::holds_alternative<DateTime>(v); break;
    case Mom: ok = std::holds_alternative<Moment>(v); break;
    case Chr:
    case NChr:
    case Txt:
    case NTxt:
    case Xml: ok = std::holds_alternative<Text>(v); break;
    default: ok = std::holds_alternative<Bytes>(v); break;
    }
    // A mismatch is a programming error inside the engine, not an SQL error, so it throws instead
    // of returning a Result.
    if (!ok) throw std::logic_error("value does not match its type " + typeDeclaration(type));
}

}  // namespace

std::optional<SqlError> checkConversion(const SqlType& from, const SqlType& to, ConversionMode mode) {
    // kChart is indexed by source family, then target family. date and time share a family, so the
    // pair between them is refused here by hand.
    char rule = kChart[familyOf(from.id)][familyOf(to.id)];
    const bool dateAndTime =
        (from.id == TypeId::Date && to.id == TypeId::Time) || (from.id == TypeId::Time && to.id == TypeId::Date);
    if (dateAndTime) rule = 'X';
    std::string_view f = typeName(from.id), t = typeName(to.id);
    if (rule == 'X') {
        // Refused pairs give explicitNotAllowed under CAST and CONVERT, and an operand type clash
        // in the implicit and assignment modes.
        if (mode == ConversionMode::Explicit) return errors::explicitNotAllowed(f, t);
        return errors::operandTypeClash(f, t);
    }
    // 'E' pairs pass only in Explicit mode; 'I' pairs pass in every mode.
    if (rule == 'E' && mode != ConversionMode::Explicit) return errors::implicitNotAllowed(f, t);
    return std::nullopt;
}

Result<Value> convert(const Value& value, const SqlType& from, const SqlType& to, ConversionMode mode,
                      const ConversionSettings& settings) {
    // NULL converts to NULL before the chart check, so even refused pairs accept NULL.
    if (isNull(value)) return Value{Null{}};
    if (auto refused = checkConversion(from, to, mode)) return *refused;
    // The check comes before dispatch so the std::get calls in the to* routines see the
    // alternative they expect.
    expectAlternative(value, from);
    Conversion c{from, to, mode, settings};
    // Text and ntext targets go through toString too; fitString sees them as long types and leaves
    // them uncut.
    switch (familyOf(to.id)) {
    case Intg: return toInteger(value, c);
    case Flt: return toFloat(value, c);
    case Dec: return toDecimal(value, c);
    case Mon: return toMoney(value, c);
    case Dt: return toDateTime(value, c);
    case Mom: return toMoment(value, c);
    case Xml: return toXml(value, from);
    case Chr:
    case NChr:
    case Txt:
    case NTxt: return toString(value, c);
    case Guid: return toGuid(value, c);
    default: return toBinary(value, c);
    }
}

// Returns the text a non-NULL value would give converted to a string: ntext is used as the target
// so nothing is cut or padded, settings keep their defaults except the code page, and both NULL
// and a formatting error give an empty string.
std::string valueText(const Value& value, const SqlType& type, int codePage) {
    if (isNull(value)) return "";
    expectAlternative(value, type);
    SqlType target{TypeId::NText, 0, 0, 0};
    ConversionSettings settings;
    settings.codePage = codePage;
    Conversion c{type, target, ConversionMode::Explicit, settings};
    auto text = sourceText(value, c, isNCharType(type.id));
    return text ? text.value().utf8 : "";
}

}  // namespace orvo::sandbox
