// What a user reads on the terminal when something goes wrong: a refused
// login names its side, and a failed batch answered by --on-error does not
// tell the user to press keys that nothing asks for.
#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

// A wrong password on either side is reported for that side, with its
// server and database, and never for the other.
TEST_F(HostTest, RefusedLoginNamesTheSide) {
    const std::string server = "127.0.0.1," + std::to_string(sandbox().port());
    const std::string refused =
        "Driver={SQL Server};Server=" + server + ";Database=" + sharedSource() + ";Uid=sa;Pwd=Wrong";
    const std::string good = connectionString(sharedSource());
    const std::string source = "orvobaseie：无法连接数据库源（服务器 " + server + "，数据库 " + sharedSource() + "）";
    const std::string target = "orvobaseie：无法连接目标数据库（服务器 " + server + "，数据库 " + sharedSource() + "）";
    struct Case {
        const char* name;
        std::string sourceString;
        std::string targetString;
        const std::string& named;
        const std::string& notNamed;
    };
    for (const Case& c :
         {Case{"source", refused, good, source, target}, Case{"target", good, refused, target, source}}) {
        const Outcome outcome = run({"transfer", "--items", "10", "--source", "-", "--target", "-"},
                                    c.sourceString + "\n" + c.targetString + "\n");
        EXPECT_EQ(outcome.status, 2) << c.name << "\n" << outcome.both();
        EXPECT_EQ(linesWith(outcome.err, c.named).size(), 1u) << c.name << "\n" << outcome.err;
        EXPECT_TRUE(linesWith(outcome.err, c.notNamed).empty()) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("Login failed for user 'sa'"), std::string::npos) << outcome.err;
    }
}

// A row that the target refuses: the box's cause is printed whatever the
// policy, the lines naming keys only when the terminal is asked.
TEST_F(HostTest, KeyLinesOnlyWhenAsked) {
    struct Case {
        const char* policy;
        std::string input;
        std::size_t keyLines;
    };
    for (const Case& c : {Case{"ignore", "", 0}, Case{"abort", "", 0}, Case{"retry", "", 0}, Case{"ask", "a\n", 3}}) {
        load("CliKeyLinesTarget", AccountSet::Target);
        execute("CliKeyLinesTarget", kFailingComInfo);
        const Outcome outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target",
                                     connectionString("CliKeyLinesTarget"), "--items", "13", "--on-error", c.policy},
                                    c.input);
        EXPECT_EQ(outcome.status, 1) << c.policy << "\n" << outcome.both();
        EXPECT_FALSE(linesWith(outcome.err, "错误原因:").empty()) << c.policy << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("FRequired"), std::string::npos) << c.policy << "\n" << outcome.err;
        EXPECT_EQ(linesWith(outcome.err, "按[").size(), c.keyLines) << c.policy << "\n" << outcome.err;
    }
}

}  // namespace
}  // namespace orvo::test
