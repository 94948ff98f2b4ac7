#include "engine/value_literal.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/text_file.h"
#include "core/ui/message_service.h"
#include "engine/orvo_bie_action.h"
#include "engine/sql_text.h"
#include "engine/texts.h"

namespace orvo {
namespace engine {
namespace {

enum class Group { Number, Date, Text, Truth, FixedBinary, Other };

Group groupOf(int type) {
    switch (type) {
    case db::adSmallInt: case db::adInteger: case db::adSingle: case db::adDouble: case db::adCurrency:
    case db::adDecimal: case db::adTinyInt: case db::adUnsignedTinyInt: case db::adUnsignedSmallInt:
    case db::adUnsignedInt: case db::adBigInt: case db::adUnsignedBigInt: case db::adNumeric:
    case db::adVarNumeric:
        return Group::Number;
    case db::adDate: case db::adDBDate: case db::adDBTime: case db::adDBTimeStamp:
        return Group::Date;
    case db::adBSTR: case db::adChar: case db::adWChar: case db::adChapter: case db::adVarChar:
    case db::adLongVarChar: case db::adVarWChar: case db::adLongVarWChar: case db::adVarBinary:
    case db::adLongVarBinary:
        return Group::Text;
    case db::adBoolean:
        return Group::Truth;
    case db::adBinary:
        return Group::FixedBinary;
    default:
        return Group::Other;
    }
}

bool isUnicodeKind(int type) { return type == db::adWChar || type == db::adVarWChar || type == db::adLongVarWChar; }
bool isByteKind(int type) { return type == db::adVarBinary || type == db::adLongVarBinary; }

// A field property that may fail to read counts as its safe default.
template <class Read, class T> T readOr(Read read, T fallback) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

void appendNumber(std::string& out, const db::Variant& value) {
    if (const auto* integer = value.get<std::int64_t>()) {
        char buffer[24];
        out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *integer).ptr);
        return;
    }
    // Floating values: toText gives the shortest digits that read back to the
    // same value, switching to exponent form (1e+20) where that is shorter.
    out += trimBlanks(value.toText());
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

// Midnight keeps the short form that older scripts carry; any other time of
// day is written in the ISO form, which the server reads the same whatever
// the login's DATEFORMAT and language.
void appendDate(std::string& out, int type, const db::DateTime& d) {
    const auto timeOfDay = [&] {
        appendParts(out, {{d.hour, 2}, {d.minute, 2}, {d.second, 2}}, ':');
        out += '.';
        appendParts(out, {{static_cast<int>(d.nanosecond / 1000000), 3}}, '.');
    };
    out += '\'';
    if (type == db::adDBTime) {
        timeOfDay();
    } else if (d.hour == 0 && d.minute == 0 && d.second == 0 && d.nanosecond == 0) {
        appendParts(out, {{d.year, 0}, {d.month, 0}, {d.day, 0}}, '-');
    } else {
        appendParts(out, {{d.year, 4}, {d.month, 2}, {d.day, 2}}, '-');
        out += 'T';
        timeOfDay();
    }
    out += '\'';
}

void appendBytes(std::string& out, const db::Bytes& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "0x";
    for (std::uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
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

// True when the script file's code set (the locale's) holds every
// character of TEXT.
bool fitsScriptCodeSet(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return true;
    thread_local std::string codeSet;
    thread_local std::unique_ptr<CodeSetConverter> converter;
    const std::string current = ansiCodeSet();
    if (current == "UTF-8") return true;
    try {
        if (!converter || codeSet != current) {
            converter = std::make_unique<CodeSetConverter>(current, "UTF-8");
            codeSet = current;
        }
        converter->convert(text);
        return true;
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

// The UTF-16 code units of the UTF-8 character CH.
std::vector<unsigned> utf16Units(std::string_view ch) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(ch[i]); };
    unsigned code = ch.size() == 1   ? byte(0)
                    : ch.size() == 2 ? (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu)
                    : ch.size() == 3 ? (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu)
                                     : (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                                           (byte(3) & 0x3Fu);
    if (code < 0x10000) return {code};
    code -= 0x10000;
    return {0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)};
}

// A Unicode value is written N'...' so that the target keeps every
// character; one that the script file's code set cannot hold is written as
// NCHAR(code) and joined to the quoted runs with "+", since the file could
// not carry it inside the quotes.
void appendUnicode(std::string& out, std::string_view text) {
    if (fitsScriptCodeSet(text)) {
        appendQuoted(out, "N", text);
        return;
    }
    std::string run;
    bool first = true;
    const auto join = [&] {
        if (!first) out += '+';
        first = false;
    };
    const auto flush = [&] {
        if (run.empty()) return;
        join();
        appendQuoted(out, "N", run);
        run.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view ch = text.substr(i, length);
        i += length;
        if (fitsScriptCodeSet(ch)) {
            run += ch;
            continue;
        }
        flush();
        for (unsigned unit : utf16Units(ch)) {
            join();
            out += "NCHAR(" + std::to_string(unit) + ")";
        }
    }
    flush();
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
    const std::string_view text = stored ? *stored : converted;
    if (isUnicodeKind(type))
        appendUnicode(out, text);
    else
        appendQuoted(out, "", text);
}

}  // namespace

void appendLiteral(std::string& out, const db::Field& field) {
    const int type = field.Type();
    const Group group = groupOf(type);
    if (group == Group::FixedBinary) {
        out += "NULL";
        return;
    }
    if (group == Group::Other) {
        out += "''";
        return;
    }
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
            if (size == 0) {
                const std::int32_t attributes =
                    readOr([&] { return field.Attributes(); }, std::int32_t{db::adFldIsNullable});
                appendEmptyText(out, type, (attributes & db::adFldIsNullable) != 0);
            } else {
                appendText(out, type, value);
            }
            break;
        case Group::Truth:
            out += value.toBool() ? "1" : "0";
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        out.resize(mark);
    }
}

bool isComparableKind(int type) {
    switch (groupOf(type)) {
    case Group::Number:
        // A real widens to float before "=", so its shortest digits never
        // match it again.
        return type != db::adSingle;
    case Group::Date:
    case Group::Truth:
        return true;
    case Group::Text:
        // text, ntext and image refuse "=".
        return type != db::adLongVarChar && type != db::adLongVarWChar && type != db::adLongVarBinary;
    default:
        return false;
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
        ui::messages().show(engine_texts::kSpecialType, engine_texts::kColumnTitle,
                            ui::style::OkOnly + ui::style::Exclamation);
        return {};
    }
}

}  // namespace orvo
