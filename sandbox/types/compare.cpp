/*
 * Orders SQL values for comparison operators and works out common types. textSortKey turns text
 * into a byte string whose plain byte order follows the collation. The key has a primary-weight
 * section, then accent marks, then case marks for case-sensitive collations. So characters differ
 * first by base character, then by accent, then by case. comparisonType and unionType choose the
 * common type by precedence after an implicit conversion check. compareValues calls comparisonType
 * and converts only an operand outside the common type's family. It then dispatches on that type
 * to a text, GUID, binary, moment, datetime, float or exact comparison, each returning -1, 0 or 1.
 */
#include "sandbox/types/compare.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sandbox/types/codepage.h"
#include "sandbox/types/decimal_math.h"
#include "sandbox/types/messages.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox {
namespace {

// Either bit being set in the packed info makes textSortKey compare the trimmed UTF-8 bytes as
// they are.
constexpr std::uint32_t kBinaryFlags = (1u << 24) | (1u << 25);

// Weight classes, lowest first: what sorts before what under a non-binary
// collation.
enum WeightClass : std::uint8_t {
    // The class is the first byte of every weight, so under a non-binary collation every symbol
    // sorts before every digit, every digit before every letter, and so on.
    kSymbol = 1,
    kDigit = 2,
    kLetter = 3,
    kCodePageChar = 4,  // a double-byte character of the collation's code page
    kOther = 5,
};

// The C.UTF-8 character classes, created once; the _l functions with an
// explicit locale do not depend on the process locale.
locale_t unicodeLocale() {
    // newlocale returns a null locale when C.UTF-8 is unavailable. In that case foldCase leaves
    // non-ASCII characters unchanged and isAlphabetic rejects them.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return utf8;
}

wint_t foldCase(wint_t c) {
    // ASCII is folded by hand without the locale.
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    return unicodeLocale() ? towlower_l(c, unicodeLocale()) : c;
}

// Letters of the alphabetic scripts (Latin, Greek, Cyrillic, ...), which
// fold case; CJK ideographs are not among them.
bool isAlphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Code points at or above U+2E80 never count as alphabetic, whatever the locale says.
    return c < 0x2E80 && unicodeLocale() && iswalpha_l(static_cast<wint_t>(c), unicodeLocale());
}

// A character counts as upper case only when lower-casing changes it; characters without case
// count as lower.
bool isUpper(wint_t c) { return foldCase(c) != c; }

// Base letter and accent number of the Latin-1 letters U+00C0..U+00FF, so
// that "é" sorts with "e" and after it. 0 where the character stands alone.
struct Decomposed {
    char32_t base;
    std::uint8_t accent;
};

// Characters outside U+00C0..U+00FF, and those whose table accent is 0, come back unchanged with
// accent 0.
Decomposed decompose(char32_t c) {
    static constexpr char kBase[] =
        "AAAAAAACEEEEIIII"
        "DNOOOOO*OUUUUYTs"
        "aaaaaaaceeeeiiii"
        "dnooooo/ouuuuyty";
    static constexpr std::uint8_t kAccent[] = {1, 2, 3,  4, 5, 6, 7, 8, 1,  2,  3, 5, 1,  2, 3, 5, 9, 4, 1,  2, 3, 4,
                                               5, 0, 10, 1, 2, 3, 5, 2, 11, 12, 1, 2, 3,  4, 5, 6, 7, 8, 1,  2, 3, 5,
                                               1, 2, 3,  5, 9, 4, 1, 2, 3,  4,  5, 0, 10, 1, 2, 3, 5, 2, 11, 5};
    if (c < 0xC0 || c > 0xFF) return {c, 0};
    std::size_t i = c - 0xC0;
    if (kAccent[i] == 0) return {c, 0};
    return {static_cast<char32_t>(static_cast<unsigned char>(kBase[i])), kAccent[i]};
}

