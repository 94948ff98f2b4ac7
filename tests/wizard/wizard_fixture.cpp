#include "tests/wizard/wizard_fixture.h"

#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/db/connection_string.h"
#include "core/orvo_bie.h"
#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/qt/user_folders.h"

namespace orvo::test {

std::optional<QString> MemoryVault::read(const QString& key) {
    const auto found = stored.find(key);
    if (found == stored.end()) return std::nullopt;
    return found->second;
}

void WizardTest::SetUp() {
    // Before any wizard exists: its connections load the driver manager,
    // which reads the ODBC configuration once.
    odbcEnvironment();
    pointUserFoldersAt(home.path());
    OrvoBIE::shared().reset();
    services = std::make_unique<ui::ScopedServices>(boxes, pump);
}

void WizardTest::TearDown() {
    services.reset();
    OrvoBIE::shared().reset();
}

std::unique_ptr<frmWizard> WizardTest::create() {
    auto form = std::make_unique<frmWizard>();
    form->setPasswordVault(vault);
    return form;
}

std::unique_ptr<frmWizard> WizardTest::open() {
    auto form = create();
    form->show();
    return form;
}

QPushButton* WizardTest::nav(const frmWizard& form, int index) {
    return control<QPushButton>(form, wizard::arrayName("cmdNav", index));
}

QWidget* WizardTest::panel(const frmWizard& form, int step) {
    return control<QWidget>(form, wizard::arrayName("fraStep", step));
}

void WizardTest::press(const frmWizard& form, int index) { QTest::mouseClick(nav(form, index), Qt::LeftButton); }

std::string WizardTest::stored(const char* key) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "OrvoBaseIE", "OrvoBaseIE");
    settings.beginGroup("OrvoBaseImpExp");
    if (!settings.contains(key)) return "<none>";
    return settings.value(key).toString().toStdString();
}

void WizardTest::store(const char* key, const QString& value) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "OrvoBaseIE", "OrvoBaseIE");
    settings.beginGroup("OrvoBaseImpExp");
    settings.setValue(key, value);
}

std::string WizardTest::settingsFileBytes() const {
    std::ifstream in(home.path() / "config" / "OrvoBaseIE" / "OrvoBaseIE.ini", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WizardTest::openSource() {
    odbcEnvironment();
    auto& state = OrvoBIE::shared();
    state.SourceConn->Open(sharedSandbox().connectionString("master"));
}

void WizardTest::openTarget() {
    odbcEnvironment();
    auto& state = OrvoBIE::shared();
    state.TargetConn->Open(sharedSandbox().connectionString("master"));
}

}  // namespace orvo::test

namespace orvo::test {

std::string WizardTest::server() { return "127.0.0.1," + std::to_string(sharedSandbox().port()); }

void WizardTest::fillConnectionBoxes(const frmWizard& form, int side) {
    static const char* const databases[2] = {"OrvoWizSrc", "OrvoWizDst"};
    profileDatabase(sharedSandbox(), databases[side], "8.0", "0");
    control<QComboBox>(form, wizard::arrayName("cbServer", side))->setEditText(QString::fromStdString(server()));
    control<QComboBox>(form, wizard::arrayName("cbDatabase", side))->setEditText(databases[side]);
    control<QLineEdit>(form, wizard::arrayName("txtUser", side))->setText("sa");
    control<QLineEdit>(form, wizard::arrayName("txtPW", side))
        ->setText(QString::fromStdString(sharedSandbox().password()));
}

}  // namespace orvo::test
