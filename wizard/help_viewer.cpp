#include "wizard/help_viewer.h"

#include <QDialog>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "resources/help/chm_file.h"

namespace orvo {
namespace {

constexpr const char* kTitle = "Orvo工业版基础资料引入引出向导 帮助";

// Every address the pages use resolves against the page's own, so the
// pages' relative links and pictures arrive here as paths inside the CHM
// file; they are local (file scheme), which keeps the browser from handing
// them to the desktop.
class ChmBrowser : public QTextBrowser {
public:
    ChmBrowser(help::CompiledHelp file, QWidget* parent) : QTextBrowser(parent), file_(std::move(file)) {}

    QVariant loadResource(int type, const QUrl& name) override {
        const std::string path = name.path().toStdString();
        if (type == QTextDocument::ImageResource) {
            if (const std::optional<std::string> bytes = file_.read(path))
                return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
        } else if (const std::optional<std::string> text = file_.readText(path)) {
            return QString::fromStdString(*text);
        }
        return QTextBrowser::loadResource(type, name);
    }

private:
    help::CompiledHelp file_;
};

}  // namespace

bool showBuiltInHelp(const std::string& path, QWidget* parent) {
    std::optional<help::CompiledHelp> file = help::CompiledHelp::open(path);
    if (!file) return false;
    const std::optional<std::string> topic = file->defaultTopic();
    if (!topic || !file->read(*topic)) return false;

    auto* window = new QDialog(parent, Qt::Window);
    window->setObjectName(QStringLiteral("frmHelp"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QString::fromUtf8(kTitle));
    window->resize(760, 560);
    auto* browser = new ChmBrowser(std::move(*file), window);
    browser->setObjectName(QStringLiteral("txtHelp"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    browser->setSource(QUrl::fromLocalFile(QString::fromStdString(*topic)));
    window->show();
    return true;
}

}  // namespace orvo
