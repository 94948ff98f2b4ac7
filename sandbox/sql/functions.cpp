/*
 * Implements the registry of built-in T-SQL scalar functions and session values as one constant
 * table, kFunctions. Each entry pairs a lowercase name and its argument bounds with a bind
 * function and an evaluate function. The bind function sets the call's result type and nullability
 * from the bound arguments before any row is read. The evaluate function then computes the value
 * for each row and reads session state, such as row count, transaction count, caught error, last
 * identity and catalog, from ExprContext. String functions work on UTF-16 code units so that
 * lengths and positions count the way SQL Server's do, and most of them return NULL as soon as any
 * argument is NULL. findFunction looks an entry up by its folded name.
 */
#include "sandbox/sql/functions.h"

#include <locale.h>
#include <algorithm>
#include <array>
#include <clocale>
#include <ctime>
#include <cwctype>
#include <optional>

#include "sandbox/sql/lexer.h"
#include "sandbox/types/codepage.h"
#include "sandbox/types/datetime.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// The values of CALL's arguments, or nothing when one is NULL (the call is
// NULL then, as for most string and number functions).
std::optional<std::vector<Value>> argumentValues(const BoundExpr& call, const RowContext& row,
                                                 const ExprContext& context) {
    std::vector<Value> values;
    values.reserve(call.args.size());
    for (const BoundExpr& a : call.args) {
        // Evaluation stops at the first NULL argument, so the arguments after it are never
        // evaluated.
        values.push_back(evaluate(a, row, context));
        if (isNull(values.back())) return std::nullopt;
    }
    return values;
}

// Argument I of CALL as an integer of type TO.
std::int64_t integerArgument(const BoundExpr& call, const std::vector<Value>& values, std::size_t i,
                             const ExprContext& context, TypeId to = TypeId::BigInt) {
    // The conversion starts from the argument's own bound type, and convertOrThrow throws when the
    // value cannot become TO. std::get assumes that every integer target type is held as
    // std::int64_t.
    return std::get<std::int64_t>(
        convertOrThrow(values[i], call.args[i].type, {to}, ConversionMode::Implicit, context));
}

bool anyNullable(const BoundExpr& call) {
    // A call that yields NULL for any NULL argument can be NULL only when at least one argument
    // can.
    return std::any_of(call.args.begin(), call.args.end(), [](const BoundExpr& a) { return a.nullable; });
}

void checkImplicit(const SqlType& from, const SqlType& to) {
    // checkConversion reports a clash as an optional error, and its presence is turned into a
    // throw while the call is bound rather than when a row is evaluated.
    if (auto clash = checkConversion(from, to, ConversionMode::Implicit)) throw SqlException(*clash);
}

// Text as UTF-16 code units, which SQL Server's string functions count.
std::u16string toUnits(std::string_view utf8) {
    // utf8ToUtf16le gives little-endian byte pairs, and each pair is joined low byte first: for
    // example, bytes 0x41 0x00 give the unit 0x0041.
    const std::string bytes = utf8ToUtf16le(utf8);
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return units;
}

std::string fromUnits(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        // Splits each unit back into its low byte and then its high byte, the inverse of toUnits,
        // before converting to UTF-8.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return utf16leToUtf8(bytes);
}

// TEXT in upper or lower case, by Unicode's simple case mappings.
std::string mapCase(std::string_view text, bool upper) {
    // Every glibc has C.UTF-8; without it only ASCII letters change case.
    static const locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // Falls back to the C locale when C.UTF-8 cannot be created, and the result is kept for
        // the life of the process.
        return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    std::u16string units = toUnits(text);
    // Each UTF-16 unit is mapped on its own, one unit in and one unit out, so the text keeps its
    // length in units.
    for (char16_t& c : units)
        c = static_cast<char16_t>(upper ? towupper_l(static_cast<wint_t>(c), utf8)
                                        : towlower_l(static_cast<wint_t>(c), utf8));
    return fromUnits(units);
}

// SUBSTRING's slice of S: LENGTH units from START (counted from 1;
// positions before 1 count against LENGTH). 536 for a negative length.
template <class S>
S slice(const S& s, std::int64_t start, std::int64_t length) {
    // A negative length is rejected before anything else, even when START lies past the end.
    if (length < 0) throw errors::invalidSubstringLength();
    const std::int64_t end = start + length;  // exclusive, 1-based
    // For example, START 0 and LENGTH 3 over "abcdef" give end 3, from 1 and to 3, so "ab"; START
    // 5 and LENGTH 10 give to = min(15, 7) = 7, so "ef".
    const std::int64_t from = std::max<std::int64_t>(start, 1);
    const std::int64_t to = std::min<std::int64_t>(end, static_cast<std::int64_t>(s.size()) + 1);
    // The result is empty when the window lies wholly before position 1 or wholly past the end.
    if (to <= from) return {};
    return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from));
}