// Each weight is four bytes: the class, then the low 24 bits of the value, high byte first. Byte
// order therefore matches numeric order within a class.
void appendWeight(std::string& key, std::uint8_t weightClass, std::uint32_t value) {
    key += static_cast<char>(weightClass);
    key += static_cast<char>((value >> 16) & 0xFF);
    key += static_cast<char>((value >> 8) & 0xFF);
    key += static_cast<char>(value & 0xFF);
}

// Trailing spaces never count, so 'a' and 'a  ' get the same key.
std::string_view dropTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool isDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

}  // namespace

// The key is primary weights, '\0', accent marks, '\0', then case marks. Each weight starts with a
// class byte of at least 1, and each mark is at least 1, so a section that ends early sorts below
// one that goes on.
std::string textSortKey(std::string_view utf8, const Collation& collation) {
    utf8 = dropTrailingBlanks(utf8);
    // Binary collations still drop trailing blanks before comparing bytes.
    if (collation.info & kBinaryFlags) return std::string(utf8);
    // The code-page bytes walk beside the characters: a character that the
    // code page holds in two bytes weighs by those bytes (pinyin order for
    // GB2312's first level under code page 936).
    bool doubleByte = isDoubleByteCodePage(collation.codePage);
    // The whole text is converted once, and the cursor at walks these bytes alongside the
    // characters.
    std::string bytes = doubleByte ? toCodePage(utf8, collation.codePage) : std::string();
    std::size_t at = 0;
    std::string primary, accents, cases;
    for (std::string_view rest = utf8; !rest.empty();) {
        char32_t cp = nextCodePoint(rest);
        // Example: U+FF21 minus 0xFEE0 is 0x41, so a full-width A weighs like 'A'.
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;  // width-insensitive: full-width ASCII
        std::uint32_t codeBytes = 0;
        if (doubleByte) {
            // A non-ASCII character whose code-page bytes start at 0x81 or above is taken as a
            // two-byte character; any other character advances the cursor by one byte.
            auto lead = static_cast<unsigned char>(at < bytes.size() ? bytes[at] : 0);
            if (cp >= 0x80 && lead >= 0x81 && at + 1 < bytes.size()) {
                codeBytes = (static_cast<std::uint32_t>(lead) << 8) | static_cast<unsigned char>(bytes[at + 1]);
                at += 2;
            } else {
                at += 1;
            }
        }
        Decomposed d = decompose(cp);
        // Digits weigh by code point. Letters weigh by their folded base, so 'É', 'é' and 'e'
        // share a primary weight. Characters with a two-byte code-page form weigh by those bytes,
        // ASCII and U+2000..U+2E7F symbols by code point, and everything else falls into the last
        // class.
        if (cp >= '0' && cp <= '9')
            appendWeight(primary, kDigit, cp);
        else if (isAlphabetic(d.base))
            appendWeight(primary, kLetter, static_cast<std::uint32_t>(foldCase(d.base)));
        else if (codeBytes != 0)
            appendWeight(primary, kCodePageChar, codeBytes);
        else if (cp < 0x80 || (cp >= 0x2000 && cp < 0x2E80))
            appendWeight(primary, kSymbol, cp);
        else
            appendWeight(primary, kOther, cp);
        // The accent is stored plus one, so an unaccented character writes 1, never the '\0'
        // separator.
        accents += static_cast<char>(d.accent + 1);
        // Under a case-sensitive collation, lower case (1) sorts before upper case (2) once
        // primaries and accents tie.
        if (!collation.caseInsensitive) cases += static_cast<char>(isUpper(d.base) ? 2 : 1);
    }
    return primary + '\0' + accents + '\0' + cases;
}

int compareText(std::string_view a, std::string_view b, const Collation& collation) {
    // Both keys are rebuilt on every call, and the byte comparison is reduced to -1, 0 or 1.
    int c = textSortKey(a, collation).compare(textSortKey(b, collation));
    return (c > 0) - (c < 0);
}

