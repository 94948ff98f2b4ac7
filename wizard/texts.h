// The wizard's own texts, byte for byte as the user sees them, and the
// names under which it keeps its settings.
#pragma once

namespace orvo::wizard::texts {

inline constexpr const char* kCaption = "Orvo工业版基础资料引入引出----向导";

// The panels' captions, which are kept but not displayed.
inline constexpr const char* kPanelCaptions[6] = {
    "Introduction Screen", "Step 1", "Step 2", "Step 3", "Step 4", "Finished!"};

// cmdNav(0..4): Help, Cancel, Back, Next, Finish.
inline constexpr const char* kNavCaptions[5] = {"帮助", "取消", "<(&B)上一步", "下一步(&N)>", "(&F)完成"};

inline constexpr const char* kIntroduction =
    "     在该向导下，系统将一步步地引导您去实现Orvo工业版不同帐套之间对客户、供应商、职员、部门、仓库、物料、"
    "备注、币别、计量单位、会计科目、辅助信息以及用户自定义资料所有基础资料的引入引出功能，从而使您的工作更高效"
    "、更轻松、更方便！";
inline constexpr const char* kShowIntro = "下次不提示该步骤";

// The wizard refused at load because the component's folder is in use.
inline constexpr const char* kFolderBusy = "另一个基础资料引入引出向导或 orvobaseie 正在使用文件夹 ";
inline constexpr const char* kFolderBusyEnd = "。\r\n请待其传输结束后再打开向导。";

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

// Steps 1 and 2: the refresh button, and the refusal of a database that is
// not an Orvo account database, around the server's and database's names.
inline constexpr const char* kRefresh = "刷新";
inline constexpr const char* kNotOrvoHead = "系统检测到服务器[";
inline constexpr const char* kNotOrvoMiddle = "]上的所选数据库[";
inline constexpr const char* kNotOrvoTail = "]不是Orvo工业版数据库!\r\n请重新选择数据库，再继续.........";

// ckSetInfo(0..2).
inline constexpr const char* kSetInfo[3] = {"显示帮助信息", "执行过程中，给出错误提示", "执行完成后，保存数据库文件"};

// Step 3, the transfer options: lblStep(3), lblStep(10), ckDesObjects,
// ckDesMode(0..1), ckDataTMode, opReplace, opAppend, opVerify. The captions
// of ckDataTMode and opReplace are the core's, as the replace refusal
// quotes them.
inline constexpr const char* kOptionsTitle = "数据流传输选择：";
inline constexpr const char* kOptionsSubtitle = "请正确地选择数据传输的方法方式，以便快速地引入引出基础资料数据";
inline constexpr const char* kDesObjects = "创建目标数据库基础资料的对象（表、触发器、视图等）";
inline constexpr const char* kDesMode[2] = {"首先释放目标数据库的该对象", "包括所有的相关对象"};
inline constexpr const char* kAppendMode = "追加式传输";
inline constexpr const char* kVerifyMode = "校验式传输";

// Step 5, the summary: lblStep(5), the text box's font and the report's
// file name and header lines.
inline constexpr const char* kSummaryIntro =
    "      在该向导的引导下，您已成功的选择了必要的有关参数，请在下列信息框查看一下有关信息，确认无误后， "
    "按“完成”键开始执行Orvo工业版基础资料的引入与引出！";
inline constexpr const char* kSummaryFont = "宋体";
inline constexpr const char* kReportFile = "OrvoReport~.tmp";
inline constexpr const char* kReportSource = "基础资料来源：";
inline constexpr const char* kReportTarget = "基础资料流向：";
inline constexpr const char* kReportItems = "基础资料的引入引出：";
// What the chosen mode does, after the items: kReportMode + the mode's
// caption, then the line of that mode.
inline constexpr const char* kReportMode = "数据传输方式：";
inline constexpr const char* kReplaceDoes =
    "先删除目标数据库中这些项目的全部行（有筛选条件的只删除符合条件的行），再写入数据库源的行；"
    "仅在目标数据库中存在的行将丢失。";
inline constexpr const char* kAppendDoes =
    "只写入目标数据库中尚不存在的行（按关键字判断），目标数据库原有的行保持不变。";
inline constexpr const char* kVerifyDoes =
    "先删除目标数据库中这些项目的全部行（有筛选条件的只删除符合条件的行），"
    "再逐行检查后写入数据库源的行；仅在目标数据库中存在的行将丢失。";
// Finish with no item chosen.
inline constexpr const char* kNoItemChosen = "没有选择任何基础资料项目，请按“上一步”选择要引入引出的项目。";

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
// Steps 1 and 2: the hosts whose SQL Server Browser lists the servers, as
// browseTargetsFromSetting reads them; read only, never written.
inline constexpr const char* kBrowseTargets = "BrowseTargets";
// Seconds that connections wait for a login and for each batch (0: no
// limit); read only, never written.
inline constexpr const char* kLoginTimeout = "LoginTimeout";
inline constexpr const char* kQueryTimeout = "QueryTimeout";
// The row batches sent to the target in one request (1..100000); read
// only, never written; a missing or invalid value leaves the default.
inline constexpr const char* kRowsPerBatch = "RowsPerBatch";
// 0: no proof of each table's copy before an item commits; read only,
// never written.
inline constexpr const char* kProof = "Proof";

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
// The question before an existing file becomes the database file, which
// the run replaces; around the file's name.
inline constexpr const char* kReplaceFileHead = "文件“";
inline constexpr const char* kReplaceFileTail = "”已经存在，传输开始时将被删除并重新写入。\r\n要替换它吗？";
// The tip of a row that a chosen item needs, around the holder's number
// and name.
inline constexpr const char* kRequiredBy = "前置项目：为 ";
inline constexpr const char* kRequiredByEnd = " 所需，随之自动选中";

}  // namespace orvo::wizard::texts

