#include "engine/value_literal.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/db/ascii.h"
#include "core/db/utf8.h"
#include "core/text_file.h"
#include "core/ui/message_service.h"
#include "engine/orvo_bie_action.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace engine {
namespace {

enum class Group { Number, Date, Text, Truth, FixedBinary, Guid, Other };

Group groupOf(int type) {
    switch (type) {
    case db::adSmallInt:
    case db::adInteger:
    case db::adSingle:
    case db::adDouble:
    case db::adCurrency:
    case db::adDecimal:
    case db::adTinyInt:
    case db::adUnsignedTinyInt:
    case db::adUnsignedSmallInt:
    case db::adUnsignedInt:
    case db::adBigInt:
    case db::adUnsignedBigInt:
    case db::adNumeric:
    case db::adVarNumeric: return Group::Number;
    case db::adDate:
    case db::adDBDate:
    case db::adDBTime:
    case db::adDBTimeStamp: return Group::Date;
    case db::adBSTR:
    case db::adChar:
    case db::adWChar:
    case db::adChapter:
    case db::adVarChar:
    case db::adLongVarChar:
    case db::adVarWChar:
    case db::adLongVarWChar:
    case db::adVarBinary:
    case db::adLongVarBinary: return Group::Text;
    case db::adBoolean: return Group::Truth;
    case db::adBinary: return Group::FixedBinary;
    case db::adGUID: return Group::Guid;
    default: return Group::Other;
    }
}

bool isRowVersion(const db::Field& field) { return (field.Attributes() & db::adFldRowVersion) != 0; }

bool isUnicodeKind(int type) { return type == db::adWChar || type == db::adVarWChar || type == db::adLongVarWChar; }
bool isByteKind(int type) { return type == db::adVarBinary || type == db::adLongVarBinary; }

// A field property that may fail to read counts as its safe default.
template <class Read, class T>
T readOr(Read read, T fallback) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

// The shortest digits that read back to VALUE (std::to_chars).
template <class T>
void appendShortest(std::string& out, T value) {
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// A real is written as the double it widens to, in the shortest digits that
// read back to that double: its own shortest digits name a nearby value that
// may lie past the real range (the largest real's are 3.4028235e+38, above
// it), which the server refuses with an arithmetic overflow. The double's
// digits read back to exactly the real's value, so the server gets the same
// bits whether it reads them as a float (exponent form) or as a decimal.
// Other floating values: toText gives the shortest digits that read back to
// the same value, switching to exponent form (1e+20) where that is shorter.
void appendNumber(std::string& out, const db::Variant& value) {
    if (const auto* integer = value.get<std::int64_t>())
        appendShortest(out, *integer);
    else if (const auto* real = value.get<float>())
        appendShortest(out, static_cast<double>(*real));
    else
        out += db::trimSpaces(value.toText());
}

struct DatePart {
    int value;
    int digits;  // at least this many, with leading zeros
};

void appendParts(std::string& out, std::initializer_list<DatePart> parts, char separator) {
    bool first = true;
    for (DatePart part : parts) {
        if (!first) out += separator;
        first = false;
        char buffer[12];
        char* end = std::to_chars(buffer, buffer + sizeof buffer, part.value).ptr;
        out.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(part.digits - (end - buffer), 0)), '0');
        out.append(buffer, end);
    }
}

// Every date in the ISO form with its time of day, which the server reads
// the same whatever the login's language and DATEFORMAT (the short form
// 2001-3-5 is read as year-day-month under dmy). Milliseconds as datetime
// holds them; a finer fraction (datetime2, time) gets all seven digits.
void appendDate(std::string& out, int type, const db::DateTime& d) {
    out += '\'';
    if (type != db::adDBTime) {
        appendParts(out, {{d.year, 4}, {d.month, 2}, {d.day, 2}}, '-');
        out += 'T';
    }
    appendParts(out, {{d.hour, 2}, {d.minute, 2}, {d.second, 2}}, ':');
    out += '.';
    if (d.nanosecond % 1000000 == 0)
        appendParts(out, {{static_cast<int>(d.nanosecond / 1000000), 3}}, '.');
    else
        appendParts(out, {{static_cast<int>(d.nanosecond / 100), 7}}, '.');
    out += '\'';
}