// The local time, as GETDATE() gives it.
DateTime now() {
    timespec ts{};
    // CLOCK_REALTIME read through localtime_r gives the wall-clock time in the process's time
    // zone, with milliseconds taken from tv_nsec.
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // This is the milliseconds since local midnight: 01:00:00.250 gives 3600250.
    const std::int64_t ms = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000LL + ts.tv_nsec / 1000000;
    // ms * 3 / 10 turns milliseconds into three-hundredths of a second and truncates, so 3600250
    // gives 1080075. tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    return DateTime{daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                    static_cast<std::uint32_t>(ms * 3 / 10)};
}

// Bytes that the time of day of a time, datetime2 or datetimeoffset of
// SCALE digits takes.
std::size_t timeLength(std::uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// Bytes of V as its type TYPE holds it: code-page bytes of char-family
// text, two per UTF-16 unit of Unicode text, the storage size of numbers
// and dates.
std::size_t dataLength(const Value& v, const SqlType& type, int codePage) {
    // Text and Bytes are measured by their content, whatever the declared length; only the other
    // values use the type's fixed size. For example, N'ab' is 2 units, so 4 bytes.
    if (const Text* t = std::get_if<Text>(&v))
        return isNCharType(type.id) ? toUnits(t->utf8).size() * 2 : codePageLength(t->utf8, codePage);
    if (const Bytes* b = std::get_if<Bytes>(&v)) return b->data.size();
    switch (type.id) {
    case TypeId::Bit:
    case TypeId::TinyInt: return 1;
    case TypeId::SmallInt: return 2;
    case TypeId::Int:
    case TypeId::Real:
    case TypeId::SmallMoney:
    case TypeId::SmallDateTime: return 4;
    case TypeId::Decimal:
    // Precision 1 to 9 gives 5 bytes, 10 to 19 gives 9, 20 to 28 gives 13 and higher gives 17;
    // decimal(12,2) takes 9.
    case TypeId::Numeric: return type.precision <= 9 ? 5 : type.precision <= 19 ? 9 : type.precision <= 28 ? 13 : 17;
    case TypeId::Date: return 3;
    case TypeId::Time: return timeLength(type.scale);
    case TypeId::DateTime2: return 3 + timeLength(type.scale);
    // datetimeoffset counts 5 bytes beyond the time of day, and datetime2 counts 3.
    case TypeId::DateTimeOffset: return 5 + timeLength(type.scale);
    // Every type not listed here counts 8 bytes.
    default: return 8;
    }
}

// UPPER, LOWER, LTRIM, RTRIM and SUBSTRING give varchar or nvarchar of
// their argument's length (SUBSTRING of a binary: varbinary); other
// arguments are read as varchar(30).
SqlType stringResult(const SqlType& t) {
    // ntext and text carry no usable length, so they become nvarchar(4000) and varchar(8000);
    // nchar(10) becomes nvarchar(10).
    if (isNCharType(t.id)) return {TypeId::NVarChar, t.id == TypeId::NText ? 4000 : t.length};
    if (isCharType(t.id)) return {TypeId::VarChar, t.id == TypeId::Text ? 8000 : t.length};
    return {TypeId::VarChar, 30};
}

void bindString(BoundExpr& call, const ExprContext&) {
    call.type = stringResult(call.args[0].type);
    call.nullable = anyNullable(call);
}

void bindSubstring(BoundExpr& call, const ExprContext& context) {
    const SqlType& t = call.args[0].type;
    // timestamp is a binary type but is sliced as text, through bindString. Other binaries stay
    // bytes, and image becomes varbinary(8000).
    if (!isBinaryType(t.id) || t.id == TypeId::Timestamp) return bindString(call, context);
    call.type = {TypeId::VarBinary, t.id == TypeId::Image ? 8000 : t.length};
    call.nullable = anyNullable(call);
}

void bindInt(BoundExpr& call, const ExprContext&) {
    call.type = {TypeId::Int};
    call.nullable = anyNullable(call);
}

void bindSessionInt(BoundExpr& call, const ExprContext&) {
    call.type = {TypeId::Int};
    // Session values always exist, so the call can never be NULL.
    call.nullable = false;
}

template <class Transform>
Value evaluateString(const BoundExpr& call, const RowContext& row, const ExprContext& context, Transform transform) {
    const auto values = argumentValues(call, row, context);
    if (!values) return Null{};
    // TRANSFORM gets the first argument's text as UTF-8, and its result is the call's value.
    return Text{transform(textOf((*values)[0], call.args[0].type, context))};
}

Value evaluateSubstring(const BoundExpr& call, const RowContext& row, const ExprContext& context) {
    const auto values = argumentValues(call, row, context);
    if (!values) return Null{};
    // Both integer arguments are converted before slice checks the length, so a conversion error
    // wins over error 536.
    const std::int64_t start = integerArgument(call, *values, 1, context);
    const std::int64_t length = integerArgument(call, *values, 2, context);
    // A binary value is sliced by byte positions; text is sliced by UTF-16 units.
    if (const Bytes* bytes = std::get_if<Bytes>(&(*values)[0])) return Bytes{slice(bytes->data, start, length)};
    const std::u16string units = toUnits(textOf((*values)[0], call.args[0].type, context));
    return Text{fromUnits(slice(units, start, length))};
}

// ISNULL takes its first argument's type; a bare NULL there has none of
// its own, so the second argument's is taken.
void bindIsNull(BoundExpr& call, const ExprContext&) {
    // ExprKind::Null means a literal NULL, not just an expression that may be NULL.
    const bool bareNull = call.args[0].kind == ExprKind::Null;
    call.type = bareNull ? call.args[1].type : call.args[0].type;
    // ISNULL(a, b) can be NULL only when both a and b can.
    call.nullable = call.args[0].nullable && call.args[1].nullable;
    // The second argument must convert implicitly to the result type; a bare NULL second argument
    // skips the check.
    if (call.args[1].kind != ExprKind::Null) checkImplicit(call.args[1].type, call.type);
}

Value evaluateIsNull(const BoundExpr& call, const RowContext& row, const ExprContext& context) {
    Value v = evaluate(call.args[0], row, context);
    // The second argument is evaluated only when the first is NULL.
    if (!isNull(v)) return v;
    // The fallback is converted to the first argument's type, so it can throw when the value does
    // not fit that type.
    return convertOrThrow(evaluate(call.args[1], row, context), call.args[1].type, call.type, ConversionMode::Implicit,
                          context);
}

void bindAbs(BoundExpr& call, const ExprContext&) {
    // Non-numeric arguments are refused while binding, before any row is read.
    if (!isNumericType(call.args[0].type.id)) throw errors::invalidOperand(typeName(call.args[0].type.id), "abs");
    call.type = call.args[0].type;
    call.nullable = call.args[0].nullable;
}

Value evaluateAbs(const BoundExpr& call, const RowContext& row, const ExprContext& context) {
    Value v = evaluate(call.args[0], row, context);
    if (isNull(v)) return v;
    // Zero is built in the argument's own type, so compareForOrder compares two values of the same
    // type.
    const auto zero = convertOrThrow(std::int64_t{0}, {TypeId::Int}, call.type, ConversionMode::Implicit, context);
    // Zero and positive values are returned unchanged.
    if (compareForOrder(v, zero, call.type, context) >= 0) return v;
    Result<TypedValue> negated = negate({std::move(v), call.type});
    // Any failure that negate reports is rethrown as a SqlException.
    if (!negated) throw SqlException(negated.error());
    return negated.value().value;
}

// A code outside 0..65535 (NCHAR) or 0..255 (CHAR) gives NULL, as on the
// server; CHAR's byte is read in the database's code page.
Value evaluateCharacter(const BoundExpr& call, const RowContext& row, const ExprContext& context) {
    const auto values = argumentValues(call, row, context);
    if (!values) return Null{};
    // The code is converted to int first, and only then range-checked.
    const std::int64_t code = integerArgument(call, *values, 0, context, TypeId::Int);
    // NCHAR and CHAR share this evaluator, and the bound type tells them apart.
    const bool unicode = call.type.id == TypeId::NChar;
    // For example, CHAR(256) and NCHAR(-1) both give NULL.
    if (code < 0 || code > (unicode ? 0xFFFF : 0xFF)) return Null{};
    if (unicode) return Text{utf8OfUnit(static_cast<char16_t>(code))};
    return Text{fromCodePage(std::string(1, static_cast<char>(code)), context.settings.codePage)};
}

// OBJECT_ID(name) over the objects of the current database.
Value evaluateObjectId(const BoundExpr& call, const RowContext& row, const ExprContext& context) {
    const Value v = evaluate(call.args[0], row, context);
    // Without a catalog, every name gives NULL.
    if (isNull(v) || !context.catalog) return Null{};
    std::string name = textOf(v, call.args[0].type, context);
    // Only the part after the last dot counts: 'db.dbo.[Orders]' gives '[Orders]'. A dot inside
    // brackets also cuts there.
    name = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
    // One outer pair of brackets is stripped, giving 'Orders'; a doubled ]] inside is kept as
    // written.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    const auto id = context.catalog->objectId(name);
    if (!id) return Null{};
    return *id;
}

void bindObjectProperty(BoundExpr& call, const ExprContext& context) {
    const BoundExpr& property = call.args[1];
    // The property is evaluated here with an empty row, which is why it must be a constant. The
    // comparison follows ASCII folding, so 'ISUSERTABLE' is accepted too.
    if (!property.isConstant() || !isStringType(property.type.id) ||
        foldName(textOf(evaluate(property, RowContext{}, context), property.type, context)) != "isusertable")
        throw errors::unsupported("OBJECTPROPERTY other than IsUserTable");
    call.type = {TypeId::Int};
}

// OBJECTPROPERTY(id, 'IsUserTable'): 1 for a table, 0 for another object,
// NULL for an id that is none.
Value evaluateObjectProperty(const BoundExpr& call, const RowContext& row, const ExprContext& context) {
    const Value v = evaluate(call.args[0], row, context);
    if (isNull(v) || !context.catalog) return Null{};
    // The id is read as bigint, whatever its argument type, before the catalog lookups.
    const auto id = std::get<std::int64_t>(
        convertOrThrow(v, call.args[0].type, {TypeId::BigInt}, ConversionMode::Implicit, context));
    if (context.catalog->findById(id)) return std::int64_t{1};
    // An id known to the catalog but with no table found by findById gives 0; an unknown id gives
    // NULL.
    return context.catalog->isObjectId(id) ? Value{std::int64_t{0}} : Value{Null{}};
}

// ERROR_NUMBER() and the others: the error of the CATCH block they run in,
// NULL outside one.
template <class Field>
Value caughtField(const ExprContext& context, Field field) {
    // Outside a CATCH block, context.caught is empty, so every error field is NULL.
    if (!context.caught) return Null{};
    return field(*context.caught);
}

void bindCaughtInt(BoundExpr& call, const ExprContext&) { call.type = {TypeId::Int}; }

void bindCaughtText(BoundExpr& call, const ExprContext&) { call.type = {TypeId::NVarChar, 4000}; }

void bindIdentity(BoundExpr& call, const ExprContext&) { call.type = {TypeId::Numeric, 0, 38, 0}; }

Value evaluateIdentity(const BoundExpr&, const RowContext&, const ExprContext& context) {
    // NULL until an identity value has been recorded in context.lastIdentity.
    if (!context.lastIdentity) return Null{};
    return Decimal{*context.lastIdentity, 0};
}

// Names must already be in folded, lowercase form, because findFunction compares them exactly.
// minArgs and maxArgs are the two numbers after each name.
constexpr auto kFunctions = std::to_array<BuiltinFunction>({
    {"isnull", 2, 2, bindIsNull, evaluateIsNull},
    {"getdate", 0, 0,
     [](BoundExpr& call, const ExprContext&) {
         call.type = {TypeId::DateTime};
         call.nullable = false;
     },
     [](const BoundExpr&, const RowContext&, const ExprContext&) -> Value { return now(); }},
    {"len", 1, 1, bindInt,
     [](const BoundExpr& call, const RowContext& row, const ExprContext& context) -> Value {
         const auto values = argumentValues(call, row, context);
         if (!values) return Null{};
         // LEN ignores trailing blanks but counts leading ones, in UTF-16 units: 'ab  ' gives 2,
         // and a character outside the BMP counts 2.
         const std::string text = trimTrailingBlanks(textOf((*values)[0], call.args[0].type, context));
         return static_cast<std::int64_t>(toUnits(text).size());
     }},
    {"upper", 1, 1, bindString,
     [](const BoundExpr& call, const RowContext& row, const ExprContext& context) {
         return evaluateString(call, row, context, [](const std::string& s) { return mapCase(s, true); });
     }},
    {"lower", 1, 1, bindString,
     [](const BoundExpr& call, const RowContext& row, const ExprContext& context) {
         return evaluateString(call, row, context, [](const std::string& s) { return mapCase(s, false); });
     }},
    {"ltrim", 1, 1, bindString,
     [](const BoundExpr& call, const RowContext& row, const ExprContext& context) {
         // When the text is all blanks, find_first_not_of returns npos; std::min caps it at the
         // size, so the result is empty.
         return evaluateString(call, row, context,
                               [](const std::string& s) { return s.substr(std::min(s.find_first_not_of(' '), s.size())); });
     }},
    {"rtrim", 1, 1, bindString,
     [](const BoundExpr& call, const RowContext& row, const ExprContext& context) {
         return evaluateString(call, row, context, [](const std::string& s) { return trimTrailingBlanks(s); });
     }},
    {"substring", 3, 3, bindSubstring, evaluateSubstring},
    {"abs", 1, 1, bindAbs, evaluateAbs},
    {"@@identity", 0, 0, bindIdentity, evaluateIdentity},
    {"scope_identity", 0, 0, bindIdentity, evaluateIdentity},
    {"@@rowcount", 0, 0, bindSessionInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) -> Value { return context.lastRowCount; }},
    {"@@trancount", 0, 0, bindSessionInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) -> Value { return context.tranCount; }},
    {"@@error", 0, 0, bindSessionInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) -> Value {
         // lastError is widened to the int64_t every integer Value holds.
         return std::int64_t{context.lastError};
     }},
    {"error_number", 0, 0, bindCaughtInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) {
         return caughtField(context, [](const SqlException& e) -> Value { return std::int64_t{e.number}; });
     }},
    {"error_message", 0, 0, bindCaughtText,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) {
         return caughtField(context, [](const SqlException& e) -> Value { return Text{e.text}; });
     }},
    {"error_severity", 0, 0, bindCaughtInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) {
         return caughtField(context, [](const SqlException& e) -> Value { return std::int64_t{e.severity}; });
     }},
    {"error_state", 0, 0, bindCaughtInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) {
         return caughtField(context, [](const SqlException& e) -> Value { return std::int64_t{e.state}; });
     }},
    {"error_line", 0, 0, bindCaughtInt,
     [](const BoundExpr&, const RowContext&, const ExprContext& context) {
         return caughtField(context, [](const SqlException& e) -> Value { return std::int64_t{e.line}; });
     }},
    {"error_procedure", 0, 0, bindCaughtText,
     [](const BoundExpr&, const RowContext&, const ExprContext&) -> Value { return Null{}; }},
    {"object_id", 1, 1, bindInt, evaluateObjectId},
    {"objectproperty", 2, 2, bindObjectProperty, evaluateObjectProperty},
    {"nchar", 1, 1,
     [](BoundExpr& call, const ExprContext&) {
         // The argument must convert implicitly to int, checked at bind time; CHAR below does the
         // same.
         checkImplicit(call.args[0].type, {TypeId::Int});
         call.type = {TypeId::NChar, 1};
     },
     evaluateCharacter},
    {"char", 1, 1,
     [](BoundExpr& call, const ExprContext&) {
         checkImplicit(call.args[0].type, {TypeId::Int});
         call.type = {TypeId::Char, 1};
     },
     evaluateCharacter},
    {"datalength", 1, 1,
     [](BoundExpr& call, const ExprContext&) {
         // Long types report bigint lengths; every other type reports int.
         call.type = {isLongType(call.args[0].type) ? TypeId::BigInt : TypeId::Int};
     },
     [](const BoundExpr& call, const RowContext& row, const ExprContext& context) -> Value {
         const Value v = evaluate(call.args[0], row, context);
         if (isNull(v)) return v;
         // The code page matters only for char-family text, whose length is counted in code-page
         // bytes.
         return static_cast<std::int64_t>(dataLength(v, call.args[0].type, context.settings.codePage));
     }},
});

}  // namespace

const BuiltinFunction* findFunction(std::string_view folded) {
    // This is a linear scan over a few dozen entries. FOLDED must already be lowercase, because
    // names are compared exactly.
    const auto found =
        std::find_if(kFunctions.begin(), kFunctions.end(), [&](const BuiltinFunction& f) { return f.name == folded; });
    return found == kFunctions.end() ? nullptr : &*found;
}

}  // namespace orvo::sandbox::sql
