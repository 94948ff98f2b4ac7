// The command line's own texts. The component's texts (status rows,
// messages, refusals) come from the subsystems that own them. Option names,
// their values and the example connection string stay as typed.
#pragma once

namespace orvo::host::texts {

inline constexpr const char* kUsage =
    "用法：orvobaseie transfer (--source CN | --source-env VAR) (--target CN | --target-env VAR)\n"
    "                         (--items LIST | --all | --system | --user)\n"
    "                         [--mode replace|append|verify] [--archive FILE] [--keep-archive]\n"
    "                         [--on-error abort|retry|ignore|ask] [--add-missing-columns yes|no|ask]\n"
    "                         [--dry-run] [--rows-per-batch N] [--report FILE] [--no-proof]\n"
    "                         [--login-timeout SECONDS] [--query-timeout SECONDS]\n"
    "      orvobaseie catalogue (--source CN | --source-env VAR) [--login-timeout SECONDS] [--query-timeout SECONDS]\n"
    "      orvobaseie compare (--source CN | --source-env VAR) (--target CN | --target-env VAR)\n"
    "                         (--items LIST | --all | --system | --user) [--report FILE]\n"
    "                         [--login-timeout SECONDS] [--query-timeout SECONDS]\n"
    "      orvobaseie [(--source CN | --source-env VAR) (--target CN | --target-env VAR)]\n"
    "      orvobaseie --version\n"
    "\n"
    "不带命令时打开向导（需要图形显示）；给出源与目标时，向导连接两者后从传输选项开始。\n"
    "CN 为连接字符串，例如 \"Driver={SQL Server};Server=HOST,PORT;Database=DB;Uid=USER;Pwd=PASSWORD\"。\n"
    "命令行中的密码可被本机其他用户看到（如通过 ps）。--source-env VAR 与 --target-env VAR 从环境变量 VAR\n"
    "读取连接字符串；--source - 与 --target - 从标准输入读取，每行一个，两者都从标准输入读取时先源后目标。\n"
    "LIST 为基础资料项目的编号或名称，以逗号分隔；它们所需的前置项目会自动加入。\n"
    "--mode 默认为 replace。标准输入为终端时，--on-error 与 --add-missing-columns 默认为 ask，\n"
    "否则（包括从标准输入读取连接字符串时）分别默认为 abort 与 no。\n"
    "--dry-run 写出并保留将要执行的脚本存档，不改动任何数据库。\n"
    "--login-timeout 为等待服务器登录的秒数（默认 30），--query-timeout 为等待每个批处理的秒数（默认 600），\n"
    "0 表示不限；超时的批处理使其项目失败并回滚。\n"
    "--rows-per-batch N 将连续的至多 N 行数据的插入语句合为一次请求发送（默认 200，1 为每行单独发送），\n"
    "结果与逐行发送相同。\n"
    "每次传输（包括试运行）都在状态文件夹中留下一份运行报告（HTML 与 JSON 各一份，保留最近 50 次）；\n"
    "--report FILE 另将 JSON 报告写到 FILE，FILE 为 - 时写到标准输出（此时标准输出不含其他内容）。\n"
    "覆盖与校验方式下，每个项目提交前读回目标表的数据，核对它与数据库源写出的行完全相同，\n"
    "不同则该项目全部回滚并指出表、关键字与字段；--no-proof 跳过这一核对。\n"
    "按 Ctrl-C 中止传输：正在传输的项目全部回滚，其后的项目不再执行；再按一次立即退出。\n"
    "compare 只读地按关键字比较两个数据库中所选项目的各表：仅源有、仅目标有、不同与相同的行数；\n"
    "两边相同时退出状态为 0，否则为 1。\n"
    "退出状态：0 全部项目完整传输，没有任何遗漏；1 有项目未能完整传输（有行、字段或语句未传入，\n"
    "已回滚，或被拒绝），或传输被中止、无法执行；2 用法错误，或连接无法打开；\n"
    "3 执行前即被拒绝（版本不一致，目标数据库的业务部分已启用时选择了覆盖式传输，\n"
    "或另一个 orvobaseie 正在使用同一状态文件夹）。\n";

inline constexpr const char* kUsageError = "orvobaseie：";

// The launcher.
inline constexpr const char* kComponentMissing = "orvobaseie：无法加载组件库 libOrvoBaseImpExp.so：";
inline constexpr const char* kNoDisplay =
    "orvobaseie：没有可用的图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY），无法打开向导。\n"
    "没有图形界面时请使用命令行：orvobaseie transfer …（运行 'orvobaseie --help' 查看用法）。\n";
inline constexpr const char* kWizardFailed = "orvobaseie：向导未能打开。\n";
inline constexpr const char* kSeeUsage = "\n运行 'orvobaseie --help' 查看用法。\n";

inline constexpr const char* kUnknownCommand = "未知命令：";
inline constexpr const char* kUnknownOption = "未知选项：";
inline constexpr const char* kMissingValue = "缺少参数值：";
inline constexpr const char* kTakesNoValue = "该选项不带参数值：";
inline constexpr const char* kRepeatedOption = "选项重复给出：";
inline constexpr const char* kBadValue = "参数值无效：";
inline constexpr const char* kMissingSource = "缺少数据库源：请给出 --source 或 --source-env";
inline constexpr const char* kMissingTarget = "缺少目标数据库：请给出 --target 或 --target-env";
inline constexpr const char* kEitherOption = "只能给出其中一个选项：";
inline constexpr const char* kOneSelection = "--items、--all、--system、--user 须给出且只能给出其中一个";
inline constexpr const char* kNoVariable = "环境变量未设置或为空：";
inline constexpr const char* kNoInputLine = "标准输入中缺少连接字符串：";
inline constexpr const char* kUnknownItem = "目录中没有该项目：";
inline constexpr const char* kNoItems = "没有选中任何项目";

inline constexpr const char* kPasswordVisible =
    "orvobaseie：警告：命令行中的密码可被本机其他用户看到；"
    "请改用 --source-env/--target-env VAR（环境变量）或 --source -/--target -（标准输入）。\n";
inline constexpr const char* kCatalogueFailed = "orvobaseie：无法打开基础资料目录\n";

// Where the catalogue came from, when it is not simply the source's own: a
// real run says what it installed or replaced, a dry run what it used.
inline constexpr const char* kCatalogueInstalled = "数据库源中没有基础资料目录 t_SysBaseImpExp，已安装默认目录\n";
inline constexpr const char* kCatalogueReplaced =
    "数据库源中的基础资料目录 t_SysBaseImpExp 为旧格式（缺少字段 FMasterIdtKey），已替换为默认目录；被替换的项目：";
inline constexpr const char* kNoOlderItems = "（无）";
inline constexpr const char* kItemSeparator = "、";
inline constexpr const char* kDryRunStoredCatalogue = "试运行：使用数据库源中现有的基础资料目录 t_SysBaseImpExp\n";
inline constexpr const char* kDryRunMissingCatalogue =
    "试运行：数据库源中没有基础资料目录 t_SysBaseImpExp，使用内存中的默认目录（未安装）\n";
inline constexpr const char* kDryRunOlderCatalogue =
    "试运行：数据库源中的基础资料目录 t_SysBaseImpExp 为旧格式（缺少字段 "
    "FMasterIdtKey），未作改动，使用内存中的默认目录\n";
// The comparison: per table "仅源有 a，仅目标有 b，不同 c，相同 d".
inline constexpr const char* kOnlySource = "仅源有 ";
inline constexpr const char* kOnlyTarget = "，仅目标有 ";
inline constexpr const char* kDifferent = "，不同 ";
inline constexpr const char* kIdentical = "，相同 ";
inline constexpr const char* kCompareUnreadable = "无法比较：";
inline constexpr const char* kDifferenceHead = "  不同：";
inline constexpr const char* kCompareSame = "两个数据库中所选项目的数据相同\n";
inline constexpr const char* kCompareDiffer = "两个数据库中所选项目的数据不同\n";
inline constexpr const char* kSameDatabase = "orvobaseie：数据库源与目标数据库是同一个数据库 ";
inline constexpr const char* kSameDatabaseEnd = "，本次未做任何操作；请选择另一个目标数据库。\n";
inline constexpr const char* kAppFolderFailed = "orvobaseie：无法建立存放临时脚本的文件夹：";
inline constexpr const char* kBusy = "orvobaseie：另一个 orvobaseie 正在使用文件夹 ";
inline constexpr const char* kBusyEnd = "，本次未做任何操作；请待其结束后再运行。\n";

// The catalogue listing.
inline constexpr const char* kCatalogueHeader = "编号\t名称\t类别\t数据表\t前置项目\n";
inline constexpr const char* kSystemKind = "Orvo系统资料";
inline constexpr const char* kUserKind = "用户自定义资料";

// The transfer's report.
inline constexpr const char* kSourceLabel = "数据库源：";
inline constexpr const char* kTargetLabel = "目标数据库：";
inline constexpr const char* kPrerequisiteAdded = "已自动加入前置项目：";
inline constexpr const char* kNeededBy = "（为 ";
inline constexpr const char* kNeededByEnd = " 所需）";
inline constexpr const char* kDryRunNote = "试运行：未执行任何脚本，两个数据库均未改动\n";
inline constexpr const char* kArchive = "脚本存档：";
inline constexpr const char* kReport = "运行报告：";
inline constexpr const char* kReportFailed = "orvobaseie：无法写入运行报告：";
inline constexpr const char* kReasonHead = "：原因：";
inline constexpr const char* kRowsUnit = " 行";
// Ctrl-C: the item under way is rolled back and the run ends.
inline constexpr const char* kInterrupted = "orvobaseie：已中断：";
inline constexpr const char* kInterruptedItem = "正在传输的项目“";
inline constexpr const char* kInterruptedItemEnd = "”已回滚，";
inline constexpr const char* kInterruptedRest = "其后的项目未执行，临时文件已删除。\n";

// Prompts on the terminal; the letters and the words both answer.
inline constexpr const char* kAskAbortRetryIgnore = "中止(a)、重试(r)还是忽略(i)？";
inline constexpr const char* kAbortWord = "中止";
inline constexpr const char* kRetryWord = "重试";
inline constexpr const char* kIgnoreWord = "忽略";
inline constexpr const char* kAskOkCancel = "确定(o/y)还是取消(c/n)？";
inline constexpr const char* kOkWord = "确定";
inline constexpr const char* kCancelWord = "取消";
inline constexpr const char* kYesWord = "是";
inline constexpr const char* kNoWord = "否";

// A box's lines that name the key to press; left out when no one is asked.
inline constexpr const char* kKeyLineStart = "按[";

// A connection that does not open: which side, where, and what to check.
inline constexpr const char* kSourceSide = "数据库源";
inline constexpr const char* kTargetSide = "目标数据库";
inline constexpr const char* kOpenFailed = "orvobaseie：无法连接";
inline constexpr const char* kOpenFailedServer = "（服务器 ";
inline constexpr const char* kOpenFailedDatabase = "，数据库 ";
inline constexpr const char* kOpenFailedCheck =
    "）：请检查该连接串中的服务器名、数据库名、用户名和密码，以及服务器是否在运行。\n";

}  // namespace orvo::host::texts
