/*
 * Paints the side picture in code: a blue gradient ground, two database drums placed diagonally
 * and three translucent pages between them. Every shape is placed in fractions of the requested
 * size, so the picture scales to any size.
 */
#include "wizard/wizard_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvo::wizard {
namespace {

// A database drum: a cylinder whose top is an ellipse.
void drawDrum(QPainter& painter, const QRectF& box) {
    // The lid is a fifth of the box's height; for a 100-pixel box it is 20 tall and the walls run
    // from 10 below the top to 10 above the bottom.
    const qreal lid = box.height() / 5;
    QPainterPath body;
    body.moveTo(box.left(), box.top() + lid / 2);
    body.lineTo(box.left(), box.bottom() - lid / 2);
    body.arcTo(QRectF(box.left(), box.bottom() - lid, box.width(), lid), 180, 180);
    body.lineTo(box.right(), box.top() + lid / 2);
    // Sweeping clockwise from 0 degrees traces the front half of the top rim to close the body;
    // the full lid is then painted over it.
    body.arcTo(QRectF(box.left(), box.top(), box.width(), lid), 0, -180);
    QLinearGradient shade(box.topLeft(), box.topRight());
    shade.setColorAt(0, QColor(0xd8, 0xe4, 0xf0));
    shade.setColorAt(1, QColor(0x7a, 0x96, 0xb4));
    painter.setBrush(shade);
    painter.drawPath(body);
    painter.setBrush(QColor(0xee, 0xf4, 0xfa));
    painter.drawEllipse(QRectF(box.left(), box.top(), box.width(), lid));
}

}  // namespace

QPixmap WizardPicture(QSize size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, size.height());
    ground.setColorAt(0, QColor(0x1c, 0x3f, 0x7a));
    ground.setColorAt(1, QColor(0x4f, 0x86, 0xc6));
    painter.fillRect(picture.rect(), ground);

    const qreal w = size.width(), h = size.height();
    painter.setPen(QPen(QColor(0x1a, 0x2a, 0x40), 1));
    drawDrum(painter, QRectF(w * 0.12, h * 0.18, w * 0.46, h * 0.22));
    drawDrum(painter, QRectF(w * 0.42, h * 0.60, w * 0.46, h * 0.22));

    painter.setPen(Qt::NoPen);
    for (int page = 0; page < 3; ++page) {
        // t is 0.25, 0.5 and 0.75, putting the pages at 42.5%, 50% and 57.5% of the width, each
        // later one more opaque (alpha 150, 185, 220).
        const qreal t = 0.25 + page * 0.25;
        const QPointF at(w * (0.35 + 0.3 * t), h * (0.42 + 0.16 * t));
        painter.setBrush(QColor(255, 255, 255, 150 + 35 * page));
        painter.drawRect(QRectF(at, QSizeF(w * 0.12, h * 0.05)));
    }
    return picture;
}

}  // namespace orvo::wizard
