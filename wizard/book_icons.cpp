#include "wizard/book_icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace orvo::wizard {
namespace {

// One picture of SIDE pixels, drawn without smoothing in a few of the 16
// standard colours.
QPixmap drawBook(int side, bool open) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const qreal s = side / 16.0;
    painter.scale(s, s);
    painter.setPen(QPen(Qt::black, 1.0 / s * (side >= 32 ? 1.5 : 1.0)));
    if (open) {
        // Two white pages spread from the spine, a line of text on each.
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF({{1, 4}, {7.5, 5}, {7.5, 14}, {1, 13}}));
        painter.drawPolygon(QPolygonF({{14.5, 4}, {8.5, 5}, {8.5, 14}, {14.5, 13}}));
        painter.setPen(QPen(Qt::darkBlue, 1.0 / s));
        for (qreal y : {7.0, 9.0, 11.0}) {
            painter.drawLine(QPointF(2.5, y), QPointF(6.5, y + 0.5));
            painter.drawLine(QPointF(9.5, y + 0.5), QPointF(13.5, y));
        }
    } else {
        // A red cover with a dark spine and the pages' edge below.
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(3.5, 3, 10, 11));
        painter.setBrush(Qt::red);
        painter.drawRect(QRectF(2.5, 2, 10, 11));
        painter.setBrush(Qt::darkRed);
        painter.drawRect(QRectF(2.5, 2, 2, 11));
    }
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon BookIcon(int id) {
    if (id != kClosedBookIcon && id != kOpenBookIcon) return {};
    QIcon icon;
    for (int side : {32, 16}) icon.addPixmap(drawBook(side, id == kOpenBookIcon));
    return icon;
}

}  // namespace orvo::wizard
