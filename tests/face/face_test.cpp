// OrvoBaseIEpFace in process: the wizard's first step for each operation,
// and ShowByDefault's failures, with every message recorded.
#include <QApplication>
#include <string>

#include "core/orvo_bie.h"
#include "core/ui/scripted_ui.h"
#include "face/orvo_base_ie_face.h"
#include "tests/face/face_fixture.h"

namespace orvo::test {
namespace {

class Face : public FaceTest {
protected:
    // Whether the detail block of the one recorded message names TEXT.
    void expectOneFailureMessage(const std::string& text) {
        // Exactly one message is expected: a second box would mean the failure was reported twice
        // or the target was also tried.
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const ui::ScriptedMessageService::Box& box = boxes.boxes().front();
        EXPECT_EQ(box.title, "Brenmar提示：");
        // The style is the sum of its flags, a button set plus an icon.
        EXPECT_EQ(box.style, ui::style::OkOnly + ui::style::Information);
        EXPECT_EQ(box.text.rfind("系统发生错误!\r\n错误原因:", 0), 0u) << box.text;
        EXPECT_NE(box.text.find(text), std::string::npos) << box.text;
        EXPECT_EQ(box.text.substr(box.text.size() - 2), "\r\n");  // the empty text after the details
    }

    // The scripted service records boxes instead of showing them, so expectOneFailureMessage reads
    // them back from here.
    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    // Declared after boxes and pump, because members are built in declaration order and services
    // must receive both already constructed.
    ui::ScopedServices services{boxes, pump};
};

bool isOpen(const std::unique_ptr<db::Connection>& connection) {
    // A null connection counts as not open.
    return connection && connection->State() == db::adStateOpen;
}

TEST_F(Face, ShowByDefaultWithABadSourceShowsOneMessageAndNeitherTriesTheTargetNorShowsTheWizard) {
    ModalWatcher watcher([](QWidget* window) { cancel(window); });
    // The source is opened before the target, so a bad source ends the call before the target
    // string is used.
    const db::Variant result = OrvoBaseIEpFace().ShowByDefault(badConnectionString(), connectionString("master"));
    EXPECT_TRUE(result.isEmpty());
    expectOneFailureMessage("NoSuchDatabase");
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_FALSE(isOpen(OrvoBIE::shared().SourceConn));
    EXPECT_FALSE(isOpen(OrvoBIE::shared().TargetConn));  // the good target string was never opened
    // No wait cursor may be left over after the failure.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Face, ShowByDefaultWithABadTargetShowsOneMessageAndLeavesTheSourceOpen) {
    ModalWatcher watcher([](QWidget* window) { cancel(window); });
    const db::Variant result = OrvoBaseIEpFace().ShowByDefault(connectionString("master"), badConnectionString());
    EXPECT_TRUE(result.isEmpty());
    expectOneFailureMessage("NoSuchDatabase");
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_TRUE(isOpen(OrvoBIE::shared().SourceConn));
    EXPECT_FALSE(isOpen(OrvoBIE::shared().TargetConn));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Face, ShowByDefaultWithTwoGoodStringsOpensTheWizardAtTheOptionsStep) {
    int step = -1;
    bool waiting = true;
    ModalWatcher watcher([&](QWidget* window) {
        step = stepOnView(*window);
        // The cursor is sampled while the wizard is up, so a wait cursor still set during the
        // dialog shows up as waiting = true.
        waiting = QApplication::overrideCursor() != nullptr;
        cancel(window);
    });
    const db::Variant result = OrvoBaseIEpFace().ShowByDefault(orvoConnectionString(0), orvoConnectionString(1));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(watcher.seen(), std::vector<std::string>{"frmWizard"});
    // Step 3 is the options step that ShowByDefault starts on.
    EXPECT_EQ(step, 3);
    EXPECT_FALSE(waiting);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(isOpen(OrvoBIE::shared().SourceConn));
    EXPECT_TRUE(isOpen(OrvoBIE::shared().TargetConn));
}

// After a run with open connections, Show starts afresh: new, closed
// connections and the introduction; each Show makes new connection objects.
TEST_F(Face, ShowOpensTheWizardWithNewClosedConnections) {
    std::vector<int> steps;
    std::vector<bool> closed;
    ModalWatcher watcher([&](QWidget* window) {
        steps.push_back(stepOnView(*window));
        // Sampled while each wizard is shown: after ShowByDefault both connections are open, and
        // after each Show neither is.
        closed.push_back(!isOpen(OrvoBIE::shared().SourceConn) && !isOpen(OrvoBIE::shared().TargetConn));
        cancel(window);
    });
    OrvoBaseIEpFace().ShowByDefault(orvoConnectionString(0), orvoConnectionString(1));
    // The raw pointer is only compared, never dereferenced, since Show replaces the object it
    // points to.
    const db::Connection* earlier = OrvoBIE::shared().SourceConn.get();
    OrvoBaseIEpFace().Show();
    const db::Connection* later = OrvoBIE::shared().SourceConn.get();
    EXPECT_NE(later, earlier);
    OrvoBaseIEpFace().Show();
    EXPECT_NE(OrvoBIE::shared().SourceConn.get(), later);
    EXPECT_EQ(steps, (std::vector<int>{3, 0, 0}));
    EXPECT_EQ(closed, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace orvo::test
