// The failure of a step that was handed no record set (its query failed).
#pragma once

#include "core/db/failure.h"
#include "core/texts.h"
#include "engine/texts.h"

namespace orvo::engine {

inline Failure noRecordset() {
    return Failure(engine::texts::kNoObjectNumber, engine::texts::kNoObject, orvo::texts::kRuntimeSource);
}

}  // namespace orvo::engine
