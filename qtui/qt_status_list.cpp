#include "qtui/qt_status_list.h"

#include <QIcon>
#include <QPixmap>

#include <stdexcept>

#include "qtui/small_images.h"

namespace orvo::qtui {

QtStatusList::QtStatusList(QTreeWidget* view) : view_(view) {}

QTreeWidget& QtStatusList::view() const {
    if (!view_) throw std::out_of_range("status list gone");
    return *view_;
}

QTreeWidgetItem& QtStatusList::item(int row) const {
    QTreeWidgetItem* found = view().topLevelItem(row);
    if (found == nullptr) throw std::out_of_range("status list row");
    return *found;
}

int QtStatusList::addRow() {
    QTreeWidget& list = view();
    list.addTopLevelItem(new QTreeWidgetItem());
    return list.topLevelItemCount() - 1;
}

void QtStatusList::setSmallIcon(int row, int icon) {
    const QIcon image(QPixmap::fromImage(smallImage(icon)));
    item(row).setIcon(0, image);
}

void QtStatusList::setSubItem(int row, int subItem, const std::string& text) {
    if (subItem < 1 || subItem > 2) throw std::out_of_range("status list sub item");
    item(row).setText(subItem, QString::fromStdString(text));
}

void QtStatusList::ensureVisible(int row) { view().scrollToItem(&item(row)); }

}  // namespace orvo::qtui
