// The frame: the form as built, the navigation and state tables, the first
// step, Help and F1, Cancel, Escape and Finish.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "core/app_folder.h"
#include "core/app_folder_lock.h"
#include "core/orvo_bie.h"
#include "tests/wizard/wizard_fixture.h"
#include "wizard/texts.h"

namespace orvo::test {
namespace {

using Frame = WizardTest;

// Only STEP's panel is in view (at the panel position) and enabled.
void expectOnlyPanel(const frmWizard& form, int step) {
    // Each of the six panels is checked: the current one sits at x 0 and is enabled, and every
    // other one is parked at x -10000 and disabled.
    for (int other = 0; other < 6; ++other) {
        const QWidget* panel = form.findChild<QWidget*>(wizard::arrayName("fraStep", other));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->x(), other == step ? 0 : -10000) << "fraStep(" << other << ")";
        EXPECT_EQ(panel->isEnabled(), other == step) << "fraStep(" << other << ")";
    }
}

// Covers the form as created but not yet shown: its fixed size, its missing window buttons, the
// five navigation captions from index 0 (Help) to 4 (Finish), every panel parked, and the
// first-run defaults of the connection boxes and run settings.
TEST_F(Frame, BuiltWithItsCaptionsNamesAndFirstRunTexts) {
    auto form = create();
    EXPECT_EQ(form->windowTitle().toStdString(), "Orvo工业版基础资料引入引出----向导");
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);

    const std::vector<std::string> captions = {"帮助", "取消", "<(&B)上一步", "下一步(&N)>", "(&F)完成"};
    for (int index = 0; index < 5; ++index) {
        QPushButton* button = nav(*form, index);
        EXPECT_EQ(button->text().toStdString(), captions[index]);
        // In a QDialog an autoDefault button becomes the default when it has focus; with both
        // flags off, no button is pressed by Enter.
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }
    EXPECT_LT(nav(*form, 0)->x(), nav(*form, 1)->x());
    // Help is left of Cancel, and Cancel, Back, Next and Finish run left to right in index order.
    for (int index = 1; index < 4; ++index) EXPECT_LT(nav(*form, index)->x(), nav(*form, index + 1)->x());

    const std::vector<std::string> panelCaptions = {
        "Introduction Screen", "Step 1", "Step 2", "Step 3", "Step 4", "Finished!"};
    // Before show, step 0's panel is parked too; the first step is chosen only when the form is
    // shown.
    for (int step = 0; step < 6; ++step) {
        EXPECT_EQ(panel(*form, step)->windowTitle().toStdString(), panelCaptions[step]);
        EXPECT_EQ(panel(*form, step)->x(), -10000);
        EXPECT_FALSE(panel(*form, step)->isEnabled());
    }

    EXPECT_EQ(control<QLabel>(*form, "lblStep(0)")->text(), QString::fromUtf8(wizard::texts::kIntroduction));
    EXPECT_TRUE(control<QLabel>(*form, "lblStep(0)")->text().startsWith("     在该向导下"));
    EXPECT_FALSE(control<QLabel>(*form, "picWizard(0)")->pixmap().isNull());
    EXPECT_EQ(control<QCheckBox>(*form, "chkShowIntro")->text().toStdString(), "下次不提示该步骤");
    EXPECT_FALSE(control<QCheckBox>(*form, "chkShowIntro")->isChecked());

    // Both sides share the server, user and masked empty password, and differ only in their
    // database name.
    const std::vector<std::string> databases = {"OrvoSource", "SqlNew"};
    for (int side = 0; side < 2; ++side) {
        const QString i = QString::number(side);
        EXPECT_EQ(control<QComboBox>(*form, "cbDbType(" + i + ")")->currentText().toStdString(),
                  "Microsofe OLE DB SQL Server 7.0");
        EXPECT_EQ(control<QComboBox>(*form, "cbServer(" + i + ")")->currentText().toStdString(), "127.0.0.1");
        EXPECT_EQ(control<QComboBox>(*form, "cbDatabase(" + i + ")")->currentText().toStdString(), databases[side]);
        EXPECT_EQ(control<QLineEdit>(*form, "txtUser(" + i + ")")->text().toStdString(), "sa");
        EXPECT_TRUE(control<QLineEdit>(*form, "txtPW(" + i + ")")->text().isEmpty());
        EXPECT_EQ(control<QLineEdit>(*form, "txtPW(" + i + ")")->echoMode(), QLineEdit::Password);
    }
    // All three run settings start ticked.
    const std::vector<std::string> setInfo = {"显示帮助信息", "执行过程中，给出错误提示", "执行完成后，保存数据库文件"};
    for (int index = 0; index < 3; ++index) {
        QCheckBox* box = control<QCheckBox>(*form, "ckSetInfo(" + QString::number(index) + ")");
        EXPECT_EQ(box->text().toStdString(), setInfo[index]);
        EXPECT_TRUE(box->isChecked());
    }
}

