// Step 0, the introduction: a picture, the introduction text and the box
// that skips this step on the next run.
#include <QCheckBox>
#include <QLabel>

#include "core/shielded.h"
#include "wizard/frm_wizard.h"
#include "wizard/layout.h"
#include "wizard/panel_parts.h"
#include "wizard/texts.h"

using namespace orvo::wizard;

QWidget* frmWizard::buildIntroPanel() {
    auto* panel = new QWidget(this);
    // addSidePicture returns the picture's width, so the text starts 20 pixels to its right and is
    // as wide as leaves a 20-pixel margin at the panel's right edge.
    const int pictureWidth = addSidePicture(panel, 0);

    const int left = pictureWidth + 20;
    auto* text = new QLabel(QString::fromUtf8(texts::kIntroduction), panel);
    text->setObjectName(arrayName("lblStep", 0));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(left, 40, kPanelSize.width() - left - 20, 200);

    chkShowIntro_ = new QCheckBox(QString::fromUtf8(texts::kShowIntro), panel);
    chkShowIntro_->setObjectName(QStringLiteral("chkShowIntro"));
    // The box sits 40 pixels above the panel's foot, level with the text's left edge.
    chkShowIntro_->setGeometry(left, kPanelSize.height() - 40, 240, 24);
    connect(chkShowIntro_, &QCheckBox::toggled, this,
            orvo::shielded([this](bool ticked) { chkShowIntroToggled(ticked); }));
    return panel;
}

void frmWizard::chkShowIntroToggled(bool ticked) {
    // Ticking stores kShowIntroValue under kIntroductionScreen; unticking stores an empty string
    // there rather than removing the key.
    settings_.write(keys::kIntroductionScreen, ticked ? QString::fromUtf8(keys::kShowIntroValue) : QString());
}
