// The lexer and parser, one case a line: tokens of literals and names, and
// what a batch parses into or is refused with.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "sandbox/sql/lexer.h"
#include "sandbox/sql/parser.h"

namespace orvo::sandbox::sql {
namespace {

TEST(Lexer, ReadsLiteralsAndNames) {
    struct Case {
        const char* text;
        TokenKind kind;
        const char* value;
        bool bracketed;
        int line;
    } const cases[] = {
        {"'it''s'", TokenKind::String, "it's", false, 1},
        {"N'物料'", TokenKind::NString, "物料", false, 1},
        {"n''", TokenKind::NString, "", false, 1},
        {"[a]]b c]", TokenKind::Word, "a]b c", true, 1},
        {"\"quoted name\"", TokenKind::Word, "quoted name", true, 1},
        {"0x0aFF", TokenKind::Binary, "0aFF", false, 1},
        {"0x", TokenKind::Binary, "", false, 1},
        {"12", TokenKind::Integer, "12", false, 1},
        {"12.50", TokenKind::Decimal, "12.50", false, 1},
        {".5", TokenKind::Decimal, ".5", false, 1},
        {"1.5e-3", TokenKind::Float, "1.5e-3", false, 1},
        {"2E10", TokenKind::Float, "2E10", false, 1},
        {"@v1", TokenKind::Variable, "@v1", false, 1},
        {"<>", TokenKind::Symbol, "<>", false, 1},
        {"!=", TokenKind::Symbol, "!=", false, 1},
        {"-- comment\n  FName", TokenKind::Word, "FName", false, 2},
        {"/* a /* nested */\n still */ x", TokenKind::Word, "x", false, 2},
        {"t_ICItem#1", TokenKind::Word, "t_ICItem#1", false, 1},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens;
        LexError error;
        ASSERT_TRUE(tokenize(c.text, tokens, error)) << c.text << ": " << error.text;
        ASSERT_EQ(tokens.size(), 2u) << c.text;
        EXPECT_EQ(tokens[0].kind, c.kind) << c.text;
        EXPECT_EQ(tokens[0].text, c.value) << c.text;
        EXPECT_EQ(tokens[0].bracketed, c.bracketed) << c.text;
        EXPECT_EQ(tokens[0].line, c.line) << c.text;
    }
}

// Line breaks inside strings and bracketed names count for the tokens
// after them.
TEST(Lexer, CountsLinesInsideQuotes) {
    struct Case {
        const char* text;
        const char* value;
        int nextLine;
    } const cases[] = {
        {"'a\nb''\nc' x", "a\nb'\nc", 3},
        {"[a\n]] b] x", "a\n] b", 2},
        {"N'\n\n' x", "\n\n", 3},
        {"'''' x", "'", 1},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens;
        LexError error;
        ASSERT_TRUE(tokenize(c.text, tokens, error)) << c.text << ": " << error.text;
        ASSERT_EQ(tokens.size(), 3u) << c.text;
        EXPECT_EQ(tokens[0].text, c.value) << c.text;
        EXPECT_EQ(tokens[1].line, c.nextLine) << c.text;
    }
}

TEST(Parser, SplitsBatchesIntoStatements) {
    struct Case {
        const char* batch;
        std::size_t statements;
    } const cases[] = {
        {"SELECT 1 SELECT 2", 2},
        {";;SELECT 1;;; SELECT 2;", 2},
        {"INSERT t DEFAULT VALUES", 1},
        {"insert into t values (1), (2) update t set a = 1 delete t", 3},
        {"CREATE TABLE t (a int) ON [PRIMARY] DROP TABLE t", 2},
        {"SET NOCOUNT ON SET TEXTSIZE 2147483647 USE master", 3},
        {"", 0},
        {"-- nothing but a comment", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseBatch(c.batch).size(), c.statements) << c.batch;
}

TEST(Parser, RefusesWithSqlServersSyntaxErrors) {
    struct Case {
        const char* batch;
        int number;
        const char* text;
        int line;
    } const cases[] = {
        {"SELECT * FROM", 156, "Incorrect syntax near the keyword 'FROM'.", 1},
        {"SELECT a FROM t WHERE", 156, "Incorrect syntax near the keyword 'WHERE'.", 1},
        {"SELECT a,\nFROM t", 156, "Incorrect syntax near the keyword 'FROM'.", 2},
        {"SELECT (1", 102, "Incorrect syntax near '1'.", 1},
        {"INSERT INTO t VALUES ('a' 'b')", 102, "Incorrect syntax near 'b'.", 1},
        {"SELECT 1 +", 102, "Incorrect syntax near '+'.", 1},
        {"CREATE TABLE t (a int", 102, "Incorrect syntax near 'int'.", 1},
        {"SELECT 1 frobnicate t", 102, "Incorrect syntax near 't'.", 1},
        {"sp_who", 50000, "orvo-sandbox does not support the system procedure sp_who.", 1},
        {"selec * frm t_Zone", 102, "Incorrect syntax near '*'.", 1},
        {"EXEC p 1 + 1", 102, "Incorrect syntax near '+'.", 1},
        {"EXEC p @@rowcount", 102, "Incorrect syntax near '@@rowcount'.", 1},
        {"SELECT [a", 105, "Unclosed quotation mark after the character string 'a'.", 1},
        {"DELETE FROM t WHERE a IN ()", 102, "Incorrect syntax near ')'.", 1},
        {"UPDATE t SET", 156, "Incorrect syntax near the keyword 'SET'.", 1},
    };
    for (const Case& c : cases) {
        try {
            parseBatch(c.batch);
            ADD_FAILURE() << c.batch << ": parsed";
        } catch (const SqlException& e) {
            EXPECT_EQ(e.number, c.number) << c.batch;
            EXPECT_EQ(e.text, c.text) << c.batch;
            EXPECT_EQ(e.line, c.line) << c.batch;
            EXPECT_EQ(e.scope, ErrorScope::Batch) << c.batch;
        }
    }
}

// The parts of a statement's tree that a cached shape must reproduce, lines
// included, as text.
void dump(std::ostream& out, const Expr* e) {
    if (!e) {
        out << "DEFAULT";
        return;
    }
    out << '(' << static_cast<int>(e->kind) << ':' << e->text << ':' << e->qualifier << ':' << e->negated << '@'
        << e->line << ':' << e->type.name << '@' << e->type.line;
    for (std::int32_t arg : e->type.args) out << ',' << arg;
    for (const ExprPtr& arg : e->args) dump(out, arg.get());
    if (e->subquery) out << "<subquery>";
    out << ')';
}

void dump(std::ostream& out, const ObjectName& name) {
    out << name.database << '.' << name.owner << '.' << name.name << '@' << name.line << ' ';
}

void dump(std::ostream& out, const Statement& statement) {
    out << "[line " << statement.line << ' ';
    if (const auto* insert = std::get_if<InsertStmt>(&statement.body)) {
        out << "INSERT ";
        dump(out, insert->table);
        for (const std::string& column : insert->columns) out << column << ',';
        for (const auto& row : insert->rows) {
            out << " VALUES";
            for (const ExprPtr& value : row) dump(out, value.get());
        }
    } else if (const auto* branch = std::get_if<IfStmt>(&statement.body)) {
        out << "IF " << branch->notExists << ' ';
        if (branch->exists) {
            for (const SelectItem& item : branch->exists->items) dump(out, item.expr.get());
            for (const TableRef& ref : branch->exists->from) dump(out, ref.name);
            dump(out, branch->exists->where.get());
        }
        if (branch->then) dump(out, *branch->then);
        if (branch->otherwise) dump(out, *branch->otherwise);
    } else {
        out << "statement " << statement.body.index();
    }
    out << "]\n";
}

std::string dump(const std::vector<Statement>& statements) {
    std::ostringstream out;
    for (const Statement& statement : statements) dump(out, statement);
    return out.str();
}

// A session's cache of statement shapes gives every statement the tree a
// parse gives it: each value's own kind and text (a literal of any kind or
// NULL may stand where another stood), each line where it is in this
// batch, and a parse wherever the shape differs (a sign, a function,
// another case of a name or keyword, another line break, a token after the
// statement that continues it).
TEST(Parser, CachedShapesGiveTheTreesAParseGives) {
    const std::string insert = "Insert into m(FItemID,FName,FPrice)\r\nVALUES (";
    const std::string guard = "If not Exists(Select * From m Where FItemID=";
    struct Case {
        std::string batch;
        std::uint64_t hits;  // statements served from the cache
    } const cases[] = {
        // Same shape, literals of other lengths and spellings; the last
        // statement, followed by the end of the batch, is another shape.
        {insert + "1,'a',12.5)\r\n" + insert + "22,'bcdef',0.125)\r\n" + insert + "333,'',1.)\r\n" + insert +
             "4,'d',4.5)",
         2},
        // A literal of another kind in a slot is the same shape; a sign is
        // another.
        {insert + "1,'a',12.5)\r\n" + insert + "2,'b',1.25)\r\n" + insert + "3,N'a',12.5)\r\n" + insert +
             "4,'a',12)\r\n" + insert + "5,'a',1e1)\r\n" + insert + "6,'a',-12.5)\r\n" + insert + "7,0x61,12.5)",
         4},
        // NULL where a literal was is the same shape; a sign, a function or
        // CONVERT is another.
        {insert + "1,'a',12.5)\r\n" + insert + "2,'b',1.25)\r\n" + insert + "3,NULL,12.5)\r\n" + insert +
             "4,'a',+12.5)\r\n" + insert + "5,CHAR(65),12.5)\r\n" + insert + "6,CONVERT(varchar(3), 'a'),12.5)",
         2},
        // NULLs that come and go, in any case, and literals where NULLs
        // were; a NULL under a sign or inside a function is a value there too.
        {insert + "NULL,NULL,NULL)\r\n" + insert + "2,null,1.25)\r\n" + insert + "NULL,N'甲',0x0A)\r\n" + insert +
             "4,'d',Null)\r\n" + insert + "5,'e',-NULL)\r\n" + insert + "6,'f',-7)\r\n" + insert +
             "7,CHAR(NULL),1)\r\n" + insert + "8,CHAR(66),2)\r\n" + insert + "9,'i',3)",
         5},
        // IS NULL in a guard is no value: another word there is another
        // shape, while the values around it come and go.
        {"If not Exists(Select * From m Where FName IS NULL And FItemID=1) " + insert + "1,NULL,1)\r\n" +
             "If not Exists(Select * From m Where FName IS NULL And FItemID=NULL) " + insert + "2,'b',NULL)\r\n" +
             "If not Exists(Select * From m Where FName IS NOT NULL And FItemID=3) " + insert + "3,'c',3)\r\n" +
             "If not Exists(Select * From m Where FName IS NULL And FItemID=4) " + insert + "4,'d',4)\r\n" +
             "If not Exists(Select * From m Where FName IS NULL And FItemID=5) " + insert + "5,'e',5)",
         2},
        // Names and keywords in another case (the first word of the next
        // statement, which the parse looks at, too).
        {insert + "1,'a',12.5)\r\n" + insert +
             "2,'b',1.5)\r\ninsert into M(fitemid,FName,FPrice)\r\nVALUES (3,'c',2.5)\r\n" + insert + "4,'d',3.5)",
         0},
        // Other line breaks: the lines of each statement are its own.
        {insert + "1,'a',12.5)\r\n" + insert + "2,'b',1.5)\r\n\r\n\r\n" + insert + "3,'c',\r\n2.5)\r\n" + insert +
             "4,'d',\r\n3.5)\r\n" + insert + "5,'e',4.5)\n\n",
         1},
        // The guard of append mode, and a statement the parse continues after it.
        {guard + "1)\r\n" + insert + "1,'a',1.5)\r\n" + guard + "2)\r\n" + insert + "2,'b',2.5)\r\n" + guard +
             "3)\r\n" + insert + "3,'c',3.5)\r\nELSE " + insert + "4,'d',4.5)\r\n" + insert + "5,'e',5.5), (6,'f',6.5)",
         1},
    };
    for (const Case& c : cases) {
        StatementCache cache;
        const std::string cached = dump(parseBatch(c.batch, &cache));
        EXPECT_EQ(cached, dump(parseBatch(c.batch))) << c.batch;
        EXPECT_EQ(cache.hits, c.hits) << c.batch;
        // In a later batch every statement meets the shapes the first one left.
        const std::string again = "SELECT 1\n" + c.batch;
        EXPECT_EQ(dump(parseBatch(again, &cache)), dump(parseBatch(again))) << again;
    }
}

// Batches of many rows whose values change kind from row to row, as a
// table's NULLs and numbers do, in the guard of append mode too: the cache
// gives every statement the tree a parse gives it.
TEST(Parser, CachedShapesFollowValuesOfEveryKind) {
    // Values of one token first, then expressions; DEFAULT, the last,
    // stands only as a value of its own.
    const char* const values[] = {"1",   "12.5",  "1e3",   "'a'", "N'甲'",    "''",  "0x0A", "NULL",
                                  "null", "'a''b'", "0x",  "-2",  "-NULL",    "+7",  "(3)",  "CHAR(65)",
                                  "1 + 2", "CONVERT(int, '5')", "DEFAULT"};
    constexpr std::size_t kOneToken = 11;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> coin(0, 3);
    std::uniform_int_distribution<std::size_t> oneToken(0, kOneToken - 1);
    std::uniform_int_distribution<std::size_t> expression(0, std::size(values) - 2);
    std::uniform_int_distribution<std::size_t> any(0, std::size(values) - 1);
    // Mostly values of one token, as a table's rows have them.
    const auto pick = [&](auto& others) { return values[coin(random) == 0 ? others(random) : oneToken(random)]; };
    StatementCache cache;
    for (int batch = 0; batch < 20; ++batch) {
        std::string text;
        for (int row = 0; row < 50; ++row) {
            if (coin(random) == 0)
                text += std::string("If not Exists(Select * From m Where FItemID=") + pick(expression) + ")\r\n";
            text += "Insert into m(FItemID,FName,FPrice,FNote)\r\nVALUES (";
            for (int column = 0; column < 4; ++column) text += std::string(column == 0 ? "" : ",") + pick(any);
            text += ")\r\n";
        }
        EXPECT_EQ(dump(parseBatch(text, &cache)), dump(parseBatch(text))) << text;
    }
    EXPECT_GT(cache.hits, 400u);
}

// A statement whose parse reads a literal's value (TOP n) or copies its
// text (a table's DEFAULT) keeps no shape, and neither does anything but
// INSERT ... VALUES and its IF EXISTS guard.
TEST(Parser, ShapesOnlyOfStatementsMadeOfLiteralSlots) {
    const char* const batches[] = {
        "If Exists(Select Top 1 a From t) Insert t Values (1)\nIf Exists(Select Top 2 a From t) Insert t Values (1)",
        "If 1 = 1 Insert t Values (1)\nIf 1 = 2 Insert t Values (1)",
        "Insert t Select 1\nInsert t Select 2",
        "Insert t Default Values\nInsert t Default Values",
        "Select 1\nSelect 2",
    };
    for (const char* batch : batches) {
        StatementCache cache;
        EXPECT_EQ(dump(parseBatch(batch, &cache)), dump(parseBatch(batch))) << batch;
        EXPECT_EQ(cache.hits, 0u) << batch;
        EXPECT_TRUE(cache.shapes.empty()) << batch;
    }
}

}  // namespace
}  // namespace orvo::sandbox::sql
