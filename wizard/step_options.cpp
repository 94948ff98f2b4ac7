// Step 3, the transfer options: the panel, what entering and leaving the
// step does, its refusals, and the capture of the choices into Options.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/shielded.h"
#include "core/guarded.h"
#include "core/host_connections.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "core/texts.h"
#include "core/ui/message_service.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

namespace {

constexpr int kRowHeight = 24;

void inform(const std::string& text) {
    orvo::ui::messages().show(text, orvo::texts::kMessageTitle, orvo::ui::style::Information);
}

}  // namespace

QWidget* frmWizard::buildOptionsPanel() {
    auto* panel = new QWidget(this);
    addStepHeading(panel, texts::kOptionsTitle, 3, texts::kOptionsSubtitle, 10);

    // Recreating the target's objects is offered but never available.
    ckDesObjects_ = new QCheckBox(QString::fromUtf8(texts::kDesObjects), panel);
    ckDesObjects_->setObjectName(QStringLiteral("ckDesObjects"));
    ckDesObjects_->setGeometry(60, 90, 480, kRowHeight);
    ckDesObjects_->setEnabled(false);
    for (int index = 0; index < 2; ++index) {
        auto* box = new QCheckBox(QString::fromUtf8(texts::kDesMode[index]), panel);
        box->setObjectName(arrayName("ckDesMode", index));
        box->setGeometry(90, 120 + index * 30, 400, kRowHeight);
        box->setEnabled(false);
        ckDesMode_[index] = box;
    }

    ckDataTMode_ = new QCheckBox(QString::fromUtf8(orvo::texts::kDataTransferMode), panel);
    ckDataTMode_->setObjectName(QStringLiteral("ckDataTMode"));
    ckDataTMode_->setGeometry(60, 200, 400, kRowHeight);
    ckDataTMode_->setChecked(true);
    // One group, as siblings of the panel: exactly one is selected.
    opReplace_ = new QRadioButton(QString::fromUtf8(orvo::texts::kReplaceMode), panel);
    opReplace_->setObjectName(QStringLiteral("opReplace"));
    opReplace_->setGeometry(90, 230, 180, kRowHeight);
    opReplace_->setChecked(true);
    opAppend_ = new QRadioButton(QString::fromUtf8(texts::kAppendMode), panel);
    opAppend_->setObjectName(QStringLiteral("opAppend"));
    opAppend_->setGeometry(90, 260, 180, kRowHeight);
    opVerify_ = new QRadioButton(QString::fromUtf8(texts::kVerifyMode), panel);
    opVerify_->setObjectName(QStringLiteral("opVerify"));
    opVerify_->setGeometry(290, 260, 180, kRowHeight);

    connect(ckDataTMode_, &QCheckBox::toggled, this, orvo::shielded([this](bool checked) { ckDataTModeChanged(checked); }));
    connect(opReplace_, &QRadioButton::toggled, this, orvo::shielded([this](bool selected) { opReplaceChanged(selected); }));
    return panel;
}

// Fills the connection boxes from the open connections when the wizard was
// opened with them, else opens what is closed; then the version decides the
// transfer mode box and a target in use turns replace into append, both
// silently. Every statement is guarded on its own.
void frmWizard::enterOptionsStep() {
    orvo::OrvoBIE& shared = orvo::OrvoBIE::shared();
    if (state_.OpenedWithConnections) {
        orvo::guarded([&] {
            connection_[0]->fill(orvo::ConnectInfoOf(*shared.SourceConn));
        });
        orvo::guarded([&] {
            connection_[1]->fill(orvo::ConnectInfoOf(*shared.TargetConn));
        });
        seen_[1] = seen_[2] = true;  // the connections in use, stored at unload
        orvo::guarded([&] { shared.SourceInfo = connection_[0]->boxes(); });
        orvo::guarded([&] { shared.TargetInfo = connection_[1]->boxes(); });
    } else {
        orvo::guarded([&] { orvo::reopenSourceConnection(); });
        orvo::guarded([&] { orvo::reopenTargetConnection(); });
    }
    std::int16_t comparison = 0;
    orvo::guarded([&] { comparison = orvo::CompareVersions(); });
    orvo::guarded([&] { ckDataTMode_->setChecked(comparison != 1); });
    orvo::guarded([&] {
        if (opReplace_->isChecked() && orvo::targetRefusesReplace()) opAppend_->setChecked(true);
    });
}

// Refuses (true) while the two versions differ, with the version message.
bool frmWizard::leaveOptionsStep() {
    const std::int16_t comparison = orvo::CompareVersions();
    if (comparison == 0) return false;
    inform(orvo::versionRefusal(comparison));
    return true;
}

// Every change of the box, by the user or by the step's entry: ticking it
// while the source is newer is refused; the modes follow the box.
void frmWizard::ckDataTModeChanged(bool checked) {
    if (checked && orvo::CompareVersions() == 1) {
        inform(orvo::versionRefusal(1, orvo::texts::kVersionRefusedMode));
        ckDataTMode_->setChecked(false);
    }
    const bool enabled = ckDataTMode_->isChecked();
    for (QRadioButton* option : {opReplace_, opAppend_, opVerify_}) option->setEnabled(enabled);
}

// Selecting replace on a target whose business part is in use is refused
// and turns into append.
void frmWizard::opReplaceChanged(bool selected) {
    if (!selected || !orvo::targetRefusesReplace()) return;
    inform(orvo::replaceRefusal());
    opAppend_->setChecked(true);
}

void frmWizard::captureTransferOptions() {
    orvo::TransferOptions& options = orvo::OrvoBIE::shared().Options;
    options.DropTargetFirst = ckDesMode_[0]->isChecked();
    options.IncludeRelated = ckDesMode_[1]->isChecked();
    options.ReplaceMode = opReplace_->isChecked();
    options.AppendMode = opAppend_->isChecked();
    options.VerifyMode = opVerify_->isChecked();
}
