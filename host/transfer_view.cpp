/*
 * Turns the run observer's callbacks into console output: a progress line on standard error and,
 * per item, a result line on standard output plus a reason line on standard error when there is
 * one. In live mode draw rewrites that line in place after a carriage return, no more than once
 * per redraw interval unless forced, and lineOpen_ records that the cursor still sits on it.
 * breakLine must run before any other output so that output starts on a fresh line. Counts are
 * reset by itemStarted, the bar's total is set by itemScripted, and the bar is read out by
 * itemEnded.
 */
#include "host/transfer_view.h"

#include <algorithm>

#include "engine/outcome_text.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::chrono::milliseconds spent(engine::Clock::time_point from, engine::Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

}  // namespace

TransferView::TransferView(bool live) : live_(live) {}

// The source row count is ignored, because each bar's total comes from itemScripted for its own
// item.
void TransferView::runStarted(int items, std::int64_t) { items_ = items; }

// The counts are reset so that a bar drawn before itemScripted shows 0/0 and no filled cells.
void TransferView::itemStarted(int position, const std::string& name) {
    position_ = position;
    name_ = name;
    done_ = 0;
    total_ = 0;
}

// The bar appears once the item's script is written, with the rows it
// holds as its fixed total.
void TransferView::itemScripted(std::int64_t rows) {
    total_ = rows;
    draw(true);
}

void TransferView::itemRows(std::int64_t done) {
    done_ = done;
    // This draw is not forced, so a burst of row updates produces at most one redraw per interval.
    draw(false);
}

void TransferView::itemEnded(const engine::ItemOutcome& outcome) {
    // The forced draw shows the final count before the line is broken.
    draw(true);
    // Without live mode draw writes nothing, so the whole progress line appears only here, once.
    if (!live_) err(progressLine() + "\n");
    breakLine();
    out(outcome.name + "\t" + engine::statusText(outcome) + "\t" + engine::countsText(outcome) + "\t" +
        engine::durationText(spent(outcome.started, outcome.ended)) + "\n");
    if (!outcome.reason.empty()) err(outcome.name + texts::kReasonHead + outcome.reason + "\n");
    name_.clear();
}

void TransferView::runEnded(const engine::RunOutcome& outcome) {
    breakLine();
    out(engine::summaryText(outcome) + "\n");
}

void TransferView::breakLine() {
    if (!lineOpen_) return;
    err("\n");
    lineOpen_ = false;
}

// "[x/N] name [#####.....] done/all 行".
std::string TransferView::progressLine() const {
    // The shown count is clamped to the total, so a zero total shows 0. For done 45 of 120: filled
    // = 45*30/120 = 11 (integer division), giving 11 '#' and 19 '.'.
    const std::int64_t shown = std::clamp<std::int64_t>(done_, 0, total_);
    const int filled = total_ > 0 ? static_cast<int>(shown * kBarWidth / total_) : 0;
    return "[" + std::to_string(position_) + "/" + std::to_string(items_) + "] " + name_ + " [" +
           std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " + std::to_string(shown) + "/" +
           std::to_string(total_) + texts::kRowsUnit;
}

// Redraws the line in place at most every kRedrawInterval, unless FORCE.
void TransferView::draw(bool force) {
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    // When no line is open, the first draw always goes through.
    if (!force && lineOpen_ && now - lastDrawn_ < kRedrawInterval) return;
    lastDrawn_ = now;
    // The ANSI erase-to-end-of-line sequence removes what is left of an earlier, longer line.
    err("\r" + progressLine() + "\x1b[K");
    lineOpen_ = true;
}

}  // namespace orvo::host
