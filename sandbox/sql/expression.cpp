/*
 * Binds parsed SQL expression trees into typed BoundExpr nodes and then evaluates them against
 * rows. The Binder resolves column names through nested scopes and fixes the type of each literal,
 * function, CAST, CASE and operator. It files each aggregate in `aggregates` by index and records
 * outer columns so that correlated subqueries can receive them. At run time, evaluate computes
 * scalar values and test computes three-valued truth for predicates. accumulate and
 * aggregateResult fold aggregate inputs row by row, and evaluate later reads each finished
 * aggregate from the row context by its index, so aggregates must be computed before the
 * expressions that use them.
 */
#include "sandbox/sql/expression.h"

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <limits>

#include "sandbox/sql/functions.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/codepage.h"
#include "sandbox/types/compare.h"
#include "sandbox/types/datetime.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// Turns a failed Result into an SqlException carrying its error; otherwise moves the value out.
template <class T>
T orThrow(Result<T> result) {
    if (!result) throw SqlException(result.error());
    return std::move(result).value();
}

// Gives the wording used in type and comparison error messages. Any operator other than the first
// five falls through to the ">=" wording, so only the six comparison operators should be passed.
std::string_view operatorName(const std::string& op) {
    if (op == "=") return "equal to";
    if (op == "<>") return "not equal to";
    if (op == "<") return "less than";
    if (op == ">") return "greater than";
    if (op == "<=") return "less than or equal to";
    return "greater than or equal to";
}

// Looks only at the first character, so any operator other than + - * / is taken as modulo.
ArithmeticOp arithmeticOp(const std::string& op) {
    switch (op[0]) {
    case '+': return ArithmeticOp::Add;
    case '-': return ArithmeticOp::Subtract;
    case '*': return ArithmeticOp::Multiply;
    case '/': return ArithmeticOp::Divide;
    default: return ArithmeticOp::Modulo;
    }
}

// Turns a three-way comparison result (negative, zero or positive) into the operator's verdict.
// For example, -1 with "<=" gives true. An unlisted operator is treated as ">=".
bool holds(int comparison, const std::string& op) {
    if (op == "=") return comparison == 0;
    if (op == "<>") return comparison != 0;
    if (op == "<") return comparison < 0;
    if (op == ">") return comparison > 0;
    if (op == "<=") return comparison <= 0;
    return comparison >= 0;
}

Truth fromBool(bool b) { return b ? Truth::True : Truth::False; }

// Unknown stays Unknown under NOT, and True and False swap.
Truth negateTruth(Truth t) { return t == Truth::Unknown ? t : fromBool(t == Truth::False); }

// Decimal literal text ("12.50", ".5", "7.") as numeric(p,s); nothing
// when it has more than 38 digits.
std::optional<std::pair<SqlType, Decimal>> decimalLiteral(std::string_view text) {
    // Example: "012.50" gives whole "12" once its leading zeros are dropped, fraction "50", scale
    // 2, precision 4 and unscaled 1250. ".5" gives precision 1 and scale 1.
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // For an all-zero whole part, find_first_not_of returns npos and the min clears the whole
    // view. "0" then has no digits, and the max below still gives precision 1.
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    const std::size_t scale = fraction.size();
    const std::size_t precision = std::max<std::size_t>(whole.size() + scale, 1);
    // At most 38 digits keeps the unscaled value below 10^38, which fits in the __int128
    // accumulator.
    if (precision > 38) return std::nullopt;
    __int128 unscaled = 0;
    for (const std::string_view digits : {whole, fraction})
        for (char c : digits) unscaled = unscaled * 10 + (c - '0');
    const auto s = static_cast<std::uint8_t>(scale);
    return std::pair{SqlType{TypeId::Numeric, 0, static_cast<std::uint8_t>(precision), s}, Decimal{unscaled, s}};
}

