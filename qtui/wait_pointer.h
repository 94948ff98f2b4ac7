// The wait pointer: application-wide for a scope, or a window's own.
#pragma once

#include <QApplication>
#include <QWidget>

namespace orvo::qtui {

// The hourglass over every window of the application while it lives.
class ScopedWaitPointer {
public:
    ScopedWaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ScopedWaitPointer() { QApplication::restoreOverrideCursor(); }
    ScopedWaitPointer(const ScopedWaitPointer&) = delete;
    ScopedWaitPointer& operator=(const ScopedWaitPointer&) = delete;
};

// WINDOW's own pointer: the hourglass over it and its children, until
// restored to the default.
inline void showWaitPointer(QWidget& window) { window.setCursor(Qt::WaitCursor); }
inline void restorePointer(QWidget& window) { window.unsetCursor(); }

}  // namespace orvo::qtui
