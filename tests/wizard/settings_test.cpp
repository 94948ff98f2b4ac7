// The settings: written at unload and read back when steps are entered,
// Options.ShowErr at load, and the passwords kept out of the settings file.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QTest>
#include <filesystem>
#include <string>

#include "core/orvo_bie.h"
#include "tests/wizard/wizard_fixture.h"
#include "wizard/settings_store.h"

namespace orvo::test {
namespace {

using Settings = WizardTest;

// The eight boxes of steps 1 and 2, in the order they are stored.
const char* const kBoxes[8] = {"cbServer(0)", "cbDatabase(0)", "txtUser(0)", "txtPW(0)",
                               "cbServer(1)", "cbDatabase(1)", "txtUser(1)", "txtPW(1)"};
// Parallel to kBoxes: box i is stored under kKeys[i]. Indexes 3 and 7 are the passwords, which the
// tests pick out with box % 4 == 3 because they go to the vault, not the settings file.
const char* const kKeys[8] = {"SServer", "SDatabase", "SUser", "SPW", "DServer", "DDatabase", "DUser", "DPW"};

// A combo box is looked for before a line edit. A name matching neither records a failure and
// gives an empty text, so a renamed box fails the test instead of passing silently.
QString boxText(const frmWizard& form, const char* name) {
    if (auto* combo = form.findChild<QComboBox*>(name)) return combo->currentText();
    if (auto* line = form.findChild<QLineEdit*>(name)) return line->text();
    ADD_FAILURE() << "no box " << name;
    return {};
}

// setEditText changes a combo box's edit text without choosing one of its items.
void setBoxText(const frmWizard& form, const char* name, const QString& text) {
    if (auto* combo = form.findChild<QComboBox*>(name))
        combo->setEditText(text);
    else if (auto* line = form.findChild<QLineEdit*>(name))
        line->setText(text);
    else
        ADD_FAILURE() << "no box " << name;
}

// Nothing the user has not seen is stored: a cancel on the first step of a
// first run writes no first-run texts, no empty passwords, no run settings.
TEST_F(Settings, CancelOnAFirstRunStoresNothing) {
    // Cancel on step 0 of a first run must leave the file with no connection keys, no run settings
    // and no intro text, and must leave the vault empty.
    auto form = open();
    press(*form, 1);
    for (const char* key : kKeys) EXPECT_EQ(stored(key), "<none>") << key;
    for (const char* key : {"ShowHelp", "ShowErr", "SaveDBFill", "IntroductionScreen"})
        EXPECT_EQ(stored(key), "<none>") << key;
    EXPECT_TRUE(vault.stored.empty());
}

// A cancel on any step leaves the settings file and the keyring as they
// were when the user changed nothing: what was on view is written back
// unchanged, what was not (later steps' boxes, the run settings before
// step 4) is not written at all.
class CancelAtStep : public WizardTest, public ::testing::WithParamInterface<int> {};

// For each step from 0 to 5, the file and the vault are snapshotted after storing values that
// match the filled boxes; Cancel on that step must leave both byte for byte unchanged.
TEST_P(CancelAtStep, LeavesTheSettingsFileAndTheKeyringAsTheyWere) {
    auto form = create();
    fillConnectionBoxes(*form);  // makes the two databases; the store names them too
    const QString values[8] = {QString::fromStdString(server()), "OrvoWizSrc", "sa", {},
                               QString::fromStdString(server()), "OrvoWizDst", "sa", {}};
    for (int box = 0; box < 8; ++box)
        if (box % 4 != 3) store(kKeys[box], values[box]);
    store("ShowHelp", "0");
    store("ShowErr", "1");
    store("SaveDBFill", "0");
    vault.stored["SPW"] = vault.stored["DPW"] = QString::fromStdString(sharedSandbox().password());
    // The snapshot is taken before show, because loading reads the store.
    const std::string file = settingsFileBytes();
    const std::map<QString, QString> keyring = vault.stored;

    form->show();
    for (int step = 0; step < GetParam(); ++step) press(*form, 3);
    // On failure, the count of recorded boxes shows whether a message stopped a Next.
    ASSERT_EQ(form->state().CurrentStep, GetParam()) << boxes.boxes().size();
    press(*form, 1);
    EXPECT_EQ(settingsFileBytes(), file);
    EXPECT_EQ(vault.stored, keyring);
}

// Range(0, 6) gives the steps 0 to 5, named Step0 to Step5.
INSTANTIATE_TEST_SUITE_P(Settings, CancelAtStep, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) { return "Step" + std::to_string(info.param); });

TEST_F(Settings, WrittenAtUnloadAndReadBackWhenTheStepsAreEntered) {
    // The blanks around " sa2" and "数据库甲 " and the non-ASCII texts must be stored exactly as
    // typed.
    const QString values[8] = {"SRV1,1433", "数据库甲 ", " sa2", "密码 secret", "SRV2", "OrvoTarget", "user2", "pw2"};
    {
        auto form = open();
        fillConnectionBoxes(*form);
        // After reaching step 4 and unticking two run settings, Back leads to step 2 for the
        // target boxes, then to step 1 for the source boxes, before Cancel writes everything.
        for (int step = 0; step < 4; ++step) press(*form, 3);
        ASSERT_EQ(form->state().CurrentStep, 4);
        control<QCheckBox>(*form, "ckSetInfo(0)")->setChecked(false);
        control<QCheckBox>(*form, "ckSetInfo(2)")->setChecked(false);
        press(*form, 2);
        press(*form, 2);
        for (int box = 4; box < 8; ++box) setBoxText(*form, kBoxes[box], values[box]);
        press(*form, 2);
        for (int box = 0; box < 4; ++box) setBoxText(*form, kBoxes[box], values[box]);
        press(*form, 1);
    }
    // Password boxes are skipped: their texts must not reach the settings file.
    for (int box = 0; box < 8; ++box)
        if (box % 4 != 3) {
            EXPECT_EQ(stored(kKeys[box]), values[box].toStdString()) << kKeys[box];
        }
    EXPECT_EQ(stored("ShowHelp"), "0");
    EXPECT_EQ(stored("ShowErr"), "1");
    EXPECT_EQ(stored("SaveDBFill"), "0");
    const std::string file = settingsFileBytes();
    EXPECT_NE(file.find("SServer"), std::string::npos);
    EXPECT_EQ(file.find("secret"), std::string::npos);
    EXPECT_EQ(file.find("pw2"), std::string::npos);
    // Not even the SPW or DPW key names appear in the file.
    EXPECT_EQ(file.find("PW"), std::string::npos);

    auto form = open();
    // The stored values are applied only when step 1 is entered, not at load.
    EXPECT_EQ(boxText(*form, "cbServer(0)"), "127.0.0.1");  // not before step 1 is entered
    press(*form, 3);
    // Entering step 1 fills only the source side; the target boxes keep their default until step 2
    // is entered.
    for (int box = 0; box < 4; ++box) EXPECT_EQ(boxText(*form, kBoxes[box]), values[box]) << kBoxes[box];
    EXPECT_EQ(boxText(*form, "cbServer(1)"), "127.0.0.1");
    // The stored texts name no server: real ones let Next go on.
    fillConnectionBoxes(*form, 0);
    press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 2);
    for (int box = 4; box < 8; ++box) EXPECT_EQ(boxText(*form, kBoxes[box]), values[box]) << kBoxes[box];
    // Still ticked on step 2: the stored ShowHelp is applied only when step 4 is entered.
    EXPECT_TRUE(control<QCheckBox>(*form, "ckSetInfo(0)")->isChecked());
    fillConnectionBoxes(*form, 1);
    press(*form, 3);
    press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 4);
    EXPECT_FALSE(control<QCheckBox>(*form, "ckSetInfo(0)")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*form, "ckSetInfo(1)")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "ckSetInfo(2)")->isChecked());
    const QComboBox* types = control<QComboBox>(*form, "cbDbType(0)");
    // Reading the settings back leaves a single database type in the list.
    EXPECT_EQ(types->count(), 1);
    EXPECT_EQ(types->currentText().toStdString(), "Microsofe OLE DB SQL Server 7.0");
}