// An odd count of digits gets a leading '0', so "ABC" becomes the bytes 0x0A and 0xBC. Each pair
// is parsed as base 16, and empty input gives no bytes.
std::string hexBytes(const std::string& hex) {
    const std::string digits = hex.size() % 2 ? "0" + hex : hex;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out += static_cast<char>(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Counts UTF-16 code units by encoding to UTF-16LE and halving the byte count, so a character
// outside the Basic Multilingual Plane counts as 2.
std::size_t utf16Units(std::string_view utf8) { return utf8ToUtf16le(utf8).size() / 2; }

// One UTF-8 character of S from POS (advanced past it).
std::string_view nextChar(std::string_view s, std::size_t& pos) {
    // Takes the lead byte and then every following continuation byte (10xxxxxx). The caller must
    // have POS inside S.
    const std::size_t start = pos;
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    return s.substr(start, pos - start);
}

bool sameChar(std::string_view a, std::string_view b, const Collation& collation) {
    if (a == " " || b == " ") return a == b;  // compareText ignores trailing blanks
    return compareText(a, b, collation) == 0;
}

// Matches one [...] set at PATTERN[pos] (just after '[') against C; POS ends
// after the ']'. False for a set with no closing bracket (matched literally).
bool matchSet(std::string_view pattern, std::size_t& pos, std::string_view c, const Collation& collation,
              bool& matched) {
    // `first` lets ']' stand as the first member of a set, so "[]a]" matches ']' or 'a'.
    std::size_t p = pos;
    bool negate = p < pattern.size() && pattern[p] == '^';
    if (negate) ++p;
    bool any = false;
    bool first = true;
    while (p < pattern.size() && (pattern[p] != ']' || first)) {
        first = false;
        std::string_view lo = nextChar(pattern, p);
        // A '-' forms a range only when a character other than ']' follows it. In "[a-]", the '-'
        // is read on the next pass as a literal member.
        if (p + 1 < pattern.size() && pattern[p] == '-' && pattern[p + 1] != ']') {
            ++p;
            std::string_view hi = nextChar(pattern, p);
            // Range bounds are checked with the collation's ordering rather than byte order. For
            // example, "[a-c]" against "b" holds because a <= b <= c.
            if (compareText(lo, c, collation) <= 0 && compareText(c, hi, collation) <= 0) any = true;
        } else if (sameChar(lo, c, collation)) {
            any = true;
        }
    }
    // With no closing ']', neither POS nor MATCHED is touched, and the caller compares the '['
    // literally.
    if (p >= pattern.size()) return false;
    pos = p + 1;
    // The result is the match flag flipped by '^'. For example, "[^0-9]" against "x" finds no
    // member, so MATCHED is true.
    matched = any != negate;
    return true;
}

// LIKE with % _ [set] [^set] and an optional escape character.
bool like(std::string_view s, std::string_view pattern, std::string_view escape, const Collation& collation) {
    // Matching is greedy and backtracks to the latest '%'. starP is the pattern position just
    // after that '%', and starS is the subject position it currently stands at. On a mismatch, the
    // '%' absorbs one more subject character and matching resumes from starP.
    std::size_t si = 0, pi = 0;
    std::size_t starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        bool advanced = false;
        if (pi < pattern.size()) {
            std::size_t p = pi;
            std::string_view pc = nextChar(pattern, p);
            std::size_t sNext = si;
            std::string_view sc = nextChar(s, sNext);
            // The escape character makes the next pattern character literal, including %, _ and [.
            // An escape character at the very end of the pattern fails this test and is handled as
            // an ordinary pattern character.
            if (!escape.empty() && pc == escape && p < pattern.size()) {
                std::string_view literal = nextChar(pattern, p);
                if (sameChar(literal, sc, collation)) {
                    pi = p;
                    si = sNext;
                    advanced = true;
                }
            } else if (pc == "%") {
                // The subject is not advanced here, so '%' first tries to match zero characters.
                starP = pi = p;
                starS = si;
                continue;
            } else if (pc == "_") {
                pi = p;
                si = sNext;
                advanced = true;
            } else if (pc == "[") {
                bool matched = false;
                std::size_t q = p;
                // matchSet fails only for an unclosed set, and that '[' is then compared as a
                // plain character.
                if (matchSet(pattern, q, sc, collation, matched)) {
                    if (matched) {
                        pi = q;
                        si = sNext;
                        advanced = true;
                    }
                } else if (sameChar(pc, sc, collation)) {
                    pi = p;
                    si = sNext;
                    advanced = true;
                }
            } else if (sameChar(pc, sc, collation)) {
                pi = p;
                si = sNext;
                advanced = true;
            }
        }
        if (advanced) continue;
        // With no '%' seen yet, a mismatch is final.
        if (starP == std::string_view::npos) return false;
        pi = starP;
        // Moves starS on by one whole UTF-8 character before retrying.
        nextChar(s, starS);
        si = starS;
    }
    while (pi < pattern.size() && pattern[pi] == '%') ++pi;
    return pi == pattern.size();
}

// A string or binary literal of LENGTH units: typed with its length, a
// (max) type beyond LIMIT.
SqlType literalType(TypeId id, std::size_t length, std::size_t limit) {
    // For example, a 9000-byte literal with a limit of 8000 becomes the (max) type, and an empty
    // literal is typed with length 1.
    if (length > limit) return {id, kMaxTypeLength};
    return {id, static_cast<std::int32_t>(std::max<std::size_t>(1, length))};
}

// SUM's type: tinyint, smallint, int and bit sum as int; bigint stays bigint; decimal and numeric
// widen to precision 38 and keep their scale; both money types sum as money; everything else sums
// as float.
SqlType sumType(const SqlType& t) {
    switch (t.id) {
    case TypeId::TinyInt:
    case TypeId::SmallInt:
    case TypeId::Int:
    case TypeId::Bit: return {TypeId::Int};
    case TypeId::BigInt: return {TypeId::BigInt};
    case TypeId::Decimal:
    case TypeId::Numeric: return {t.id, 0, 38, t.scale};
    case TypeId::Money:
    case TypeId::SmallMoney: return {TypeId::Money};
    default: return {TypeId::Float};
    }
}

// AVG's type: an integer's own (int for the narrower ones), decimal with
// at least 6 decimals, money, float.
SqlType avgType(const SqlType& t) {
    switch (t.id) {
    case TypeId::Decimal:
    // For example, numeric(10,2) averages as numeric(38,6), and numeric(10,8) averages as
    // numeric(38,8).
    case TypeId::Numeric: return {t.id, 0, 38, std::max<std::uint8_t>(t.scale, 6)};
    default: return sumType(t);
    }
}

}  // namespace

namespace {

// True when this node or any descendant holds a subquery plan.
bool containsSubquery(const BoundExpr& e) {
    return e.subquery || std::any_of(e.args.begin(), e.args.end(), containsSubquery);
}

}  // namespace