// Creating the form renews the connections and empties ServerList, but the folders and SourceInfo
// stay as they were until the form is shown.
TEST_F(Frame, CreatingRenewsConnectionsAndServerListAndKeepsTheRest) {
    OrvoBIE& state = OrvoBIE::shared();
    state.SourceConn = newClientConnection();
    // The raw pointer is kept only to compare identities. The old connection may be gone after
    // create(), so it is never dereferenced.
    const db::Connection* previous = state.SourceConn.get();
    state.ServerList = {{0, "OLD"}};
    state.AppFolder = "/earlier/";
    state.SourceInfo.Server = "earlier";
    auto form = create();
    ASSERT_TRUE(state.SourceConn && state.TargetConn);
    EXPECT_NE(state.SourceConn.get(), previous);
    EXPECT_EQ(state.SourceConn->State(), db::adStateClosed);
    EXPECT_EQ(state.TargetConn->CursorLocation(), db::adUseClient);
    EXPECT_TRUE(state.ServerList.empty());
    EXPECT_EQ(state.AppFolder, "/earlier/");
    EXPECT_EQ(state.SourceInfo.Server, "earlier");

    // AppFolder and ResourceFolder are set at show, not at creation.
    form->show();
    EXPECT_EQ(state.AppFolder, writableAppFolder());
    EXPECT_EQ(state.ResourceFolder, componentFolder());
}

// The navigation and state tables: from the first step, a sequence of
// presses (N Next, B Back) leads
// to a step with Back, Next and Finish enabled as given.
struct NavCase {
    const char* name;
    // When true, both connections are open before show, as ShowByDefault would leave them.
    bool connections;
    // When true, "ShowIntro" is stored under IntroductionScreen before the form is created.
    bool showIntro;
    // One character per press, read left to right.
    const char* presses;
    int step;
    bool back, next, finish;
};

// Parameters print as their case names in the test listings.
void PrintTo(const NavCase& c, std::ostream* out) { *out << c.name; }

class Navigation : public WizardTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(Navigation, PressesLeadToTheStepWithItsButtons) {
    const NavCase& c = GetParam();
    // The value is read at load, so it has to be stored before create().
    if (c.showIntro) store("IntroductionScreen", "ShowIntro");
    auto form = create();
    if (c.connections) {
        openSource();
        openTarget();
    }
    form->show();
    // Without open connections, real server details are needed for Next to get past steps 1 and 2.
    if (!c.connections) fillConnectionBoxes(*form);
    // 'N' presses navigation index 3 (Next) and any other character presses index 2 (Back); for
    // example, "NNB" goes to step 1, then step 2, then back to step 1.
    for (const char* press = c.presses; *press != '\0'; ++press) WizardTest::press(*form, *press == 'N' ? 3 : 2);
    EXPECT_EQ(form->state().CurrentStep, c.step);
    expectOnlyPanel(*form, c.step);
    EXPECT_EQ(nav(*form, 2)->isEnabled(), c.back);
    EXPECT_EQ(nav(*form, 3)->isEnabled(), c.next);
    EXPECT_EQ(nav(*form, 4)->isEnabled(), c.finish);
    // The FinishEnabled state has to match the Finish button on every step.
    EXPECT_EQ(form->state().FinishEnabled, c.finish);
    // Help and Cancel stay enabled on every step.
    EXPECT_TRUE(nav(*form, 0)->isEnabled());
    EXPECT_TRUE(nav(*form, 1)->isEnabled());
    // OpenedWithConnections records whether both connections were open at load.
    EXPECT_EQ(form->state().OpenedWithConnections, c.connections);
}

