/*
 * Holds the face tests' shared machinery. A polling watcher records and closes each new modal
 * window. Per-test setup points the user folders at a temporary home and resets the shared OrvoBIE
 * state. Two sandbox account databases are made once and reused, and a helper presses the wizard's
 * Cancel. A test builds its ModalWatcher before the call that opens a modal loop, because the
 * watcher's timer only fires from inside that loop.
 */
#include "tests/face/face_fixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "core/orvo_bie.h"
#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/qt/user_folders.h"

namespace orvo::test {

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> close) : close_(std::move(close)) {
    // The timer's timeouts are delivered by whatever event loop is running, including a modal
    // dialog's own exec loop, so this lambda runs while the call under test is still blocked.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // last_ stops a window that is still closing from being recorded and closed a second time;
        // a window not yet visible is left for a later tick.
        if (modal == nullptr || modal == last_ || !modal->isVisible()) return;
        last_ = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            seen_.push_back("box: " + box->windowTitle().toStdString() + "|" + box->text().toStdString());
        else
            seen_.push_back(modal->objectName().toStdString());
        close_(modal);
    });
    timer_.start(20);
}

void FaceTest::SetUp() {
    pointUserFoldersAt(home.path());
    odbcEnvironment();
    sharedSandbox();
    // The state is reset here and again in TearDown, so a test never inherits connections opened
    // by an earlier one.
    OrvoBIE::shared().reset();
}

void FaceTest::TearDown() { OrvoBIE::shared().reset(); }

std::string FaceTest::orvoConnectionString(int side) {
    static const char* const databases[2] = {"OrvoFaceSrc", "OrvoFaceDst"};
    // Static locals are initialised once, so both databases are profiled on the first call only;
    // the comma expression runs the call for its effect and stores true.
    static const bool made[2] = {(profileDatabase(sharedSandbox(), databases[0], "8.0", "0"), true),
                                 (profileDatabase(sharedSandbox(), databases[1], "8.0", "0"), true)};
    (void)made;
    return connectionString(databases[side]);
}

void FaceTest::cancel(QWidget* wizard) {
    if (auto* button = wizard->findChild<QPushButton*>("cmdNav(1)")) button->click();
}

}  // namespace orvo::test