// WHICH is tested on the column ordinal alone. The recursion also visits the outer columns that
// binding attaches as arguments to subquery nodes.
bool readsColumn(const BoundExpr& e, const std::function<bool(int)>& which) {
    if (e.kind == ExprKind::Column && which(e.column)) return true;
    return std::any_of(e.args.begin(), e.args.end(), [&](const BoundExpr& a) { return readsColumn(a, which); });
}

BoundExpr columnReference(const std::vector<Source>& sources, int source, int column) {
    // SOURCE and COLUMN must be valid indexes, because both vectors are read with operator[].
    const ColumnInfo& info = sources[static_cast<std::size_t>(source)].table->columns[static_cast<std::size_t>(column)];
    BoundExpr b;
    b.kind = ExprKind::Column;
    b.source = source;
    b.column = column;
    b.type = info.type;
    b.nullable = info.nullable;
    return b;
}

// Any column reference or aggregate in the tree makes the tree non-constant. A leaf of any other
// kind counts as constant, as does a subquery node with no attached outer columns.
bool BoundExpr::isConstant() const {
    if (kind == ExprKind::Column || aggregate >= 0) return false;
    for (const BoundExpr& a : args)
        if (!a.isConstant()) return false;
    return true;
}

// scopes_ holds, for each nesting level, the index in sources_ where that level starts, with the
// innermost level last. Levels are searched innermost first, and the first level with a match
// wins, so inner names hide outer ones. Two matches within one level are ambiguous, and sources in
// [hiddenFrom, hiddenTo) are skipped. The result is the pair (source index, column ordinal).
std::pair<int, int> Binder::resolveColumn(const std::string& qualifier, const std::string& name) const {
    for (std::size_t level = scopes_.size(); level-- > 0;) {
        // A level ends where the next level starts, and the last level runs to the end of
        // sources_.
        const std::size_t end = level + 1 < scopes_.size() ? scopes_[level + 1] : sources_.size();
        std::pair<int, int> found{-1, -1};
        bool qualifierFound = false;
        for (std::size_t i = scopes_[level]; i < std::min(end, sources_.size()); ++i) {
            if (i >= hiddenFrom && i < hiddenTo) continue;
            const Source& s = sources_[i];
            if (!qualifier.empty()) {
                const std::string& refName = s.alias.empty() ? s.table->name : s.alias;
                // A qualifier is matched against the alias when there is one, otherwise against
                // the table name, with both sides folded.
                if (foldName(refName) != foldName(qualifier)) continue;
                qualifierFound = true;
            }
            const int ordinal = s.table->findColumn(name);
            if (ordinal < 0) continue;
            if (found.first >= 0) throw errors::ambiguousColumn(name);
            found = {static_cast<int>(i), ordinal};
        }
        if (found.first >= 0) return found;
        // When the qualifier named a source at this level but that source lacks the column, the
        // search stops here instead of looking further out.
        if (qualifierFound) throw errors::invalidColumn(name);
    }
    // Reached only when no level had a match; a qualifier that matched nothing is reported as
    // "qualifier.name".
    if (!qualifier.empty()) throw errors::invalidColumnPrefix(qualifier + "." + name);
    throw errors::invalidColumn(name);
}

void Binder::noteOuter(const BoundExpr& column) {
    // A column whose source index lies before the start of the innermost scope belongs to an
    // enclosing query. For example, with scopes_ {0, 2}, a column of source 1 is outer. Each
    // (source, column) pair is recorded once.
    if (column.source >= static_cast<int>(scopes_.back())) return;
    for (const BoundExpr& known : outerReferences)
        if (known.source == column.source && known.column == column.column) return;
    outerReferences.push_back(column);
}

BoundExpr Binder::subquery(const Expr& expr) {
    if (!context_.subqueries) throw errors::subqueryNotAllowed();
    BoundExpr b;
    b.kind = expr.kind;
    b.negated = expr.negated;
    // The subquery is compiled against the current sources and scopes, so that it can resolve
    // columns of this query and of queries further out.
    CompiledSubquery compiled = context_.subqueries->compile(*expr.subquery, sources_, scopes_);
    // Only EXISTS may select several columns.
    if (expr.kind != ExprKind::Exists && compiled.columns != 1) throw errors::subqueryColumns();
    b.subquery = std::move(compiled.plan);
    b.type = compiled.type;
    // The outer columns the subquery reports are attached as arguments, so readsColumn and
    // isConstant see them. They are also re-noted here, so a column from a level further out is
    // passed up again.
    for (const BoundExpr& column : compiled.outerReferences) {
        noteOuter(column);
        b.args.push_back(column);
    }
    boundSubquery = true;
    return b;
}