// With connections the wizard starts on step 3 with Back disabled, so steps 0 to 2 cannot be
// reached; "NNBB" therefore goes from 3 to 5 and back to 3. Open connections outrank a stored
// ShowIntro. Without connections, ShowIntro starts on step 1 and Back still leads to step 0.
INSTANTIATE_TEST_SUITE_P(Frame, Navigation,
                         ::testing::Values(NavCase{"Load", false, false, "", 0, false, true, false},
                                           NavCase{"BackOnStep0Disabled", false, false, "B", 0, false, true, false},
                                           NavCase{"Step1", false, false, "N", 1, true, true, false},
                                           NavCase{"Step2", false, false, "NN", 2, true, true, false},
                                           NavCase{"Step3", false, false, "NNN", 3, true, true, false},
                                           NavCase{"Step4", false, false, "NNNN", 4, true, true, false},
                                           NavCase{"Step5", false, false, "NNNNN", 5, true, false, true},
                                           NavCase{"NextOnStep5Disabled", false, false, "NNNNNN", 5, true, false, true},
                                           NavCase{"BackFrom5ToStep4", false, false, "NNNNNB", 4, true, true, false},
                                           NavCase{"BackTwiceFrom5", false, false, "NNNNNBB", 3, true, true, false},
                                           NavCase{"BackToStep0", false, false, "NB", 0, false, true, false},
                                           NavCase{"ConnectionsLoad", true, false, "", 3, false, true, false},
                                           NavCase{"ConnectionsBackDisabledOn3", true, false, "B", 3, false, true,
                                                   false},
                                           NavCase{"ConnectionsStep4", true, false, "N", 4, true, true, false},
                                           NavCase{"ConnectionsStep5", true, false, "NN", 5, true, false, true},
                                           NavCase{"ConnectionsBackTo3", true, false, "NNBB", 3, false, true, false},
                                           NavCase{"ConnectionsBeatShowIntro", true, true, "", 3, false, true, false},
                                           NavCase{"ShowIntroLoad", false, true, "", 1, true, true, false},
                                           NavCase{"ShowIntroBack", false, true, "B", 0, false, true, false}),
                         [](const ::testing::TestParamInfo<NavCase>& info) { return std::string(info.param.name); });

// Which connections are open and what IntroductionScreen holds decide the
// first step; IntroductionScreen is neither read nor written with both.
struct FirstStepCase {
    const char* name;
    bool source, target;
    // Both nullptr and "" are stored cases of their own: nullptr means nothing is stored under the
    // key.
    const char* intro;  // nullptr: missing
    int step;
    // The expected state of chkShowIntro after load.
    bool ticked;
};

void PrintTo(const FirstStepCase& c, std::ostream* out) { *out << c.name; }

class FirstStep : public WizardTest, public ::testing::WithParamInterface<FirstStepCase> {};

TEST_P(FirstStep, ChosenAtLoad) {
    const FirstStepCase& c = GetParam();
    if (c.intro != nullptr) store("IntroductionScreen", QString::fromUtf8(c.intro));
    auto form = create();
    if (c.source) openSource();
    if (c.target) openTarget();
    form->show();
    EXPECT_EQ(form->state().CurrentStep, c.step);
    EXPECT_EQ(control<QCheckBox>(*form, "chkShowIntro")->isChecked(), c.ticked);
    EXPECT_EQ(stored("IntroductionScreen"), c.intro == nullptr ? "<none>" : c.intro);
}

// Only the exact text "ShowIntro" gives step 1 with the box ticked; "showintro" and the empty text
// give step 0. A lone source connection still honours ShowIntro, while a lone target connection
// gives step 0. Both connections give step 3 with the box unticked.
INSTANTIATE_TEST_SUITE_P(Frame, FirstStep,
                         ::testing::Values(FirstStepCase{"BothOpen", true, true, "ShowIntro", 3, false},
                                           FirstStepCase{"OnlySourceOpen", true, false, "ShowIntro", 1, true},
                                           FirstStepCase{"OnlyTargetOpen", false, true, nullptr, 0, false},
                                           FirstStepCase{"ShowIntro", false, false, "ShowIntro", 1, true},
                                           FirstStepCase{"OtherText", false, false, "showintro", 0, false},
                                           FirstStepCase{"EmptyText", false, false, "", 0, false},
                                           FirstStepCase{"Missing", false, false, nullptr, 0, false}),
                         [](const ::testing::TestParamInfo<FirstStepCase>& info) {
                             return std::string(info.param.name);
                         });

