#include "qtui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace orvo::qtui {
namespace {

// Whether some installed translator already handles Qt's own texts: the
// file dialog's "Cancel" of the platform theme comes back changed.
bool qtTextsTranslated() { return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel"); }

}  // namespace

bool installQtChinese() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return false;
    if (qtTextsTranslated()) return true;
    // Owned by the application, so that it lives exactly as long.
    auto* translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace orvo::qtui