BoundExpr Binder::literal(const Expr& expr) const {
    BoundExpr b;
    b.kind = expr.kind;
    b.nullable = false;
    const int codePage = context_.settings.codePage;
    switch (expr.kind) {
    case ExprKind::Null:
        // A bare NULL is typed int and is the only literal marked nullable.
        b.type = {TypeId::Int};
        b.constant = Null{};
        b.nullable = true;
        break;
    case ExprKind::Integer:
    case ExprKind::Decimal: {
        std::int64_t integer = 0;
        // Text of at most 10 characters that parses and is no more than 2147483647 becomes int.
        // For example, "2147483648" fails the bound and becomes numeric(10,0).
        if (expr.kind == ExprKind::Integer && expr.text.size() <= 10 &&
            std::from_chars(expr.text.data(), expr.text.data() + expr.text.size(), integer).ec == std::errc() &&
            integer <= 2147483647) {
            b.type = {TypeId::Int};
            b.constant = integer;
        } else if (auto d = decimalLiteral(expr.text)) {
            b.type = d->first;
            b.constant = d->second;
        } else {
            throw errors::numberOutOfRange(expr.text);
        }
        break;
    }
    case ExprKind::Float: {
        // strtod returns infinity on overflow, and that is rejected.
        const double v = std::strtod(expr.text.c_str(), nullptr);
        if (!std::isfinite(v)) throw errors::floatOutOfRange(expr.text);
        b.type = {TypeId::Float};
        b.constant = v;
        break;
    }
    case ExprKind::String: {
        // The text is encoded in the session code page and decoded again, so the constant holds
        // what survives that round trip, and its length is the code-page byte count.
        const std::string bytes = toCodePage(expr.text, codePage);
        b.type = literalType(TypeId::VarChar, bytes.size(), 8000);
        b.constant = Text{fromCodePage(bytes, codePage)};
        break;
    }
    case ExprKind::NString:
        // The length counts UTF-16 units, and more than 4000 units gives nvarchar(max).
        b.type = literalType(TypeId::NVarChar, utf16Units(expr.text), 4000);
        b.constant = Text{expr.text};
        break;
    // The remaining literal kind holds hex digits and becomes varbinary.
    default: {
        std::string bytes = hexBytes(expr.text);
        b.type = literalType(TypeId::VarBinary, bytes.size(), 8000);
        b.constant = Bytes{std::move(bytes)};
        break;
    }
    }
    return b;
}

BoundExpr Binder::comparison(BoundExpr left, BoundExpr right, const std::string& op) const {
    // Only checks that the two types can be compared, throwing with the operator's wording
    // otherwise; the resulting type is discarded.
    orThrow(comparisonType(left.type, right.type, operatorName(op)));
    BoundExpr b;
    b.kind = ExprKind::Compare;
    b.op = op;
    b.args.push_back(std::move(left));
    b.args.push_back(std::move(right));
    return b;
}

BoundExpr Binder::function(const Expr& expr) {
    static const std::map<std::string, Function, std::less<>> aggregateNames = {
        {"count", Function::Count}, {"max", Function::Max}, {"min", Function::Min},
        {"sum", Function::Sum},     {"avg", Function::Avg},
    };
    BoundExpr b;
    b.kind = ExprKind::Function;
    const std::string name = foldName(expr.text);
    // The aggregate names are looked up after the name is folded. COUNT(*) arrives as its own
    // expression kind, and the other aggregates take exactly one argument.
    if (expr.kind == ExprKind::CountStar) {
        b.function = Function::CountStar;
    } else if (const auto aggregate = aggregateNames.find(name); aggregate != aggregateNames.end()) {
        b.function = aggregate->second;
        if (expr.args.size() != 1) throw errors::argumentCount(name, 1);
    } else {
        b.builtin = findFunction(name);
        if (!b.builtin) throw errors::unknownFunction(expr.text);
        const auto count = static_cast<int>(expr.args.size());
        if (count < b.builtin->minArgs || count > b.builtin->maxArgs)
            throw errors::argumentCount(name, b.builtin->minArgs, b.builtin->maxArgs);
    }
    const bool aggregate = b.function != Function::None;
    // An aggregate is allowed only while allowAggregates is set. The flag is cleared while the
    // aggregate's own arguments are bound, so a nested aggregate such as SUM(MAX(x)) raises the
    // same error. The flag is restored afterwards.
    if (aggregate && !allowAggregates) throw errors::aggregateInWhere();
    const bool outer = allowAggregates;
    if (aggregate) allowAggregates = false;
    for (const ExprPtr& a : expr.args) b.args.push_back(scalar(*a));
    allowAggregates = outer;
    if (!aggregate) {
        // The builtin's bind sets the node's type and any other details it needs.
        b.builtin->bind(b, context_);
        return b;
    }
    if (std::any_of(b.args.begin(), b.args.end(), containsSubquery)) throw errors::aggregateOfSubquery();
    switch (b.function) {
    case Function::Count:
    case Function::CountStar:
        b.type = {TypeId::Int};
        b.nullable = false;
        break;
    case Function::Sum:
    case Function::Avg: {
        const bool sum = b.function == Function::Sum;
        // SUM and AVG need a numeric argument, and bit is refused even though it counts as
        // numeric.
        if (!isNumericType(b.args[0].type.id) || b.args[0].type.id == TypeId::Bit)
            throw errors::invalidOperand(typeName(b.args[0].type.id), sum ? "sum" : "avg");
        b.type = sum ? sumType(b.args[0].type) : avgType(b.args[0].type);
        break;
    }
    // MIN and MAX take their argument's type.
    default: b.type = b.args[0].type; break;
    }
    // The index is the aggregate's position in `aggregates`. Both the stored copy and the returned
    // node carry it, so evaluate reads that slot from the row's aggregate values, while accumulate
    // works from the copy's arguments.
    b.aggregate = static_cast<int>(aggregates.size());
    aggregates.push_back(b);
    return b;
}

