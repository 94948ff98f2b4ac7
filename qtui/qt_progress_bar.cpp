#include "qtui/qt_progress_bar.h"

#include <algorithm>

namespace orvo::qtui {

QtProgressBar::QtProgressBar(QProgressBar* bar) : bar_(bar) {
    if (bar_) {
        value_ = std::max(bar_->value(), 0);
        maximum_ = bar_->maximum();
    }
}

void QtProgressBar::setValue(int value) {
    value_ = value;
    display();
}

void QtProgressBar::setMaximum(int maximum) {
    maximum_ = maximum;
    display();
}

void QtProgressBar::display() {
    if (!bar_) return;
    const int top = std::max(maximum_, 1);
    bar_->setRange(0, top);
    bar_->setValue(std::clamp(value_, 0, top));
}

}  // namespace orvo::qtui