void appendHex(std::string& out, std::uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

void appendBytes(std::string& out, const db::Bytes& bytes) {
    out += "0x";
    for (std::uint8_t b : bytes) appendHex(out, b);
}

// An empty or Null text: the target gets NULL where the column accepts it,
// otherwise a blank (an empty byte string for the byte kinds, which no
// quoted text converts to).
void appendEmptyText(std::string& out, int type, bool nullable) {
    if (nullable)
        out += "NULL";
    else if (isByteKind(type))
        out += "0x";
    else
        out += "' '";
}

// The length in bytes of the character at TEXT[I], as the component's
// decoder reads it (an invalid byte stands alone).
std::size_t characterLength(std::string_view text, std::size_t i) {
    std::size_t next = i;
    db::decodeUtf8(text, next);
    return next - i;
}

// Characters that no literal may hold: the script runner reads the file
// line by line and the batch goes to the driver as a terminated string, so
// a line break would end a line (or a batch, before a line reading GO) and
// a NUL the batch. The tab is kept as it stands.
bool isControl(unsigned char c) { return c < 0x20 && c != '\t'; }

// True when the script file's code set (the locale's) carries every
// character of TEXT there and back unchanged.
bool fitsScriptCodeSet(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return true;
    thread_local std::string codeSet;
    thread_local std::unique_ptr<CodeSetConverter> there;
    thread_local std::unique_ptr<CodeSetConverter> back;
    const std::string current = ansiCodeSet();
    if (current == "UTF-8") return true;
    try {
        if (!there || codeSet != current) {
            there = std::make_unique<CodeSetConverter>(current, "UTF-8");
            back = std::make_unique<CodeSetConverter>("UTF-8", current);
            codeSet = current;
        }
        return back->convert(there->convert(text)) == text;
    } catch (const Failure&) {
        return false;
    }
}

void appendQuoted(std::string& out, std::string_view prefix, std::string_view text) {
    out += prefix;
    out += '\'';
    appendQuoteDoubled(out, text);
    out += '\'';
}

// SQL Server types "+" of strings as varchar of at most 8,000 bytes, or
// nvarchar of at most 4,000 characters, and cuts what is longer, unless an
// operand is of a (max) type; and it nests every "+" one level deeper. A
// value that no literal can carry whole is therefore spelt as a short, flat
// sum: quoted runs, CHAR or NCHAR for a single character that the file
// cannot carry, one binary literal converted to nvarchar (UTF-16LE) for a
// longer run of them; a value that would need more terms than kMaxTerms is
// one binary literal whole. The first term becomes (max) when the whole
// could pass the limit.
constexpr std::size_t kMaxTerms = 64;
constexpr std::size_t kNVarCharLimit = 4000;
constexpr std::size_t kVarCharLimit = 8000;

class StringSpelling {
public:
    // UNICODE: the value goes to an nchar/nvarchar/ntext column, or holds a
    // character that only the Unicode spelling can carry.
    explicit StringSpelling(bool unicode) : unicode_(unicode) {}

    void plain(std::string_view run) {
        std::string term;
        appendQuoted(term, unicode_ ? "N" : "", run);
        terms_.push_back(std::move(term));
    }

    // A run of characters that cannot stand between quotes: in a narrow
    // sum only control characters, which every code page has at the same
    // byte.
    void special(const std::u16string& units) {
        if (units.size() <= 2) {
            for (char16_t unit : units) terms_.push_back((unicode_ ? "NCHAR(" : "CHAR(") + std::to_string(unit) + ")");
            return;
        }
        if (unicode_) {
            for (std::size_t at = 0; at < units.size(); at += kNVarCharLimit)
                terms_.push_back(binaryTerm(std::u16string_view(units).substr(at, kNVarCharLimit)));
            return;
        }
        for (std::size_t at = 0; at < units.size(); at += kVarCharLimit) {
            const std::u16string_view chunk = std::u16string_view(units).substr(at, kVarCharLimit);
            std::string term = "CONVERT(varchar(" + std::to_string(chunk.size()) + "),0x";
            for (char16_t unit : chunk) appendHex(term, static_cast<std::uint8_t>(unit));
            terms_.push_back(term + ")");
        }
    }

    // The sum, given the whole value as text and as code units.
    void write(std::string& out, std::string_view text, const std::u16string& units) const {
        if (terms_.size() > kMaxTerms) {
            out += binaryTerm(units);
            return;
        }
        const bool tooLong = unicode_ ? units.size() > kNVarCharLimit : narrowBytes(text) > kVarCharLimit;
        bool first = true;
        for (const std::string& term : terms_) {
            if (!first) out += '+';
            if (first && tooLong && terms_.size() > 1)
                out += (unicode_ ? "CONVERT(nvarchar(max)," : "CONVERT(varchar(max),") + term + ")";
            else
                out += term;
            first = false;
        }
    }

private:
    // The bytes a narrow value takes at most in a double-byte code page.
    static std::size_t narrowBytes(std::string_view text) {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < text.size(); i += characterLength(text, i))
            bytes += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : 2;
        return bytes;
    }

    static std::string binaryTerm(std::u16string_view units) {
        std::string term = units.size() > kNVarCharLimit ? "CONVERT(nvarchar(max),0x"
                                                         : "CONVERT(nvarchar(" + std::to_string(units.size()) + "),0x";
        term.reserve(term.size() + units.size() * 4 + 1);
        for (char16_t unit : units) {
            appendHex(term, static_cast<std::uint8_t>(unit & 0xFF));
            appendHex(term, static_cast<std::uint8_t>(unit >> 8));
        }
        term += ')';
        return term;
    }

    bool unicode_;
    std::vector<std::string> terms_;
};

