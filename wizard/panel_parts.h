// The pieces that several of the wizard's panels are built from alike.
#pragma once

class QWidget;

namespace orvo::wizard {

// The bold title at the top of steps 1 to 4 and the subtitle below it,
// lblStep(TITLEINDEX) and lblStep(SUBTITLEINDEX).
void addStepHeading(QWidget* panel, const char* title, int titleIndex, const char* subtitle, int subtitleIndex);

// The picture down the left edge of the first and the last step,
// picWizard(INDEX), the panel's height tall; returns its width.
int addSidePicture(QWidget* panel, int index);

}  // namespace orvo::wizard