namespace orvo::wizard::texts {

// vaOrvoBase's column headers: tick, state picture, name, kind, FSysFlag.
inline constexpr const char* kGridHeaders[5] = {"选择", "状态", "基础资料名称", "资料类别", "FSysFlag"};

}  // namespace orvo::wizard::texts

// Steps 1 and 2 waiting for a server, and a connection that does not open:
// which side, where, and what to check, below the driver's own text.
namespace orvo::wizard::texts {

inline constexpr const char* kConnectingHead = "正在连接服务器 ";
inline constexpr const char* kConnectingTail = " ……\n服务器没有应答时，可按“取消”停止等待。";
inline constexpr const char* kCancelWait = "取消";
inline constexpr const char* kOpenFailedSide[2] = {"无法连接数据库源", "无法连接目标数据库"};
inline constexpr const char* kOpenFailedServer = "：服务器[";
inline constexpr const char* kOpenFailedDatabase = "]，数据库[";
inline constexpr const char* kOpenFailedCheck =
    "]。\r\n请检查服务器名是否正确、服务器是否在运行，以及用户名和密码是否正确。";
// System databases of every server, never an Orvo account set: left out of
// the database lists.
inline constexpr const char* kSystemDatabases[4] = {"master", "model", "msdb", "tempdb"};

}  // namespace orvo::wizard::texts

// Step 4: the note beside a prerequisite's tick, and the message when the
// user unticks one that a chosen item still needs.
namespace orvo::wizard::texts {

inline constexpr const char* kNeededByNote = "为 ";
inline constexpr const char* kNeededByNoteEnd = " 所需";
inline constexpr const char* kStillNeededHead = "“";
inline constexpr const char* kStillNeededMiddle = "”为已选的“";
inline constexpr const char* kStillNeededTail = "”所需，将随之保持选中。\r\n如不需要它，请先取消“";
inline constexpr const char* kStillNeededEnd = "”。";

}  // namespace orvo::wizard::texts

// Step 4: the question before the catalogue is written into the source,
// around the server's and database's names, and the refusal of Next when
// the user declined it.
namespace orvo::wizard::texts {

inline constexpr const char* kInstallHead = "源服务器[";
inline constexpr const char* kInstallMiddle = "]上的数据库[";
inline constexpr const char* kInstallMissing =
    "]中还没有基础资料目录表 t_SysBaseImpExp。\r\n向导将在该数据库中建立此表，并写入默认的基础资料目录。\r\n";
inline constexpr const char* kInstallOlder =
    "]中的基础资料目录表 t_SysBaseImpExp 是旧的格式。\r\n向导将删除此表，以默认的基础资料目录代替；"
    "以下项目将被替换：\r\n";
inline constexpr const char* kInstallItemIndent = "    ";
inline constexpr const char* kInstallMoreHead = "    ……共 ";
inline constexpr const char* kInstallMoreTail = " 项\r\n";
inline constexpr const char* kInstallQuestion = "\r\n要现在写入源数据库吗？";
inline constexpr const char* kNoCatalogue =
    "没有建立或替换源数据库中的基础资料目录表 t_SysBaseImpExp，因此没有可选的基础资料。\r\n"
    "如要继续，请按“上一步”，再按“下一步”并同意写入；或按“取消”退出向导。";

}  // namespace orvo::wizard::texts

// Cancel or Escape once the user has made choices.
namespace orvo::wizard::texts {

inline constexpr const char* kAskClose = "要退出向导吗？\r\n所做的选择不会执行，两个数据库都不会改动。";

}  // namespace orvo::wizard::texts

// Tips: what each transfer mode deletes and inserts (step 3), and an
// item's tables (step 4).
namespace orvo::wizard::texts {

inline constexpr const char* kReplaceModeTip = "先删除目标表中该基础资料的全部行，再插入来源的全部行";
inline constexpr const char* kAppendModeTip = "不删除目标表中的行，只插入目标表中还没有的来源行";
inline constexpr const char* kVerifyModeTip =
    "先删除目标表中该基础资料的全部行，再插入来源的行，插入前逐行核对是否已经存在";
inline constexpr const char* kTablesTip = "数据表：";
inline constexpr const char* kTablesTipSeparator = "、";

}  // namespace orvo::wizard::texts

// Steps 1 and 2 where no keyring keeps the passwords: the note's head, then
// the reason.
namespace orvo::wizard::texts {

inline constexpr const char* kPasswordNotKept = "密码不会被记住，下次打开向导时需要重新输入：";
inline constexpr const char* kNoKeyring =
    "本机没有可用的密钥环（找不到桌面会话的 D-Bus 总线，无法使用 Secret Service）。";

}  // namespace orvo::wizard::texts
