// An action run when its scope ends, however it ends: what a statement,
// trigger or nested batch changed for its own duration is put back even
// when it throws.
#pragma once

#include <utility>

namespace orvo::sandbox::sql {

template <class Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace orvo::sandbox::sql
