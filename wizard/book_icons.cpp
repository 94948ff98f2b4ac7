#include "wizard/book_icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace orvo::wizard {
namespace {

// One picture of SIDE pixels, drawn on a 16-unit grid without smoothing
// in a few of the 16 standard colours, so that it stays a book at 16 px.
QPixmap drawBook(int side, bool open) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(side / 16.0, side / 16.0);
    const auto box = [&](int x, int y, int w, int h, Qt::GlobalColor colour) {
        painter.fillRect(QRect(x, y, w, h), colour);
    };
    if (open) {
        // A blue cover under two white pages spread from the spine, each
        // with lines of text, seen from the front.
        box(0, 4, 16, 11, Qt::darkBlue);
        box(1, 2, 6, 11, Qt::white);
        box(9, 2, 6, 11, Qt::white);
        box(7, 3, 2, 11, Qt::darkBlue);
        for (int y : {4, 6, 8, 10}) {
            box(2, y, 4, 1, Qt::gray);
            box(10, y, 4, 1, Qt::gray);
        }
        box(1, 13, 6, 1, Qt::gray);
        box(9, 13, 6, 1, Qt::gray);
    } else {
        // A red cover with a dark spine and a yellow label, the pages'
        // white edge showing at the foot and the right.
        box(4, 3, 11, 12, Qt::black);
        box(5, 4, 9, 10, Qt::white);
        box(2, 1, 11, 12, Qt::black);
        box(3, 2, 9, 10, Qt::red);
        box(3, 2, 2, 10, Qt::darkRed);
        box(7, 4, 4, 2, Qt::yellow);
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
