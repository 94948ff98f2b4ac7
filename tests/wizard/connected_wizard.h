// The fixture of the steps that follow the connection steps: two small
// databases on the sandbox with their versions and the target's
// IC/ICClosed, opened before the wizard loads as ShowByDefault opens them,
// so that the wizard starts on step 3.
#pragma once

#include <QRadioButton>
#include <QTest>
#include <string>
#include <vector>

#include "tests/wizard/wizard_fixture.h"

namespace orvo::test {

inline constexpr const char* kSource = "OrvoOptSrc";
inline constexpr const char* kTarget = "OrvoOptDst";

class ConnectedWizardTest : public WizardTest {
protected:
    // The two databases with their versions and the target's IC/ICClosed,
    // the source's catalogue installed, both connections opened as
    // ShowByDefault opens them, and the wizard loaded on top of them.
    std::unique_ptr<frmWizard> openWith(const char* sourceVersion, const char* targetVersion, const char* icClosed);

    // The version message's first two lines, naming both databases.
    static std::string versionHead(const char* comparison) {
        return "数据库源[" + server() + "]" + kSource + comparison + "\r\n目标数据库\"[" + server() + "]" + kTarget +
               "的版本\r\n";
    }

    // The texts of the boxes shown since the last call, each checked for
    // the information icon and the title.
    std::vector<std::string> boxTexts();

    static QCheckBox* mode(const frmWizard& form) { return control<QCheckBox>(form, "ckDataTMode"); }
    static QRadioButton* option(const frmWizard& form, const char* name) { return control<QRadioButton>(form, name); }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 12)); }

    static void expectOptionsEnabled(const frmWizard& form, bool enabled) {
        for (const char* name : {"opReplace", "opAppend", "opVerify"})
            EXPECT_EQ(option(form, name)->isEnabled(), enabled) << name;
    }
};

}  // namespace orvo::test
