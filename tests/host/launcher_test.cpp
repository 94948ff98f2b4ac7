// The launcher as a process: without a display it says so and fails, and
// the wizard's connections are checked like the commands' before anything
// loads.
#include <cstdlib>

#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

using LauncherTest = HostTest;

TEST_F(LauncherTest, WithoutADisplayTheWizardIsRefusedWithAMessage) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{},
          {"--source", connectionString("master"), "--target", connectionString("master")}}) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("没有可用的图形显示"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(sandbox().password()), std::string::npos);
    }
}

TEST_F(LauncherTest, ConnectionStringsFromAVariableAreRead) {
    const Outcome outcome = run({"--source-env", "ORVO_UNSET_VARIABLE", "--target", connectionString("master")});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("ORVO_UNSET_VARIABLE"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace orvo::test