// True when TEXT can stand between quotes as it is.
bool quotable(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isControl(byte)) return false;
        ascii = ascii && byte < 0x80;
    }
    return ascii || fitsScriptCodeSet(text);
}

// A text value as a literal that the script file carries unchanged through
// the line reader, or as the short sum of StringSpelling where it cannot.
void appendString(std::string& out, std::string_view text, bool unicode) {
    if (quotable(text)) {
        appendQuoted(out, unicode ? "N" : "", text);
        return;
    }
    struct Piece {
        std::size_t at, length;
        bool special;
    };
    std::vector<Piece> pieces;
    std::u16string units;
    bool outsideCodeSet = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t at = i;
        db::appendUtf16(units, db::decodeUtf8(text, i));
        const std::size_t length = i - at;
        const bool foreign = lead >= 0x80 && !fitsScriptCodeSet(text.substr(at, length));
        outsideCodeSet = outsideCodeSet || foreign;
        const bool special = foreign || isControl(lead);
        if (!pieces.empty() && pieces.back().special == special)
            pieces.back().length += length;
        else
            pieces.push_back({at, length, special});
    }
    StringSpelling spelling(unicode || outsideCodeSet);
    for (const Piece& piece : pieces) {
        const std::string_view run = text.substr(piece.at, piece.length);
        if (!piece.special) {
            spelling.plain(run);
            continue;
        }
        std::u16string runUnits;
        for (std::size_t i = 0; i < run.size();) db::appendUtf16(runUnits, db::decodeUtf8(run, i));
        spelling.special(runUnits);
    }
    spelling.write(out, text, units);
}

void appendText(std::string& out, int type, const db::Variant& value) {
    if (isByteKind(type)) {
        const auto* bytes = value.get<db::Bytes>();
        if (!bytes) throw db::typeMismatch();
        appendBytes(out, *bytes);
        return;
    }
    const std::string* stored = value.get<std::string>();
    const std::string converted = stored ? std::string() : value.toText();
    appendString(out, stored ? *stored : converted, isUnicodeKind(type));
}

}  // namespace

