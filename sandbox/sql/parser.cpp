/*
 * Turns T-SQL batch text into Statement trees with a recursive-descent Parser over the tokens of
 * tokenize. It has one method per statement form and one per level of expression precedence, from
 * OR through AND, NOT, predicates, addition, multiplication and unary signs down to primaries. A
 * depth counter, charged by Nesting objects, caps how deeply the parse nests, and forms the
 * sandbox lacks are refused by name as unsupported rather than as syntax errors. A StatementCache
 * keeps recent shapes of INSERT ... VALUES statements: when later tokens match a shape except at
 * its value positions, TreeCopy copies the cached tree and fills its literals from the new tokens
 * instead of parsing. parseBatch, parseExpression and parseCondition each build a Parser for one
 * text.
 */
#include "sandbox/sql/parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "sandbox/sql/functions.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// SET options the sandbox accepts: the value it runs with, or "" where any
// value is harmless to it.
struct SetOption {
    std::string_view name;
    std::string_view accepted;
};

// parseSet looks an option up by its folded name and compares the folded value written. SET
// ROWCOUNT 10 gives "10", not "0", and is refused, while SET NOCOUNT takes any value.
constexpr auto kSetOptions = std::to_array<SetOption>({
    {"textsize", ""},
    {"lock_timeout", ""},
    {"deadlock_priority", ""},
    {"datefirst", ""},
    {"arithabort", ""},
    {"arithignore", "off"},
    {"cursor_close_on_commit", ""},
    {"nocount", ""},
    {"language", ""},
    {"ansi_padding", "on"},
    {"ansi_null_dflt_on", "on"},
    {"ansi_null_dflt_off", "off"},
    {"numeric_roundabort", "off"},
    {"quoted_identifier", "on"},
    {"ansi_warnings", "on"},
    {"ansi_nulls", "on"},
    {"concat_null_yields_null", "on"},
    {"implicit_transactions", "off"},
    {"xact_abort", ""},
    {"dateformat", ""},
    {"rowcount", "0"},
    {"no_browsetable", "off"},
    {"fmtonly", "off"},
});

// Keywords that begin T-SQL statements the sandbox does not run yet.
constexpr auto kUnsupportedStatements = std::to_array<std::string_view>({
    "print",  "return",      "goto",     "grant", "revoke",     "deny",      "waitfor",    "merge", "with",
    "backup", "restore",     "dbcc",     "kill",  "checkpoint", "open",      "close",      "fetch", "deallocate",
    "throw",  "reconfigure", "shutdown", "bulk",  "readtext",   "writetext", "updatetext",
});

// Exact comparison, so callers pass folded words.
bool contains(const auto& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Literal token kinds; NULL is a word, not a literal.
bool isLiteral(TokenKind kind) {
    return kind == TokenKind::Integer || kind == TokenKind::Decimal || kind == TokenKind::Float ||
           kind == TokenKind::String || kind == TokenKind::NString || kind == TokenKind::Binary;
}

// The expression kinds that literal() makes from those tokens.
bool isLiteral(ExprKind kind) {
    return kind == ExprKind::Integer || kind == ExprKind::Decimal || kind == ExprKind::Float ||
           kind == ExprKind::String || kind == ExprKind::NString || kind == ExprKind::Binary;
}

// A value leaf: a literal or NULL, each one token that the parse turns
// into an expression of its own whatever stands around it, so one may take
// another's place without changing the tree's structure.
bool isValueLeaf(ExprKind kind) { return isLiteral(kind) || kind == ExprKind::Null; }

// A bracketed [null] is a name, never the NULL keyword.
bool isNullKeyword(const Token& t) { return t.kind == TokenKind::Word && !t.bracketed && sameName(t.text, "null"); }

bool isValueToken(const Token& t) { return isLiteral(t.kind) || isNullKeyword(t); }

// The expression a parse makes of value token T.
ExprKind leafKind(const Token& t) {
    // Only value tokens come here, so the default case is the NULL keyword.
    switch (t.kind) {
    case TokenKind::Integer: return ExprKind::Integer;
    case TokenKind::Decimal: return ExprKind::Decimal;
    case TokenKind::Float: return ExprKind::Float;
    case TokenKind::String: return ExprKind::String;
    case TokenKind::NString: return ExprKind::NString;
    case TokenKind::Binary: return ExprKind::Binary;
    default: return ExprKind::Null;
    }
}

// A value leaf of a parsed statement and the index of the token it was made
// of.
using LiteralToken = std::pair<const Expr*, std::size_t>;

// A deep copy of a statement's syntax tree, its lines moved by SHIFT. While
// learning a shape (LEARNED set), every value leaf must be one of the
// parse's value tokens (sorted by address): their offsets from FIRST are
// collected in the order of the copy. While serving one (SLOTS set), each
// value leaf is made of the token at its slot instead, whatever its kind.
class TreeCopy {
public:
    // SHIFT is added to every line of the copy; FIRST is the index of the statement's first token,
    // the base of all slot offsets.
    TreeCopy(std::int32_t shift, std::size_t first) : shift_(shift), first_(first) {}

    // Sorted by expression address, so leaf can find a parsed leaf with lower_bound.
    const std::vector<LiteralToken>* learned = nullptr;
    std::vector<std::uint32_t> offsets;  // learned: the literals' tokens, in the copy's order
    // Offsets from FIRST into the batch's tokens, one per value leaf in copy order.
    const std::vector<std::uint32_t>* slots = nullptr;
    const std::vector<Token>* tokens = nullptr;
    // Cleared when a statement or leaf falls outside what the copy knows; callers then discard the
    // copy.
    bool complete = true;  // the tree held only what the copy knows

    // Only INSERT and IF bodies are copied, IF branches recursively; any other body leaves the
    // copy incomplete with an empty body.
    Statement statement(const Statement& from) {
        Statement to;
        to.line = from.line + shift_;
        if (const auto* insert = std::get_if<InsertStmt>(&from.body)) {
            InsertStmt s;
            s.table = name(insert->table);
            s.columns = insert->columns;
            s.rows.reserve(insert->rows.size());
            for (const std::vector<ExprPtr>& row : insert->rows) {
                std::vector<ExprPtr> values;
                values.reserve(row.size());
                for (const ExprPtr& value : row) values.push_back(expr(value));
                s.rows.push_back(std::move(values));
            }
            s.select = select(insert->select);
            s.defaultValues = insert->defaultValues;
            to.body = std::move(s);
        } else if (const auto* branch = std::get_if<IfStmt>(&from.body)) {
            IfStmt s;
            s.condition = expr(branch->condition);
            s.exists = select(branch->exists);
            s.notExists = branch->notExists;
            if (branch->then) s.then = std::make_shared<Statement>(statement(*branch->then));
            if (branch->otherwise) s.otherwise = std::make_shared<Statement>(statement(*branch->otherwise));
            to.body = std::move(s);
        } else {
            complete = false;
        }
        return to;
    }

private:
    ObjectName name(const ObjectName& from) const {
        ObjectName to = from;
        to.line += shift_;
        return to;
    }

    // A null expression, such as DEFAULT in VALUES or an absent WHERE, stays null.
    ExprPtr expr(const ExprPtr& from) { return from ? expr(*from) : nullptr; }

    ExprPtr expr(const Expr& from) {
        auto to = std::make_unique<Expr>();
        to->kind = from.kind;
        // Value leaves get their kind and text from leaf; other nodes copy their text.
        if (isValueLeaf(from.kind))
            leaf(from, *to);
        else
            to->text = from.text;
        if (!from.qualifier.empty()) to->qualifier = from.qualifier;
        to->negated = from.negated;
        if (!from.args.empty()) {
            to->args.reserve(from.args.size());
            for (const ExprPtr& arg : from.args) to->args.push_back(expr(arg));
        }
        if (from.kind == ExprKind::Cast) {  // only CAST and CONVERT parse a type
            to->type = from.type;
            to->type.line += shift_;
        }
        to->subquery = select(from.subquery);
        to->line = from.line + shift_;
        return to;
    }

    // Serving: the next slot offset from FIRST picks the token whose kind and text the leaf takes,
    // so a slot learned from 5 may be filled by 'x', 2.5 or NULL. For INSERT t VALUES (1, 'a') the
    // slots are 4 and 6, and the same statement starting at token 10 takes its leaves from tokens
    // 14 and 16. A NULL token gives a Null leaf without text.
    void leaf(const Expr& from, Expr& to) {
        if (slots) {
            if (next_ >= slots->size()) {
                complete = false;
                to.text = from.text;
                return;
            }
            const Token& token = (*tokens)[first_ + (*slots)[next_++]];
            to.kind = leafKind(token);
            if (to.kind != ExprKind::Null) to.text = token.text;
            return;
        }
        // Learning: the leaf must be one the parse recorded, found by its address. Its token's
        // offset from FIRST becomes the next slot, and any other leaf makes the copy incomplete.
        if (learned) {
            const auto found = std::lower_bound(learned->begin(), learned->end(), LiteralToken{&from, 0});
            if (found == learned->end() || found->first != &from) {
                complete = false;
            } else {
                offsets.push_back(static_cast<std::uint32_t>(found->second - first_));
            }
        }
        to.text = from.text;
    }

    // Deep copy of a query: its items, the names, aliases, joins and ON conditions of its FROM
    // tables, and its conditions, grouping, unions and ordering.
    std::shared_ptr<SelectStmt> select(const std::shared_ptr<SelectStmt>& from) {
        if (!from) return nullptr;
        auto to = std::make_shared<SelectStmt>();
        to->top = from->top;
        for (const SelectItem& item : from->items) {
            SelectItem copy;
            copy.variable = item.variable;
            copy.expr = expr(item.expr);
            copy.starQualifier = item.starQualifier;
            copy.star = item.star;
            copy.alias = item.alias;
            to->items.push_back(std::move(copy));
        }
        for (const TableRef& ref : from->from) {
            TableRef copy;
            copy.name = name(ref.name);
            copy.alias = ref.alias;
            copy.join = ref.join;
            copy.on = expr(ref.on);
            to->from.push_back(std::move(copy));
        }
        to->where = expr(from->where);
        for (const ExprPtr& key : from->groupBy) to->groupBy.push_back(expr(key));
        to->having = expr(from->having);
        for (const UnionMember& member : from->unions) to->unions.push_back({member.all, select(member.select)});
        for (const OrderItem& item : from->orderBy) {
            OrderItem copy;
            copy.expr = expr(item.expr);
            copy.descending = item.descending;
            to->orderBy.push_back(std::move(copy));
        }
        return to;
    }

    std::int32_t shift_;
    std::size_t first_;  // the token the statement begins with
    // Index of the next slot to use while serving.
    std::size_t next_ = 0;
};

// INSERT ... VALUES, alone or as the statement of IF [NOT] EXISTS
// (SELECT ...) without ELSE: the statements a shape is kept for.
bool insertValues(const Statement& statement) {
    const auto* insert = std::get_if<InsertStmt>(&statement.body);
    return insert && !insert->rows.empty() && !insert->select && !insert->defaultValues;
}

// IF [NOT] EXISTS (...) whose THEN is such an insert counts too, but not IF with a plain condition
// or with ELSE.
bool keepsShape(const Statement& statement) {
    if (insertValues(statement)) return true;
    const auto* branch = std::get_if<IfStmt>(&statement.body);
    return branch && branch->exists && !branch->condition && !branch->otherwise && branch->then &&
           insertValues(*branch->then);
}

// How many shapes a session keeps, and the longest statement kept, in tokens.
constexpr std::size_t kMaxShapes = 8;
// learn skips a statement whose parse looked at more tokens than this, lookahead included.
constexpr std::size_t kMaxShapeTokens = 4096;

}  // namespace

