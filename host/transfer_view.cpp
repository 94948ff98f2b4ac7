#include "host/transfer_view.h"

#include <algorithm>

#include "host/console.h"

namespace orvo::host {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

TransferView::TransferView(bool live) : live_(live) {}

void TransferView::setValue(int value) {
    value_ = value;
    draw(false);
}

void TransferView::setMaximum(int maximum) {
    maximum_ = maximum;
    draw(false);
}

int TransferView::addRow() {
    rows_.emplace_back();
    return static_cast<int>(rows_.size()) - 1;
}

void TransferView::setSmallIcon(int row, int icon) { rows_.at(static_cast<std::size_t>(row)).icon = icon; }

void TransferView::setSubItem(int row, int subItem, const std::string& text) {
    Row& target = rows_.at(static_cast<std::size_t>(row));
    if (subItem == 1) {
        target.name = text;
        return;
    }
    if (target.icon != ui::icon::ExecOK && target.icon != ui::icon::ExecFail) return;
    if (target.icon == ui::icon::ExecFail) ++failed_;
    draw(true);
    if (!live_) err(progressLine() + "\n");
    breakLine();
    out(target.name + "\t" + text + "\n");
}

void TransferView::breakLine() {
    if (!lineOpen_) return;
    err("\n");
    lineOpen_ = false;
}

// "name [#####.....] done/all"; the name is that of the last row added.
std::string TransferView::progressLine() const {
    const int filled = maximum_ > 0 ? std::clamp(value_, 0, maximum_) * kBarWidth / maximum_ : 0;
    std::string line = rows_.empty() ? std::string() : rows_.back().name + " ";
    line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " + std::to_string(value_) + "/" +
            std::to_string(maximum_);
    return line;
}

// Redraws the line in place at most every kRedrawInterval, unless FORCE.
void TransferView::draw(bool force) {
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && lineOpen_ && now - lastDrawn_ < kRedrawInterval) return;
    lastDrawn_ = now;
    err("\r" + progressLine() + "\x1b[K");
    lineOpen_ = true;
}

}  // namespace orvo::host
