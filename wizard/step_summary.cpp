// Step 5, the summary: the panel, what entering the step does, and the
// summary written when the step comes into view.
#include "wizard/frm_wizard.h"

QWidget* frmWizard::buildSummaryPanel() { return new QWidget(this); }

void frmWizard::enterSummaryStep() {}

void frmWizard::WriteSummary() {}
