// Runs one step whose failure is skipped silently, so that the next step
// runs: the routines that guard each statement on its own use it.
#pragma once

#include <exception>
#include <utility>

namespace orvo {

template <class Step> void guarded(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
    } catch (const std::exception&) {
    }
}

}  // namespace orvo