// Entering step 1 with Next copies stored values over typed texts, and a box with nothing stored
// keeps its text. Coming back to step 1 with Back keeps the real server, and a later Next from
// step 0 applies the stored value again.
TEST_F(Settings, NextRefillsFromTheStoreAndBackNeverDoes) {
    store("SServer", "STORED");
    auto form = open();
    setBoxText(*form, "cbServer(0)", "typed on step 0");
    setBoxText(*form, "cbDatabase(0)", "typed database");
    press(*form, 3);
    EXPECT_EQ(boxText(*form, "cbServer(0)"), "STORED");
    EXPECT_EQ(boxText(*form, "cbDatabase(0)"), "typed database");  // nothing stored: the box keeps its text

    fillConnectionBoxes(*form, 0);
    press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 2);
    press(*form, 2);
    EXPECT_EQ(boxText(*form, "cbServer(0)").toStdString(), server());
    press(*form, 2);
    press(*form, 3);
    EXPECT_EQ(boxText(*form, "cbServer(0)"), "STORED");
}

// ShowIntro puts the wizard on step 1 at load, so step 1's refill runs at load too, with the
// password taken from the vault.
TEST_F(Settings, AtLoadWithShowIntroStep1HoldsTheStoredValues) {
    store("IntroductionScreen", "ShowIntro");
    store("SDatabase", "FromStore");
    vault.stored["SPW"] = "kept";
    auto form = open();
    EXPECT_EQ(form->state().CurrentStep, 1);
    EXPECT_EQ(boxText(*form, "cbDatabase(0)"), "FromStore");
    EXPECT_EQ(boxText(*form, "txtPW(0)"), "kept");
    EXPECT_EQ(control<QComboBox>(*form, "cbDbType(0)")->count(), 1);
}

