// The user's request to stop a run (Ctrl-C on the command line): set from a
// signal handler, read between the steps of a run, which then rolls back
// what it holds open and stops.
#pragma once

namespace orvo {

// Async-signal-safe: only stores a flag.
void requestStop() noexcept;
bool stopRequested() noexcept;
void clearStopRequest() noexcept;

}  // namespace orvo
