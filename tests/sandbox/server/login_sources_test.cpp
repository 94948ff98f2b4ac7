// Where orvo-sandbox takes its logins from: a file only its owner may read,
// an environment variable, or the command line (which warns, as the password
// shows in the process list); sources that cannot be used stop it with a
// clear reason.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/sandbox/server/raw/raw_tds_client.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {
namespace {

constexpr const char* kWarning =
    "orvo-sandbox: warning: --login shows its password to every local user in the process "
    "list; use --login-file or --login-env";

std::string sandboxBinary() { return buildPath("sandbox/orvo-sandbox").string(); }

// Writes TEXT to PATH with the permission bits MODE.
void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

bool logsIn(std::uint16_t port, const std::string& name, const std::string& password) {
    RawTdsClient client(port);
    return client.login(name, password, "master").back() == "DONE 0x0000 0";
}

struct Accepted {
    const char* name;
    std::vector<std::string> arguments;    // after --data DIR
    std::vector<std::string> environment;  // NAME=VALUE
    bool warns;
};

TEST(SandboxLoginSources, EachSourceGivesItsLogins) {
    TempDir folder;
    const auto file = folder.path() / "logins";
    writeFile(file, "sa:first\r\n\nbob:pass:with:colons\n", 0600);
    const std::vector<Accepted> cases = {
        {"file", {"--login-file", file.string()}, {}, false},
        {"environment", {"--login-env", "TEST_LOGINS"}, {"TEST_LOGINS=sa:first\nbob:pass:with:colons"}, false},
        {"command line", {"--login", "sa:first", "--login", "bob:pass:with:colons"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        std::vector<std::string> argv = {sandboxBinary(), "--data", data.path().string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess server(argv, c.environment, true);
        server.closeInput();
        std::string line = server.readLine(std::chrono::seconds(60));
        if (c.warns) {
            EXPECT_EQ(line, kWarning);
            line = server.readLine(std::chrono::seconds(60));
        }
        const std::string prefix = "listening on 127.0.0.1:";
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
        EXPECT_TRUE(logsIn(port, "sa", "first"));
        EXPECT_TRUE(logsIn(port, "BOB", "pass:with:colons"));
        EXPECT_FALSE(logsIn(port, "bob", "pass"));
        server.stop(SIGTERM, std::chrono::seconds(10));
    }
}

struct Refused {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;  // the line before the usage text
};

TEST(SandboxLoginSources, UnusableSourcesStopWithTheReason) {
    TempDir folder;
    const auto shared = folder.path() / "shared";
    writeFile(shared, "sa:secret\n", 0640);
    const auto writable = folder.path() / "writable";
    writeFile(writable, "sa:secret\n", 0602);
    const auto empty = folder.path() / "empty";
    writeFile(empty, "\n\n", 0600);
    const auto nameless = folder.path() / "nameless";
    writeFile(nameless, "sa:secret\n:secret\n", 0600);
    const auto missing = folder.path() / "missing";
    const std::vector<Refused> cases = {
        {"readable by the group",
         {"--login-file", shared.string()},
         "login file '" + shared.string() +
             "' may be read or written by its group or others; make it its owner's only "
             "(chmod 600)"},
        {"writable by others",
         {"--login-file", writable.string()},
         "login file '" + writable.string() +
             "' may be read or written by its group or others; make it its owner's only "
             "(chmod 600)"},
        {"no file",
         {"--login-file", missing.string()},
         "cannot read login file '" + missing.string() + "': No such file or directory"},
        {"a folder",
         {"--login-file", folder.path().string()},
         "login file '" + folder.path().string() + "' is not a regular file"},
        {"no login in the file",
         {"--login-file", empty.string()},
         "login file '" + empty.string() + "' holds no login"},
        {"a line without a name",
         {"--login-file", nameless.string()},
         "login file '" + nameless.string() + "' wants NAME:PASSWORD lines, got a line without a name"},
        {"variable not set", {"--login-env", "ORVO_TEST_NOT_SET"}, "environment variable ORVO_TEST_NOT_SET is not set"},
        {"no login at all", {}, "at least one login is required (--login-file, --login-env or --login)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {sandboxBinary(), "--data", folder.path().string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess process(argv, {}, true);
        process.closeInput();
        const std::string output = process.readAll();
        EXPECT_EQ(output.substr(0, output.find('\n')), "orvo-sandbox: " + c.reason);
        const int status = process.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    }
}

}  // namespace
}  // namespace orvo::test