// A check-box value that is not a state leaves the box as it is.
TEST_F(Settings, CheckBoxValuesThatAreNoStateAreSkipped) {
    store("ShowHelp", "x");
    store("ShowErr", "7");
    store("SaveDBFill", " 0 ");
    auto form = open();
    fillConnectionBoxes(*form);
    for (int step = 0; step < 4; ++step) press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 4);
    EXPECT_TRUE(control<QCheckBox>(*form, "ckSetInfo(0)")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*form, "ckSetInfo(1)")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "ckSetInfo(2)")->isChecked());
}

struct ShowErrCase {
    const char* name;
    const char* stored;  // nullptr: missing
    bool showErr;
};

// Parameters print as their case names in the test listings.
void PrintTo(const ShowErrCase& c, std::ostream* out) { *out << c.name; }

class ShowErrAtLoad : public WizardTest, public ::testing::WithParamInterface<ShowErrCase> {};

TEST_P(ShowErrAtLoad, ReadsTheSettingAsATruthValue) {
    if (GetParam().stored != nullptr) store("ShowErr", GetParam().stored);
    // Preset to the opposite value, so the test fails unless loading actually writes
    // Options.ShowErr.
    OrvoBIE::shared().Options.ShowErr = !GetParam().showErr;
    auto form = open();
    EXPECT_EQ(OrvoBIE::shared().Options.ShowErr, GetParam().showErr);
}

// Only a 0, with or without blanks around it, reads as false. Missing, empty, non-numeric,
// negative and fractional values all read as true.
INSTANTIATE_TEST_SUITE_P(Settings, ShowErrAtLoad,
                         ::testing::Values(ShowErrCase{"Missing", nullptr, true}, ShowErrCase{"Zero", "0", false},
                                           ShowErrCase{"One", "1", true}, ShowErrCase{"MinusOne", "-1", true},
                                           ShowErrCase{"Fraction", "2.5", true},
                                           ShowErrCase{"ZeroInBlanks", " 0 ", false},
                                           ShowErrCase{"NoNumber", "no number", true}, ShowErrCase{"Empty", "", true}),
                         [](const ::testing::TestParamInfo<ShowErrCase>& info) {
                             return std::string(info.param.name);
                         });

// Removed when the wizard loads, whichever steps are seen.
TEST_F(Settings, AClearTextPasswordOfAnOlderVersionIsIgnoredAndRemoved) {
    store("SPW", "old clear text");
    store("DPW", "old target text");
    auto form = open();
    press(*form, 3);
    EXPECT_EQ(boxText(*form, "txtPW(0)"), "");
    press(*form, 1);
    EXPECT_TRUE(vault.stored.contains("SPW"));
    EXPECT_FALSE(vault.stored.contains("DPW"));
    EXPECT_EQ(stored("SPW"), "<none>");
    EXPECT_EQ(stored("DPW"), "<none>");
    EXPECT_EQ(settingsFileBytes().find("old"), std::string::npos);
}

// Without a keyring nothing is remembered, nothing waits, and nothing
// reaches the settings file.
TEST_F(Settings, WithoutAKeyringPasswordsAreNotRemembered) {
    // The form uses a real KeyringVault instead of the fixture's in-memory vault; the test expects
    // it to keep nothing from the first run to the second.
    wizard::KeyringVault keyring;
    {
        auto form = create();
        form->setPasswordVault(keyring);
        form->show();
        press(*form, 3);
        setBoxText(*form, "txtPW(0)", "forgotten");
        press(*form, 1);
    }
    auto form = create();
    form->setPasswordVault(keyring);
    form->show();
    press(*form, 3);
    EXPECT_EQ(boxText(*form, "txtPW(0)"), "");
    EXPECT_EQ(settingsFileBytes().find("forgotten"), std::string::npos);
    // The user name is still stored, so only the password is dropped.
    EXPECT_EQ(stored("SUser"), "sa");
}

TEST_F(Settings, AKeyringBehindADeadBusAnswersNothing) {
    // The address names a socket path inside the test's home that does not exist.
    const std::string address = "unix:path=" + (home.path() / "no-bus").string();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    wizard::KeyringVault keyring;
    // The write fails without an error, and the read afterwards finds nothing.
    keyring.write("SPW", "secret");
    EXPECT_FALSE(keyring.read("SPW").has_value());
}

// With no address set and no socket named bus in XDG_RUNTIME_DIR, the answer is false, and a
// directory named bus does not count. A bound Unix socket there counts. A relative runtime folder
// gives false, while a set DBUS_SESSION_BUS_ADDRESS gives true.
TEST(SessionBus, FoundFromTheAddressOrTheRuntimeFoldersSocket) {
    TempDir runtime;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_FALSE(wizard::sessionBusReachable());

    std::filesystem::create_directory(runtime.path() / "bus");  // not a socket
    EXPECT_FALSE(wizard::sessionBusReachable());
    std::filesystem::remove(runtime.path() / "bus");

    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (runtime.path() / "bus").string();
    // address was value-initialised, so copying at most one byte less than sun_path leaves a
    // terminating zero; a longer path would be cut short.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(wizard::sessionBusReachable());
    close(socketFd);

    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_FALSE(wizard::sessionBusReachable());
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus", 1);
    EXPECT_TRUE(wizard::sessionBusReachable());
    // Removed so the address does not carry over into later tests.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace orvo::test
