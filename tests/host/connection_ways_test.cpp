// Connection strings kept off the process list (an environment variable,
// standard input), and one run at a time in the state folder.
#include <filesystem>
#include <fstream>

#include "core/app_folder_lock.h"
#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

// Expected on standard error once per run, whenever any connection string came from the command
// line.
constexpr const char* kWarning = "orvobaseie：警告：命令行中的密码可被本机其他用户看到";

// Every way of passing the connection strings transfers; only a password on
// the command line draws the warning (once); no password is ever printed,
// also when the server refuses the login.
TEST_F(HostTest, ConnectionStringsFromVariablesAndInput) {
    load("CliWaysTarget", AccountSet::Target);
    const std::string source = connectionString(sharedSource());
    const std::string target = connectionString("CliWaysTarget");
    // warned says whether that case must produce the warning exactly once.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> environment;
        bool warned;
    };
    // "-" reads a string from standard input, one line each; both "--opt value" and "--opt=value"
    // forms are covered, and the trailing "\r\n" checks that a carriage return is not kept in the
    // string.
    const std::vector<Case> cases = {
        {"variables",
         {"--source-env", "ORVO_SOURCE", "--target-env=ORVO_TARGET"},
         "",
         {"ORVO_SOURCE=" + source, "ORVO_TARGET=" + target},
         false},
        {"input", {"--source", "-", "--target=-"}, source + "\n" + target + "\r\n", {}, false},
        {"input and variable",
         {"--target-env", "ORVO_TARGET", "--source", "-"},
         source + "\n",
         {"ORVO_TARGET=" + target},
         false},
        {"command line", {"--source", source, "--target", target}, "", {}, true},
        {"mixed", {"--source", source, "--target", "-"}, target + "\n", {}, true},
    };
    for (const Case& c : cases) {
        // Item 10 is expected to give the one line "币别信息\t传输完毕".
        std::vector<std::string> args = {"transfer", "--items", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome outcome = run(args, c.input, c.environment);
        EXPECT_EQ(outcome.status, 0) << c.name << "\n" << outcome.both();
        EXPECT_EQ(itemLines(outcome.out), std::vector<std::string>{"币别信息\t传输完毕"}) << c.name;
        // The command-line case puts two passwords on the command line, yet the warning must
        // appear only once.
        EXPECT_EQ(linesWith(outcome.err, kWarning).size(), c.warned ? 1u : 0u) << c.name << "\n" << outcome.err;
        // Both streams are searched, so the password may appear in neither the output nor any
        // error text.
        EXPECT_EQ(outcome.both().find(sandbox().password()), std::string::npos) << c.name << "\n" << outcome.both();
    }

    const Outcome listed = run({"catalogue", "--source-env", "ORVO_SOURCE"}, "", {"ORVO_SOURCE=" + source});
    EXPECT_EQ(listed.status, 0) << listed.both();
    // 18 tab-separated lines, one per catalogue item of the source; the empty error stream shows
    // no warning for a string taken from a variable.
    EXPECT_EQ(linesWith(listed.out, "\t").size(), 18u) << listed.out;
    EXPECT_EQ(listed.err, "");

    const std::string refused = "Driver={SQL Server};Server=127.0.0.1," + std::to_string(sandbox().port()) +
                                ";Database=" + sharedSource() + ";Uid=sa;Pwd=Wrong" + sandbox().password();
    for (const auto& [args, input, environment] :
         std::vector<std::tuple<std::vector<std::string>, std::string, std::vector<std::string>>>{
             {{"catalogue", "--source", "-"}, refused + "\n", {}},
             {{"catalogue", "--source-env", "ORVO_SOURCE"}, "", {"ORVO_SOURCE=" + refused}}}) {
        const Outcome outcome = run(args, input, environment);
        // Status 2 is a failed login; args[2] is "-" or "ORVO_SOURCE", which names the failing
        // case.
        EXPECT_EQ(outcome.status, 2) << args[2];
        EXPECT_NE(outcome.err.find("Login failed for user 'sa'"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.both().find(sandbox().password()), std::string::npos) << outcome.both();
    }
}

// While another run holds the state folder, a transfer and a catalogue are
// refused with status 3 and touch nothing: not the target, not the other
// run's files. Once it is free, the next run goes ahead.
TEST_F(HostTest, SecondRunIsRefusedWhileTheStateFolderIsInUse) {
    load("CliLockTarget", AccountSet::Target);
    const std::vector<std::string> before = snapshot("CliLockTarget");
    // File names are joined to this string without a separator, and the expected message has the
    // folder followed directly by "，", so the string is taken to end in one.
    const std::string folder = stateFolder();
    std::filesystem::create_directories(folder);
    // A file like another run's leftover script; a refused run must leave it in place.
    const std::string othersScript = folder + "t_Currency~.tmp";
    std::ofstream(othersScript) << "the other run's script";
    const std::vector<std::string> transfer = {
        "transfer", "--source", connectionString(sharedSource()), "--target", connectionString("CliLockTarget"),
        "--items",  "10"};
    {
        const AppFolderLock otherRun(folder);
        ASSERT_TRUE(otherRun.held());
        for (const auto& args : {transfer, std::vector<std::string>{"catalogue", "--source-env", "ORVO_SOURCE"}}) {
            // The variable is passed to both commands; only the catalogue command reads it.
            const Outcome outcome = run(args, "", {"ORVO_SOURCE=" + connectionString(sharedSource())});
            // Status 3 with empty standard output: the refused run printed nothing and did no
            // work.
            EXPECT_EQ(outcome.status, 3) << args[0] << "\n" << outcome.both();
            EXPECT_EQ(outcome.out, "") << args[0];
            EXPECT_NE(outcome.err.find("orvobaseie：另一个 orvobaseie 正在使用文件夹 " + folder +
                                       "，本次未做任何操作；请待其结束后再运行。\n"),
                      std::string::npos)
                << outcome.err;
            EXPECT_TRUE(std::filesystem::exists(othersScript)) << args[0];
        }
        EXPECT_EQ(snapshot("CliLockTarget"), before);
    }
    // With the lock released, the same transfer succeeds.
    const Outcome outcome = run(transfer);
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    // The successful run clears the leftover script from the state folder, and its lock file stays
    // behind after it ends.
    EXPECT_FALSE(std::filesystem::exists(othersScript));
    EXPECT_TRUE(std::filesystem::exists(folder + AppFolderLock::kLockFileName));
}

}  // namespace
}  // namespace orvo::test
