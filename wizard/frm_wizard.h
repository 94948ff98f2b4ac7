// The six-step wizard frmWizard: the frame (panels, navigation bar, first
// step, settings, Help) in frm_wizard.cpp, each step in a file of its own
// (step_*.cpp). Steps 1 to 4 are classes of their own, each the panel that
// owns its controls and its EnterStep / LeaveStep cases; the frame keeps
// the navigation and what the steps share. Steps 0 and 5, one box each
// that the frame itself reads or fills, stay the frame's. Every control
// carries its name as objectName, array elements as "cmdNav(3)".
// User-interface thread only; one wizard at a time.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/app_folder_lock.h"
#include "core/orvo_bie.h"
#include "wizard/password_vault.h"
#include "wizard/settings_store.h"
#include "wizard/step_catalogue.h"
#include "wizard/step_connection.h"
#include "wizard/step_options.h"

class QCheckBox;
class QTextEdit;
class QPushButton;

namespace orvo::wizard {

// The form's own fields, alive while the form exists.
struct WizardState {
    std::int16_t CurrentStep = 0;        // the step on view, 0..5; set only by SetNavButtons
    bool FinishEnabled = false;          // Finish may be enabled: true once step 5 is shown
    bool OpenedWithConnections = false;  // both shared connections were open at load
};

}  // namespace orvo::wizard

class frmWizard : public QDialog {
    Q_OBJECT

public:
    // Renews the shared connections and the server list, then builds the
    // form as it stands before loading: every panel out of view and
    // disabled, the boxes with their first-run texts. Loading happens on
    // the first show.
    explicit frmWizard(QWidget* parent = nullptr);
    ~frmWizard() override;

    // Loads the form once (later calls do nothing): AppFolder and
    // ResourceFolder, Options.ShowErr from the settings, and the first step
    // shown and prepared. Throws the Failure of a folder that cannot be
    // found (no home folder); the host sees a failed call.
    void load();

    // Load, then run modally until Cancel, Escape or Finish (after Finish,
    // until the progress dialog has closed too).
    int exec() override;
    void setVisible(bool visible) override;

    const orvo::wizard::WizardState& state() const { return state_; }

    // Makes STEP (0..5) the step on view: the old panel disabled and moved
    // out of view, the new one in view and enabled, Finish allowed from
    // step 5 only (which writes the summary first), then the buttons.
    void ShowStep(int step);
    // Prepares STEP before it is shown; a statement that fails is skipped.
    void EnterStep(int step);
    // Validates CurrentStep for Next; true keeps the wizard where it is.
    bool LeaveStep();
    // Writes the settings that unloading stores, each on its own: those of
    // the steps the user has seen (see frm_wizard.cpp).
    void SaveWizardSettings();

    // Where the passwords are kept; the desktop's keyring unless replaced
    // (tests). VAULT is not owned and must outlive the form.
    void setPasswordVault(orvo::wizard::PasswordVault& vault) { settings_.setVault(vault); }

    // Opens the help file (Help, F1); replaceable so that tests can count.
    std::function<void()> helpOpener;
    // Shows the progress dialog modally after Finish; replaceable likewise.
    std::function<void()> confirmShower;

    // Steps 1 and 2, the source (SIDE 0) and the target (SIDE 1)
    // connection.
    orvo::wizard::ConnectionStep& connectionStep(int side) { return *connection_[side]; }
    // Step 3, the transfer options.
    orvo::wizard::OptionsStep& optionsStep() { return *options_; }
    // Step 4, the catalogue items.
    orvo::wizard::CatalogueStep& catalogueStep() { return *catalogue_; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetNavButtons(int step);
    void navClicked(int index);
    void help();
    // Cancel and Escape: true when the form may close, after asking once
    // the user has pressed Next successfully.
    bool askBeforeClosing();
    void finish();
    // SaveWizardSettings and the server list released; once only.
    void unload();
    // Takes the lock of AppFolder for the wizard's life, the progress
    // dialog's run included. False (after telling the user) when another
    // wizard or a command-line run of this user holds it.
    bool takeFolderLock();
    // LoginTimeout and QueryTimeout from the settings, at load.
    void readTimeouts();
    // EnterStep(3)'s first part, on the shared connections and the boxes
    // of steps 1 and 2 (see frm_wizard.cpp).
    void enterConnectionsInUse();

    // Step 0 (step_intro.cpp).
    QWidget* buildIntroPanel();
    void chkShowIntroToggled(bool ticked);
    // Step 5 (step_summary.cpp).
    QWidget* buildSummaryPanel();
    void enterSummaryStep();
    void WriteSummary();

    // A panel's place when on view; out of view it lies at x = -10000.
    QPoint panelPosition() const;
    void placeOutOfView(QWidget* panel);

    orvo::wizard::WizardState state_;
    orvo::wizard::KeyringVault keyring_;
    orvo::wizard::SettingsStore settings_{keyring_};
    bool loaded_ = false;
    bool unloaded_ = false;
    bool advanced_ = false;  // a Next has moved on: the user has made choices
    // The folder was in use at load: the wizard closes without storing
    // anything.
    bool refused_ = false;
    std::optional<orvo::AppFolderLock> folderLock_;
    // The steps that were on view; steps 1 and 2 also when step 3 filled
    // their boxes from the connections the wizard was opened with.
    std::array<bool, 6> seen_{};

    std::array<QWidget*, 6> fraStep_{};
    QWidget* picNav_ = nullptr;
    std::array<QPushButton*, 5> cmdNav_{};
    QCheckBox* chkShowIntro_ = nullptr;
    // Steps 1 to 4 are panels that own their controls: fraStep(1) to
    // fraStep(4).
    std::array<orvo::wizard::ConnectionStep*, 2> connection_{};
    QMetaObject::Connection focusWatch_;  // the application's focusChanged into the connection steps
    orvo::wizard::OptionsStep* options_ = nullptr;
    orvo::wizard::CatalogueStep* catalogue_ = nullptr;
    // Step 5: the summary's text box.
    QTextEdit* txtSum_ = nullptr;
};
