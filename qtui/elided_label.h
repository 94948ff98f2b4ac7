// A one-line label that keeps its whole text (text(), the tooltip) but
// shows it shortened in the middle with "…" when it does not fit its
// width, so that a long server and database name never runs into the
// control beside it.
#pragma once

#include <QLabel>

namespace orvo::qtui {

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The text as painted in the label's current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvo::qtui
