// The engine's progress bar over a QProgressBar.
#pragma once

#include <QPointer>
#include <QProgressBar>

#include "core/ui/message_service.h"

namespace orvo::qtui {

// Keeps the value and maximum exactly as the core sets them and shows them
// on the bar: a maximum of 0 shows an empty bar (a QProgressBar would turn
// into a busy indicator), a value past the maximum a full one. The bar is
// not owned; once it is gone, only the numbers are kept. GUI thread only.
class QtProgressBar : public ui::ProgressBar {
public:
    // Starts from BAR's current value and maximum.
    explicit QtProgressBar(QProgressBar* bar);

    int value() const override { return value_; }
    int maximum() const override { return maximum_; }
    void setValue(int value) override;
    void setMaximum(int maximum) override;

private:
    void display();

    QPointer<QProgressBar> bar_;
    int value_ = 0;
    int maximum_ = 0;
};

}  // namespace orvo::qtui
