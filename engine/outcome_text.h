// An outcome in the user's words: the status text of an item, as the
// status list, the command line and the run report show it.
#pragma once

#include <chrono>
#include <string>

#include "engine/item_outcome.h"

namespace orvo::engine {

// "传输完毕" for an item done whole; what was left out for a partial one;
// the rolled-back, refused or dry-run text otherwise.
std::string statusText(const ItemOutcome& item);

// "删除 D，插入 I，跳过 S，失败 F" of a committed item's tables; for an item
// that did not commit, that nothing of it was kept.
std::string countsText(const ItemOutcome& item);

// "共 N 项：完毕 a，部分 b，回滚 c，拒绝 d，用时 …"; a dry run's scripted
// items count as done.
std::string summaryText(const RunOutcome& run);

// "第 x/N 项，已写入 R 行，用时 …": where a run is.
std::string progressText(int position, int items, std::int64_t rows, std::chrono::milliseconds elapsed);

// A duration as the user reads it: "0.4 秒", "12 秒", "3 分 05 秒",
// "1 小时 02 分 05 秒".
std::string durationText(std::chrono::milliseconds duration);

}  // namespace orvo::engine
