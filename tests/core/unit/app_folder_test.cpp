// The component's folders: where the user's state lives, where the code
// lies, which one takes the temporary files, what a purge deletes, and the
// lock that keeps a second run out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>

#include "core/app_folder.h"
#include "core/app_folder_lock.h"
#include "tests/core/failure_number.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
using test::failureNumber;

// Sets (or, with nullopt, removes) one environment variable for a test.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        set(value);
    }
    ~ScopedVariable() { set(previous_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }

    const char* name_;
    std::optional<std::string> previous_;
};

class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvo-core-folder-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder / "readonly", fs::perms::owner_all, ignored);
        fs::remove_all(folder);
    }

    // FOLDER / NAME as a folder path ending in "/".
    std::string slashed(const std::string& name) const { return (folder / name).string() + "/"; }

    fs::path folder;
};

fs::perms modeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// XDG_STATE_HOME counts only when absolute; otherwise the state folder lies
// under HOME. The folder is made, for its owner alone.
TEST_F(AppFolderTest, UserAppFolderFollowsXdgStateHome) {
    struct Case {
        std::optional<std::string> state;  // XDG_STATE_HOME, nullopt: unset
        std::string expected;              // below the test's folder
    };
    const std::string home = (folder / "home").string();
    const Case cases[] = {
        {(folder / "state").string(), "state/OrvoBaseIE/"},
        {std::string("relative/state"), "home/.local/state/OrvoBaseIE/"},
        {std::string(), "home/.local/state/OrvoBaseIE/"},
        {std::nullopt, "home/.local/state/OrvoBaseIE/"},
    };
    for (const Case& c : cases) {
        const ScopedVariable homeVariable("HOME", home);
        const ScopedVariable stateVariable("XDG_STATE_HOME", c.state);
        const std::string expected = folder.string() + "/" + c.expected;
        EXPECT_EQ(userAppFolder(), expected) << c.state.value_or("(unset)");
        EXPECT_TRUE(fs::is_directory(expected));
        EXPECT_EQ(modeOf(expected), fs::perms::owner_all) << expected;
        fs::remove_all(folder / "home");
        fs::remove_all(folder / "state");
    }
}

// A state folder that cannot be made (its parent is a file) is Failure 76.
TEST_F(AppFolderTest, UserAppFolderThatCannotBeMadeFails) {
    std::ofstream(folder / "file") << "x";
    const ScopedVariable stateVariable("XDG_STATE_HOME", (folder / "file").string());
    EXPECT_EQ(failureNumber([] { userAppFolder(); }), 76);
}

// Linked into this program, the component's code lies in the program's file.
TEST_F(AppFolderTest, ComponentFolderIsTheRunningProgramsFolder) {
    EXPECT_EQ(componentFolder(), fs::canonical("/proc/self/exe").parent_path().string() + "/");
}

// A folder the user may write to takes the temporary files; a missing one
// gives way to the user's state folder.
TEST_F(AppFolderTest, ChooseAppFolderFallsBackToTheUsersFolder) {
    const ScopedVariable stateVariable("XDG_STATE_HOME", (folder / "state").string());
    const std::string user = slashed("state/OrvoBaseIE");
    fs::create_directories(folder / "component");
    EXPECT_EQ(chooseAppFolder(slashed("component")), slashed("component"));
    EXPECT_EQ(chooseAppFolder(slashed("missing")), user);
}

// A component folder without write access (a system-wide install) gives way
// to the user's state folder.
TEST_F(AppFolderTest, ChooseAppFolderPassesOverAReadOnlyFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write to any folder whatever its mode";
    const ScopedVariable stateVariable("XDG_STATE_HOME", (folder / "state").string());
    fs::create_directories(folder / "readonly");
    fs::permissions(folder / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(chooseAppFolder(slashed("readonly")), slashed("state/OrvoBaseIE"));
}

// Only files directly in the folder whose names end in "tmp" (any case) go.
TEST_F(AppFolderTest, PurgeTempFilesDeletesOnlyTempFiles) {
    const std::set<std::string> deleted = {"OrvoReport~.tmp", "t_Item~.tmp", "setup.TMP", "x.Tmp"};
    const std::set<std::string> kept = {"notes.tmp.bak", "OrvoBaseIE.lock", "OrvoBaseIE.Sql", "tmp.txt"};
    for (const auto* names : {&deleted, &kept})
        for (const std::string& name : *names) std::ofstream(folder / name) << "x";
    fs::create_directories(folder / "sub.tmp");
    std::ofstream(folder / "sub.tmp" / "inner~.tmp") << "x";

    PurgeTempFiles(folder.string() + "/");

    std::set<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected = kept;
    expected.insert("sub.tmp");
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::exists(folder / "sub.tmp" / "inner~.tmp"));
}

// Whether another process gets the lock of FOLDER now.
bool anotherProcessGetsTheLock(const std::string& folder) {
    const pid_t child = fork();
    if (child == 0) _exit(AppFolderLock(folder).held() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One holder at a time, in this process or another, until the holder ends;
// a moved lock is still held. The lock file stays, owner-only.
TEST_F(AppFolderTest, AppFolderLockAdmitsOneHolder) {
    const std::string path = folder.string() + "/";
    {
        std::optional<AppFolderLock> first(std::in_place, path);
        EXPECT_TRUE(first->held());
        EXPECT_FALSE(AppFolderLock(path).held());
        EXPECT_FALSE(anotherProcessGetsTheLock(path));
        AppFolderLock moved = std::move(*first);
        first.reset();
        EXPECT_TRUE(moved.held());
        EXPECT_FALSE(AppFolderLock(path).held());
    }
    EXPECT_TRUE(anotherProcessGetsTheLock(path));
    EXPECT_TRUE(AppFolderLock(path).held());
    EXPECT_EQ(modeOf(folder / AppFolderLock::kLockFileName), fs::perms::owner_read | fs::perms::owner_write);
}

// A folder where the lock file cannot be made is Failure 75, not a busy
// folder.
TEST_F(AppFolderTest, AppFolderLockInAMissingFolderFails) {
    EXPECT_EQ(failureNumber([&] { AppFolderLock lock(slashed("missing")); }), 75);
}

}  // namespace
}  // namespace orvo