// A learned statement: the tokens to match, its parsed tree, and the tokens its tree's value
// leaves are taken from.
struct StatementCache::Shape {
    struct ShapeToken {
        TokenKind kind = TokenKind::End;
        bool bracketed = false;
        // Open tokens match any literal or unbracketed NULL and keep no text.
        bool open = false;      // a value of the statement: any literal or NULL
        // Lines are relative, so a shape matches the same statement on any line as long as its
        // line breaks fall in the same places.
        std::int32_t line = 0;  // from the statement's first token
        std::string text;
    };
    // Includes the tokens after the statement that the parse peeked at, since they decided where
    // it ended: a shape learned before a following INSERT does not match the same statement
    // followed by the end of the batch.
    std::vector<ShapeToken> tokens;  // the statement's and those after it that its parse looked at
    // How far pos_ moves on a hit.
    std::size_t length = 0;          // tokens of the statement
    // Subtracted from a matching statement's first line to give the copy's shift.
    std::int32_t line = 1;           // of the statement's first token in the tree
    Statement tree;
    // Token offsets from the statement's first token, in the order TreeCopy meets the leaves.
    std::vector<std::uint32_t> slots;  // per literal of the tree, in copy order: its token's offset
};

StatementCache::StatementCache() = default;
StatementCache::~StatementCache() = default;

namespace {

// Holds one batch's tokens and a cursor: each parse method starts at pos_ and leaves it after what
// it consumed, throwing an SqlException with a line on any error.
class Parser {
public:
    // A lexing failure becomes a batch-scoped SqlException carrying the lexer's number, text, line
    // and state.
    explicit Parser(std::string_view batch) : batch_(batch) {
        LexError error;
        if (!tokenize(batch, tokens_, error)) {
            SqlException e(error.number, error.text, ErrorScope::Batch, 15, error.state);
            e.line = error.line;
            throw e;
        }
    }

    // One expression of the whole text: a scalar one, or with CONDITION a
    // search condition.
    ExprPtr parseSingleExpression(bool condition) {
        // A condition goes through parseExpr with AND, OR and NOT; a scalar goes through
        // parseAdditive, so a comparison stops it early. Example: "1 = 1" as a scalar parses 1,
        // then fails near "=".
        ExprPtr e = condition ? parseExpr() : parseAdditive();
        if (peek().kind != TokenKind::End) fail();
        return e;
    }

    // Semicolons between statements are skipped; with a cache, statements beginning with INSERT or
    // IF go through the shape cache.
    std::vector<Statement> parseAll(StatementCache* cache) {
        std::vector<Statement> statements;
        for (;;) {
            while (peek().isSymbol(";")) ++pos_;
            if (peek().kind == TokenKind::End) return statements;
            if (cache && (peekKeyword("insert") || peekKeyword("if")))
                statements.push_back(parseShaped(*cache));
            else
                statements.push_back(parseOne());
        }
    }

private:
    // ---- nesting ----

    // How deep the parse may nest, in units: a nested expression or
    // statement costs kNestedWeight (its parse goes through several calls),
    // each further operand of an operator chain one (the chain becomes a
    // left-deep tree). Everything that later walks the tree recursively
    // (binding, evaluation, destruction) stays within the sessions' stacks;
    // beyond, SQL Server's 191.
    static constexpr int kMaxDepth = 4000;
    // Example: in NOT NOT x, the statement adds 4, parseExpr 4 and each NOT another 4, so x is
    // parsed at depth 16 plus whatever encloses it; a OR b OR c adds only 2 more.
    static constexpr int kNestedWeight = 4;
    // A subquery is compiled and run by frames much larger than an
    // expression's: some forty may nest, more than SQL Server's documented
    // 32 levels.
    static constexpr int kSubqueryWeight = 96;

    // Adds WEIGHT (and each deeper()'s one) to the depth while it lives.
    class Nesting {
    public:
        // Each Nesting subtracts exactly what it added when destroyed, so depth_ returns to its
        // former value as the parse unwinds.
        Nesting(Parser& parser, int weight) : parser_(parser), weight_(0) { add(weight); }
        ~Nesting() { parser_.depth_ -= weight_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        void deeper() { add(1); }

    private:
        // The error carries the line of the token reached when the limit was passed.
        void add(int weight) {
            weight_ += weight;
            parser_.depth_ += weight;
            if (parser_.depth_ > kMaxDepth) {
                SqlException e = errors::nestedTooDeeply();
                e.line = parser_.peek().line;
                throw e;
            }
        }
        Parser& parser_;
        int weight_;
    };

    // ---- tokens ----

    const Token& peek(std::size_t ahead = 0) const {
        const std::size_t at = std::min(pos_ + ahead, tokens_.size() - 1);
        seen_ = std::max(seen_, at);
        return tokens_[at];
    }
    // End is never consumed, so repeated takes at the end keep returning it.
    const Token& take() {
        seen_ = std::max(seen_, pos_);
        const Token& t = tokens_[pos_];
        if (t.kind != TokenKind::End) ++pos_;
        return t;
    }

    // A bracketed word is never a keyword.
    bool isKeyword(const Token& t, std::string_view word) const {
        return t.kind == TokenKind::Word && !t.bracketed && sameName(t.text, word);
    }
    bool peekKeyword(std::string_view word, std::size_t ahead = 0) const { return isKeyword(peek(ahead), word); }
    bool acceptKeyword(std::string_view word) {
        if (!peekKeyword(word)) return false;
        ++pos_;
        return true;
    }
    void expectKeyword(std::string_view word) {
        if (!acceptKeyword(word)) fail();
    }
    bool acceptSymbol(std::string_view s) {
        if (!peek().isSymbol(s)) return false;
        ++pos_;
        return true;
    }
    void expectSymbol(std::string_view s) {
        if (!acceptSymbol(s)) fail();
    }

    // The error SQL Server gives for the current token: near the token, or
    // at the end of the batch near the last one.
    [[noreturn]] void fail() const {
        const Token& at = peek().kind == TokenKind::End && pos_ > 0 ? tokens_[pos_ - 1] : peek();
        SqlException e = at.kind == TokenKind::Word && !at.bracketed && isReservedKeyword(at.text)
                             ? errors::syntaxKeyword(at.text)
                             : errors::syntax(nearText(at));
        e.line = at.line;
        throw e;
    }

    std::string nearText(const Token& t) const {
        // Binary tokens hold only hex digits, so 0x is put back for the message; End has no text.
        if (t.kind == TokenKind::Binary) return "0x" + t.text;
        if (t.kind == TokenKind::End) return "";
        return t.text;
    }

    [[noreturn]] void unsupported(std::string_view what) const {
        SqlException e = errors::unsupported(what);
        e.line = peek().line;
        throw e;
    }

    // A name: an unreserved word or any bracketed one.
    std::string parseName() {
        const Token& t = peek();
        if (t.kind != TokenKind::Word || (!t.bracketed && isReservedKeyword(t.text))) fail();
        ++pos_;
        return t.text;
    }

    bool peekName() const {
        const Token& t = peek();
        return t.kind == TokenKind::Word && (t.bracketed || !isReservedKeyword(t.text));
    }

    // [db.][owner.]name, db..name.
    ObjectName parseObjectName() {
        ObjectName name;
        name.line = peek().line;
        std::vector<std::string> parts{parseName()};
        while (peek().isSymbol(".")) {
            ++pos_;
            if (peek().isSymbol(".")) {
                parts.emplace_back();
                continue;
            }
            parts.push_back(parseName());
        }
        if (parts.size() > 3) unsupported("four-part object names");
        name.name = parts.back();
        if (parts.size() >= 2) name.owner = parts[parts.size() - 2];
        if (parts.size() == 3) name.database = parts[0];
        return name;
    }

