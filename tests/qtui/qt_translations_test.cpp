// Qt's own texts in Chinese: installed into an application that has no
// translation of Qt's texts, and left alone where the host has one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "qtui/qt_translations.h"

namespace orvo::qtui {
namespace {

// A host's own translation of Qt's texts.
class HostTranslator : public QTranslator {
public:
    QString translate(const char*, const char* source, const char*, int) const override {
        return QStringLiteral("host:") + QString::fromUtf8(source);
    }
    bool isEmpty() const override { return false; }
};

QString fileDialogText() { return QCoreApplication::translate("QFileDialog", "Look in:"); }

TEST(QtChinese, LeftToTheHostsTranslationAndInstalledWhereThereIsNone) {
    {
        HostTranslator host;
        ASSERT_TRUE(QCoreApplication::installTranslator(&host));
        EXPECT_TRUE(installQtChinese());
        EXPECT_EQ(fileDialogText(), QStringLiteral("host:Look in:"));
        QCoreApplication::removeTranslator(&host);
    }
    EXPECT_EQ(fileDialogText(), QStringLiteral("Look in:"));
    ASSERT_TRUE(installQtChinese()) << "qtbase_zh_CN.qm missing (qt6-translations-l10n, scripts/setup)";
    EXPECT_EQ(fileDialogText(), QStringLiteral("查找范围："));
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("&Copy"));
    EXPECT_TRUE(installQtChinese());  // once only: already translated
}

}  // namespace
}  // namespace orvo::qtui
