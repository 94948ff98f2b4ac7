// The number of the Failure that STEP throws, 0 when it throws none.
#pragma once

#include <functional>

#include "core/db/failure.h"

namespace orvo::test {

inline int failureNumber(const std::function<void()>& step) {
    try {
        step();
    } catch (const Failure& f) {
        return f.number();
    }
    return 0;
}

}  // namespace orvo::test
