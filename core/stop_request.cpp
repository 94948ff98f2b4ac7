#include "core/stop_request.h"

#include <atomic>

namespace orvo {
namespace {

// Lock-free, so that a signal handler may store it.
std::atomic<bool> stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void requestStop() noexcept { stop.store(true, std::memory_order_relaxed); }
bool stopRequested() noexcept { return stop.load(std::memory_order_relaxed); }
void clearStopRequest() noexcept { stop.store(false, std::memory_order_relaxed); }

}  // namespace orvo
