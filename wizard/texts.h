// The wizard's own texts, byte for byte as the user sees them, and the
// names under which it keeps its settings.
#pragma once

namespace orvo::wizard::texts {

inline constexpr const char* kCaption = "Orvo工业版基础资料引入引出----向导";

// The panels' captions, which are kept but not displayed.
inline constexpr const char* kPanelCaptions[6] = {"Introduction Screen", "Step 1", "Step 2",
                                                  "Step 3",              "Step 4", "Finished!"};

// cmdNav(0..4): Help, Cancel, Back, Next, Finish.
inline constexpr const char* kNavCaptions[5] = {"帮助", "取消", "<(&B)上一步", "下一步(&N)>", "(&F)完成"};

inline constexpr const char* kIntroduction =
    "     在该向导下，系统将一步步地引导您去实现Orvo工业版不同帐套之间对客户、供应商、职员、部门、仓库、物料、"
    "备注、币别、计量单位、会计科目、辅助信息以及用户自定义资料所有基础资料的引入引出功能，从而使您的工作更高效"
    "、更轻松、更方便！";
inline constexpr const char* kShowIntro = "下次不提示该步骤";

// The connection steps' titles per side (lblStep(4) / lblStep(6), then
// lblStep(8) / lblStep(9)) and the labels of their boxes.
inline constexpr const char* kSideTitle[2] = {"数据流来源选择：", "数据流目标选择："};
inline constexpr const char* kSideSubtitle[2] = {"请标明引出的数据流而需要设置的来源服务器、数据库、用户名和密码",
                                                 "请标明引入的数据流而需要设置的目标服务器、数据库、用户名和密码"};
inline constexpr const char* kDbTypeLabel = "数据库类型：";
inline constexpr const char* kServerLabel = "服务器：";
inline constexpr const char* kDatabaseLabel = "数据库：";
inline constexpr const char* kUserLabel = "用户名：";
inline constexpr const char* kPasswordLabel = "密  码：";

// The connection steps' boxes as a first run shows them. The server boxes
// name the local machine in the form the driver accepts on every platform.
inline constexpr const char* kDbType = "Microsofe OLE DB SQL Server 7.0";
inline constexpr const char* kDefaultServer = "127.0.0.1";
inline constexpr const char* kDefaultSourceDatabase = "OrvoSource";
inline constexpr const char* kDefaultTargetDatabase = "SqlNew";
inline constexpr const char* kDefaultUser = "sa";

// ckSetInfo(0..2).
inline constexpr const char* kSetInfo[3] = {"显示帮助信息", "执行过程中，给出错误提示", "执行完成后，保存数据库文件"};

}  // namespace orvo::wizard::texts

namespace orvo::wizard::keys {

inline constexpr const char* kOrganisation = "OrvoBaseIE";
inline constexpr const char* kApplication = "OrvoBaseIE";
inline constexpr const char* kGroup = "OrvoBaseImpExp";

inline constexpr const char* kIntroductionScreen = "IntroductionScreen";
inline constexpr const char* kShowIntroValue = "ShowIntro";
// Per side (0 source, 1 target): server, database, user, password.
inline constexpr const char* kServer[2] = {"SServer", "DServer"};
inline constexpr const char* kDatabase[2] = {"SDatabase", "DDatabase"};
inline constexpr const char* kUser[2] = {"SUser", "DUser"};
inline constexpr const char* kPassword[2] = {"SPW", "DPW"};
// ckSetInfo(0..2).
inline constexpr const char* kSetInfo[3] = {"ShowHelp", "ShowErr", "SaveDBFill"};

}  // namespace orvo::wizard::keys

// Step 4, the choice of catalogue items.
namespace orvo::wizard::texts {

inline constexpr const char* kCatalogueTitle = "基础资料对象选择：";
inline constexpr const char* kCatalogueSubtitle = "请选择需要引入引出的基础资料对象，并设置有关操作参数";
inline constexpr const char* kCatalogueTabs[2] = {"通常", "设置"};
inline constexpr const char* kAllBase = "所有基础资料";
inline constexpr const char* kSysBase = "Orvo工业版系统基础资料";
inline constexpr const char* kUserBase = "用户自定义的基础资料";
// Column 4 of the grid by FSysFlag: non-zero, zero.
inline constexpr const char* kSystemKind = "Orvo系统资料";
inline constexpr const char* kUserKind = "用户自定义资料";
inline constexpr const char* kDBFileLabel = "数据库文件：";
inline constexpr const char* kDBFileName = "OrvoBaseIE.Sql";
// The file dialog's filter as pairs of description and pattern.
inline constexpr const char* kDBFileFilter = "MS SQL7.0 文件(*.Sql)|*.Sql|所有文件(*.*)|*.*";
// The failure of a catalogue that could not be opened, as the runtime words
// the use of an object that is not there.
inline constexpr const char* kNoObject = "对象变量或 With 块变量未设置";

}  // namespace orvo::wizard::texts

namespace orvo::wizard::texts {

// vaOrvoBase's column headers: tick, state picture, name, kind, FSysFlag.
inline constexpr const char* kGridHeaders[5] = {"选择", "状态", "基础资料名称", "资料类别", "FSysFlag"};

}  // namespace orvo::wizard::texts
