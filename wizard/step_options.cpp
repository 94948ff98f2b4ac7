/*
 * Builds the transfer-options panel and keeps its controls in step with the version comparison and
 * with whether the target refuses replace. The constructor lays out the disabled object boxes, the
 * transfer mode box and three mode buttons, then connects the box and the replace button to the
 * two change handlers. enter() and leave() each ask CompareVersions afresh, and
 * captureTransferOptions() later copies the controls' states into the shared Options.
 */
#include "wizard/step_options.h"

#include <QCheckBox>
#include <QRadioButton>

#include "core/guarded.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/shielded.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

namespace orvo::wizard {

namespace {

constexpr int kRowHeight = 24;

// Every refusal of this step goes through here as an information message under the core's message
// title.
void inform(const std::string& text) {
    orvo::ui::messages().show(text, orvo::texts::kMessageTitle, orvo::ui::style::Information);
}

}  // namespace

OptionsStep::OptionsStep(QWidget* form) : QWidget(form) {
    addStepHeading(this, texts::kOptionsTitle, 3, texts::kOptionsSubtitle, 10);

    // Recreating the target's objects is offered but never available.
    auto* ckDesObjects = new QCheckBox(QString::fromUtf8(texts::kDesObjects), this);
    ckDesObjects->setObjectName(QStringLiteral("ckDesObjects"));
    ckDesObjects->setGeometry(60, 90, 480, kRowHeight);
    ckDesObjects->setEnabled(false);
    for (int index = 0; index < 2; ++index) {
        auto* box = new QCheckBox(QString::fromUtf8(texts::kDesMode[index]), this);
        box->setObjectName(arrayName("ckDesMode", index));
        box->setGeometry(90, 120 + index * 30, 400, kRowHeight);
        box->setEnabled(false);
        ckDesMode_[index] = box;
    }

    ckDataTMode_ = new QCheckBox(QString::fromUtf8(orvo::texts::kDataTransferMode), this);
    ckDataTMode_->setObjectName(QStringLiteral("ckDataTMode"));
    ckDataTMode_->setGeometry(60, 200, 400, kRowHeight);
    // Checked before the handlers are connected, so building the panel raises no version refusal
    // and leaves the three mode buttons enabled.
    ckDataTMode_->setChecked(true);
    // One group, as siblings of the panel: exactly one is selected.
    opReplace_ = new QRadioButton(QString::fromUtf8(orvo::texts::kReplaceMode), this);
    opReplace_->setObjectName(QStringLiteral("opReplace"));
    opReplace_->setGeometry(90, 230, 180, kRowHeight);
    // Selected before the connection too, so no replace refusal can fire while the panel is built.
    opReplace_->setChecked(true);
    opAppend_ = new QRadioButton(QString::fromUtf8(texts::kAppendMode), this);
    opAppend_->setObjectName(QStringLiteral("opAppend"));
    opAppend_->setGeometry(90, 260, 180, kRowHeight);
    opVerify_ = new QRadioButton(QString::fromUtf8(texts::kVerifyMode), this);
    opVerify_->setObjectName(QStringLiteral("opVerify"));
    opVerify_->setGeometry(290, 260, 180, kRowHeight);
    opReplace_->setToolTip(QString::fromUtf8(texts::kReplaceModeTip));
    opAppend_->setToolTip(QString::fromUtf8(texts::kAppendModeTip));
    opVerify_->setToolTip(QString::fromUtf8(texts::kVerifyModeTip));

    connect(ckDataTMode_, &QCheckBox::toggled, this,
            orvo::shielded([this](bool checked) { ckDataTModeChanged(checked); }));
    connect(opReplace_, &QRadioButton::toggled, this,
            orvo::shielded([this](bool selected) { opReplaceChanged(selected); }));
}

void OptionsStep::enter() {
    std::int16_t comparison = 0;
    orvo::guarded([&] { comparison = orvo::CompareVersions(); });
    // A comparison of 1 unticks the box without a message, as only a tick is refused; setChecked
    // emits toggled only on a change, so the handler runs only when the state actually moves.
    orvo::guarded([&] { ckDataTMode_->setChecked(comparison != 1); });
    orvo::guarded([&] {
        // Selecting append unchecks replace, whose toggled(false) reaches opReplaceChanged and
        // returns at once, so no message appears.
        if (opReplace_->isChecked() && orvo::targetRefusesReplace()) opAppend_->setChecked(true);
    });
}

bool OptionsStep::leave() {
    const std::int16_t comparison = orvo::CompareVersions();
    // Any value other than 0, not only 1, refuses leaving the step.
    if (comparison == 0) return false;
    inform(orvo::versionRefusal(comparison));
    return true;
}

// Every change of the box, by the user or by the step's entry: ticking it
// while the source is newer is refused; the modes follow the box.
void OptionsStep::ckDataTModeChanged(bool checked) {
    if (checked && orvo::CompareVersions() == 1) {
        inform(orvo::versionRefusal(1, orvo::texts::kVersionRefusedMode));
        // Unticking re-enters this handler with false, which disables the modes; the outer call
        // then reads the box as unticked and disables them again.
        ckDataTMode_->setChecked(false);
    }
    const bool enabled = ckDataTMode_->isChecked();
    for (QRadioButton* option : {opReplace_, opAppend_, opVerify_}) option->setEnabled(enabled);
}

// Selecting replace on a target whose business part is in use is refused
// and turns into append.
void OptionsStep::opReplaceChanged(bool selected) {
    if (!selected || !orvo::targetRefusesReplace()) return;
    inform(orvo::replaceRefusal());
    opAppend_->setChecked(true);
}

void OptionsStep::captureTransferOptions() {
    orvo::TransferOptions& options = orvo::OrvoBIE::shared().Options;
    options.DropTargetFirst = ckDesMode_[0]->isChecked();
    options.IncludeRelated = ckDesMode_[1]->isChecked();
    options.ReplaceMode = opReplace_->isChecked();
    options.AppendMode = opAppend_->isChecked();
    options.VerifyMode = opVerify_->isChecked();
}

}  // namespace orvo::wizard
