// make_icon FOLDER SIZE...: draws the desktop icon, two databases with an
// arrow from the source to the target, as FOLDER/NxN/orvobaseie.png for
// each SIZE. Shapes only, so no application object and no font is needed.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A database cylinder in the 64-unit square: body, rim bands and top.
void drawCylinder(QPainter& painter, QRectF box, QColor colour) {
    const qreal rim = box.width() / 4;
    QLinearGradient shade(box.topLeft(), box.topRight());
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(130));
    QPainterPath body;
    body.moveTo(box.left(), box.top() + rim / 2);
    body.lineTo(box.left(), box.bottom() - rim / 2);
    body.arcTo(QRectF(box.left(), box.bottom() - rim, box.width(), rim), 180, 180);
    body.lineTo(box.right(), box.top() + rim / 2);
    body.closeSubpath();
    painter.setPen(QPen(colour.darker(200), 1.5));
    painter.setBrush(shade);
    painter.drawPath(body);
    painter.setBrush(Qt::NoBrush);
    for (qreal step : {1.0 / 3, 2.0 / 3}) {
        const qreal y = box.top() + (box.height() - rim) * step;
        painter.drawArc(QRectF(box.left(), y, box.width(), rim), 180 * 16, 180 * 16);
    }
    painter.setBrush(colour.lighter(160));
    painter.drawEllipse(QRectF(box.left(), box.top(), box.width(), rim));
}

QImage drawIcon(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 64.0, side / 64.0);
    drawCylinder(painter, QRectF(3, 6, 24, 36), QColor(0x2a, 0x6f, 0xb8));
    drawCylinder(painter, QRectF(37, 22, 24, 36), QColor(0x2e, 0x9a, 0x4f));
    QPainterPath arrow;
    arrow.moveTo(6, 49);
    arrow.lineTo(24, 49);
    arrow.lineTo(24, 43);
    arrow.lineTo(35, 52);
    arrow.lineTo(24, 61);
    arrow.lineTo(24, 55);
    arrow.lineTo(6, 55);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0x8a, 0x3b, 0x00), 1.5));
    painter.setBrush(QColor(0xf0, 0x8c, 0x1e));
    painter.drawPath(arrow);
    painter.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icon FOLDER SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        const QString folder = QString("%1/%2x%2").arg(QString::fromLocal8Bit(argv[1])).arg(side);
        if (side <= 0 || !QDir().mkpath(folder) || !drawIcon(side).save(folder + "/orvobaseie.png", "PNG")) {
            std::fprintf(stderr, "make_icon: cannot write the %s pixel icon into %s\n", argv[i], argv[1]);
            return 1;
        }
    }
    return 0;
}
