// The lexer and parser, one case a line: tokens of literals and names, and
// what a batch parses into or is refused with.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvo::sandbox::sql