    // An optional minus, then an Integer token; digits beyond the 64-bit range fail as a syntax
    // error.
    std::int64_t parseInteger() {
        bool negative = acceptSymbol("-");
        const Token& t = peek();
        if (t.kind != TokenKind::Integer) fail();
        ++pos_;
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), value);
        if (ec != std::errc()) fail();
        return negative ? -value : value;
    }

    // ---- shapes ----

    // The statement at the current token: a copy from CACHE when it holds
    // its shape, else parsed (and its shape learned when it has one).
    Statement parseShaped(StatementCache& cache) {
        auto& shapes = cache.shapes;
        for (std::size_t i = shapes.size(); i-- > 0;) {
            const StatementCache::Shape& shape = *shapes[i];
            if (!matches(shape)) continue;
            TreeCopy copy(tokens_[pos_].line - shape.line, pos_);
            copy.slots = &shape.slots;
            copy.tokens = &tokens_;
            Statement statement = copy.statement(shape.tree);
            if (!copy.complete) break;
            pos_ += shape.length;
            ++cache.hits;
            std::rotate(shapes.begin() + static_cast<std::ptrdiff_t>(i),
                        shapes.begin() + static_cast<std::ptrdiff_t>(i) + 1, shapes.end());
            return statement;
        }
        const std::size_t start = pos_;
        // Recording is on only for this parse: the value leaves made in it and the furthest token
        // seen go to learn.
        literals_.clear();
        seen_ = pos_;
        recording_ = true;
        Statement statement = parseOne();
        recording_ = false;
        learn(cache, statement, start);
        return statement;
    }

    // The batch must hold all the shape's tokens and their line offsets from the first must agree.
    // Open tokens take any value token, while the rest must match kind, bracketing and text
    // exactly, so a keyword in another case does not match.
    bool matches(const StatementCache::Shape& shape) const {
        if (pos_ + shape.tokens.size() > tokens_.size()) return false;
        const std::int32_t first = tokens_[pos_].line;
        for (std::size_t k = 0; k < shape.tokens.size(); ++k) {
            const Token& t = tokens_[pos_ + k];
            const auto& s = shape.tokens[k];
            if (t.line - first != s.line) return false;
            if (s.open) {
                if (!isValueToken(t)) return false;
                continue;
            }
            if (t.kind != s.kind || t.bracketed != s.bracketed || t.text != s.text) return false;
        }
        return true;
    }

    // Keeps the shape of STATEMENT, parsed from token START on, when every
    // literal token of it became a literal expression of its tree. The
    // tokens of its value leaves (literals, and NULLs where a value stands)
    // become its slots.
    void learn(StatementCache& cache, const Statement& statement, std::size_t start) {
        const std::size_t end = seen_ + 1;
        if (!keepsShape(statement) || end - start > kMaxShapeTokens) return;
        const auto literalTokens = std::count_if(tokens_.begin() + static_cast<std::ptrdiff_t>(start),
                                                 tokens_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                                 [](const Token& t) { return isLiteral(t.kind); });
        std::vector<std::size_t> slotTokens;
        slotTokens.reserve(literals_.size());
        for (const LiteralToken& leaf : literals_) slotTokens.push_back(leaf.second);
        std::sort(slotTokens.begin(), slotTokens.end());
        const auto literalSlots = std::count_if(slotTokens.begin(), slotTokens.end(),
                                                [&](std::size_t k) { return isLiteral(tokens_[k].kind); });
        if (literalTokens != literalSlots) return;
        // Sorted by address for TreeCopy's lookup.
        std::sort(literals_.begin(), literals_.end());
        TreeCopy copy(0, start);
        copy.learned = &literals_;
        auto shape = std::make_unique<StatementCache::Shape>();
        shape->tree = copy.statement(statement);
        // Every recorded leaf must have been reached by the copy for the slots to line up with the
        // tree.
        if (!copy.complete || copy.offsets.size() != literals_.size()) return;
        shape->slots = std::move(copy.offsets);
        shape->length = pos_ - start;
        shape->line = tokens_[start].line;
        shape->tokens.reserve(end - start);
        for (std::size_t k = start; k < end; ++k) {
            const Token& t = tokens_[k];
            // Only value tokens inside the statement are open; lookahead tokens past it always
            // match exactly.
            const bool open = k < pos_ && std::binary_search(slotTokens.begin(), slotTokens.end(), k);
            shape->tokens.push_back({t.kind, t.bracketed, open, t.line - shape->line, open ? std::string() : t.text});
        }
        auto& shapes = cache.shapes;
        // At the limit the front shape, the least recently used, makes room.
        if (shapes.size() == kMaxShapes) shapes.erase(shapes.begin());
        shapes.push_back(std::move(shape));
    }

    // ---- statements ----

    Statement parseOne() {
        const Nesting nesting(*this, kNestedWeight);
        Statement statement;
        statement.line = peek().line;
        statement.body = parseStatement();
        return statement;
    }

    // Dispatches on the folded first word; a bracketed or non-word token cannot start a statement.
    StatementBody parseStatement() {
        const Token& t = peek();
        if (t.kind != TokenKind::Word || t.bracketed) fail();
        const std::string word = foldName(t.text);
        if (word == "select") return parseSelect();
        if (word == "insert") return parseInsert();
        if (word == "update") return parseUpdate();
        if (word == "delete") return parseDelete();
        if (word == "truncate") return parseTruncate();
        if (word == "create") return parseCreate();
        if (word == "alter") return parseAlter();
        if (word == "drop") return parseDrop();
        if (word == "use") return parseUse();
        if (word == "set") return parseSet();
        if (word == "if") return parseIf();
        if (word == "while") return parseWhile();
        if (word == "raiserror") return parseRaiseError();
        if (word == "break" || word == "continue") return parseLoopStatement();
        if (word == "declare") return parseDeclare();
        if (word == "commit") return parseTransactionEnd(TransactionStmt::Kind::Commit);
        if (word == "rollback") return parseTransactionEnd(TransactionStmt::Kind::Rollback);
        if (word == "save") return parseSave();
        if (word == "begin") return parseBlock();
        if (word == "exec" || word == "execute") return parseExec();
        if (contains(kUnsupportedStatements, word)) unsupported(upper(word) + " statements");
        // A batch that starts with a plain name calls a procedure of that name.
        if (pos_ == 0 && !isReservedKeyword(word)) return parseProcedureCall();
        fail();
    }

    // ASCII letters only; other bytes pass unchanged.
    static std::string upper(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }

    // Clause keywords of T-SQL that the sandbox does not implement; met
    // where a statement could go on, they are refused by name.
    void refuseUnsupportedClause() const {
        // Compared after folding, so any case is refused by name.
        static constexpr auto clauses =
            std::to_array<std::string_view>({"right", "full", "compute", "for", "option", "except", "intersect"});
        const Token& t = peek();
        if (t.kind == TokenKind::Word && !t.bracketed && contains(clauses, foldName(t.text)))
            unsupported(upper(foldName(t.text)) + " clauses");
    }