// Returns the winning type unchanged; ties go to the left operand because of the >= comparison.
Result<SqlType> comparisonType(const SqlType& left, const SqlType& right, std::string_view operatorName) {
    if (isLobType(left.id) || isLobType(right.id))
        return errors::incompatibleInOperator(typeName(left.id), typeName(right.id), operatorName);
    if (left.id == TypeId::Xml || right.id == TypeId::Xml)
        return SqlError{305, 16, 1,
                        "The XML data type cannot be compared or sorted, except when using the IS NULL operator."};
    bool leftHigh = typePrecedence(left.id) >= typePrecedence(right.id);
    const SqlType& high = leftHigh ? left : right;
    const SqlType& low = leftHigh ? right : left;
    if (auto refused = checkConversion(low, high, ConversionMode::Implicit)) return *refused;
    return high;
}

// Precedence picks the base type as in comparisonType, and the result is then widened so either
// input fits.
Result<SqlType> unionType(const SqlType& a, const SqlType& b) {
    const bool aHigh = typePrecedence(a.id) >= typePrecedence(b.id);
    SqlType high = aHigh ? a : b;
    const SqlType& low = aHigh ? b : a;
    if (auto refused = checkConversion(low, high, ConversionMode::Implicit)) return *refused;
    // Example: a decimal(10,2) against an operand whose decimal form is decimal(38,0) gives scale
    // 2 and 38 integral digits. That means precision min(40,38) = 38 and scale min(2, max(0,0)) =
    // 0.
    if ((high.id == TypeId::Decimal || high.id == TypeId::Numeric) && isExactNumeric(low.id)) {
        const SqlType other = asDecimalType(low);
        const int scale = std::max(high.scale, other.scale);
        const int digits = std::max(high.precision - high.scale, other.precision - other.scale);
        high.precision = static_cast<std::uint8_t>(std::min(digits + scale, 38));
        high.scale = static_cast<std::uint8_t>(std::min(scale, std::max(38 - digits, 0)));
        return high;
    }
    // Timestamp does not merge its length with the binary types.
    const bool sameFamily = (isStringType(high.id) && isStringType(low.id)) ||
                            (isBinaryType(high.id) && isBinaryType(low.id) && low.id != TypeId::Timestamp);
    // Mixed families, LOB types and (max) types return the winning type as is.
    if (!sameFamily || isLobType(high.id) || isMaxType(high)) return high;
    const std::int32_t limit = isNCharType(high.id) ? 4000 : 8000;
    // Example: nvarchar(100) winning over varchar(6000) exceeds the 4000 limit, so the result
    // becomes nvarchar(max).
    if (isLongType(low) || low.length > limit) {
        // Only the varying types have a (max) form.
        if (high.id == TypeId::Char) high.id = TypeId::VarChar;
        if (high.id == TypeId::NChar) high.id = TypeId::NVarChar;
        if (high.id == TypeId::Binary) high.id = TypeId::VarBinary;
        high.length = kMaxTypeLength;
    } else {
        // Otherwise the longer of the two lengths is kept, on the winner's id.
        high.length = std::max(high.length, low.length);
    }
    return high;
}

