// The wizard's names and measures shared by the frame and the step files.
#pragma once

#include <QSize>
#include <QString>

namespace orvo::wizard {

// The name of element INDEX of the control array NAME, as its objectName:
// "cmdNav(3)".
inline QString arrayName(const char* name, int index) {
    return QString::fromUtf8(name) + '(' + QString::number(index) + ')';
}

// The form's client area: the panels above the navigation bar.
inline constexpr QSize kFormSize{600, 420};
inline constexpr QSize kPanelSize{600, 372};
inline constexpr int kNavHeight = kFormSize.height() - kPanelSize.height();
inline constexpr QSize kNavButtonSize{88, 26};
inline constexpr int kOutOfViewX = -10000;

}  // namespace orvo::wizard