BoundExpr Binder::cast(const Expr& expr) {
    BoundExpr b;
    b.kind = ExprKind::Cast;
    b.args.push_back(scalar(*expr.args[0]));
    // The style is kept in `constant` and defaults to 0. A style argument must be a constant
    // integer expression, and it is evaluated once here with an empty row.
    b.constant = std::int64_t{0};
    if (expr.args.size() > 1) {
        const BoundExpr style = scalar(*expr.args[1]);
        if (!style.isConstant() || !isIntegerType(style.type.id)) throw errors::syntax(expr.args[1]->text);
        b.constant = evaluate(style, RowContext{}, context_);
    }
    const TypeContext where{TypeSite::Convert, "", 1, expr.line};
    std::vector<std::int64_t> args(expr.type.args.begin(), expr.type.args.end());
    SqlType type = orThrow(makeType(expr.type.name, args, where));
    // Without a length, CAST and CONVERT make strings and binaries 30 long.
    const bool sized = isStringType(type.id) || type.id == TypeId::Binary || type.id == TypeId::VarBinary;
    // For example, CAST(x AS varchar) becomes varchar(30). Large-object types are left without a
    // length.
    if (args.empty() && sized && !isLobType(type.id)) {
        args.push_back(30);
        type = orThrow(makeType(expr.type.name, args, where));
    }
    // A bare NULL argument skips the conversion check.
    if (b.args[0].kind != ExprKind::Null)
        if (auto error = checkConversion(b.args[0].type, type, ConversionMode::Explicit)) throw SqlException(*error);
    b.type = type;
    b.nullable = b.args[0].nullable;
    return b;
}

// CASE as conditions and results in turn (a simple CASE's conditions are
// operand = value), then the ELSE result when there is one. The results
// take one type, that of them all; a bare NULL among them has none.
BoundExpr Binder::caseExpression(const Expr& expr) {
    BoundExpr b;
    b.kind = ExprKind::Case;
    std::optional<BoundExpr> operand;
    // The expression's arguments are laid out as the operand (empty for a searched CASE), then
    // WHEN/THEN pairs, then the ELSE (empty when absent). For example, CASE x WHEN 1 THEN 'a' WHEN
    // 2 THEN 'b' END has 6 arguments, so whens is 2.
    if (expr.args.front()) operand = scalar(*expr.args.front());
    const std::size_t whens = (expr.args.size() - 2) / 2;
    for (std::size_t i = 0; i < whens; ++i) {
        const Expr& when = *expr.args[1 + 2 * i];
        // In a simple CASE, the bound operand is copied into every comparison, so it is evaluated
        // once for each WHEN that is tried.
        b.args.push_back(operand ? comparison(*operand, scalar(when), "=") : predicate(when));
        b.args.push_back(scalar(*expr.args[2 + 2 * i]));
    }
    if (expr.args.back()) b.args.push_back(scalar(*expr.args.back()));
    // With no ELSE, an unmatched CASE gives NULL, so the result is nullable.
    b.nullable = !expr.args.back();
    std::optional<SqlType> type;
    for (std::size_t i = 0; i < b.args.size(); ++i) {
        // Only the results are visited: the odd positions, plus the last argument when the count
        // is odd, which is the ELSE. For example, with 5 bound arguments, position 4 is the ELSE.
        const bool otherwise = i + 1 == b.args.size() && b.args.size() % 2 == 1;
        if (i % 2 == 0 && !otherwise) continue;
        const BoundExpr& result = b.args[i];
        b.nullable = b.nullable || result.nullable;
        // The results' types are merged pairwise through unionType, skipping bare NULLs.
        if (result.kind != ExprKind::Null) type = type ? orThrow(unionType(*type, result.type)) : result.type;
    }
    if (!type) throw errors::caseOfNullsOnly();
    b.type = *type;
    return b;
}

BoundExpr Binder::scalar(const Expr& expr) {
    switch (expr.kind) {
    case ExprKind::Null:
    case ExprKind::Integer:
    case ExprKind::Decimal:
    case ExprKind::Float:
    case ExprKind::String:
    case ExprKind::NString:
    case ExprKind::Binary: return literal(expr);
    case ExprKind::Column: {
        auto [source, column] = resolveColumn(expr.qualifier, expr.text);
        BoundExpr b = columnReference(sources_, source, column);
        // A column from an enclosing scope is recorded as an outer reference of the query being
        // bound.
        noteOuter(b);
        return b;
    }
    case ExprKind::Subquery: return subquery(expr);
    case ExprKind::Negate: {
        BoundExpr b;
        b.kind = ExprKind::Negate;
        b.args.push_back(scalar(*expr.args[0]));
        const BoundExpr& operand = b.args[0];
        // Unary minus requires a numeric operand and keeps its type.
        if (!isNumericType(operand.type.id)) throw errors::invalidOperand(typeName(operand.type.id), "minus");
        b.type = operand.type;
        b.nullable = operand.nullable;
        return b;
    }
    case ExprKind::Arith: {
        BoundExpr b;
        b.kind = ExprKind::Arith;
        b.op = expr.text;
        b.args.push_back(scalar(*expr.args[0]));
        b.args.push_back(scalar(*expr.args[1]));
        // The result type is fixed here, and evaluate converts each computed value to it.
        b.type = orThrow(arithmeticType(arithmeticOp(b.op), b.args[0].type, b.args[1].type));
        b.nullable = b.args[0].nullable || b.args[1].nullable;
        return b;
    }
    case ExprKind::Function:
    case ExprKind::CountStar: return function(expr);
    case ExprKind::Cast: return cast(expr);
    case ExprKind::Case: return caseExpression(expr);
    case ExprKind::Variable: {
        const std::string name = foldName(expr.text);
        const auto found = context_.variables ? context_.variables->find(name) : Variables::const_iterator{};
        if (!context_.variables || found == context_.variables->end()) {
            SqlException e = errors::undeclaredVariable(expr.text);
            e.line = expr.line;
            throw e;
        }
        BoundExpr b;
        b.kind = ExprKind::Variable;
        // The folded name is stored in op, and evaluate looks the variable up by that name, so its
        // value is read at evaluation time rather than at binding.
        b.op = name;
        b.type = found->second.type;
        return b;
    }
    default: break;
    }
    // Predicates and other kinds that are not allowed in a scalar position give a syntax error. It
    // quotes the comparison operator, "IS" for IS NULL, or otherwise the folded text, and "=" when
    // that text is empty.
    const std::string near = expr.kind == ExprKind::Compare  ? expr.text
                             : expr.kind == ExprKind::IsNull ? "IS"
                                                             : foldName(expr.text);
    SqlException e = errors::syntax(near.empty() ? "=" : near);
    e.line = expr.line;
    throw e;
}

