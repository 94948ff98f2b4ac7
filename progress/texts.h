// The progress dialog's texts, byte for byte as the user sees them.
#pragma once

namespace orvo::progress::texts {

inline constexpr const char* kCaption = "Orvo系统8.0基础资料引入引出----向导";
inline constexpr const char* kSourceLabel = "数据库源：";
inline constexpr const char* kTargetLabel = "目标数据库：";
inline constexpr const char* kNameColumn = "基础资料名称";
inline constexpr const char* kStateColumn = "传输状态";
inline constexpr const char* kOk = "确定";
inline constexpr const char* kOpenReport = "查看报告";
// Where the run's files went, once it has ended.
inline constexpr const char* kReportAt = "运行报告：";
inline constexpr const char* kArchiveAt = "　脚本存档：";
inline constexpr const char* kNoReport = "运行报告未能写入：";

// The clip beside the component's library.
inline constexpr const char* kClipFile = "DbsCopy.avi";

// The fonts of the designed form: the form's own, and that of the labels
// and the button (a Chinese font, whatever fontconfig substitutes).
inline constexpr const char* kFormFont = "Tahoma";
inline constexpr double kFormFontPoints = 8.25;
inline constexpr const char* kChineseFont = "宋体";
inline constexpr double kChineseFontPoints = 9;

}  // namespace orvo::progress::texts
