// Runs one step whose failure is skipped silently, so that the next step
// runs: the routines that guard each statement on its own use it.
//
// Only the failures that the system expects are skipped (a Failure or a
// DbError: a refused statement, a file that cannot be opened, a value that
// does not convert). Anything else (std::out_of_range, std::bad_alloc) is a
// programming error or an exhausted machine: it goes on to the caller,
// which fails the whole item instead of passing over a step of it.
#pragma once

#include <utility>

#include "core/db/failure.h"

namespace orvo {

template <class Step>
void guarded(Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const Failure&) {
    }
}

}  // namespace orvo