    // A query, the queries UNION [ALL] adds to it, and the ORDER BY of them
    // all.
    SelectStmt parseSelect() {
        // Each UNION member is a query without ORDER BY; the one ORDER BY after the last member
        // applies to them all. A member may not assign variables, checked on its first item.
        SelectStmt s = parseQuery();
        while (acceptKeyword("union")) {
            UnionMember member;
            member.all = acceptKeyword("all");
            if (!peekKeyword("select")) fail();
            member.select = std::make_shared<SelectStmt>(parseQuery());
            if (!member.select->items.front().variable.empty()) fail();
            s.unions.push_back(std::move(member));
        }
        if (acceptKeyword("order")) {
            expectKeyword("by");
            do {
                OrderItem item;
                item.expr = parseExpr();
                if (acceptKeyword("desc"))
                    item.descending = true;
                else
                    acceptKeyword("asc");
                s.orderBy.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        refuseUnsupportedClause();
        return s;
    }

    // SELECT ... up to and with HAVING.
    SelectStmt parseQuery() {
        // TOP takes only an integer literal, with or without parentheses; DISTINCT is refused,
        // while ALL is accepted and ignored.
        expectKeyword("select");
        SelectStmt s;
        if (peekKeyword("distinct")) unsupported("SELECT DISTINCT");
        acceptKeyword("all");
        if (acceptKeyword("top")) {
            const bool paren = acceptSymbol("(");
            s.top = parseInteger();
            if (paren) expectSymbol(")");
            if (peekKeyword("percent") || peekKeyword("with")) unsupported("TOP PERCENT or WITH TIES");
        }
        do s.items.push_back(parseSelectItem());
        while (acceptSymbol(","));
        if (peekKeyword("into")) unsupported("SELECT INTO");
        if (acceptKeyword("from")) parseFrom(s.from);
        refuseUnsupportedClause();
        if (acceptKeyword("where")) s.where = parseExpr();
        refuseUnsupportedClause();
        if (acceptKeyword("group")) {
            expectKeyword("by");
            if (peekKeyword("all")) unsupported("GROUP BY ALL");
            do s.groupBy.push_back(parseAdditive());
            while (acceptSymbol(","));
            if (peekKeyword("with")) unsupported("WITH CUBE and WITH ROLLUP");
        }
        if (acceptKeyword("having")) s.having = parseExpr();
        refuseUnsupportedClause();
        return s;
    }

    // The order of the tests matters: *, then t.*, then @v = expr, then alias = expr, before a
    // plain expression with an optional alias. So x = a + 1 names the column x rather than
    // comparing.
    SelectItem parseSelectItem() {
        SelectItem item;
        if (acceptSymbol("*")) {
            item.star = true;
            return item;
        }
        if (peekName() && peek(1).isSymbol(".") && peek(2).isSymbol("*")) {
            item.star = true;
            item.starQualifier = take().text;
            pos_ += 2;
            return item;
        }
        if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) {
            item.variable = take().text;
            ++pos_;
            item.expr = parseExpr();
            return item;
        }
        if ((peekName() || peek().kind == TokenKind::String) && peek(1).isSymbol("=")) {
            item.alias = take().text;
            ++pos_;
            item.expr = parseExpr();
            return item;
        }
        item.expr = parseExpr();
        if (acceptKeyword("as")) {
            if (peek().kind == TokenKind::String)
                item.alias = take().text;
            else
                item.alias = parseName();
        } else if (peekName() || peek().kind == TokenKind::String) {
            item.alias = take().text;
        }
        return item;
    }

    // The tables of FROM: joined by commas, CROSS JOIN, [INNER] JOIN ... ON
    // and LEFT [OUTER] JOIN ... ON, left to right.
    void parseFrom(std::vector<TableRef>& from) {
        from.push_back(parseTableRef());
        while (const auto join = parseJoinOperator()) {
            TableRef ref = parseTableRef();
            ref.join = *join;
            // Only INNER and LEFT joins take ON; commas and CROSS JOIN take none.
            if (ref.join == JoinKind::Inner || ref.join == JoinKind::Left) {
                expectKeyword("on");
                ref.on = parseExpr();
            }
            from.push_back(std::move(ref));
        }
    }

    // The operator that joins the next table of FROM; nothing at its end.
    std::optional<JoinKind> parseJoinOperator() {
        // INNER is consumed only when JOIN follows; LEFT requires JOIN, with an optional OUTER
        // between them.
        if (acceptSymbol(",")) return JoinKind::Comma;
        if (peekKeyword("cross") && peekKeyword("join", 1)) {
            pos_ += 2;
            return JoinKind::Cross;
        }
        if (peekKeyword("inner") && peekKeyword("join", 1)) ++pos_;
        if (acceptKeyword("join")) return JoinKind::Inner;
        if (!acceptKeyword("left")) return std::nullopt;
        acceptKeyword("outer");
        expectKeyword("join");
        return JoinKind::Left;
    }

    // (SELECT ...) after its opening parenthesis, up to and with the
    // closing one.
    std::shared_ptr<SelectStmt> parseSubquery() {
        // A subquery costs kSubqueryWeight against the depth limit; ORDER BY without TOP is
        // refused with the line of the subquery's first token.
        const Nesting nesting(*this, kSubqueryWeight);
        const std::int32_t line = peek().line;
        auto s = std::make_shared<SelectStmt>(parseSelect());
        if (!s->items.front().variable.empty()) fail();
        if (!s->orderBy.empty() && !s->top) {
            SqlException e = errors::orderByInSubquery();
            e.line = line;
            throw e;
        }
        expectSymbol(")");
        return s;
    }

    // An alias may follow with or without AS; hints come as WITH (...) or a bare (...).
    TableRef parseTableRef() {
        if (peek().isSymbol("(")) unsupported("derived tables");
        TableRef ref;
        ref.name = parseObjectName();
        if (acceptKeyword("as"))
            ref.alias = parseName();
        else if (peekName())
            ref.alias = take().text;
        if (acceptKeyword("with")) {
            expectSymbol("(");
            ref.lockHint = parseLockHints();
        } else if (acceptSymbol("(")) {
            ref.lockHint = parseLockHints();
        }
        return ref;
    }

    // Locking hints change how SQL Server locks, not what a statement
    // returns; the ones that change a table lock are kept (LockHint).
    LockHint parseLockHints() {
        LockHint hint = LockHint::None;
        static constexpr auto hints = std::to_array<std::string_view>(
            {"nolock", "readuncommitted", "readcommitted", "readpast", "rowlock", "paglock", "tablock", "tablockx",
             "updlock", "xlock", "holdlock", "serializable", "repeatableread"});
        // Every listed hint is accepted, but only NOLOCK-like and HOLDLOCK-like ones set the
        // result, the last one winning: (NOLOCK, HOLDLOCK) yields HoldLock and (ROWLOCK) None.
        do {
            const Token& t = peek();
            if (t.kind != TokenKind::Word || t.bracketed) fail();
            const std::string name = foldName(t.text);
            if (!contains(hints, name)) unsupported("table hint " + upper(name));
            if (name == "nolock" || name == "readuncommitted") hint = LockHint::NoLock;
            if (name == "holdlock" || name == "serializable" || name == "repeatableread") hint = LockHint::HoldLock;
            ++pos_;
        } while (acceptSymbol(","));
        expectSymbol(")");
        return hint;
    }

    // INTO is optional; DEFAULT VALUES, SELECT and VALUES are the forms, and a DEFAULT in a VALUES
    // row is stored as a null expression.
    InsertStmt parseInsert() {
        expectKeyword("insert");
        acceptKeyword("into");
        InsertStmt s;
        s.table = parseObjectName();
        if (acceptSymbol("(")) {
            do s.columns.push_back(parseName());
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (acceptKeyword("default")) {
            expectKeyword("values");
            s.defaultValues = true;
            return s;
        }
        if (peekKeyword("select")) {
            s.select = std::make_shared<SelectStmt>(parseSelect());
            return s;
        }
        if (peekKeyword("exec") || peekKeyword("execute")) unsupported("INSERT with EXEC");
        expectKeyword("values");
        do {
            expectSymbol("(");
            std::vector<ExprPtr> row;
            do row.push_back(acceptKeyword("default") ? nullptr : parseExpr());
            while (acceptSymbol(","));
            expectSymbol(")");
            s.rows.push_back(std::move(row));
        } while (acceptSymbol(","));
        return s;
    }

    UpdateStmt parseUpdate() {
        expectKeyword("update");
        if (peekKeyword("top")) unsupported("UPDATE TOP");
        UpdateStmt s;
        s.table = parseObjectName();
        expectKeyword("set");
        do {
            Assignment a;
            a.line = peek().line;
            // A qualified column t.c is accepted and its qualifier dropped unchecked.
            if (peekName() && peek(1).isSymbol(".")) {
                take();
                ++pos_;
            }
            a.column = parseName();
            expectSymbol("=");
            a.value = acceptKeyword("default") ? nullptr : parseExpr();
            s.sets.push_back(std::move(a));
        } while (acceptSymbol(","));
        if (peekKeyword("from")) unsupported("UPDATE with FROM");
        if (acceptKeyword("where")) s.where = parseExpr();
        return s;
    }

    DeleteStmt parseDelete() {
        expectKeyword("delete");
        if (peekKeyword("top")) unsupported("DELETE TOP");
        // FROM is optional: DELETE t and DELETE FROM t are the same.
        acceptKeyword("from");
        DeleteStmt s;
        s.table = parseObjectName();
        if (peekKeyword("from")) unsupported("DELETE with a second FROM");
        if (acceptKeyword("where")) s.where = parseExpr();
        return s;
    }

    TruncateStmt parseTruncate() {
        expectKeyword("truncate");
        expectKeyword("table");
        return TruncateStmt{parseObjectName()};
    }

    StatementBody parseCreate() {
        // CREATE TRIGGER must open the batch; only semicolons may come before it.
        const bool first = std::all_of(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                       [](const Token& t) { return t.isSymbol(";"); });
        expectKeyword("create");
        if (acceptKeyword("table")) return parseCreateTable();
        if (peekKeyword("trigger")) {
            if (!first) {
                SqlException e = errors::notFirstInBatch("CREATE TRIGGER");
                e.line = peek().line;
                throw e;
            }
            ++pos_;
            return parseCreateTrigger();
        }
        if (peekKeyword("unique") || peekKeyword("clustered") || peekKeyword("nonclustered") || peekKeyword("index"))
            return parseCreateIndex();
        if (acceptKeyword("database")) {
            CreateDatabaseStmt s{parseName(), {}};
            if (acceptKeyword("collate")) s.collation = parseName();
            if (peekKeyword("on") || peekKeyword("with")) unsupported("CREATE DATABASE file options");
            return s;
        }
        const Token& what = peek();
        if (what.kind == TokenKind::Word && !what.bracketed) unsupported("CREATE " + upper(foldName(what.text)));
        fail();
    }

    // [UNIQUE] [CLUSTERED|NONCLUSTERED] INDEX name ON table (columns)
    // [INCLUDE (columns)] [WITH (options)] [ON filegroup]. Sort orders and
    // included columns shape storage only.
    CreateIndexStmt parseCreateIndex() {
        CreateIndexStmt s;
        s.unique = acceptKeyword("unique");
        // The clustered setting keeps its default when neither word is written.
        if (acceptKeyword("clustered"))
            s.clustered = true;
        else if (acceptKeyword("nonclustered"))
            s.clustered = false;
        expectKeyword("index");
        s.name = parseName();
        expectKeyword("on");
        s.table = parseObjectName();
        expectSymbol("(");
        do {
            s.columns.push_back(parseName());
            if (!acceptKeyword("asc")) acceptKeyword("desc");
        } while (acceptSymbol(","));
        expectSymbol(")");
        // Included column names are parsed and discarded.
        if (acceptKeyword("include")) parseNameList();
        if (peekKeyword("where")) unsupported("filtered indexes");
        parseIndexOptions();
        parseOnFilegroup();
        return s;
    }

    // Column definitions and table constraints, separated by commas.
    void parseTableElements(std::vector<ColumnDef>& columns, std::vector<KeyConstraintDef>& constraints) {
        do {
            // A leading constraint keyword marks a table constraint; anything else is a column
            // definition.
            if (peekKeyword("constraint") || peekKeyword("primary") || peekKeyword("unique") ||
                peekKeyword("foreign") || peekKeyword("check")) {
                constraints.push_back(parseTableConstraint({}));
            } else {
                columns.push_back(parseColumnDef(constraints));
            }
        } while (acceptSymbol(","));
    }

    CreateTableStmt parseCreateTable() {
        CreateTableStmt s;
        s.table = parseObjectName();
        expectSymbol("(");
        parseTableElements(s.columns, s.constraints);
        expectSymbol(")");
        parseOnFilegroup();
        // TEXTIMAGE_ON's filegroup name is parsed and discarded.
        if (acceptKeyword("textimage_on")) parseName();
        return s;
    }

    // name ON table FOR|AFTER INSERT, UPDATE, DELETE AS statements: the
    // statements run to the end of the batch.
    CreateTriggerStmt parseCreateTrigger() {
        CreateTriggerStmt s;
        s.name = parseObjectName();
        expectKeyword("on");
        s.table = parseObjectName();
        if (peekKeyword("with")) unsupported("trigger options");
        if (peekKeyword("instead")) unsupported("INSTEAD OF triggers");
        // FOR and AFTER mean the same here.
        if (!acceptKeyword("for")) expectKeyword("after");
        do {
            if (acceptKeyword("insert"))
                s.events |= kOnInsert;
            else if (acceptKeyword("update"))
                s.events |= kOnUpdate;
            else if (acceptKeyword("delete"))
                s.events |= kOnDelete;
            else
                fail();
        } while (acceptSymbol(","));
        if (peekKeyword("not") && peekKeyword("for", 1)) {
            pos_ += 2;
            expectKeyword("replication");
        }
        expectKeyword("as");
        if (peek().kind == TokenKind::End) fail();
        // The body is kept as raw text from the first token after AS to the end of the batch; its
        // statements are then parsed only to check them and reach the end.
        s.body = std::string(batch_.substr(peek().begin));
        while (peek().kind != TokenKind::End) {
            if (!acceptSymbol(";")) parseOne();
        }
        return s;
    }

    void parseOnFilegroup() {
        // ON DEFAULT or ON a filegroup name; both are discarded.
        if (acceptKeyword("on")) {
            if (acceptKeyword("default")) return;
            parseName();
        }
    }

    // [CONSTRAINT name] PRIMARY KEY|UNIQUE [CLUSTERED|NONCLUSTERED] (cols)
    // or FOREIGN KEY (cols) REFERENCES t [(cols)]; for a column constraint,
    // COLUMN is the key and no list is written.
    KeyConstraintDef parseTableConstraint(const std::string& column) {
        KeyConstraintDef c;
        c.line = peek().line;
        if (acceptKeyword("constraint")) c.name = parseName();
        if (peekKeyword("foreign") || peekKeyword("references")) return parseForeignKey(std::move(c), column);
        if (acceptKeyword("check")) return parseCheck(std::move(c), column);
        if (acceptKeyword("primary")) {
            expectKeyword("key");
        } else {
            expectKeyword("unique");
            c.kind = ConstraintKind::Unique;
        }
        if (acceptKeyword("clustered"))
            c.clustered = true;
        else if (acceptKeyword("nonclustered"))
            c.clustered = false;
        // A table constraint needs its column list; a column constraint may still write one, and
        // otherwise its own column is the key.
        if (column.empty() || peek().isSymbol("(")) {
            expectSymbol("(");
            do {
                c.columns.push_back(parseName());
                if (!acceptKeyword("asc")) acceptKeyword("desc");
            } while (acceptSymbol(","));
            expectSymbol(")");
        } else {
            c.columns.push_back(column);
        }
        parseIndexOptions();
        parseOnFilegroup();
        return c;
    }

    // WITH (options) or WITH FILLFACTOR = n of an index or key: fill factor,
    // padding and the like shape storage only.
    void parseIndexOptions() {
        if (!acceptKeyword("with")) return;
        if (acceptSymbol("(")) {
            // Every option token up to ')' is skipped, except that IGNORE_DUP_KEY = ON is refused.
            while (!peek().isSymbol(")") && peek().kind != TokenKind::End) {
                if (peekKeyword("ignore_dup_key") && peek(1).isSymbol("=") && peekKeyword("on", 2))
                    unsupported("IGNORE_DUP_KEY");
                take();
            }
            expectSymbol(")");
        } else {
            expectKeyword("fillfactor");
            expectSymbol("=");
            parseInteger();
        }
    }

    // CHECK [NOT FOR REPLICATION] (condition), after CHECK; a column
    // constraint's COLUMN is noted as its one column.
    KeyConstraintDef parseCheck(KeyConstraintDef c, const std::string& column) {
        c.kind = ConstraintKind::Check;
        if (!column.empty()) c.columns.push_back(column);
        if (peekKeyword("not") && peekKeyword("for", 1)) {
            pos_ += 2;
            expectKeyword("replication");
        }
        expectSymbol("(");
        // The condition is kept as source text, as written, from its first token to its last.
        const std::size_t start = peek().begin;
        parseExpr();
        c.condition = std::string(batch_.substr(start, tokens_[pos_ - 1].end - start));
        expectSymbol(")");
        return c;
    }

    std::vector<std::string> parseNameList() {
        std::vector<std::string> names;
        expectSymbol("(");
        do names.push_back(parseName());
        while (acceptSymbol(","));
        expectSymbol(")");
        return names;
    }

    KeyConstraintDef parseForeignKey(KeyConstraintDef c, const std::string& column) {
        c.kind = ConstraintKind::ForeignKey;
        if (acceptKeyword("foreign")) {
            expectKeyword("key");
            // On a column, FOREIGN KEY may omit the list, and REFERENCES alone uses the column.
            if (column.empty() || peek().isSymbol("(")) c.columns = parseNameList();
        }
        if (c.columns.empty()) {
            if (column.empty()) fail();
            c.columns.push_back(column);
        }
        expectKeyword("references");
        c.references = parseObjectName();
        if (peek().isSymbol("(")) c.referencedColumns = parseNameList();
        // NO ACTION is what the sandbox enforces; cascading actions are not
        // run.
        while (peekKeyword("on")) {
            // Any number of ON DELETE and ON UPDATE clauses are read; only NO ACTION passes,
            // another word is unsupported, anything else a syntax error.
            ++pos_;
            if (!acceptKeyword("delete")) expectKeyword("update");
            if (peekKeyword("no") && peekKeyword("action", 1)) {
                pos_ += 2;
                continue;
            }
            if (peek().kind == TokenKind::Word) unsupported("ON DELETE and ON UPDATE actions other than NO ACTION");
            fail();
        }
        if (peekKeyword("not") && peekKeyword("for", 1)) {
            pos_ += 2;
            expectKeyword("replication");
        }
        return c;
    }

    TypeName parseTypeName() {
        TypeName type;
        type.line = peek().line;
        type.name = parseTypeWord();
        // DOUBLE PRECISION is read as float.
        if (foldName(type.name) == "double" && acceptKeyword("precision")) type.name = "float";
        if (acceptSymbol("(")) {
            if (acceptKeyword("max")) {
                // (MAX) is stored as kMaxTypeLength among the arguments.
                type.args.push_back(kMaxTypeLength);
            } else {
                do type.args.push_back(static_cast<std::int32_t>(parseInteger()));
                while (acceptSymbol(","));
            }
            expectSymbol(")");
        }
        return type;
    }

    // Type names may be reserved-looking words only when bracketed; plain
    // type names are not reserved.
    std::string parseTypeWord() {
        const Token& t = peek();
        // A dotted type name keeps only its last part: sys.int gives int.
        if (t.kind != TokenKind::Word) fail();
        ++pos_;
        if (peek().isSymbol(".")) {
            ++pos_;
            return parseTypeWord();
        }
        return t.text;
    }

    // A column definition; its column constraints go to CONSTRAINTS.
    ColumnDef parseColumnDef(std::vector<KeyConstraintDef>& constraints) {
        ColumnDef c;
        c.line = peek().line;
        c.name = parseName();
        if (peekKeyword("as")) unsupported("computed columns");
        c.type = parseTypeName();
        // Options may come in any order; the first token none of them claims ends the column.
        for (;;) {
            if (acceptKeyword("null")) {
                c.nullable = true;
            } else if (peekKeyword("not") && peekKeyword("null", 1)) {
                pos_ += 2;
                c.nullable = false;
            } else if (acceptKeyword("identity")) {
                // IDENTITY without arguments is seed 1, step 1.
                std::pair<std::int64_t, std::int64_t> seedStep{1, 1};
                if (acceptSymbol("(")) {
                    seedStep.first = parseInteger();
                    expectSymbol(",");
                    seedStep.second = parseInteger();
                    expectSymbol(")");
                }
                c.identity = seedStep;
                // Replication is not the sandbox's business; the option
                // changes nothing else.
                if (peekKeyword("not") && peekKeyword("for", 1)) {
                    pos_ += 2;
                    expectKeyword("replication");
                }
            } else if (acceptKeyword("collate")) {
                c.collation = parseName();
            } else if (peekKeyword("default") || (peekKeyword("constraint") && isKeyword(peek(2), "default"))) {
                if (acceptKeyword("constraint")) c.defaultName = parseName();
                expectKeyword("default");
                const std::size_t start = peek().begin;
                // The default is parsed as an additive expression, and its source text is kept as
                // written from its first token to its last.
                c.defaultExpr = parseAdditive();
                c.defaultSql = std::string(batch_.substr(start, tokens_[pos_ - 1].end - start));
            } else if (peekKeyword("primary") || peekKeyword("unique") || peekKeyword("constraint") ||
                       peekKeyword("references") || peekKeyword("foreign") || peekKeyword("check")) {
                constraints.push_back(parseTableConstraint(c.name));
            } else if (peekKeyword("rowguidcol") || peekKeyword("sparse") || peekKeyword("filestream")) {
                unsupported(upper(foldName(peek().text)) + " columns");
            } else {
                return c;
            }
        }
    }

    // ALTER TABLE t [WITH CHECK|NOCHECK] ADD ..., DROP CONSTRAINT names,
    // [NO]CHECK CONSTRAINT ALL|names, ENABLE|DISABLE TRIGGER ALL|name.
    StatementBody parseAlter() {
        expectKeyword("alter");
        if (!acceptKeyword("table")) {
            const Token& what = peek();
            if (what.kind == TokenKind::Word && !what.bracketed) unsupported("ALTER " + upper(foldName(what.text)));
            fail();
        }
        AlterTableStmt s;
        s.table = parseObjectName();
        // ENABLE or DISABLE TRIGGER gives a TriggerStateStmt rather than an ALTER TABLE statement.
        if (peekKeyword("enable") || peekKeyword("disable")) {
            TriggerStateStmt t;
            t.table = s.table;
            t.enable = foldName(take().text) == "enable";
            expectKeyword("trigger");
            if (!acceptKeyword("all")) {
                do t.triggers.push_back(parseName());
                while (acceptSymbol(","));
            }
            return t;
        }
        if (acceptKeyword("with")) {
            if (acceptKeyword("check"))
                s.withCheck = true;
            else if (acceptKeyword("nocheck"))
                s.withCheck = false;
            else
                fail();
        }
        if (acceptKeyword("add")) {
            parseTableElements(s.columns, s.constraints);
            return s;
        }
        const bool check = peekKeyword("check");
        if (check || peekKeyword("nocheck")) {
            ++pos_;
            s.action = check ? AlterTableStmt::Action::CheckConstraint : AlterTableStmt::Action::NocheckConstraint;
            expectKeyword("constraint");
            if (acceptKeyword("all")) {
                s.all = true;
                return s;
            }
            do s.names.push_back(parseName());
            while (acceptSymbol(","));
            return s;
        }
        if (s.withCheck) fail();
        if (acceptKeyword("alter")) {
            expectKeyword("column");
            s.action = AlterTableStmt::Action::AlterColumn;
            s.columns.push_back(parseAlteredColumn());
            return s;
        }
        if (acceptKeyword("drop")) {
            if (!acceptKeyword("constraint")) {
                if (peek().kind == TokenKind::Word && !peek().bracketed)
                    unsupported("ALTER TABLE DROP " + upper(foldName(peek().text)));
                fail();
            }
            s.action = AlterTableStmt::Action::DropConstraint;
            do s.names.push_back(parseName());
            while (acceptSymbol(","));
            return s;
        }
        const Token& what = peek();
        if (what.kind == TokenKind::Word && !what.bracketed) unsupported("ALTER TABLE " + upper(foldName(what.text)));
        fail();
    }

    // ALTER COLUMN's column: name type [COLLATE name] [NULL | NOT NULL].
    ColumnDef parseAlteredColumn() {
        ColumnDef c;
        c.line = peek().line;
        c.name = parseName();
        c.type = parseTypeName();
        if (acceptKeyword("collate")) c.collation = parseName();
        if (acceptKeyword("null")) {
            c.nullable = true;
        } else if (peekKeyword("not") && peekKeyword("null", 1)) {
            pos_ += 2;
            c.nullable = false;
        }
        if (peekKeyword("add") || peekKeyword("drop")) unsupported("ALTER COLUMN ADD and DROP");
        return c;
    }

    DropTableStmt parseDropTable() {
        DropTableStmt s;
        if (peekKeyword("if")) unsupported("DROP IF EXISTS");
        do s.tables.push_back(parseObjectName());
        while (acceptSymbol(","));
        return s;
    }

    StatementBody parseDrop() {
        expectKeyword("drop");
        if (acceptKeyword("table")) return parseDropTable();
        if (acceptKeyword("index")) return parseDropIndex();
        if (acceptKeyword("trigger")) {
            DropTriggerStmt s;
            do s.names.push_back(parseObjectName());
            while (acceptSymbol(","));
            return s;
        }
        if (acceptKeyword("database")) {
            DropDatabaseStmt s;
            if (peekKeyword("if")) unsupported("DROP IF EXISTS");
            do s.names.push_back(parseName());
            while (acceptSymbol(","));
            return s;
        }
        const Token& what = peek();
        if (what.kind == TokenKind::Word && !what.bracketed) unsupported("DROP " + upper(foldName(what.text)));
        fail();
    }

    // table.index, ... or index ON table, ...
    DropIndexStmt parseDropIndex() {
        DropIndexStmt s;
        if (peekKeyword("if")) unsupported("DROP IF EXISTS");
        do {
            ObjectName name = parseObjectName();
            if (acceptKeyword("on")) {
                s.indexes.emplace_back(parseObjectName(), name.name);
                continue;
            }
            if (name.owner.empty()) fail();
            ObjectName table;
            table.line = name.line;
            table.name = name.owner;
            table.owner = name.database;
            s.indexes.emplace_back(std::move(table), std::move(name.name));
        } while (acceptSymbol(","));
        return s;
    }

    UseStmt parseUse() {
        expectKeyword("use");
        return UseStmt{parseName()};
    }

    DeclareStmt parseDeclare() {
        expectKeyword("declare");
        DeclareStmt s;
        do {
            // @@ names cannot be declared.
            if (peek().kind != TokenKind::Variable || peek().text.starts_with("@@")) fail();
            DeclareStmt::Variable v{take().text, {}, nullptr};
            acceptKeyword("as");
            if (peekKeyword("table") || peekKeyword("cursor")) unsupported("table and cursor variables");
            v.type = parseTypeName();
            if (acceptSymbol("=")) v.value = parseExpr();
            s.variables.push_back(std::move(v));
        } while (acceptSymbol(","));
        return s;
    }

    StatementBody parseSet() {
        expectKeyword("set");
        SetStmt s;
        // SET @v = expr assigns a variable rather than an option.
        if (peek().kind == TokenKind::Variable) {
            SetVariableStmt v{take().text, nullptr};
            expectSymbol("=");
            v.value = parseExpr();
            return v;
        }
        if (peek().kind != TokenKind::Word) fail();
        s.option = foldName(take().text);
        // Two-word isolation levels, READ COMMITTED, READ UNCOMMITTED and REPEATABLE READ, are
        // joined with a space; the level itself is not checked here.
        if (s.option == "transaction") {
            expectKeyword("isolation");
            expectKeyword("level");
            // READ COMMITTED, READ UNCOMMITTED, REPEATABLE READ, SNAPSHOT, SERIALIZABLE
            if (peek().kind != TokenKind::Word) fail();
            s.value = foldName(take().text);
            if ((s.value == "read" || s.value == "repeatable") && peek().kind == TokenKind::Word)
                s.value += " " + foldName(take().text);
            return s;
        }
        if (s.option == "identity_insert") {
            s.table = parseObjectName();
            s.on = parseOnOff();
            return s;
        }
        const auto option = std::find_if(kSetOptions.begin(), kSetOptions.end(),
                                         [&](const SetOption& o) { return o.name == s.option; });
        if (option == kSetOptions.end()) unsupported("SET " + upper(s.option));
        // The value is one token of any kind, or a minus joined with the next token's text: SET
        // ROWCOUNT -1 gives "-1". ON is recorded when the folded value is on.
        const Token& value = peek();
        if (value.kind == TokenKind::End || value.isSymbol(";")) fail();
        std::string written = foldName(value.text);
        s.value = value.text;
        s.variable = value.kind == TokenKind::Variable;
        if (value.isSymbol("-")) {
            ++pos_;
            written = "-" + peek().text;
            s.value = written;
        }
        ++pos_;
        if (!option->accepted.empty() && written != option->accepted)
            unsupported("SET " + upper(s.option) + " " + upper(written));
        s.on = written == "on";
        return s;
    }

    // IF [NOT] EXISTS (select) statement [ELSE statement], or IF with a
    // search condition.
    // RAISERROR (message, severity, state [, argument ...]) [WITH NOWAIT |
    // SETERROR, ...]; WITH LOG is not run.
    RaiseErrorStmt parseRaiseError() {
        expectKeyword("raiserror");
        RaiseErrorStmt s;
        expectSymbol("(");
        s.message = parseAdditive();
        expectSymbol(",");
        s.severity = parseAdditive();
        expectSymbol(",");
        s.state = parseAdditive();
        while (acceptSymbol(",")) s.arguments.push_back(parseAdditive());
        expectSymbol(")");
        if (acceptKeyword("with")) {
            do {
                if (peekKeyword("log")) unsupported("RAISERROR WITH LOG");
                if (acceptKeyword("seterror"))
                    s.setError = true;
                else
                    expectKeyword("nowait");
            } while (acceptSymbol(","));
        }
        return s;
    }

    // WHILE condition statement; BREAK and CONTINUE stand inside one only.
    WhileStmt parseWhile() {
        expectKeyword("while");
        WhileStmt s;
        parseCondition(s.loop);
        // loops_ counts open WHILE bodies, so BREAK and CONTINUE inside them parse.
        ++loops_;
        s.loop.then = std::make_shared<Statement>(parseBranch());
        --loops_;
        return s;
    }

    LoopStmt parseLoopStatement() {
        const Token& word = take();
        const bool breaks = sameName(word.text, "break");
        // BREAK or CONTINUE outside any WHILE body fails at its own line.
        if (loops_ == 0) {
            SqlException e = breaks ? errors::breakOutsideLoop() : errors::continueOutsideLoop();
            e.line = word.line;
            throw e;
        }
        return LoopStmt{breaks};
    }

    IfStmt parseIf() {
        expectKeyword("if");
        IfStmt s;
        parseCondition(s);
        s.then = std::make_shared<Statement>(parseBranch());
        if (acceptKeyword("else")) s.otherwise = std::make_shared<Statement>(parseBranch());
        return s;
    }

    // The condition of IF or WHILE: [NOT] EXISTS (select) or a search
    // condition.
    void parseCondition(IfStmt& s) {
        // EXISTS must be followed directly by '('; NOT EXISTS ( skips three tokens, EXISTS ( two.
        const bool notExists = peekKeyword("not") && peekKeyword("exists", 1) && peek(2).isSymbol("(");
        if (notExists || (peekKeyword("exists") && peek(1).isSymbol("("))) {
            pos_ += notExists ? 3 : 2;
            s.notExists = notExists;
            if (!peekKeyword("select")) fail();
            s.exists = std::make_shared<SelectStmt>(parseSelect());
            expectSymbol(")");
            if (peekKeyword("and") || peekKeyword("or")) unsupported("EXISTS in compound conditions");
        } else {
            s.condition = parseExpr();
        }
    }

    Statement parseBranch() {
        // Semicolons before the branch are skipped; reaching the end of the batch instead of a
        // statement is a syntax error.
        while (acceptSymbol(";")) {
        }
        if (peek().kind == TokenKind::End) fail();
        return parseOne();
    }

    StatementBody parseTransactionEnd(TransactionStmt::Kind kind) {
        take();
        TransactionStmt s{kind, {}, nullptr};
        // TRAN or TRANSACTION may take a name; WORK takes none.
        if (acceptKeyword("tran") || acceptKeyword("transaction"))
            parseTransactionName(s);
        else
            acceptKeyword("work");
        return s;
    }

    // SAVE TRAN[SACTION] name: the name is required.
    StatementBody parseSave() {
        take();
        if (!acceptKeyword("tran")) expectKeyword("transaction");
        TransactionStmt s{TransactionStmt::Kind::Save, {}, nullptr};
        parseTransactionName(s);
        // SAVE needs a name or a variable.
        if (s.name.empty() && !s.nameVariable) fail();
        return s;
    }

    // The optional name of a transaction or savepoint: a word of at most 32
    // characters (103 beyond) or a variable. Marks are not run.
    void parseTransactionName(TransactionStmt& s) {
        static constexpr std::size_t kMaxLength = 32;
        if (peekKeyword("with")) unsupported("transaction marks");
        // A word that begins a statement is never taken as a name. A name longer than 32
        // characters fails: with 33, the 32-character prefix is shorter than the name.
        if (peek().kind == TokenKind::Variable && !peek().text.starts_with("@@")) {
            s.nameVariable = literal(ExprKind::Variable);
        } else if (peekName() && !isStatementStart()) {
            const Token& name = take();
            if (utf8Prefix(name.text, kMaxLength) < name.text.size()) {
                SqlException e = errors::identifierTooLong(name.text, kMaxLength);
                e.line = name.line;
                throw e;
            }
            s.name = name.text;
        }
        if (peekKeyword("with")) unsupported("transaction marks");
    }

    StatementBody parseBlock() {
        // Handles BEGIN TRAN, BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH, and a plain BEGIN
        // ... END block; BEGIN CATCH alone fails.
        expectKeyword("begin");
        if (peekKeyword("distributed")) unsupported("distributed transactions");
        if (peekKeyword("tran") || peekKeyword("transaction")) {
            ++pos_;
            TransactionStmt s{TransactionStmt::Kind::Begin, {}, nullptr};
            parseTransactionName(s);
            return s;
        }
        if (acceptKeyword("try")) {
            TryStmt s;
            s.body = parseStatementsUntilEnd("try");
            expectKeyword("begin");
            expectKeyword("catch");
            s.handler = parseStatementsUntilEnd("catch");
            return s;
        }
        if (peekKeyword("catch")) fail();
        BlockStmt s;
        s.statements = parseStatementsUntilEnd({});
        return s;
    }

    // Statements up to END [WORD] (which is consumed).
    std::vector<Statement> parseStatementsUntilEnd(std::string_view word) {
        // Semicolons are skipped; reaching the end of the batch before END is a syntax error.
        std::vector<Statement> statements;
        for (;;) {
            while (acceptSymbol(";")) {
            }
            if (acceptKeyword("end")) {
                // When WORD is given, END must be followed by it, TRY or CATCH.
                if (!word.empty()) expectKeyword(word);
                return statements;
            }
            if (peek().kind == TokenKind::End) fail();
            statements.push_back(parseOne());
        }
    }

    // EXEC (text) runs dynamic SQL; EXEC procedure calls one of the
    // system procedures the sandbox has.
    StatementBody parseExec() {
        take();
        // EXEC followed by '(' runs text; anything else is a procedure call.
        if (!acceptSymbol("(")) return parseProcedureCall();
        ExecTextStmt s;
        s.text = parseAdditive();
        expectSymbol(")");
        return s;
    }

    // procedure [@name =] value, ... Any name parses: SQL Server looks
    // procedures up when they run. The system procedures that the sandbox
    // lacks (sp_..., xp_...) are refused by name instead.
    ExecProcedureStmt parseProcedureCall() {
        static constexpr auto procedures = std::to_array<std::string_view>({"sp_fkeys"});
        if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) unsupported("EXEC with a return status");
        // The name as written is kept alongside its folded last part.
        const std::size_t start = peek().begin;
        const ObjectName name = parseObjectName();
        ExecProcedureStmt s;
        s.procedure = foldName(name.name);
        s.written = std::string(batch_.substr(start, tokens_[pos_ - 1].end - start));
        const bool system = s.procedure.starts_with("sp_") || s.procedure.starts_with("xp_");
        if (system && !contains(procedures, s.procedure)) unsupported("the system procedure " + s.procedure);
        const Token& next = peek();
        // Arguments stop at a reserved keyword other than NULL and DEFAULT, at ';' or at the end,
        // so EXEC p SELECT 1 is a call without arguments followed by a SELECT.
        const bool keyword = next.kind == TokenKind::Word && !next.bracketed && isReservedKeyword(next.text) &&
                             !peekKeyword("null") && !peekKeyword("default");
        if (!keyword && next.kind != TokenKind::End && !next.isSymbol(";")) {
            do {
                ExecProcedureStmt::Argument argument;
                if (peek().kind == TokenKind::Variable && peek(1).isSymbol("=")) {
                    argument.name = take().text;
                    ++pos_;
                }
                argument.value = parseArgumentValue();
                s.arguments.push_back(std::move(argument));
            } while (acceptSymbol(","));
        }
        return s;
    }

    // A procedure's argument: a literal (a number may carry a sign), a
    // variable, NULL, or a bare word that stands for its name.
    ExprPtr parseArgumentValue() {
        const Token& t = peek();
        ExprPtr value;
        // A sign must precede a number; a minus wraps it in Negate.
        if (t.isSymbol("-") || t.isSymbol("+")) {
            const bool negative = take().text == "-";
            const TokenKind kind = peek().kind;
            if (kind != TokenKind::Integer && kind != TokenKind::Decimal && kind != TokenKind::Float) fail();
            value = parsePrimary();
            if (negative) {
                auto e = make(ExprKind::Negate);
                e->args.push_back(std::move(value));
                value = std::move(e);
            }
        } else if (t.kind == TokenKind::Word && !peekKeyword("null")) {
            if (peekKeyword("default")) unsupported("DEFAULT arguments");
            if (!t.bracketed && isReservedKeyword(t.text)) fail();
            // A bare word is stored as a column expression holding the name as written.
            value = literal(ExprKind::Column);
        } else if (t.kind == TokenKind::Symbol || t.kind == TokenKind::End ||
                   (t.kind == TokenKind::Variable && t.text.starts_with("@@"))) {
            fail();
        } else {
            value = parsePrimary();
        }
        if (peekKeyword("output") || peekKeyword("out")) unsupported("OUTPUT parameters");
        return value;
    }

    bool parseOnOff() {
        if (acceptKeyword("on")) return true;
        if (acceptKeyword("off")) return false;
        fail();
    }

    // Words that begin the statements a transaction name must not swallow.
    bool isStatementStart() const {
        static constexpr auto starts = std::to_array<std::string_view>(
            {"select", "insert", "update", "delete", "truncate", "create", "drop", "use"});
        return peek().kind == TokenKind::Word && !peek().bracketed && contains(starts, foldName(peek().text));
    }

    // ---- expressions ----

    ExprPtr make(ExprKind kind, std::string text = {}) {
        // The line is that of the current token; binary moves it to the left operand's.
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->text = std::move(text);
        e->line = peek().line;
        return e;
    }

    ExprPtr binary(ExprKind kind, std::string op, ExprPtr a, ExprPtr b) {
        auto e = make(kind, std::move(op));
        e->line = a->line;
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }

    ExprPtr parseExpr() {
        // Each further OR adds one to the depth through CHAIN.
        const Nesting nesting(*this, kNestedWeight);
        Nesting chain(*this, 0);
        ExprPtr left = parseAnd();
        while (acceptKeyword("or")) {
            chain.deeper();
            left = binary(ExprKind::Or, "or", std::move(left), parseAnd());
        }
        return left;
    }

    ExprPtr parseAnd() {
        Nesting chain(*this, 0);
        ExprPtr left = parseNot();
        while (acceptKeyword("and")) {
            chain.deeper();
            left = binary(ExprKind::And, "and", std::move(left), parseNot());
        }
        return left;
    }

    ExprPtr parseNot() {
        // NOT applies to a whole predicate, so NOT a = 1 is Not(a = 1); each NOT costs
        // kNestedWeight.
        if (acceptKeyword("not")) {
            const Nesting nesting(*this, kNestedWeight);
            auto e = make(ExprKind::Not);
            e->args.push_back(parseNot());
            return e;
        }
        if (acceptKeyword("exists")) {
            auto e = make(ExprKind::Exists);
            expectSymbol("(");
            if (!peekKeyword("select")) fail();
            e->subquery = parseSubquery();
            return e;
        }
        return parsePredicate();
    }

    ExprPtr parsePredicate() {
        // At most one comparison: a = b = c stops after a = b, leaving the second = to the caller.
        // !=, !< and !> are stored as <>, >= and <=.
        ExprPtr left = parseAdditive();
        static constexpr auto comparisons =
            std::to_array<std::string_view>({"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"});
        const Token& t = peek();
        if (t.kind == TokenKind::Symbol && contains(comparisons, t.text)) {
            std::string op = take().text;
            if (op == "!=") op = "<>";
            if (op == "!<") op = ">=";
            if (op == "!>") op = "<=";
            if (peekKeyword("all") || peekKeyword("any") || peekKeyword("some"))
                unsupported("ALL, ANY and SOME comparisons");
            return binary(ExprKind::Compare, op, std::move(left), parseAdditive());
        }
        if (acceptKeyword("is")) {
            auto e = make(ExprKind::IsNull);
            e->negated = acceptKeyword("not");
            expectKeyword("null");
            e->args.push_back(std::move(left));
            return e;
        }
        const bool negated =
            peekKeyword("not") && (peekKeyword("in", 1) || peekKeyword("like", 1) || peekKeyword("between", 1));
        // NOT is consumed here only when IN, LIKE or BETWEEN follows, and it marks that predicate
        // negated.
        if (negated) ++pos_;
        if (acceptKeyword("in")) {
            auto e = make(ExprKind::In);
            e->negated = negated;
            e->args.push_back(std::move(left));
            expectSymbol("(");
            // ( SELECT starts a subquery, which consumes its own closing parenthesis; otherwise a
            // value list follows.
            if (peekKeyword("select")) {
                e->subquery = parseSubquery();
                return e;
            }
            do e->args.push_back(parseAdditive());
            while (acceptSymbol(","));
            expectSymbol(")");
            return e;
        }
        if (acceptKeyword("like")) {
            auto e = make(ExprKind::Like);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(parseAdditive());
            if (acceptKeyword("escape")) e->args.push_back(parseAdditive());
            return e;
        }
        if (acceptKeyword("between")) {
            auto e = make(ExprKind::Between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            // BETWEEN's bounds are additive expressions, so its AND is never taken as the logical
            // operator.
            e->args.push_back(parseAdditive());
            expectKeyword("and");
            e->args.push_back(parseAdditive());
            return e;
        }
        return left;
    }

    ExprPtr parseAdditive() {
        Nesting chain(*this, 0);
        ExprPtr left = parseMultiplicative();
        // Left-deep: a - b - c is (a - b) - c, and each further operand adds one to the depth.
        while (peek().isSymbol("+") || peek().isSymbol("-")) {
            chain.deeper();
            std::string op = take().text;
            left = binary(ExprKind::Arith, op, std::move(left), parseMultiplicative());
        }
        if (peek().isSymbol("&") || peek().isSymbol("|") || peek().isSymbol("^")) unsupported("bitwise operators");
        return left;
    }

    ExprPtr parseMultiplicative() {
        Nesting chain(*this, 0);
        ExprPtr left = parseUnary();
        while (peek().isSymbol("*") || peek().isSymbol("/") || peek().isSymbol("%")) {
            chain.deeper();
            std::string op = take().text;
            left = binary(ExprKind::Arith, op, std::move(left), parseUnary());
        }
        return left;
    }

    ExprPtr parseUnary() {
        if (acceptSymbol("-")) {
            // A leading minus wraps its operand in Negate and a plus is dropped; each costs
            // kNestedWeight.
            const Nesting nesting(*this, kNestedWeight);
            auto e = make(ExprKind::Negate);
            e->args.push_back(parseUnary());
            return e;
        }
        if (acceptSymbol("+")) {
            const Nesting nesting(*this, kNestedWeight);
            return parseUnary();
        }
        if (peek().isSymbol("~")) unsupported("bitwise operators");
        return parsePrimary();
    }

    ExprPtr parsePrimary() {
        const Token& t = peek();
        switch (t.kind) {
        case TokenKind::Integer: return literal(ExprKind::Integer);
        case TokenKind::Decimal: return literal(ExprKind::Decimal);
        case TokenKind::Float: return literal(ExprKind::Float);
        case TokenKind::String: return literal(ExprKind::String);
        case TokenKind::NString: return literal(ExprKind::NString);
        case TokenKind::Binary: return literal(ExprKind::Binary);
        case TokenKind::Variable:
            // @@IDENTITY, @@ROWCOUNT, @@ERROR, ... read the session; other
            // @@ variables are not run.
            if (t.text.starts_with("@@") && findFunction(foldName(t.text))) {
                auto e = make(ExprKind::Function, foldName(t.text));
                ++pos_;
                return e;
            }
            if (t.text.starts_with("@@")) unsupported(upper(foldName(t.text)));
            return literal(ExprKind::Variable);
        case TokenKind::Symbol:
            // A parenthesised SELECT is a scalar subquery; other parentheses only group and leave
            // no node of their own.
            if (acceptSymbol("(")) {
                if (peekKeyword("select")) {
                    auto e = make(ExprKind::Subquery);
                    e->subquery = parseSubquery();
                    return e;
                }
                ExprPtr inner = parseExpr();
                expectSymbol(")");
                return inner;
            }
            fail();
        case TokenKind::Word: break;
        case TokenKind::End: fail();
        }
        if (peekKeyword("null")) {
            auto e = make(ExprKind::Null);
            // While a shape is learned, a NULL is recorded as a value leaf together with its
            // token.
            if (recording_) literals_.emplace_back(e.get(), pos_);
            ++pos_;
            return e;
        }
        if (peekKeyword("case")) return parseCase();
        if (peekKeyword("cast") || peekKeyword("convert")) return parseCast();
        // A word followed by '(' is a function call unless bracketed.
        if (peek(1).isSymbol("(") && !t.bracketed) return parseFunction();
        if (!peekName()) fail();
        auto e = make(ExprKind::Column);
        std::vector<std::string> parts{parseName()};
        while (peek().isSymbol(".")) {
            ++pos_;
            parts.push_back(parseName());
        }
        // Up to four parts; the last is the column and the one before it the qualifier, so
        // db.dbo.t.c gives column c of t.
        if (parts.size() > 4) fail();
        e->text = parts.back();
        if (parts.size() >= 2) e->qualifier = parts[parts.size() - 2];
        return e;
    }

    // CASE [operand] WHEN value|condition THEN result ... [ELSE result] END.
    ExprPtr parseCase() {
        // ARGS holds the operand (null when searched), then WHEN and THEN pairs, then ELSE or
        // null: CASE x WHEN 1 THEN 'a' END gives {x, 1, 'a', null}. A searched WHEN takes a full
        // condition.
        const Nesting nesting(*this, kNestedWeight);
        auto e = make(ExprKind::Case);
        expectKeyword("case");
        const bool searched = peekKeyword("when");
        e->args.push_back(searched ? nullptr : parseAdditive());
        if (!peekKeyword("when")) fail();
        while (acceptKeyword("when")) {
            e->args.push_back(searched ? parseExpr() : parseAdditive());
            expectKeyword("then");
            e->args.push_back(parseAdditive());
        }
        e->args.push_back(acceptKeyword("else") ? parseAdditive() : nullptr);
        expectKeyword("end");
        return e;
    }

    // CAST(expr AS type) or CONVERT(type, expr [, style]).
    ExprPtr parseCast() {
        // The text is the folded word, cast or convert; ARGS holds the expression, then CONVERT's
        // optional style.
        auto e = make(ExprKind::Cast, foldName(take().text));
        expectSymbol("(");
        if (e->text == "cast") {
            e->args.push_back(parseExpr());
            expectKeyword("as");
            e->type = parseTypeName();
        } else {
            e->type = parseTypeName();
            expectSymbol(",");
            e->args.push_back(parseExpr());
            if (acceptSymbol(",")) e->args.push_back(parseExpr());
        }
        expectSymbol(")");
        return e;
    }

    ExprPtr literal(ExprKind kind) {
        auto e = make(kind, peek().text);
        // Only literal tokens are recorded; variables and names made here are not value leaves.
        if (recording_ && isLiteral(peek().kind)) literals_.emplace_back(e.get(), pos_);
        ++pos_;
        return e;
    }

    ExprPtr parseFunction() {
        // The function name is kept as written; COUNT(*) becomes CountStar, and empty parentheses
        // give no arguments.
        auto e = make(ExprKind::Function, take().text);
        expectSymbol("(");
        if (foldName(e->text) == "count" && acceptSymbol("*")) {
            expectSymbol(")");
            e->kind = ExprKind::CountStar;
            return e;
        }
        if (peekKeyword("distinct")) unsupported("DISTINCT in aggregates");
        if (!acceptSymbol(")")) {
            do e->args.push_back(parseExpr());
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        return e;
    }

    std::string_view batch_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    // The current nesting charge; see Nesting.
    int depth_ = 0;
    int loops_ = 0;  // WHILE bodies the parse is in
    // While a statement's shape is learned: the highest token its parse
    // looked at, and the value leaves it made (literals and NULLs).
    mutable std::size_t seen_ = 0;
    bool recording_ = false;
    std::vector<LiteralToken> literals_;
};

}  // namespace

// Tokenizes and parses a whole batch, using the cache's shapes when one is given.
std::vector<Statement> parseBatch(std::string_view batch, StatementCache* cache) {
    Parser parser(batch);
    return parser.parseAll(cache);
}

// A scalar expression that must cover the whole text; anything after it is a syntax error.
ExprPtr parseExpression(std::string_view text) {
    Parser parser(text);
    return parser.parseSingleExpression(false);
}

// A search condition that must cover the whole text.
ExprPtr parseCondition(std::string_view text) {
    Parser parser(text);
    return parser.parseSingleExpression(true);
}

}  // namespace orvo::sandbox::sql
