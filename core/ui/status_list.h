// The transfer's status list: one row per catalogue item, with a small
// icon and two texts. The progress dialog implements it with a list view;
// the command line and the tests keep the rows in memory.
#pragma once

#include <string>
#include <vector>

namespace orvo::ui {

// The small images of the status list, by their index in the image list.
namespace icon {
constexpr int ExecIng = 1, ExecOK = 2, ExecFail = 3;
}

class StatusList {
public:
    virtual ~StatusList() = default;
    // Adds a row at the end, every column empty and no icon; returns its
    // index (from 0).
    virtual int addRow() = 0;
    virtual void setSmallIcon(int row, int icon) = 0;
    // Sub item 1 is the item's name, sub item 2 its status text.
    virtual void setSubItem(int row, int subItem, const std::string& text) = 0;
    virtual void ensureVisible(int row) = 0;
};

// A status list held in memory: what the command line prints and the tests
// read.
class MemoryStatusList : public StatusList {
public:
    struct Row {
        int icon = 0;
        std::string name;
        std::string status;
    };

    int addRow() override {
        rows_.emplace_back();
        return static_cast<int>(rows_.size()) - 1;
    }
    void setSmallIcon(int row, int icon) override { rows_.at(static_cast<std::size_t>(row)).icon = icon; }
    void setSubItem(int row, int subItem, const std::string& text) override {
        Row& target = rows_.at(static_cast<std::size_t>(row));
        (subItem == 1 ? target.name : target.status) = text;
    }
    void ensureVisible(int row) override { lastVisible_ = row; }

    const std::vector<Row>& rows() const { return rows_; }
    int lastVisible() const { return lastVisible_; }

private:
    std::vector<Row> rows_;
    int lastVisible_ = -1;
};

}  // namespace orvo::ui
