// The progress dialog's bar and status list on the command line: one
// progress line per item on standard error (batches done of batches), and
// one line per ended item on standard output with its status text as the
// dialog shows it. One thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/ui/message_service.h"
#include "core/ui/status_list.h"

namespace orvo::host {

class TransferView : public ui::ProgressBar, public ui::StatusList {
public:
    // LIVE redraws the progress line in place (a terminal); otherwise each
    // item's line is written once, when the item ends.
    explicit TransferView(bool live);

    int value() const override { return value_; }
    int maximum() const override { return maximum_; }
    void setValue(int value) override;
    void setMaximum(int maximum) override;

    int addRow() override;
    void setSmallIcon(int row, int icon) override;
    // Sub item 2 set on a row whose icon says the item ended prints the row.
    void setSubItem(int row, int subItem, const std::string& text) override;
    void ensureVisible(int) override {}

    // Ends a progress line drawn in place, so that other output starts on a
    // line of its own.
    void breakLine();

    int failedItems() const { return failed_; }

private:
    struct Row {
        int icon = 0;
        std::string name;
    };

    std::string progressLine() const;
    void draw(bool force);

    bool live_;
    int value_ = 0;
    int maximum_ = 0;
    std::vector<Row> rows_;
    bool lineOpen_ = false;
    int failed_ = 0;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace orvo::host
