// The Qt side's own texts: the message boxes' button captions as a Chinese
// system shows them, with their access keys. Abort reads as the prompts that
// offer it name it ("按[放弃(A)键]"), not as Qt's own translation.
#pragma once

namespace orvo::qtui::texts {

inline constexpr const char* kOk = "确定";
inline constexpr const char* kCancel = "取消";
inline constexpr const char* kAbort = "放弃(&A)";
inline constexpr const char* kRetry = "重试(&R)";
inline constexpr const char* kIgnore = "忽略(&I)";
inline constexpr const char* kYes = "是(&Y)";
inline constexpr const char* kNo = "否(&N)";

}  // namespace orvo::qtui::texts
