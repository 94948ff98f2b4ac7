// The engine's own texts, byte for byte as the user and the target see
// them.
#pragma once

#include <cstdint>

namespace orvo::engine_texts {

// Status list.
inline constexpr const char* kTransferring = "稍候，正在传输 ......";
inline constexpr const char* kTransferDone = "传输完毕";
inline constexpr const char* kTransferFailed = "错误发生，传输中止";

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

// A table none of whose columns can be written to the target: shown after
// kMissingColumn1 and the table's name.
inline constexpr const char* kNoColumns = "]中没有一个字段能够写入目标数据库，该表的数据将不被传输！";

// The runtime's failure for a whole number beyond its range.
inline constexpr std::int32_t kOverflowNumber = 6;
inline constexpr const char* kOverflow = "溢出";

// The runtime's failure for a record set that is not there.
inline constexpr std::int32_t kNoObjectNumber = 91;
inline constexpr const char* kNoObject = "对象变量或 With 块变量未设置";

}  // namespace orvo::engine_texts
