// The core's own texts, byte for byte as the user sees them.
#pragma once

namespace orvo::texts {

inline constexpr const char* kCrLf = "\r\n";
inline constexpr const char* kMessageTitle = "Brenmar提示：";

// A programming error or an exhausted machine: kInternalError + the error's
// own text, then what it cost (kInternalAction for a form's action).
inline constexpr const char* kInternalError = "系统内部错误：";
inline constexpr const char* kInternalAction = "\r\n该操作未能完成。";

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
// A failed batch that ended the transaction: the server rolled it back
// (SQL Server does so on a conversion error even with XACT_ABORT OFF).
inline constexpr const char* kTransactionRolledBack =
    "系统检测到服务器已结束该部分的事务：该部分已执行的全部语句均已回滚，其数据一条也未保留。该部分的基础资料引入引出已"
    "中止!";

// The transfer-options step's refusals, shared by the wizard and the command
// line: the version message of Next and the replace refusal, around the
// servers' and databases' names.
inline constexpr const char* kVersionSource = "数据库源";
inline constexpr const char* kVersionHigher = "的版本>(高于)";
inline constexpr const char* kVersionLower = "的版本<(低于)";
inline constexpr const char* kVersionTarget = "目标数据库\"";
inline constexpr const char* kVersionTargetTail = "的版本";
inline constexpr const char* kVersionRefusedNext = "因此系统不能引入引出基础资料的数据，请重新选择同级版本的数据库";
// The last line of the version message when the data transfer mode is ticked.
inline constexpr const char* kVersionRefusedMode = "因此系统不能传输数据";
inline constexpr const char* kReplaceInUse = "Orvo工业版的业务部分在目标数据库";
inline constexpr const char* kReplaceInUseTail = "已经启用";
inline constexpr const char* kReplaceRefused = "因此用户不能选择";
inline constexpr const char* kDataTransferMode = "数据传输方式";  // caption of ckDataTMode
inline constexpr const char* kReplaceMode = "覆盖式传输";         // caption of opReplace

// Server enumeration over the SQL Server Browser: the failing component and
// the descriptions of its failures, around a host's name and the system's
// own reason.
inline constexpr const char* kEnumerationSource = "OrvoBaseImpExp.ServerEnumeration";
inline constexpr const char* kBrowseSocketFailed = "无法使用UDP套接字：";
inline constexpr const char* kBrowseSendFailedHead = "无法向服务器[";
inline constexpr const char* kBrowseSendFailedTail = "]的SQL Server Browser发送请求：";
inline constexpr const char* kBrowseHostUnknownHead = "无法解析服务器名称[";
inline constexpr const char* kBrowseHostUnknownTail = "]：";
inline constexpr const char* kBrowseTargetInvalidHead = "服务器浏览目标[";
inline constexpr const char* kBrowseTargetInvalidTail = "]无效";

// The source named by the runtime's own failures (conversions, files).
inline constexpr const char* kRuntimeSource = "OrvoBaseImpExp";

}  // namespace orvo::texts
