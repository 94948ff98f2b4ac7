// The literal writer behind OrvoBIEAction::RenderValue, for callers that
// build long texts and want no temporary string per value.
#pragma once

#include <string>

#include "core/db/recordset.h"

namespace orvo::engine {

// Appends the literal of FIELD's current value to OUT (nothing when the
// value cannot be read or converted). Never throws but for memory.
void appendLiteral(std::string& out, const db::Field& field);

// The kinds whose values are compared by "=" in a guard without a
// conversion error or a lost digit.
bool isComparableKind(int type);

}  // namespace orvo::engine