// Toggling the box writes IntroductionScreen at once, not at unload: unticking writes an empty
// text, so the next run opens on step 0, and ticking again writes "ShowIntro".
TEST_F(Frame, UntickingShowIntroStoresAnEmptyTextAndTheNextRunOpensOnStep0) {
    store("IntroductionScreen", "ShowIntro");
    {
        auto form = open();
        // ShowIntro opened the wizard on step 1; Back leads to step 0 before the box is clicked.
        press(*form, 2);
        QCheckBox* box = control<QCheckBox>(*form, "chkShowIntro");
        EXPECT_TRUE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(stored("IntroductionScreen"), "");
        // Cancel closes this run, and leaving the block destroys the form before the second open.
        press(*form, 1);
    }
    auto form = open();
    EXPECT_EQ(form->state().CurrentStep, 0);
    QCheckBox* box = control<QCheckBox>(*form, "chkShowIntro");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_EQ(stored("IntroductionScreen"), "ShowIntro");
}

// The Help button and F1, from a box or from a button, each call helpOpener once while
// ckSetInfo(0) is ticked. Once it is unticked, neither calls it and the form stays open.
TEST_F(Frame, HelpAndF1OpenTheHelpOncePerPressWhileShowHelpIsTicked) {
    auto form = open();
    int opened = 0;
    // helpOpener is replaced so the opens are counted and no help viewer starts.
    form->helpOpener = [&] { ++opened; };
    press(*form, 0);
    EXPECT_EQ(opened, 1);
    // Next moves to step 1, where txtUser(0) is used for the F1 presses.
    press(*form, 3);
    QLineEdit* user = control<QLineEdit>(*form, "txtUser(0)");
    user->setFocus();
    QTest::keyClick(user, Qt::Key_F1);
    EXPECT_EQ(opened, 2);
    QTest::keyClick(nav(*form, 3), Qt::Key_F1);
    EXPECT_EQ(opened, 3);

    // ckSetInfo(0) is the box whose state the settings tests find stored under ShowHelp.
    control<QCheckBox>(*form, "ckSetInfo(0)")->setChecked(false);
    press(*form, 0);
    QTest::keyClick(user, Qt::Key_F1);
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(form->isVisible());
}

// The help file is looked up beside the component (here the test program,
// which has none beside it, so the user is told).
TEST_F(Frame, HelpLooksForTheHelpFileInTheComponentsFolder) {
    // Without a replacement helpOpener, Help looks for OrvoHelp.chm in componentFolder(); none is
    // there, so one message box names that full path.
    auto form = open();
    press(*form, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(componentFolder() + "OrvoHelp.chm"), std::string::npos)
        << boxes.boxes()[0].text;
}

// A stored ShowHelp of "0" only unticks the box when step 4 is entered. On step 3, Help still
// opens; after Next, the box is unticked and Help no longer opens.
TEST_F(Frame, StoredShowHelpOffTakesEffectWhenStep4IsEntered) {
    store("ShowHelp", "0");
    auto form = open();
    int opened = 0;
    form->helpOpener = [&] { ++opened; };
    fillConnectionBoxes(*form);
    // Three Nexts from step 0 reach step 3, once the connection boxes hold real details.
    for (int step = 0; step < 3; ++step) press(*form, 3);
    press(*form, 0);
    EXPECT_EQ(opened, 1);
    press(*form, 3);
    EXPECT_FALSE(control<QCheckBox>(*form, "ckSetInfo(0)")->isChecked());
    press(*form, 0);
    EXPECT_EQ(opened, 1);
}

// Each round, Cancel or Escape from step 1 must hide and reject the form, store the user box's
// text under SUser, and empty ServerList.
TEST_F(Frame, CancelAndEscapeUnloadTheForm) {
    for (const bool escape : {false, true}) {
        OrvoBIE::shared().ServerList = {};
        auto form = open();
        press(*form, 3);
        // Set only after the form is open, so an empty list afterwards can only come from the
        // unload.
        OrvoBIE::shared().ServerList = {{0, "SRV"}};
        QLineEdit* user = control<QLineEdit>(*form, "txtUser(0)");
        user->setText(escape ? "escaped" : "cancelled");
        if (escape)
            QTest::keyClick(user, Qt::Key_Escape);
        else
            press(*form, 1);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        // The typed user name reaches the store at unload, whichever way the form was closed.
        EXPECT_EQ(stored("SUser"), escape ? "escaped" : "cancelled");
        EXPECT_TRUE(OrvoBIE::shared().ServerList.empty());
    }
}

