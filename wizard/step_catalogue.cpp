// Step 4, the choice of catalogue items: the panel with its run settings
// and what entering the step does.
#include <QCheckBox>

#include "core/guarded.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

QWidget* frmWizard::buildCataloguePanel() {
    auto* panel = new QWidget(this);
    for (int index = 0; index < 3; ++index) {
        auto* box = new QCheckBox(QString::fromUtf8(texts::kSetInfo[index]), panel);
        box->setObjectName(arrayName("ckSetInfo", index));
        box->setGeometry(20 + index * 190, kPanelSize.height() - 60, 186, 24);
        box->setChecked(true);
        ckSetInfo_[index] = box;
    }
    return panel;
}

// The three run settings from the settings store, each with the box's state
// as the default; a stored value that is not a state leaves the box as it is.
void frmWizard::enterCatalogueStep() {
    for (int index = 0; index < 3; ++index)
        orvo::guarded([&] { readCheckState(ckSetInfo_[index], keys::kSetInfo[index]); });
}
