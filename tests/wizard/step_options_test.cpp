// Step 3, the transfer options: the controls, the entry with both
// connections open before load, the version rules and the replace refusal
// with their exact messages, and the capture into Options.
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "core/orvo_bie.h"
#include "tests/wizard/connected_wizard.h"

namespace orvo::test {
namespace {

using OptionsStep = ConnectedWizardTest;

// The panel is checked right after create(), with no connection opened, so every value here is the
// as-built default rather than one set on entry to step 3.
TEST_F(OptionsStep, ShowsItsControlsAsBuilt) {
    auto form = create();
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"lblStep(3)", "数据流传输选择："},
        {"lblStep(10)", "请正确地选择数据传输的方法方式，以便快速地引入引出基础资料数据"}};
    for (const auto& [name, text] : labels) EXPECT_EQ(control<QLabel>(*form, name)->text().toStdString(), text);
    EXPECT_TRUE(control<QLabel>(*form, "lblStep(3)")->font().bold());

    // Expected state of one button: its caption, whether it starts checked, and whether it would
    // be enabled inside the step-3 panel.
    struct Box {
        const char* name;
        const char* caption;
        bool checked;
        bool enabled;
    };
    // The object-creation box and its two sub-modes start unchecked and disabled. The
    // transfer-mode box starts ticked, which leaves the three mode buttons enabled with replace
    // selected.
    const Box boxesAsBuilt[] = {
        {"ckDesObjects", "创建目标数据库基础资料的对象（表、触发器、视图等）", false, false},
        {"ckDesMode(0)", "首先释放目标数据库的该对象", false, false},
        {"ckDesMode(1)", "包括所有的相关对象", false, false},
        {"ckDataTMode", "数据传输方式", true, true},
        {"opReplace", "覆盖式传输", true, true},
        {"opAppend", "追加式传输", false, true},
        {"opVerify", "校验式传输", false, true},
    };
    for (const Box& box : boxesAsBuilt) {
        SCOPED_TRACE(box.name);
        auto* button = control<QAbstractButton>(*form, box.name);
        EXPECT_EQ(button->text().toStdString(), box.caption);
        EXPECT_EQ(button->isChecked(), box.checked);
        // isEnabledTo(panel) asks whether the button would be enabled once the panel is, so the
        // check holds while panel 3 is hidden behind the current step.
        EXPECT_EQ(button->isEnabledTo(panel(*form, 3)), box.enabled);
    }
    // Each mode says what it deletes and inserts.
    const std::vector<std::pair<const char*, const char*>> tips = {
        {"opReplace", "先删除目标表中该基础资料的全部行，再插入来源的全部行"},
        {"opAppend", "不删除目标表中的行，只插入目标表中还没有的来源行"},
        {"opVerify", "先删除目标表中该基础资料的全部行，再插入来源的行，插入前逐行核对是否已经存在"}};
    // Streaming the name into the failure message tells which of the three tooltips differed.
    for (const auto& [name, tip] : tips) EXPECT_EQ(option(*form, name)->toolTip().toStdString(), tip) << name;
    // One group: selecting one clears the others.
    option(*form, "opVerify")->setChecked(true);
    // The three modes are exclusive, so checking verify must clear replace and append without any
    // click on them.
    EXPECT_FALSE(option(*form, "opReplace")->isChecked());
    EXPECT_FALSE(option(*form, "opAppend")->isChecked());
}

// Equal versions and a third argument of "0" give the plain entry: the wizard lands on step 3 with
// no message box and the options as built.
TEST_F(OptionsStep, OpenedWithConnectionsFillsBothSidesFromTheirProperties) {
    auto form = openWith("8.0", "8.0", "0");
    EXPECT_EQ(form->state().CurrentStep, 3);
    EXPECT_TRUE(form->state().OpenedWithConnections);
    // Entered directly on step 3 with connections, the wizard keeps Back disabled.
    EXPECT_FALSE(nav(*form, 2)->isEnabled());
    EXPECT_EQ(control<QComboBox>(*form, "cbServer(0)")->currentText().toStdString(), server());
    EXPECT_EQ(control<QComboBox>(*form, "cbDatabase(0)")->currentText().toStdString(), kSource);
    EXPECT_EQ(control<QLineEdit>(*form, "txtUser(0)")->text().toStdString(), "sa");
    EXPECT_EQ(control<QComboBox>(*form, "cbServer(1)")->currentText().toStdString(), server());
    EXPECT_EQ(control<QComboBox>(*form, "cbDatabase(1)")->currentText().toStdString(), kTarget);
    EXPECT_EQ(control<QLineEdit>(*form, "txtUser(1)")->text().toStdString(), "sa");

    const OrvoBIE& state = OrvoBIE::shared();
    // The password is compared with the control's text rather than a literal, so the test does not
    // depend on the sandbox's password.
    EXPECT_EQ(state.SourceInfo.DbType, control<QComboBox>(*form, "cbDbType(0)")->currentText().toStdString());
    EXPECT_EQ(state.SourceInfo.Server, server());
    EXPECT_EQ(state.SourceInfo.Database, kSource);
    EXPECT_EQ(state.SourceInfo.User, "sa");
    EXPECT_EQ(state.SourceInfo.Password, control<QLineEdit>(*form, "txtPW(0)")->text().toStdString());
    EXPECT_EQ(state.TargetInfo.Server, server());
    EXPECT_EQ(state.TargetInfo.Database, kTarget);
    EXPECT_TRUE(mode(*form)->isChecked());
    expectOptionsEnabled(*form, true);
    EXPECT_TRUE(option(*form, "opReplace")->isChecked());
    EXPECT_TRUE(boxTexts().empty());

    // What step 3 copied is what unloading stores.
    press(*form, 1);
    // Unloading writes these keys, so they must equal what entry copied from the connections.
    EXPECT_EQ(stored("SDatabase"), kSource);
    EXPECT_EQ(stored("DDatabase"), kTarget);
    EXPECT_EQ(stored("SServer"), server());
}

