// The literal writer behind OrvoBIEAction::RenderValue, for callers that
// build long texts and want no temporary string per value.
#pragma once

#include <string>

#include "core/db/recordset.h"

namespace orvo::engine {

// Appends the literal of FIELD's current value to OUT; false, with nothing
// appended, when the value cannot be read or converted or its kind cannot
// be written (isWritableKind). Never throws but for memory.
bool appendLiteral(std::string& out, const db::Field& field);

// Whether values of FIELD's kind can be written so that they arrive
// exactly. A table with a column of another kind cannot be transferred.
bool isWritableKind(const db::Field& field);

// The name of a kind that isWritableKind refuses, for the message:
// "sql_variant" for the kind that the data-access layer gives such a
// column, otherwise the kind's code.
std::string kindName(int type);

// A timestamp column: the target makes its own values, so it is left out
// of every statement.
bool isLeftOut(const db::Field& field);

// The kinds whose values are compared by "=" in a guard without a
// conversion error or a lost digit.
bool isComparableKind(int type);

}  // namespace orvo::engine