namespace {

// Returns -1, 0 or 1 using only the < and > operators.
template <class T>
int threeWay(const T& a, const T& b) {
    return (a > b) - (a < b);
}

// Binary values compare as if the shorter were padded with zero bytes.
int compareBytes(std::string_view a, std::string_view b) {
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// uniqueidentifier orders by its last six bytes first, then the groups
// before them from right to left.
int compareGuids(std::string_view a, std::string_view b) {
    // Bytes are compared unsigned in this fixed order, and the first difference decides.
    static constexpr int kOrder[] = {10, 11, 12, 13, 14, 15, 8, 9, 6, 7, 4, 5, 0, 1, 2, 3};
    for (int i : kOrder) {
        auto x = static_cast<unsigned char>(a[static_cast<std::size_t>(i)]);
        auto y = static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Example: 1.50 (150, scale 2) and 1.5 (15, scale 1) align to 150 and 150, which compare equal.
int compareExact(decimal::Int a, int sa, decimal::Int b, int sb) {
    int common = std::max(sa, sb);
    auto x = decimal::rescale(a, sa, common);
    auto y = decimal::rescale(b, sb, common);
    if (x && y) return threeWay(*x, *y);
    // Past 38 digits at the common scale the integral parts decide.
    long double p = static_cast<long double>(a) / std::pow(10.0L, sa);
    long double q = static_cast<long double>(b) / std::pow(10.0L, sb);
    return threeWay(p, q);
}

struct ExactValue {
    decimal::Int unscaled;
    int scale;
};

// Money is scale 4, and integer values are held as int64 at scale 0.
ExactValue exactOf(const Value& v) {
    if (const auto* d = std::get_if<Decimal>(&v)) return {d->unscaled, d->scale};
    if (const auto* m = std::get_if<Money>(&v)) return {m->units, 4};
    return {std::get<std::int64_t>(v), 0};
}

}  // namespace

// The caller must rule out NULL operands first, because a NULL makes this throw std::logic_error
// after the type check.
Result<int> compareValues(const TypedValue& left, const TypedValue& right, const Collation& collation,
                          const ConversionSettings& settings, std::string_view operatorName) {
    auto type = comparisonType(left.type, right.type, operatorName);
    if (!type) return type.error();
    const SqlType& t = type.value();
    if (isNull(left.value) || isNull(right.value)) throw std::logic_error("compareValues on NULL");
    // Each operand keeps its own type when it belongs to the comparison
    // type's family; only the other one converts.
    auto operand = [&](const TypedValue& v) -> Result<Value> {
        // Example: int against decimal keeps both raw values, and compareExact aligns their
        // scales. varchar against nvarchar compares the texts without any conversion.
        bool sameFamily = (isStringType(v.type.id) && isStringType(t.id)) ||
                          (isExactNumeric(v.type.id) && isExactNumeric(t.id)) ||
                          (isBinaryType(v.type.id) && isBinaryType(t.id)) ||
                          (isDateTimeType(v.type.id) && isDateTimeType(t.id)) || v.type.id == t.id;
        if (sameFamily) return v.value;
        return convert(v.value, v.type, t, ConversionMode::Implicit, settings);
    };
    auto a = operand(left);
    if (!a) return a.error();
    auto b = operand(right);
    if (!b) return b.error();
    const Value& x = a.value();
    const Value& y = b.value();
    if (isStringType(t.id)) return compareText(std::get<Text>(x).utf8, std::get<Text>(y).utf8, collation);
    if (t.id == TypeId::UniqueIdentifier) return compareGuids(std::get<Bytes>(x).data, std::get<Bytes>(y).data);
    if (isBinaryType(t.id)) return compareBytes(std::get<Bytes>(x).data, std::get<Bytes>(y).data);
    if (isMomentType(t.id)) {
        // datetimeoffset values compare as instants in UTC.
        auto instant = [](const Moment& m) {
            // The offset times 600000000 is subtracted from the local instant, computed in
            // __int128.
            return static_cast<__int128>(m.days) * kMomentUnitsPerDay + m.time - m.offset * 600000000LL;
        };
        return threeWay(instant(std::get<Moment>(x)), instant(std::get<Moment>(y)));
    }
    if (isDateTimeType(t.id)) {
        const auto& p = std::get<DateTime>(x);
        const auto& q = std::get<DateTime>(y);
        // Days decide first; ticks break the tie only within the same day.
        return p.days != q.days ? threeWay(p.days, q.days) : threeWay(p.ticks, q.ticks);
    }
    if (t.id == TypeId::Float || t.id == TypeId::Real) return threeWay(std::get<double>(x), std::get<double>(y));
    // Whatever remains is exact numeric: decimal, money or integer.
    ExactValue p = exactOf(x), q = exactOf(y);
    return compareExact(p.unscaled, p.scale, q.unscaled, q.scale);
}

}  // namespace orvo::sandbox
