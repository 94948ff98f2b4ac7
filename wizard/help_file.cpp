#include "wizard/help_file.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "core/texts.h"
#include "core/ui/message_service.h"
#include "wizard/help_viewer.h"

namespace orvo {
namespace {

constexpr const char* kHelpFileName = "OrvoHelp.chm";
constexpr const char* kChmMimeTypes[] = {"application/vnd.ms-htmlhelp", "application/x-chm"};
constexpr const char* kKnownViewers[] = {"xchm", "kchmviewer"};

constexpr const char* kMissingFile = "找不到帮助文件：";
constexpr const char* kMissingFileAdvice =
    "请重新安装Orvo工业版基础资料引入引出组件，使帮助文件OrvoHelp.chm与组件位于同一文件夹中。";
constexpr const char* kNoViewer = "无法打开帮助文件：";
constexpr const char* kUnreadableAdvice =
    "该文件不是可以阅读的CHM帮助文件，可能已经损坏。请重新安装Orvo工业版基础资料引入引出组件。";

void tell(const char* head, const std::string& path, const char* advice) {
    ui::messages().show(head + path + texts::kCrLf + advice, texts::kMessageTitle,
                        ui::style::OkOnly + ui::style::Information);
}

// Whether FILE, in the key=value layout of mimeapps.list and mimeinfo.cache,
// names an application for a CHM type outside a [Removed Associations]
// section.
bool namesChmViewer(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream lines(&in);
    bool removed = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith('[')) {
            removed = line == QLatin1String("[Removed Associations]");
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (removed || equals < 0) continue;
        const QString type = line.left(equals).trimmed();
        const QString applications = line.mid(equals + 1).trimmed().remove(';');
        for (const char* chm : kChmMimeTypes)
            if (type == QLatin1String(chm) && !applications.isEmpty()) return true;
    }
    return false;
}

}  // namespace

bool desktopHasChmViewer() {
    QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation, "mimeapps.list");
    for (const char* name : {"applications/mimeapps.list", "applications/defaults.list", "applications/mimeinfo.cache"})
        files += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, name);
    for (const QString& file : files)
        if (namesChmViewer(file)) return true;
    return false;
}

bool launchHelpViewer(const std::string& path) {
    const QString file = QFile::decodeName(path.c_str());
    if (desktopHasChmViewer()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(file))) return true;
        // Platforms without desktop services (offscreen, minimal) leave
        // xdg-open to be called directly.
        const QString xdgOpen = QStandardPaths::findExecutable("xdg-open");
        if (!xdgOpen.isEmpty() && QProcess::startDetached(xdgOpen, {file})) return true;
    }
    for (const char* viewer : kKnownViewers) {
        const QString program = QStandardPaths::findExecutable(viewer);
        if (!program.isEmpty() && QProcess::startDetached(program, {file})) return true;
    }
    return false;
}

void openHelpFile(const std::string& folder, QWidget* parent) { openHelpFile(folder, parent, launchHelpViewer); }

void openHelpFile(const std::string& folder, QWidget* parent, const HelpLauncher& launch) {
    const std::string path = folder + kHelpFileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        tell(kMissingFile, path, kMissingFileAdvice);
        return;
    }
    if (!launch(path) && !showBuiltInHelp(path, parent)) tell(kNoViewer, path, kUnreadableAdvice);
}

}  // namespace orvo