BoundExpr Binder::predicate(const Expr& expr) {
    BoundExpr b;
    b.kind = expr.kind;
    b.negated = expr.negated;
    switch (expr.kind) {
    case ExprKind::And:
    case ExprKind::Or:
        b.args.push_back(predicate(*expr.args[0]));
        b.args.push_back(predicate(*expr.args[1]));
        return b;
    case ExprKind::Not: b.args.push_back(predicate(*expr.args[0])); return b;
    case ExprKind::Compare: return comparison(scalar(*expr.args[0]), scalar(*expr.args[1]), expr.text);
    case ExprKind::IsNull: b.args.push_back(scalar(*expr.args[0])); return b;
    case ExprKind::Exists: return subquery(expr);
    case ExprKind::In: {
        BoundExpr left = scalar(*expr.args[0]);
        if (expr.subquery) {
            BoundExpr in = subquery(expr);
            orThrow(comparisonType(left.type, in.type, operatorName("=")));
            // The tested value is put first, so args[0] is the left side and any remaining
            // arguments are the subquery's outer columns. inSubquery relies on this layout.
            in.args.insert(in.args.begin(), std::move(left));
            return in;
        }
        // An IN list becomes one "=" comparison per item, each holding its own copy of the left
        // side.
        for (std::size_t i = 1; i < expr.args.size(); ++i)
            b.args.push_back(comparison(left, scalar(*expr.args[i]), "="));
        return b;
    }
    case ExprKind::Between:
        // BETWEEN is rewritten as a >= lo AND a <= hi, with the first operand bound twice. NOT
        // BETWEEN is wrapped in Not, because And does not look at `negated`.
        b.kind = ExprKind::And;
        b.args.push_back(comparison(scalar(*expr.args[0]), scalar(*expr.args[1]), ">="));
        b.args.push_back(comparison(scalar(*expr.args[0]), scalar(*expr.args[2]), "<="));
        if (!expr.negated) return b;
        {
            BoundExpr n;
            n.kind = ExprKind::Not;
            n.args.push_back(std::move(b));
            return n;
        }
    case ExprKind::Like:
        // The arguments are the subject and the pattern, plus the escape when there is one.
        for (const ExprPtr& a : expr.args) b.args.push_back(scalar(*a));
        return b;
    default: {
        // A bare column in predicate position is quoted by name, and any other kind is reported
        // near ")".
        SqlException e = errors::syntax(expr.kind == ExprKind::Column ? expr.text : std::string(")"));
        e.line = expr.line;
        throw e;
    }
    }
}

std::string textOf(const Value& v, const SqlType& type, const ExprContext& context) {
    // A text value is returned as its UTF-8. Any other value is formatted through valueText in the
    // session code page.
    if (const Text* t = std::get_if<Text>(&v)) return t->utf8;
    return valueText(v, type, context.settings.codePage);
}

