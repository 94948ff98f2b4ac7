// Row batches: what the engine writes for one source row of a table (an
// optional "If not Exists" guard and one INSERT), told apart from every
// other batch of an item script by their structure.
#pragma once

#include <optional>
#include <string_view>

namespace orvo {

// The INSERT's first line ("Insert into T(columns)") when BATCH, as the
// script runner gathers it (lines ended by CR LF), is a row batch; empty
// otherwise. A row batch has, apart from empty lines, exactly an optional
// line "If not Exists(Select * From ...", a line "Insert into ...)" and a
// line "VALUES (...)". Values never hold a line break, so no value can make
// another batch look like one. Row batches of the same shape insert into
// the same table the same columns.
std::string_view RowBatchShape(std::string_view batch);

// The group size that TEXT sets (a setting, an option's value): a whole
// number from 1 to kMaxRowsPerBatch in decimal digits; nothing otherwise.
inline constexpr int kMaxRowsPerBatch = 100000;
std::optional<int> ParseRowsPerBatch(std::string_view text);

}  // namespace orvo
