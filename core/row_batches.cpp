#include "core/row_batches.h"

#include <array>
#include <charconv>

namespace orvo {
namespace {

constexpr std::string_view kGuard = "If not Exists(Select * From ";
constexpr std::string_view kInsert = "Insert into ";
constexpr std::string_view kValues = "VALUES (";

bool framed(std::string_view line, std::string_view head) { return line.starts_with(head) && line.ends_with(')'); }

}  // namespace

std::string_view RowBatchShape(std::string_view batch) {
    std::array<std::string_view, 3> lines;
    std::size_t count = 0;
    while (!batch.empty()) {
        const std::size_t end = batch.find("\r\n");
        const std::string_view line = batch.substr(0, end);
        batch.remove_prefix(end == std::string_view::npos ? batch.size() : end + 2);
        if (line.empty()) continue;
        if (count == lines.size()) return {};
        lines[count++] = line;
    }
    const bool guarded = count == 3;
    if (count < 2 || (guarded && !framed(lines[0], kGuard))) return {};
    const std::string_view insert = lines[guarded ? 1 : 0];
    if (!framed(insert, kInsert) || !framed(lines[guarded ? 2 : 1], kValues)) return {};
    return insert;
}

std::optional<int> ParseRowsPerBatch(std::string_view text) {
    int rows = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rows);
    if (error != std::errc() || end != text.data() + text.size() || rows < 1 || rows > kMaxRowsPerBatch)
        return std::nullopt;
    return rows;
}

}  // namespace orvo
