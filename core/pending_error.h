// The failure that the calling routine has caught and is handling, shown
// by ShowMessage and by the script runner's prompt.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/failure.h"

namespace orvo {

struct PendingError {
    std::int32_t number = 0;  // 0: none
    std::string description;
    std::string source;

    bool isSet() const { return number != 0; }
    void set(const Failure& failure) {
        number = failure.number();
        description = failure.description();
        source = failure.source();
    }
    void clear() { *this = PendingError{}; }
};

}  // namespace orvo
