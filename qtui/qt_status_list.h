// The transfer's status list over a QTreeWidget in details view: the small
// image in column 0, the item's name in column 1, its status in column 2.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include "core/ui/status_list.h"

namespace orvo::qtui {

// Rows are the view's top-level items, counted from 0. The view is not
// owned; once it is gone, every call throws. A row, icon or sub item that
// does not exist throws std::out_of_range (the engine guards each call).
// GUI thread only.
class QtStatusList : public ui::StatusList {
public:
    explicit QtStatusList(QTreeWidget* view);

    int addRow() override;
    // ICON indexes the image list (smallImage).
    void setSmallIcon(int row, int icon) override;
    // Sub item 1 or 2, shown in the column of that number.
    void setSubItem(int row, int subItem, const std::string& text) override;
    void ensureVisible(int row) override;

private:
    QTreeWidget& view() const;
    QTreeWidgetItem& item(int row) const;

    QPointer<QTreeWidget> view_;
};

}  // namespace orvo::qtui
