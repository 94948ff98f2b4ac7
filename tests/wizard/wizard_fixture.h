// The wizard tests' fixture: settings, state folder and home in a fresh
// temporary folder per test, no session bus (so no real keyring is ever
// asked), the shared state reset, every message box recorded, and the
// passwords kept in a vault the test can read.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <memory>
#include <string>

#include "core/ui/scripted_ui.h"
#include "tests/support/sandbox_process.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/password_vault.h"

namespace orvo::test {

// A keyring that answers from memory.
class MemoryVault : public wizard::PasswordVault {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value) override { stored[key] = value; }
    std::map<QString, QString> stored;
};

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new wizard, its passwords in VAULT; not yet loaded.
    std::unique_ptr<frmWizard> create();
    // A new wizard, loaded (shown offscreen).
    std::unique_ptr<frmWizard> open();

    template <class Control>
    static Control* control(const frmWizard& form, const QString& name) {
        auto* found = form.findChild<Control*>(name);
        if (found == nullptr) ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }
    static QPushButton* nav(const frmWizard& form, int index);
    static QWidget* panel(const frmWizard& form, int step);
    // Clicks the navigation button INDEX with the mouse.
    static void press(const frmWizard& form, int index);

    // The settings as stored in the file: a key's value, or "<none>".
    std::string stored(const char* key) const;
    void store(const char* key, const QString& value) const;
    // The settings file's bytes.
    std::string settingsFileBytes() const;

    // Opens SourceConn / TargetConn on the sandbox's master database.
    static void openSource();
    static void openTarget();

    // The sandbox as the connections' "Data Source" names it.
    static std::string server();
    // SIDE's boxes (0 source, 1 target) filled for an Orvo database of
    // version 8.0 on the sandbox, so that Next passes its connection step.
    static void fillConnectionBoxes(const frmWizard& form, int side);
    static void fillConnectionBoxes(const frmWizard& form) {
        fillConnectionBoxes(form, 0);
        fillConnectionBoxes(form, 1);
    }

    TempDir home;
    MemoryVault vault;
    ui::ScriptedMessageService boxes;
    ui::CountingEventPump pump;
    std::unique_ptr<ui::ScopedServices> services;
};

}  // namespace orvo::test
