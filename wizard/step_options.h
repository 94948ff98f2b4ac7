// Step 3, the transfer options: the panel fraStep(3), what entering and
// leaving the step does, its refusals, and the capture of the choices into
// Options. User-interface thread only.
#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QRadioButton;

namespace orvo::wizard {

class OptionsStep : public QWidget {
public:
    // The panel as a child of FORM, its boxes with their first-run states.
    explicit OptionsStep(QWidget* form);

    // EnterStep(3), once the connections are filled or opened: the
    // version decides the transfer mode box and a target in use turns
    // replace into append, both silently. Every statement is guarded on
    // its own.
    void enter();
    // LeaveStep on step 3: refuses (true) while the two versions differ,
    // with the version message.
    bool leave();
    // Copies the step's choices into Options as step 4's entry does before
    // it opens the catalogue, whether or not the controls are enabled.
    void captureTransferOptions();

private:
    void ckDataTModeChanged(bool checked);
    void opReplaceChanged(bool selected);

    std::array<QCheckBox*, 2> ckDesMode_{};
    QCheckBox* ckDataTMode_ = nullptr;
    QRadioButton* opReplace_ = nullptr;
    QRadioButton* opAppend_ = nullptr;
    QRadioButton* opVerify_ = nullptr;
};

}  // namespace orvo::wizard
