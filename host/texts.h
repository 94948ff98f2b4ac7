// The command line's own texts. The component's texts (status rows,
// messages, refusals) come from the subsystems that own them.
#pragma once

namespace orvo::host::texts {

inline constexpr const char* kUsage =
    "usage: orvobaseie transfer --source CN --target CN (--items LIST | --all | --system | --user)\n"
    "                           [--mode replace|append|verify] [--archive FILE] [--keep-archive]\n"
    "                           [--on-error abort|retry|ignore|ask] [--add-missing-columns yes|no|ask]\n"
    "                           [--dry-run]\n"
    "       orvobaseie catalogue --source CN\n"
    "\n"
    "CN is a connection string, e.g. \"Driver={SQL Server};Server=HOST,PORT;Database=DB;Uid=USER;Pwd=PASSWORD\".\n"
    "LIST holds catalogue numbers or names, separated by commas; the items they need are added.\n"
    "--mode defaults to replace; --on-error and --add-missing-columns default to ask when standard\n"
    "input is a terminal, otherwise to abort and no. --dry-run writes and keeps the archive of what\n"
    "would run and changes neither database.\n"
    "Exit status: 0 every item done, 1 an item failed (or nothing could run), 2 wrong usage or a\n"
    "connection that cannot be opened, 3 refused before anything ran (versions differ, or replace\n"
    "mode while the target's business part is in use).\n";

inline constexpr const char* kUsageError = "orvobaseie: ";
inline constexpr const char* kSeeUsage = "\nTry 'orvobaseie --help'.\n";

inline constexpr const char* kUnknownCommand = "unknown command '";
inline constexpr const char* kNoCommand = "no command given";
inline constexpr const char* kUnknownOption = "unknown option '";
inline constexpr const char* kMissingValue = "option needs a value: ";
inline constexpr const char* kRepeatedOption = "option given twice: ";
inline constexpr const char* kBadValue = "invalid value for ";
inline constexpr const char* kMissingSource = "--source is required";
inline constexpr const char* kMissingTarget = "--target is required";
inline constexpr const char* kOneSelection = "give exactly one of --items, --all, --system, --user";
inline constexpr const char* kUnknownItem = "no catalogue item '";
inline constexpr const char* kNoItems = "no catalogue item selected";

inline constexpr const char* kCatalogueFailed = "orvobaseie: the catalogue could not be opened\n";
inline constexpr const char* kAppFolderFailed = "orvobaseie: no folder for the temporary scripts: ";

// The catalogue listing.
inline constexpr const char* kCatalogueHeader = "No\tName\tKind\tTables\tNeeds\n";
inline constexpr const char* kSystemKind = "Orvo系统资料";
inline constexpr const char* kUserKind = "用户自定义资料";

// The transfer's report.
inline constexpr const char* kSourceLabel = "数据库源：";
inline constexpr const char* kTargetLabel = "目标数据库：";
inline constexpr const char* kPrerequisiteAdded = "prerequisite added: ";
inline constexpr const char* kNeededBy = " (needed by ";
inline constexpr const char* kDryRunNote = "dry run: nothing was run; neither database was changed\n";
inline constexpr const char* kArchive = "archive: ";

// Prompts on the terminal.
inline constexpr const char* kAskAbortRetryIgnore = "(a)bort, (r)etry or (i)gnore? ";
inline constexpr const char* kAskOkCancel = "(o)k or (c)ancel? ";

}  // namespace orvo::host::texts
