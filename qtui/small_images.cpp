#include "qtui/small_images.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <stdexcept>

namespace orvo::qtui {
namespace {

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A disc of FILL within EDGE with two white strokes on it.
void drawDisc(QPainter& painter, QColor edge, QColor fill, std::array<QLineF, 2> strokes, qreal width) {
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
    for (const QLineF& stroke : strokes) painter.drawLine(stroke);
}

// A blue dial with two hands: the item is being transferred.
void drawRunning(QPainter& painter) {
    drawDisc(painter, QColor(0x1f, 0x4e, 0x9c), QColor(0x4a, 0x8c, 0xe8), {QLineF(8, 8, 8, 4), QLineF(8, 8, 11, 9.5)},
             1.6);
}

// A green tick: the item was transferred.
void drawDone(QPainter& painter) {
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    painter.setPen(QPen(QColor(0x1e, 0x8c, 0x2e), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

// A red disc with a white cross: the item failed.
void drawFailed(QPainter& painter) {
    drawDisc(painter, QColor(0x9c, 0x1a, 0x1a), QColor(0xe0, 0x33, 0x33),
             {QLineF(5.5, 5.5, 10.5, 10.5), QLineF(10.5, 5.5, 5.5, 10.5)}, 1.8);
}

// A grey pointer.
void drawPointer(QPainter& painter) {
    const std::array<QPointF, 3> triangle{QPointF(5, 3), QPointF(12, 8), QPointF(5, 13)};
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x70, 0x70, 0x70));
    painter.drawPolygon(triangle.data(), static_cast<int>(triangle.size()));
}

QImage draw(void (*content)(QPainter&)) {
    QImage image = blank(kSmallImageSize, kSmallImageSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    content(painter);
    return image;
}

}  // namespace

QImage smallImage(int index) {
    static const std::array<QImage, 4> images{draw(drawRunning), draw(drawDone), draw(drawFailed), draw(drawPointer)};
    if (index < 1 || index > static_cast<int>(images.size())) throw std::out_of_range("small image index");
    return images[static_cast<std::size_t>(index - 1)];
}

QImage databasePicture() {
    static const QImage picture = [] {
        QImage image = blank(27, 35);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor side(0x8a, 0x9b, 0xb8), top(0xc9, 0xd5, 0xea), edge(0x3c, 0x4a, 0x63);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(side);
        QPainterPath body;
        body.moveTo(1.5, 5.5);
        body.lineTo(1.5, 29.5);
        body.arcTo(QRectF(1.5, 24.5, 24, 10), 180, 180);
        body.lineTo(25.5, 5.5);
        body.closeSubpath();
        painter.drawPath(body);
        painter.setBrush(Qt::NoBrush);
        for (const double y : {12.5, 19.5}) painter.drawArc(QRectF(1.5, y - 5, 24, 10), 180 * 16, 180 * 16);
        painter.setBrush(top);
        painter.drawEllipse(QRectF(1.5, 0.5, 24, 10));
        return image;
    }();
    return picture;
}

}  // namespace orvo::qtui