std::string trimTrailingBlanks(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

Value convertOrThrow(const Value& value, const SqlType& from, const SqlType& to, ConversionMode mode,
                     const ExprContext& context) {
    if (from == to) return value;
    return orThrow(convert(value, from, to, mode, context.settings));
}

int compareForOrder(const Value& a, const Value& b, const SqlType& type, const ExprContext& context) {
    // NULLs sort first and equal each other. For example, (NULL, 5) gives -1 and (NULL, NULL)
    // gives 0.
    if (isNull(a) || isNull(b)) return isNull(a) == isNull(b) ? 0 : isNull(a) ? -1 : 1;
    return orThrow(compareValues({a, type}, {b, type}, context.collation, context.settings));
}

Value evaluate(const BoundExpr& e, const RowContext& row, const ExprContext& context) {
    // A node that is an aggregate is answered from the precomputed aggregate values, whatever its
    // kind.
    if (e.aggregate >= 0) return (*row.aggregates)[static_cast<std::size_t>(e.aggregate)];
    switch (e.kind) {
    case ExprKind::Column: {
        const std::vector<Value>* values = (*row.row)[static_cast<std::size_t>(e.source)];
        // A null row pointer for a source gives NULL for every column of that source.
        if (!values) return Null{};
        return (*values)[static_cast<std::size_t>(e.column)];
    }
    case ExprKind::Subquery: {
        // At most two rows are asked for, which is enough to tell one row from several. No rows
        // gives NULL.
        const auto rows = context.subqueries->rows(*e.subquery, row, 2, false);
        if (rows->empty()) return Null{};
        if (rows->size() > 1) throw errors::subqueryValues();
        return rows->front().front();
    }
    case ExprKind::Variable: return context.variables->at(e.op).value;
    case ExprKind::Negate: {
        Value v = evaluate(e.args[0], row, context);
        if (isNull(v)) return v;
        return orThrow(negate({std::move(v), e.args[0].type})).value;
    }
    case ExprKind::Arith: {
        TypedValue left{evaluate(e.args[0], row, context), e.args[0].type};
        TypedValue right{evaluate(e.args[1], row, context), e.args[1].type};
        TypedValue result = orThrow(applyArithmetic(arithmeticOp(e.op), left, right, context.settings));
        // The computed result is converted to the type fixed at binding, so every row yields that
        // type.
        return convertOrThrow(result.value, result.type, e.type, ConversionMode::Implicit, context);
    }
    case ExprKind::Cast: {
        ExprContext styled = context;
        // The style applies only to the conversion itself, through a copy of the settings; the
        // operand is evaluated with the original context.
        styled.settings.style = static_cast<int>(std::get<std::int64_t>(e.constant));
        const Value v = evaluate(e.args[0], row, context);
        return isNull(v) ? v : orThrow(convert(v, e.args[0].type, e.type, ConversionMode::Explicit, styled.settings));
    }
    case ExprKind::Function: return e.builtin ? e.builtin->evaluate(e, row, context) : Value{Null{}};
    case ExprKind::Case: {
        // Conditions and results alternate; an odd one out at the end is
        // the ELSE result.
        std::size_t result = e.args.size() % 2 ? e.args.size() - 1 : e.args.size();
        for (std::size_t i = 0; i + 1 < e.args.size(); i += 2)
            if (test(e.args[i], row, context) == Truth::True) {
                result = i + 1;
                break;
            }
        if (result == e.args.size()) return Null{};
        const BoundExpr& chosen = e.args[result];
        // The chosen result is converted to the CASE's merged type.
        return convertOrThrow(evaluate(chosen, row, context), chosen.type, e.type, ConversionMode::Implicit, context);
    }
    default: return e.constant;
    }
}

namespace {

Truth compare(const TypedValue& a, const TypedValue& b, const std::string& op, const ExprContext& context) {
    // A NULL on either side makes any comparison Unknown.
    if (isNull(a.value) || isNull(b.value)) return Truth::Unknown;
    return fromBool(holds(orThrow(compareValues(a, b, context.collation, context.settings, operatorName(op))), op));
}

// a [NOT] IN (subquery): true when a row equals A, else unknown when a
// comparison was (a NULL on either side), else false; NOT negates that,
// so a NULL among the rows makes NOT IN hold for no row.
Truth inSubquery(const BoundExpr& e, const RowContext& row, const ExprContext& context) {
    const TypedValue a{evaluate(e.args[0], row, context), e.args[0].type};
    constexpr std::size_t all = std::numeric_limits<std::size_t>::max();
    // A subquery that reads no outer column gives the same rows for every
    // row: when A is compared in the rows' own type, their order is the
    // comparison's and A is searched for.
    const auto compared = comparisonType(a.type, e.type);
    // The fast path needs a subquery with no outer columns attached (args holds only the tested
    // value) and a comparison type equal to the rows' own type. The rows are then requested
    // sorted.
    if (e.args.size() == 1 && compared && compared.value().id == e.type.id) {
        const auto rows = context.subqueries->rows(*e.subquery, row, all, true);
        // Only the first row is checked for NULL, because the sorted rows place NULLs first, as
        // the lower_bound comparator below also assumes.
        const bool holdsNull = !rows->empty() && isNull(rows->front().front());
        Truth result = holdsNull ? Truth::Unknown : Truth::False;
        // A NULL tested value gives Unknown against any rows, and False when there are none, so
        // NOT IN over an empty subquery holds even for NULL.
        if (isNull(a.value)) {
            if (!rows->empty()) result = Truth::Unknown;
        } else {
            const auto found =
                std::lower_bound(rows->begin(), rows->end(), a, [&](const std::vector<Value>& r, const TypedValue& v) {
                    return isNull(r.front()) || compare({r.front(), e.type}, v, "<", context) == Truth::True;
                });
            if (found != rows->end() && compare(a, {found->front(), e.type}, "=", context) == Truth::True)
                result = Truth::True;
        }
        return e.negated ? negateTruth(result) : result;
    }
    // The general path scans every row, stops at the first True, and remembers any Unknown.
    const auto rows = context.subqueries->rows(*e.subquery, row, all, false);
    Truth result = Truth::False;
    for (const std::vector<Value>& r : *rows) {
        const Truth t = compare(a, {r.front(), e.type}, "=", context);
        if (t == Truth::True) {
            result = t;
            break;
        }
        if (t == Truth::Unknown) result = t;
    }
    return e.negated ? negateTruth(result) : result;
}

}  // namespace

Truth test(const BoundExpr& e, const RowContext& row, const ExprContext& context) {
    switch (e.kind) {
    case ExprKind::And: {
        const Truth a = test(e.args[0], row, context);
        // False on either side decides AND. Otherwise, Unknown AND True gives Unknown.
        if (a == Truth::False) return a;
        const Truth b = test(e.args[1], row, context);
        if (b == Truth::False) return b;
        return a == Truth::True && b == Truth::True ? Truth::True : Truth::Unknown;
    }
    case ExprKind::Or: {
        const Truth a = test(e.args[0], row, context);
        // True on either side decides OR. Otherwise, Unknown OR False gives Unknown.
        if (a == Truth::True) return a;
        const Truth b = test(e.args[1], row, context);
        if (b == Truth::True) return b;
        return a == Truth::False && b == Truth::False ? Truth::False : Truth::Unknown;
    }
    case ExprKind::Not: return negateTruth(test(e.args[0], row, context));
    case ExprKind::Compare:
        return compare({evaluate(e.args[0], row, context), e.args[0].type},
                       {evaluate(e.args[1], row, context), e.args[1].type}, e.op, context);
    // One row is enough to decide EXISTS.
    case ExprKind::Exists: return fromBool(!context.subqueries->rows(*e.subquery, row, 1, false)->empty());
    // `negated` turns IS NULL into IS NOT NULL.
    case ExprKind::IsNull: return fromBool(isNull(evaluate(e.args[0], row, context)) != e.negated);
    case ExprKind::In: {
        if (e.subquery) return inSubquery(e, row, context);
        Truth result = Truth::False;
        for (const BoundExpr& c : e.args) {
            const Truth t = test(c, row, context);
            if (t == Truth::True) {
                result = t;
                break;
            }
            // The list follows the subquery rule: True if any item matches, otherwise Unknown if
            // any comparison was Unknown, otherwise False, with NOT applied afterwards.
            if (t == Truth::Unknown) result = t;
        }
        return e.negated ? negateTruth(result) : result;
    }
    case ExprKind::Like: {
        std::vector<Value> v;
        for (const BoundExpr& a : e.args) v.push_back(evaluate(a, row, context));
        for (const Value& x : v)
            if (isNull(x)) return Truth::Unknown;
        const std::string escape = v.size() > 2 ? textOf(v[2], e.args[2].type, context) : "";
        // Trailing blanks are trimmed from the subject but not from the pattern, and the escape is
        // empty when none is given.
        const bool m = like(trimTrailingBlanks(textOf(v[0], e.args[0].type, context)),
                            textOf(v[1], e.args[1].type, context), escape, context.collation);
        return fromBool(m != e.negated);
    }
    default: return Truth::Unknown;
    }
}

void accumulate(const BoundExpr& a, Accumulator& acc, const RowContext& row, const ExprContext& context) {
    // COUNT(*) counts every row. The other aggregates skip NULL inputs, so COUNT(x) counts only
    // non-NULL values.
    if (a.function == Function::CountStar) {
        ++acc.count;
        return;
    }
    Value v = evaluate(a.args[0], row, context);
    if (isNull(v)) return;
    ++acc.count;
    switch (a.function) {
    case Function::Max:
    case Function::Min: {
        if (isNull(acc.value)) {
            acc.value = std::move(v);
            break;
        }
        const int c = compareForOrder(v, acc.value, a.type, context);
        // The first value is taken as it is, and later values replace it only when strictly
        // greater (MAX) or strictly smaller (MIN), so on a tie the earlier value stays.
        if (a.function == Function::Max ? c > 0 : c < 0) acc.value = std::move(v);
        break;
    }
    case Function::Sum:
    case Function::Avg: {
        // AVG adds up as SUM does and divides at the end.
        const SqlType total = sumType(a.args[0].type);
        // Each input is converted to SUM's type before adding. For example, tinyint inputs are
        // added as int.
        Value x = convertOrThrow(v, a.args[0].type, total, ConversionMode::Implicit, context);
        if (isNull(acc.value)) {
            acc.value = std::move(x);
            break;
        }
        TypedValue sum = orThrow(applyArithmetic(ArithmeticOp::Add, {acc.value, total}, {x, total}, context.settings));
        // The sum is converted back to the total type, so the accumulator keeps one type from row
        // to row.
        acc.value = convertOrThrow(sum.value, sum.type, total, ConversionMode::Implicit, context);
        break;
    }
    default: break;
    }
}

Value aggregateResult(const BoundExpr& a, const Accumulator& acc, const ExprContext& context) {
    // COUNT returns the counter, and an aggregate that saw no non-NULL input returns the untouched
    // accumulator value.
    if (a.function == Function::Count || a.function == Function::CountStar) return acc.count;
    if (a.function != Function::Avg || isNull(acc.value)) return acc.value;
    // AVG divides the running sum, in SUM's type, by the count as bigint, then converts the
    // quotient to AVG's type. For example, a numeric(38,2) sum ends as numeric(38,6).
    const TypedValue mean = orThrow(applyArithmetic(ArithmeticOp::Divide, {acc.value, sumType(a.args[0].type)},
                                                    {acc.count, {TypeId::BigInt}}, context.settings));
    return convertOrThrow(mean.value, mean.type, a.type, ConversionMode::Implicit, context);
}

}  // namespace orvo::sandbox::sql
