// The core's own texts, byte for byte as the user sees them.
#pragma once

namespace orvo::texts {

inline constexpr const char* kCrLf = "\r\n";
inline constexpr const char* kMessageTitle = "Brenmar提示：";

// ShowMessage's detail block.
inline constexpr const char* kSystemError = "系统发生错误!";
inline constexpr const char* kCause = "错误原因:";
inline constexpr const char* kSource = "错误来源:";

// The script runner's Abort/Retry/Ignore prompt.
inline constexpr const char* kScriptErrorHead = "系统提示:有错误发生! ";
inline constexpr const char* kScriptStatements = "升级语句:";
inline constexpr const char* kScriptSyntax = "语法可能有问题，请仔细校正!";
inline constexpr const char* kScriptAbort = "按[放弃(A)键]，系统将退出该部分的基础资料引入引出";
inline constexpr const char* kScriptRetry = "按[重试(R)键]，系统将提示错误信息，继续该部分的基础资料引入引出";
inline constexpr const char* kScriptIgnore =
    "按[忽略(I)键]，系统将忽略错误，并且不再提示错误信息，继续该部分的基础资料引入引出";

// The script runner's transaction around an item's script.
inline constexpr const char* kStatementFailedHead = "系统在执行[";
inline constexpr const char* kStatementFailedTail = "]时发生错误！";
inline constexpr const char* kTransactionEnded = "系统检测到服务器已结束该部分的事务，该部分的基础资料引入引出已中止!";

// The source named by the runtime's own failures (conversions, files).
inline constexpr const char* kRuntimeSource = "OrvoBaseImpExp";

}  // namespace orvo::texts
