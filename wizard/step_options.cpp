// Step 3, the transfer options: the panel and what entering and leaving
// the step does.
#include "wizard/frm_wizard.h"

QWidget* frmWizard::buildOptionsPanel() { return new QWidget(this); }

void frmWizard::enterOptionsStep() {}

bool frmWizard::leaveOptionsStep() { return false; }

void frmWizard::CaptureTransferOptions() {}
