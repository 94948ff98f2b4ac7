// The public class's tests: settings and state folders in a temporary
// folder, no session bus, the driver registered, the shared state reset,
// and whatever modal window opens answered by a watcher that records it.
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/qt/user_run.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {

// Every 20 ms looks at the active modal window; a new one is recorded by
// its objectName (a message box as "box: " + its title + "|" + its text)
// and handed to CLOSE, which must close it.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> close);
    const std::vector<std::string>& seen() const { return seen_; }

private:
    QTimer timer_;
    std::function<void(QWidget*)> close_;
    std::vector<std::string> seen_;
    QPointer<QWidget> last_;  // cleared when that window goes, whose address a new one may take
};

class FaceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string connectionString(const std::string& database) {
        return sharedSandbox().connectionString(database);
    }
    // A string for a small Orvo account set of version 8.0 on the sandbox,
    // made on first use: the source (0) or the target (1).
    static std::string orvoConnectionString(int side);
    // A string that names a database the server does not have.
    static std::string badConnectionString() { return connectionString("NoSuchDatabase"); }

    // Presses the wizard's Cancel.
    static void cancel(QWidget* wizard);

    TempDir home;
};

}  // namespace orvo::test
