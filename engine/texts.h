// The engine's own texts, byte for byte as the user and the target see
// them.
#pragma once

#include <cstdint>

#include "core/texts.h"

namespace orvo::engine::texts {

// Status list.
inline constexpr const char* kTransferring = "稍候，正在传输 ......";
inline constexpr const char* kTransferDone = "传输完毕";
inline constexpr const char* kTransferFailed = "错误发生，传输中止";
// An item committed with something left out: kTransferPartial + the parts,
// joined by "，".
inline constexpr const char* kTransferPartial = "传输完毕，但有遗漏：";
inline constexpr const char* kRowsFailed = " 行未能传入";
inline constexpr const char* kColumnsLeftOut = " 个字段未传入";
inline constexpr const char* kStatementsFailed = " 条语句出错";
inline constexpr const char* kKeysUntrusted = " 个外键未经校验";
inline constexpr const char* kTransferRolledBack = "错误发生，传输中止，已全部回滚，目标数据库未改动";
inline constexpr const char* kTransferRefused = "未传输：传输前已拒绝，目标数据库未改动";
inline constexpr const char* kTransferScripted = "已生成脚本（预演，未执行）";

// An item's counts, or that nothing of it was kept.
inline constexpr const char* kDeleted = "删除 ";
inline constexpr const char* kInserted = "，插入 ";
inline constexpr const char* kSkipped = "，跳过 ";
inline constexpr const char* kFailedRows = "，失败 ";
inline constexpr const char* kNothingKept = "未保留任何改动";
// A dry run's item: what the run would do.
inline constexpr const char* kWouldDelete = "预计删除 ";
inline constexpr const char* kOnlyTargetLost = "，其中仅目标有（将丢失） ";
// The run's summary line.
inline constexpr const char* kSummaryItems = "共 ";
inline constexpr const char* kSummaryDone = " 项：完毕 ";
inline constexpr const char* kSummaryPartial = "，部分 ";
inline constexpr const char* kSummaryRolledBack = "，回滚 ";
inline constexpr const char* kSummaryRefused = "，拒绝 ";
inline constexpr const char* kSummaryTime = "，用时 ";
// Where a run is: kRunItem + x/N + kRunRows + rows + kRunTime + time.
inline constexpr const char* kRunItem = "第 ";
inline constexpr const char* kRunRows = " 项，已写入 ";
inline constexpr const char* kRunTime = " 行，用时 ";

// Why an item rolled back.
inline constexpr const char* kWhyAborted = "用户选择了中止";
inline constexpr const char* kWhyInterrupted = "用户中断了传输";
inline constexpr const char* kWhyLost = "服务器结束了该项目的事务";
inline constexpr const char* kWhyRefused = "提交前的检查未通过";
inline constexpr const char* kWhyNotBegun = "无法开始事务";
inline constexpr const char* kWhyCommitFailed = "提交失败";
inline constexpr const char* kWhyNotRun = "脚本文件无法读取，未执行";
inline constexpr const char* kWhyInternal = "系统内部错误：";

// The proof that a table's copy holds what the source held, before the
// item commits: kProofTable + table + kProofKey + key + (kProofColumn +
// column + kProofSourceHad + value + kProofTargetHas + value, or
// kProofNotInSource, or kProofDiffers); or kProofTable + table +
// kProofRowsMissing + count + kProofRowsMissingEnd. kProofFailed follows.
inline constexpr const char* kProofTable = "表[";
inline constexpr const char* kProofKey = "]的数据核对未通过：关键字 ";
inline constexpr const char* kProofColumn = " 的行，字段 ";
inline constexpr const char* kProofSourceHad = " 在数据库源中为 ";
inline constexpr const char* kProofTargetHas = "，在目标数据库中为 ";
inline constexpr const char* kProofNotInSource = " 的行在数据库源中没有对应的行";
inline constexpr const char* kProofDiffers = " 的行与数据库源中的不同";
inline constexpr const char* kProofRowsMissing = "]的数据核对未通过：目标数据库少了 ";
inline constexpr const char* kProofRowsMissingEnd = " 行";
inline constexpr const char* kProofUnreadable = "]的数据核对未能完成：无法读回目标数据库中该表的数据";
inline constexpr const char* kProofFailed = "\r\n为保护数据，该部分的基础资料引入引出已全部回滚！";
inline constexpr const char* kWhyProof = "数据核对未通过：";

// A foreign key that the script dropped and that is missing before the
// commit: kKeyHead + name + kKeyMissing.
inline constexpr const char* kKeyHead = "外键[";
inline constexpr const char* kKeyMissing = "]未能恢复，为保护数据，该部分的基础资料引入引出已全部回滚！";

// The fixed batches before and after the item loop, each line ended by
// CR LF.
inline constexpr const char* kFixDepartmentAccounts =
    "If Exists (SELECT * FROM sysobjects t1 ,syscolumns t2 where t1.id=t2.id and t1.name='t_Department'  and "
    "t2.Name='FAcctID')\r\n"
    "   Begin\r\n"
    "         Declare @strsql varchar(1000)\r\n"
    "         Select @strsql='Update t_Department Set FAcctID=0 Where FAcctID IS Null'\r\n"
    "         Execute (@strsql)\r\n"
    "   End\r\n";
inline constexpr const char* kResetPartnerStatus =
    "Declare @Status int\r\n"
    "Select @Status=FInterID From t_SubMessage Where FID='ZT01' And FTypeID=310\r\n"
    "Update t_Supplier Set FStatus=@Status\r\n"
    "Update t_Organization Set FStatus=@Status\r\n";

// The two prompts about columns carry a title without the colon.
inline constexpr const char* kColumnTitle = "Brenmar提示";
inline constexpr const char* kSpecialType = "系统检测到该字段类型很特殊，系统不能创建有关字段......";
inline constexpr const char* kMissingColumn1 = "系统检测到数据库源的表[";
inline constexpr const char* kMissingColumn1b = "]中的字段[";
inline constexpr const char* kMissingColumn2 = "在目标数据库中的对应表中并不存在！";
inline constexpr const char* kMissingColumn3 = "按[确定键],系统将在目标数据库的对应表中创建该字段";
inline constexpr const char* kMissingColumn4 = "按[取消键],系统将不创建该字段，但可能会导致该基础资料的有关数据丢失！";

// Failure messages around a statement.
inline constexpr const char* kRunningBatch = "系统在执行";
inline constexpr const char* kFailedAt = "时发生错误！";

// A table that cannot be transferred whole: "表[" + table + "]无法完整传输："
// + the reason + kItemNotRun. Its item does not run at all.
inline constexpr const char* kTableHead = "表[";
inline constexpr const char* kTableNotWhole = "]无法完整传输：";
inline constexpr const char* kItemNotRun = "\r\n该项目未执行，目标数据库保持不变！";
inline constexpr const char* kSourceUnreadable = "无法读取数据库源中该表的数据";
inline constexpr const char* kForeignKeysUnreadable = "无法读取目标数据库中引用该表的外键";
inline constexpr const char* kTargetColumnsUnreadable = "无法读取或创建目标数据库中该表的字段";
inline constexpr const char* kNoColumns = "目标数据库的对应表中没有一个字段能够写入";
inline constexpr const char* kColumnHead = "字段[";
inline constexpr const char* kTypeUnwritable = "]的类型无法准确传输：";
inline constexpr const char* kValueUnwritable = "]的值无法写入脚本";
inline constexpr const char* kGuardUnwritable = "无法写出该表记录的存在性检查";
inline constexpr const char* kScriptUnwritable = "无法写入该项目的脚本文件";
inline constexpr const char* kSourceNewer = "数据库源的版本高于目标数据库";

// A catalogue item refused before anything runs: kRefusedItem + FName +
// kRefusedItemId + FInterID + kRefusedColumn + the column + the fault + the
// column's text + kNothingRun.
inline constexpr const char* kRefusedItem = "基础资料[";
inline constexpr const char* kRefusedItemId = "]（FInterID ";
inline constexpr const char* kRefusedColumn = "）的字段";
inline constexpr const char* kNotTableName = "不是合法的表名：";
inline constexpr const char* kNotColumnName = "不是合法的字段名：";
inline constexpr const char* kNotConditionHead = "不是单一的筛选条件（";
inline constexpr const char* kNotConditionTail = "）：";
inline constexpr const char* kNothingRun = "为保护数据，本次传输未执行任何操作，两个数据库均未改动。";
// Why a filter is not one search condition.
inline constexpr const char* kFaultSeparator = "含有语句分隔符 ;";
inline constexpr const char* kFaultComment = "含有注释";
inline constexpr const char* kFaultControl = "含有换行或控制字符";
inline constexpr const char* kFaultParentheses = "圆括号不配对";
inline constexpr const char* kFaultBrackets = "方括号不配对";
inline constexpr const char* kFaultQuotes = "引号不配对";
inline constexpr const char* kFaultKeyword = "含有语句关键字 ";

// A programming error or an exhausted machine inside an item: "系统内部错误："
// + the error's own text + kInternalErrorTail.
inline constexpr const char* kInternalErrorTail = "\r\n该部分的基础资料引入引出已中止，其改动均未保留。";

// The runtime's failure for a record set that is not there.
inline constexpr std::int32_t kNoObjectNumber = 91;
inline constexpr const char* kNoObject = "对象变量或 With 块变量未设置";

}  // namespace orvo::engine::texts