bool appendLiteral(std::string& out, const db::Field& field) {
    const int type = field.Type();
    const Group group = groupOf(type);
    if (group == Group::Other) return false;
    const std::int32_t size = readOr([&] { return field.ActualSize(); }, std::int32_t{0});
    const std::size_t mark = out.size();
    try {
        const db::Variant& value = field.Value();
        switch (group) {
        case Group::Number:
            if (size == 0)
                out += "NULL";
            else
                appendNumber(out, value);
            break;
        case Group::Date:
            if (size == 0)
                out += "NULL";
            else if (const auto* date = value.get<db::DateTime>())
                appendDate(out, type, *date);
            else
                throw db::typeMismatch();
            break;
        case Group::Text:
            if (size == 0 && isByteKind(type) && !value.isNull()) {
                out += "0x";  // an empty byte string is a value of its own
            } else if (size == 0) {
                const std::int32_t attributes =
                    readOr([&] { return field.Attributes(); }, std::int32_t{db::adFldIsNullable});
                appendEmptyText(out, type, (attributes & db::adFldIsNullable) != 0);
            } else {
                appendText(out, type, value);
            }
            break;
        case Group::Truth: out += value.toBool() ? "1" : "0"; break;
        case Group::FixedBinary:
            // A timestamp is the server's own row version; it never takes a
            // value from outside.
            if (value.isNull() || isRowVersion(field)) {
                out += "NULL";
            } else if (const auto* bytes = value.get<db::Bytes>()) {
                appendBytes(out, *bytes);
            } else {
                throw db::typeMismatch();
            }
            break;
        case Group::Guid:
            if (value.isNull()) {
                out += "NULL";
            } else {
                // The driver's {...} form without its braces, as the server
                // itself writes a uniqueidentifier.
                const std::string guid = value.toText();
                std::string_view text = db::trimSpaces(guid);
                if (text.starts_with('{') && text.ends_with('}')) text = text.substr(1, text.size() - 2);
                appendQuoted(out, "", text);
            }
            break;
        default: break;
        }
        return true;
    } catch (const Failure&) {
        out.resize(mark);
        return false;
    }
}

bool isWritableKind(const db::Field& field) { return groupOf(field.Type()) != Group::Other; }

std::string kindName(int type) { return type == 12 ? "sql_variant" : "ADO " + std::to_string(type); }

bool isLeftOut(const db::Field& field) { return field.Type() == db::adBinary && isRowVersion(field); }

bool isComparableKind(int type) {
    switch (groupOf(type)) {
    case Group::Number:
        // A real named as a user key is compared (appendComparison) and is
        // found again: it is written in the digits of its exact value
        // (appendNumber), which "=" matches whether the server widens the
        // real to float (an exponent literal) or narrows a decimal literal
        // to real; its own shortest digits would miss in the first case.
        // Rows of a keyless table are still told apart without their reals.
        return type != db::adSingle;
    case Group::Date:
    case Group::Truth:
    case Group::Guid: return true;
    case Group::Text:
        // text, ntext and image refuse "=".
        return type != db::adLongVarChar && type != db::adLongVarWChar && type != db::adLongVarBinary;
    default: return false;
    }
}

}  // namespace engine

std::string OrvoBIEAction::RenderValue(const db::Field& field) {
    std::string out;
    engine::appendLiteral(out, field);
    return out;
}

std::string OrvoBIEAction::ColumnTypeText(int type, std::int32_t definedSize, int precision, int numericScale) {
    switch (type) {
    case db::adSmallInt: return "smallint";
    case db::adInteger: return "int";
    case db::adSingle: return "real";
    case db::adDouble: return "float";
    case db::adCurrency: return "Money";
    case db::adBoolean: return "bit";
    case db::adUnsignedTinyInt: return "tinyint";
    case db::adChar: return "char(" + std::to_string(definedSize) + ")";
    case db::adNumeric: return "decimal(" + std::to_string(precision) + "," + std::to_string(numericScale) + ")";
    case db::adDBTimeStamp: return "datetime";
    case db::adVarChar: return "varchar(" + std::to_string(definedSize) + ")";
    case db::adLongVarChar: return "text";
    case db::adLongVarBinary: return "image";
    default:
        ui::messages().show(engine::texts::kSpecialType, engine::texts::kColumnTitle,
                            ui::style::OkOnly + ui::style::Exclamation);
        return {};
    }
}

}  // namespace orvo