// With a newer source, entry unticks the mode silently. Each later attempt gives a different
// message: clicking the mode box, and pressing Next, which also keeps the wizard on step 3.
TEST_F(OptionsStep, ANewerSourceUnticksTheModeAndRefusesBothTheBoxAndNext) {
    auto form = openWith("8.2", "8.0", "0");
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_FALSE(mode(*form)->isChecked());
    expectOptionsEnabled(*form, false);

    click(mode(*form));
    // The click reverts at once, so the box stays unticked and the options stay disabled after the
    // message.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{versionHead("的版本>(高于)") + "因此系统不能传输数据"});
    EXPECT_FALSE(mode(*form)->isChecked());
    expectOptionsEnabled(*form, false);

    press(*form, 3);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{versionHead("的版本>(高于)") +
                                                   "因此系统不能引入引出基础资料的数据，请重新选择同级版本的数据库"});
    EXPECT_EQ(form->state().CurrentStep, 3);
}

// An older source is refused only on Next. The mode stays usable, and the message differs from the
// newer-source one only in its comparison part.
TEST_F(OptionsStep, AnOlderSourceLeavesTheModeOnButRefusesNext) {
    auto form = openWith("8.0", "8.2", "0");
    EXPECT_TRUE(mode(*form)->isChecked());
    expectOptionsEnabled(*form, true);
    EXPECT_TRUE(boxTexts().empty());

    press(*form, 3);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{versionHead("的版本<(低于)") +
                                                   "因此系统不能引入引出基础资料的数据，请重新选择同级版本的数据库"});
    EXPECT_EQ(form->state().CurrentStep, 3);
}

// A third argument of "1" makes entry move the selection from replace to append with no message.
// Only a later click on replace is refused, and it is reverted to append.
TEST_F(OptionsStep, ATargetInUseTurnsReplaceIntoAppendSilentlyThenRefusesIt) {
    auto form = openWith("8.0", "8.0", "1");
    EXPECT_TRUE(boxTexts().empty());
    EXPECT_FALSE(option(*form, "opReplace")->isChecked());
    EXPECT_TRUE(option(*form, "opAppend")->isChecked());

    click(option(*form, "opReplace"));
    // The message names the target as [server]database and splits its two parts with a CRLF line
    // break.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Orvo工业版的业务部分在目标数据库[" + server() + "]" + kTarget +
                                                   "已经启用\r\n因此用户不能选择数据传输方式:覆盖式传输"});
    EXPECT_FALSE(option(*form, "opReplace")->isChecked());
    EXPECT_TRUE(option(*form, "opAppend")->isChecked());

    // Verify stays allowed.
    click(option(*form, "opVerify"));
    // Only replace is refused for a target in use. Verify can still be picked, and no box appears.
    EXPECT_TRUE(option(*form, "opVerify")->isChecked());
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(OptionsStep, TheCaptureTakesTheSelectedModeEvenWhenTheOptionsAreDisabled) {
    auto form = openWith("8.0", "8.0", "0");
    struct Case {
        const char* select;
        bool replace, append, verify;
    };
    for (const Case& c : {Case{"opReplace", true, false, false}, Case{"opAppend", false, true, false},
                          Case{"opVerify", false, false, true}}) {
        SCOPED_TRACE(c.select);
        if (!mode(*form)->isChecked()) click(mode(*form));
        click(option(*form, c.select));
        click(mode(*form));
        expectOptionsEnabled(*form, false);
        // The mode is captured with its buttons disabled. The two object-creation flags stay false
        // because their boxes are unticked as built.
        form->optionsStep().captureTransferOptions();
        const TransferOptions& options = OrvoBIE::shared().Options;
        EXPECT_EQ(options.ReplaceMode, c.replace);
        EXPECT_EQ(options.AppendMode, c.append);
        EXPECT_EQ(options.VerifyMode, c.verify);
        EXPECT_FALSE(options.DropTargetFirst);
        EXPECT_FALSE(options.IncludeRelated);
    }
    EXPECT_TRUE(boxTexts().empty());

    // Equal versions: Next goes on to step 4.
    press(*form, 3);
    EXPECT_EQ(form->state().CurrentStep, 4);
}

}  // namespace
}  // namespace orvo::test
