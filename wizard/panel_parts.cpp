#include "wizard/panel_parts.h"

#include <QLabel>

#include "wizard/layout.h"
#include "wizard/wizard_picture.h"

namespace orvo::wizard {

void addStepHeading(QWidget* panel, const char* title, int titleIndex, const char* subtitle, int subtitleIndex) {
    constexpr int height = 24;
    auto* titleLabel = new QLabel(QString::fromUtf8(title), panel);
    titleLabel->setObjectName(arrayName("lblStep", titleIndex));
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setGeometry(20, 12, kPanelSize.width() - 40, height);
    auto* subtitleLabel = new QLabel(QString::fromUtf8(subtitle), panel);
    subtitleLabel->setObjectName(arrayName("lblStep", subtitleIndex));
    subtitleLabel->setGeometry(40, 40, kPanelSize.width() - 60, height);
}

int addSidePicture(QWidget* panel, int index) {
    constexpr int width = 164;
    auto* picture = new QLabel(panel);
    picture->setObjectName(arrayName("picWizard", index));
    picture->setGeometry(0, 0, width, kPanelSize.height());
    picture->setPixmap(WizardPicture(picture->size()));
    return width;
}

}  // namespace orvo::wizard
