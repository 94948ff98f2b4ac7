// The catalogue's own texts, byte for byte: the probe, the select, and the
// installation script with its default rows.
#pragma once

#include <array>

namespace orvo::catalogue::texts {

inline constexpr const char* kTableName = "t_SysBaseImpExp";
inline constexpr const char* kScriptFileName = "t_SysBaseImpExp~.tmp";

// Finds the table with its newer column FMasterIdtKey; each line is
// followed by CR LF.
inline constexpr std::array<const char*, 3> kProbeLines = {
    "SELECT * FROM sysobjects t1 ,syscolumns t2 ",
    "where   t1.id=t2.id and t1.name='t_SysBaseImpExp'",
    "        and t2.Name='FMasterIdtKey'",
};

inline constexpr const char* kSelectRows = "Select * From t_SysBaseImpExp Order by FInterID ";
// Reads a catalogue of the older layout before it is replaced.
inline constexpr const char* kSelectOlder = "Select * From t_SysBaseImpExp";

// A catalogue beyond what BaseItems can hold, refused whole: kTooLarge +
// the reason + kNotLoaded.
inline constexpr const char* kTooLarge = "基础资料目录 t_SysBaseImpExp 超出本组件的限制：";
inline constexpr const char* kTooManyRowsHead = "共有 ";
inline constexpr const char* kTooManyRowsTail = " 行，最多只能有 32767 行";
inline constexpr const char* kIdOutOfRangeHead = "FInterID 为 ";
inline constexpr const char* kIdOutOfRangeTail = " 的行超出 -32768 至 32767 的范围";
inline constexpr const char* kNotLoaded = "。为避免传输错误的基础资料，目录未被载入，请先修正该表。";

// The installation script up to the default rows: drop, create, truncate.
inline constexpr std::array<const char*, 26> kScriptHead = {
    "/****** Object:  Table [dbo].[t_SysBaseImpExp]    Script Date: 2000-04-04 14:55:07 ******/",
    "if exists (select * from sysobjects where id = object_id(N't_SysBaseImpExp') and OBJECTPROPERTY(id, "
    "N'IsUserTable') = 1)",
    "drop table [t_SysBaseImpExp]",
    "GO",
    "CREATE TABLE [t_SysBaseImpExp] (",
    "    [FInterID] [int] NOT NULL ,",
    "    [FName] [varchar] (80) NOT NULL ,",
    "    [FMaster] [varchar] (80) NOT NULL ,",
    "    [FMasterAction] [varchar] (255) NULL ,",
    "    [FMasterIdtKey] [varchar] (255) NULL ,",
    "    [FMasterUserKey] [varchar] (255) NULL ,",
    "    [FSlave] [varchar] (80) NULL ,",
    "    [FSlaveAction] [varchar] (255) NULL ,",
    "    [FSlaveIdtKey] [varchar] (80) NULL ,",
    "    [FSlaveUserKey] [varchar] (80) NULL ,",
    "    [FBaseNeed] [varchar] (80) NULL ,",
    "    [FSysFlag] [int] NOT NULL CONSTRAINT [DF__t_SysBase__FSysF__4F537E32] DEFAULT (1),",
    "    CONSTRAINT [PK_t_SysBaseImpExp] PRIMARY KEY  NONCLUSTERED",
    "    (",
    "        [FInterID]",
    "    )  ON [PRIMARY]",
    ") ON [PRIMARY]",
    "GO",
    "/****** Object:  Table t_SysBaseImpExp    Script Date: 2000-04-04 ******/",
    "truncate table t_SysBaseImpExp",
    "GO",
};

// Written before each default row's VALUES line, which a GO line follows.
inline constexpr const char* kInsertHeader =
    "INSERT INTO "
    "t_SysBaseImpExp(FInterID,FName,FMaster,FMasterAction,FMasterIdtKey,FMasterUserKey,FSlave,FSlaveAction,"
    "FSlaveIdtKey,FSlaveUserKey,FBaseNeed,FSysFlag)";
inline constexpr const char* kGo = "GO";

inline constexpr std::array<const char*, 17> kDefaultRows = {
    "VALUES (1,'供应商资料','t_Supplier',' ','FItemID','FNumber','t_Item','FItemClassID=8','FItemID','FNumber',' ',1)",
    "VALUES (2,'客户资料','t_Organization',' ','FItemID','FNumber','t_Item','FItemClassID=1','FItemID','FNumber',' ',"
    "1)",
    "VALUES (3,'仓库资料','t_Stock',' ','FItemID','FNumber','t_Item','FItemClassID=5','FItemID','FNumber',' ',1)",
    "VALUES (4,'物料资料 ','t_ICItem',' ','FItemID','FNumber','t_Item','FItemClassID=4','FItemID','FNumber','8,9',1)",
    "VALUES (5,'BOM单','ICBOM',' ','FInterID','FParentID/FBOMNumber','ICBOMChild,ICBOMCircle,ICBOMGroup',' ',',,"
    "FInterID','FParentID,,FInterID/FNumber','4',1)",
    "VALUES (6,'部门资料','t_Department',' ','FItemID','FNumber','t_Item','FItemClassID=2','FItemID','FNumber','9',1)",
    "VALUES (7,'职员资料 ','t_Emp',' ','FItemID','FNumber','t_Item','FItemClassID=3','FItemID','FNumber',' ',1)",
    "VALUES (8,'计量单位','t_MeasureUnit','FMeasureUnitID>0','FMeasureUnitID','FNumber','t_Item,t_UnitGroup',"
    "'FItemClassID=7,FUnitGroupID>0','FItemID,FUnitGroupID','FNumber,FName/FDefaultUnitID',' ',1)",
    "VALUES (9,'会计科目','t_Account',' ','FAccountID','FNumber',' ',' ',' ',' ','8',1)",
    "VALUES (10,'币别信息','t_Currency','FCurrencyID>1','FCurrencyID','FNumber',' ',' ',' ',' ',' ',1)",
    "VALUES (11,'备注资料 ','t_Exp',' ','FItemID','FNumber','t_Item','FItemClassID=6','FItemID','FNumber',' ',1)",
    "VALUES (12,'辅助资料 ','t_SubMessage',' ','FInterID','FID','t_Settle,t_SetDL',' ','FItemID,FItemID','FNumber,"
    "FID/FName',' ',1)",
    "VALUES (13,'公司机构管理','t_ComInfo',' ','FItemID','FID',' ',' ',' ',' ',' ',1)",
    "VALUES (14,'供应商供货信息','t_SupplyEntry',' ','FEntryID','FSupID/FItemID',' ',' ',' ',' ','1,4,10',1)",
    "VALUES (15,'库存查询','ICInventory',' ',' ','FItemID/FBatchNo/FStockID',' ',' ',' ',' ','3,4',1)",
    "VALUES (16,'价格资料 ','t_Price',' ','FInterID','FItemID/fsubtypeid',' ',' ',' ',' ','4,12',1)",
    "VALUES (17,'折扣资料','t_DisCount',' ','FInterID','FCustomerID/FItemID',' ',' ',' ',' ','2,4',1)",
};

// The script's commented-out last row: no GO line follows, so it never runs.
inline constexpr std::array<const char*, 3> kScriptTail = {
    "--INSERT INTO "
    "t_SysBaseImpExp(FInterID,FName,FMaster,FMasterAction,FMasterIdtKey,FMasterUserKey,FSlave,FSlaveAction,"
    "FSlaveIdtKey,FSlaveUserKey,FBaseNeed,FSysFlag)",
    "--VALUES (18,'运输单位资料','t_TransPort ',' ',' ',' ',' ',' ',' ',' ',' ',0)",
    "--GO",
};

}  // namespace orvo::catalogue::texts
