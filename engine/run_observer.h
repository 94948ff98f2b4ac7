// What a view of a run (the progress dialog, the command line) hears from
// the engine beside the status list: where the run is, in items and rows,
// and each item's outcome as it ends. Every call comes on the run's thread
// and must not throw.
#pragma once

#include <cstdint>
#include <string>

#include "engine/item_outcome.h"

namespace orvo::engine {

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // ITEMS items are selected; SOURCEROWS: the source rows they hold, as
    // counted before the run (0 when unknown).
    virtual void runStarted(int items, std::int64_t sourceRows) = 0;
    // Item POSITION (1..items) begins.
    virtual void itemStarted(int position, const std::string& name) = 0;
    // The item's script is written: ROWS row batches will run.
    virtual void itemScripted(std::int64_t rows) = 0;
    // DONE row batches of the current item have run.
    virtual void itemRows(std::int64_t done) = 0;
    virtual void itemEnded(const ItemOutcome& outcome) = 0;
    virtual void runEnded(const RunOutcome& outcome) = 0;
};

}  // namespace orvo::engine