// On the first step Escape closes at once; once Next has moved on, Cancel
// and Escape ask, and No keeps the wizard open where it was.
TEST_F(Frame, EscapeAsksOnceTheUserHasMadeChoices) {
    auto first = open();
    // On step 0, Escape closes the form without showing any box.
    QTest::keyClick(control<QLineEdit>(*first, "txtUser(0)"), Qt::Key_Escape);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(boxes.boxes().empty());
    first.reset();

    // From step 1, Escape and Cancel each ask first. No keeps the form open on the same step; Yes
    // closes it rejected, so two questions give two recorded boxes.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        boxes.clear();
        auto form = open();
        press(*form, 3);
        ASSERT_EQ(form->state().CurrentStep, 1);
        const auto cancel = [&] {
            if (escape)
                QTest::keyClick(control<QLineEdit>(*form, "txtUser(0)"), Qt::Key_Escape);
            else
                press(*form, 1);
        };
        // The answer is queued before the key or click that raises the question.
        boxes.queue(ui::Answer::No);
        cancel();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "要退出向导吗？\r\n所做的选择不会执行，两个数据库都不会改动。");
        EXPECT_EQ(boxes.boxes()[0].style, ui::style::YesNo + ui::style::Question);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->state().CurrentStep, 1);
        boxes.queue(ui::Answer::Yes);
        cancel();
        EXPECT_EQ(boxes.boxes().size(), 2u);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
    }
}

// Finish with no item chosen shows a message and keeps the wizard. Once an item is chosen, the
// wizard is hidden, and SServer is already stored, by the time confirmShower runs; the run then
// ends Accepted.
TEST_F(Frame, FinishUnloadsAndHidesTheWizardBeforeTheProgressDialog) {
    auto form = open();
    bool shownWhileHidden = false;
    form->confirmShower = [&] {
        // Evaluated inside the callback, so it is true only if the form was already hidden when
        // the progress step began.
        shownWhileHidden = !form->isVisible();
        EXPECT_EQ(stored("SServer"), server());
    };
    fillConnectionBoxes(*form);
    // Five Nexts from step 0 reach step 5, the only step where Finish is enabled.
    for (int step = 0; step < 5; ++step) press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 5);
    // With no item chosen, Finish says so and the wizard stays.
    press(*form, 4);
    EXPECT_FALSE(shownWhileHidden);
    EXPECT_TRUE(form->isVisible());
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, "没有选择任何基础资料项目，请按“上一步”选择要引入引出的项目。");
    // Item 1 is marked chosen by setting its Selected value to -1 directly in the shared state.
    OrvoBIE::shared().BaseItems(1).Selected = -1;
    press(*form, 4);
    EXPECT_TRUE(shownWhileHidden);
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(Frame, ModalRunEndsWithCancel) {
    auto form = create();
    // A zero-delay single shot runs only once exec()'s event loop is running, so the form is
    // already the active modal widget when Cancel is pressed.
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), form.get());
        press(*form, 1);
    });
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    // DDatabase is still missing because Cancel came before step 2 was ever shown.
    EXPECT_EQ(stored("DDatabase"), "<none>");  // step 2 never seen
}

// A transfer of the same user (another wizard, or the command line) holds
// the component's folder: the wizard says so and closes without storing
// anything, so it can neither delete that run's files nor overwrite them.
TEST_F(Frame, RefusedWhileAnotherRunHoldsTheComponentsFolder) {
    const std::string folder = writableAppFolder();
    // The lock stands for the other run and is held for the whole test.
    AppFolderLock otherRun(folder);
    ASSERT_TRUE(otherRun.held());
    auto form = create();
    // exec() returns Rejected without any press: the refusal ends the run before a step is used.
    EXPECT_EQ(form->exec(), QDialog::Rejected);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The message puts the folder's path between the two fixed texts.
    EXPECT_EQ(boxes.boxes()[0].text, std::string(wizard::texts::kFolderBusy) + folder + wizard::texts::kFolderBusyEnd);
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
    EXPECT_EQ(stored("DDatabase"), "<none>");
    EXPECT_EQ(stored("ShowErr"), "<none>");
}

// While the form exists, no other lock on the folder can be taken; after the form is destroyed,
// one can.
TEST_F(Frame, HoldsTheComponentsFolderUntilItIsDestroyed) {
    {
        auto form = open();
        EXPECT_FALSE(AppFolderLock(writableAppFolder()).held());
        press(*form, 1);
        // Cancel hides the form without releasing the folder; the lock lasts as long as the object
        // does.
        EXPECT_FALSE(AppFolderLock(writableAppFolder()).held()) << "held through the progress dialog's run";
    }
    // Leaving the block destroyed the form, and that released the folder.
    EXPECT_TRUE(AppFolderLock(writableAppFolder()).held());
}

}  // namespace
}  // namespace orvo::test
