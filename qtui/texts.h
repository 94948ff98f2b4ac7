// The Qt side's own texts: the message boxes' button captions as a Chinese
// system shows them, with their access keys.
#pragma once

namespace orvo::qtui::texts {

inline constexpr const char* kOk = "确定";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kAbort = "中止(&A)";
inline constexpr const char* kRetry = "重试(&R)";
inline constexpr const char* kIgnore = "忽略(&I)";
inline constexpr const char* kYes = "是(&Y)";
inline constexpr const char* kNo = "否(&N)";

}  // namespace orvo::qtui::texts
