// The progress dialog's bar and status list on the command line: while an
// item's script runs, one progress line on standard error (rows done of
// the rows the item's script holds); when an item ends, one line on
// standard output with its name, its status as the dialog shows it, its
// counts and its time; when the run ends, one summary line. One thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/run_observer.h"

namespace orvo::host {

class TransferView : public engine::RunObserver {
public:
    // LIVE redraws the progress line in place (a terminal); otherwise each
    // item's progress line is written once, when the item ends.
    explicit TransferView(bool live);

    void runStarted(int items, std::int64_t sourceRows) override;
    void itemStarted(int position, const std::string& name) override;
    void itemScripted(std::int64_t rows) override;
    void itemRows(std::int64_t done) override;
    void itemEnded(const engine::ItemOutcome& outcome) override;
    void runEnded(const engine::RunOutcome& outcome) override;

    // Ends a progress line drawn in place, so that other output starts on a
    // line of its own.
    void breakLine();

    // The name of the item under way; empty between items.
    const std::string& current() const { return name_; }

private:
    std::string progressLine() const;
    void draw(bool force);

    bool live_;
    int items_ = 0;
    int position_ = 0;
    std::string name_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    bool lineOpen_ = false;
    std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace orvo::host
