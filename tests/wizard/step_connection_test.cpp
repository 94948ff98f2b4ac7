// Steps 1 and 2: the controls of each side, the server list from the
// sandbox's browser, the database list, focus and validation, and Next with
// its connection and Orvo-database probe.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/orvo_bie.h"
#include "core/routines.h"
#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/silent_server.h"
#include "tests/wizard/wizard_fixture.h"

namespace orvo::test {
namespace {

// Joins the lines of the expected detail block in openFailureText, matching the CR LF line ends
// the wizard's messages use.
const std::string kCrLf = "\r\n";

// Extra databases on the shared sandbox: one per probe case, created once.
void ensureProbeDatabases() {
    // The lambda runs once per process through the function-local static, so later calls return at
    // once and the databases stay on the shared sandbox for every later test that needs them.
    static const bool made = [] {
        OdbcConnection admin(sharedSandbox().connectionString("master"));
        // The four databases cover each combination of the two tables the probe looks for: neither
        // (only the unrelated t_Other), t_SystemProfile alone, ICStockBill alone, and both; each
        // table batch starts with its own Use so it lands in the right database.
        for (const char* sql :
             {"Create Database Probe12Neither", "Create Database Probe12Profile", "Create Database Probe12Stock",
              "Create Database Probe12Both", "Use Probe12Neither Create Table t_Other (FID int)",
              "Use Probe12Profile Create Table t_SystemProfile (FCategory varchar(30))",
              "Use Probe12Stock Create Table ICStockBill (FInterID int)",
              "Use Probe12Both Create Table t_SystemProfile (FCategory varchar(30))",
              "Use Probe12Both Create Table ICStockBill (FInterID int)"})
            admin.query(sql);
        return true;
    }();
    (void)made;
}

// Each test starts with the ODBC environment prepared and BrowseTargets pointed at port 9 of the
// local host, where no browser answers, so no server list appears by accident.
class ConnectionStep : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        odbcEnvironment();
        // No browser answers here unless a test starts one.
        store("BrowseTargets", "127.0.0.1:9");
    }

    // A wizard loaded on step 1 (the introduction skipped), the window
    // active so that focus changes happen as a user's would.
    std::unique_ptr<frmWizard> openOnStep1() {
        // The EXPECT below, that the form opens on step 1, rests on this setting being stored
        // before open().
        store("IntroductionScreen", "ShowIntro");
        auto form = open();
        // Qt delivers focus changes only to an active window, so without this the setFocus calls
        // in the tests would not fire the steps' focus-out handlers.
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        EXPECT_EQ(form->state().CurrentStep, 1);
        return form;
    }

    // combo and text fetch a side's control (0 the source, 1 the target) through
    // wizard::arrayName, the same controls other tests fetch by literal names such as
    // "cmdRefresh(0)".
    static QComboBox* combo(const frmWizard& form, const char* name, int side) {
        return control<QComboBox>(form, wizard::arrayName(name, side));
    }
    static QLineEdit* text(const frmWizard& form, const char* name, int side) {
        return control<QLineEdit>(form, wizard::arrayName(name, side));
    }
    // The "host,port" form is what fillSide types into the server box and what the expected
    // messages name in brackets.
    static std::string sandboxServer() { return "127.0.0.1," + std::to_string(sharedSandbox().port()); }

    // Fills side SIDE's boxes with the sandbox's server and login.
    static void fillSide(const frmWizard& form, int side, const std::string& database,
                         const std::string& password = sharedSandbox().password()) {
        // The default password is the sandbox's real one; tests pass "wrong", "" or another text
        // to reach the failure paths.
        combo(form, "cbServer", side)->setEditText(QString::fromStdString(sandboxServer()));
        combo(form, "cbDatabase", side)->setEditText(QString::fromStdString(database));
        text(form, "txtUser", side)->setText("sa");
        text(form, "txtPW", side)->setText(QString::fromStdString(password));
    }

    // Collects only the list entries, in index order, apart from the edit text, so a test can
    // check the list and currentText separately.
    static QStringList items(const QComboBox* box) {
        QStringList names;
        for (int index = 0; index < box->count(); ++index) names << box->itemText(index);
        return names;
    }

    // The sandbox's databases in the order the refresh asks for them,
    // without the system databases that no account set can be.
    static QStringList sandboxDatabases() {
        OdbcConnection admin(sharedSandbox().connectionString("master"));
        QStringList names;
        // Sorted by name here; the system databases are dropped afterwards with exact matches,
        // leaving the user databases (the Probe12 ones and any account sets) in name order.
        for (const auto& row : admin.query("Select name From sysdatabases Order by name"))
            names << QString::fromStdString(*row[0]);
        for (const char* system : {"master", "model", "msdb", "tempdb"}) names.removeAll(QString::fromUtf8(system));
        return names;
    }

    // The line below the driver's text when SIDE's connection to DATABASE
    // on the sandbox does not open.
    static std::string sideLine(int side, const std::string& database) {
        return std::string(side == 0 ? "无法连接数据库源" : "无法连接目标数据库") + "：服务器[" + sandboxServer() +
               "]，数据库[" + database + "]。\r\n请检查服务器名是否正确、服务器是否在运行，以及用户名和密码是否正确。";
    }

    // The detail block that ShowMessage shows for the failure of opening
    // CONNECTIONSTRING through the component's own connection.
    static std::string openFailureText(const std::string& connectionString) {
        // Opens the same string through a fresh db::Connection to obtain the driver's own
        // description and source, so the expected text needs no driver wording written in; if the
        // connection opens, the test fails and the text is empty.
        db::Connection connection;
        try {
            connection.Open(connectionString);
        } catch (const Failure& failure) {
            return "系统发生错误!" + kCrLf + "错误原因:" + failure.description() + kCrLf +
                   "错误来源:" + failure.source() + kCrLf;
        }
        ADD_FAILURE() << "the connection opened";
        return {};
    }
};

TEST_F(ConnectionStep, ControlsOfEachSideWithTheirNamesAndTexts) {
    auto form = create();
    struct Side {
        const char* title;
        const char* titleName;
        const char* subtitle;
        const char* subtitleName;
        const char* database;
    };
    // Indexed by side; the last field is the database each side's box shows on a new form.
    const Side sides[2] = {
        {"数据流来源选择：", "lblStep(4)", "请标明引出的数据流而需要设置的来源服务器、数据库、用户名和密码",
         "lblStep(8)", "OrvoSource"},
        {"数据流目标选择：", "lblStep(6)", "请标明引入的数据流而需要设置的目标服务器、数据库、用户名和密码",
         "lblStep(9)", "SqlNew"},
    };
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        QWidget* step = panel(*form, side + 1);
        auto* title = control<QLabel>(*form, sides[side].titleName);
        EXPECT_EQ(title->text().toStdString(), sides[side].title);
        EXPECT_TRUE(title->font().bold());
        EXPECT_TRUE(step->isAncestorOf(title));
        EXPECT_EQ(control<QLabel>(*form, sides[side].subtitleName)->text().toStdString(), sides[side].subtitle);

        const std::vector<std::pair<const char*, const char*>> labels = {{"lblDBType", "数据库类型："},
                                                                         {"lblServer", "服务器："},
                                                                         {"lblDatabase", "数据库："},
                                                                         {"lblUser", "用户名："},
                                                                         {"lblPW", "密  码："}};
        for (const auto& [name, caption] : labels)
            EXPECT_EQ(control<QLabel>(*form, wizard::arrayName(name, side))->text().toStdString(), caption) << name;

        // The type box carries this one provider text; step 1's box is later checked to hold
        // exactly one entry.
        EXPECT_EQ(combo(*form, "cbDbType", side)->currentText().toStdString(), "Microsofe OLE DB SQL Server 7.0");
        EXPECT_EQ(combo(*form, "cbServer", side)->currentText().toStdString(), "127.0.0.1");
        EXPECT_EQ(combo(*form, "cbServer", side)->count(), 0);
        EXPECT_EQ(combo(*form, "cbDatabase", side)->currentText().toStdString(), sides[side].database);
        auto* refresh = control<QPushButton>(*form, wizard::arrayName("cmdRefresh", side));
        EXPECT_EQ(refresh->text().toStdString(), "刷新");
        // The refresh button sits to the right of the database box on the same side.
        EXPECT_GT(refresh->x(), combo(*form, "cbDatabase", side)->x());
        EXPECT_EQ(text(*form, "txtUser", side)->text().toStdString(), "sa");
        EXPECT_TRUE(text(*form, "txtPW", side)->text().isEmpty());
        EXPECT_EQ(text(*form, "txtPW", side)->echoMode(), QLineEdit::Password);
        // Three characters give three masks in the display text; the box is cleared again so the
        // empty-password check above still describes the default for later code.
        text(*form, "txtPW", side)->setText("pw;");
        EXPECT_EQ(text(*form, "txtPW", side)->displayText().toStdString(), "***");
        text(*form, "txtPW", side)->clear();

        auto* frame = control<QFrame>(*form, wizard::arrayName("Frame1", side));
        EXPECT_TRUE(step->isAncestorOf(frame));
        // The five entry controls of a side all sit inside that side's Frame1.
        for (QWidget* row :
             std::initializer_list<QWidget*>{combo(*form, "cbServer", side), combo(*form, "cbDatabase", side), refresh,
                                             text(*form, "txtUser", side), text(*form, "txtPW", side)})
            EXPECT_TRUE(frame->isAncestorOf(row)) << row->objectName().toStdString();
    }
}

TEST_F(ConnectionStep, RefreshListsTheServersDatabasesWithTrimmedLoginAndShowsTheFirst) {
    ensureProbeDatabases();
    auto form = openOnStep1();
    fillSide(*form, 0, "typed");
    // Blanks around user and password: the refresh trims them before connecting, so it lists the
    // databases although the boxes keep the blanks.
    text(*form, "txtUser", 0)->setText("  sa ");
    text(*form, "txtPW", 0)->setText(QString::fromStdString(" " + sharedSandbox().password() + "  "));
    QTest::mouseClick(control<QPushButton>(*form, "cmdRefresh(0)"), Qt::LeftButton);

    EXPECT_TRUE(boxes.boxes().empty());
    const QStringList expected = sandboxDatabases();
    ASSERT_FALSE(expected.isEmpty());
    // The list is replaced wholesale and the edit text "typed" gives way to the first entry.
    EXPECT_EQ(items(combo(*form, "cbDatabase", 0)), expected);
    EXPECT_FALSE(expected.contains("master"));
    EXPECT_EQ(combo(*form, "cbDatabase", 0)->currentText(), expected.first());
    // The login blanks stay in the boxes; only the refresh trims them.
    EXPECT_EQ(text(*form, "txtUser", 0)->text().toStdString(), "  sa ");
}

TEST_F(ConnectionStep, RefreshThatCannotConnectShowsTheDetailsAndTheSideAndKeepsTheList) {
    auto form = openOnStep1();
    fillSide(*form, 1, "kept", "wrong");
    // A list and an edit text of its own, so the test can show that a failed refresh leaves both
    // as they were.
    combo(*form, "cbDatabase", 1)->addItems({"a", "b"});
    combo(*form, "cbDatabase", 1)->setEditText("kept");
    form->connectionStep(1).RefreshDatabaseList();

    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The refresh connects to the database Master whatever the box says, so the expected string
    // and the side line name Master rather than "kept".
    const std::string expected =
        openFailureText("Driver={SQL Server};Server=" + sandboxServer() + ";Database=Master;Uid=sa;Pwd=wrong");
    EXPECT_EQ(boxes.boxes()[0].text, expected + sideLine(1, "Master"));
    EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::Information);
    EXPECT_EQ(items(combo(*form, "cbDatabase", 1)), QStringList({"a", "b"}));
    EXPECT_EQ(combo(*form, "cbDatabase", 1)->currentText().toStdString(), "kept");
}

// Leaving the server box lists the databases without a word when the
// login cannot be made yet, and keeps the database already chosen when the
// server has it; Next validates the box the same way before the step is
// left.
TEST_F(ConnectionStep, LeavingTheServerBoxListsTheDatabasesQuietlyAndKeepsTheChosenOne) {
    ensureProbeDatabases();
    auto form = openOnStep1();
    // An empty password: the listing on leaving the server box fails, and this path shows no
    // message.
    fillSide(*form, 0, "probe12both", "");
    QComboBox* server = combo(*form, "cbServer", 0);
    QComboBox* database = combo(*form, "cbDatabase", 0);
    server->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), server);

    // Moving the focus from the server box to the password box triggers the quiet listing; the
    // list stays empty and the typed database text is kept.
    text(*form, "txtPW", 0)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(database->count(), 0);
    EXPECT_EQ(database->currentText(), "probe12both");

    text(*form, "txtPW", 0)->setText(QString::fromStdString(sharedSandbox().password()));
    server->setFocus(Qt::MouseFocusReason);
    // With the right password the listing succeeds; the lower-case "probe12both" is matched to the
    // server's entry and shown in the server's spelling.
    database->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(items(database), sandboxDatabases());
    EXPECT_EQ(database->currentText(), "Probe12Both");

    // A name the list lacks: Next (press 3; press 2 is Back) validates the box, falls back to the
    // first listed database and stores that one in SourceInfo.Database.
    database->setEditText("not there");
    server->setFocus(Qt::MouseFocusReason);
    press(*form, 3);
    EXPECT_EQ(database->currentText(), sandboxDatabases().first());
    EXPECT_EQ(OrvoBIE::shared().SourceInfo.Database, sandboxDatabases().first().toStdString());
}

TEST_F(ConnectionStep, WrongPasswordOnNextNamesTheSideAndStays) {
    auto form = openOnStep1();
    fillSide(*form, 0, "master", "not the password");
    press(*form, 3);

    EXPECT_EQ(form->state().CurrentStep, 1);
    // ErrorFlag -1 marks the failed open, and the step does not advance.
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, -1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // Next builds its string through db::componentConnectionString with the database as typed
    // ("master"), unlike the refresh's fixed Master.
    EXPECT_EQ(boxes.boxes()[0].text,
              openFailureText(db::componentConnectionString(sandboxServer(), "master", "sa", "not the password")) +
                  sideLine(0, "master"));
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::Information);
    // The password typed is stored in SourceInfo even though the open failed, and the source
    // connection is left closed.
    EXPECT_EQ(OrvoBIE::shared().SourceInfo.Password, "not the password");
    EXPECT_EQ(OrvoBIE::shared().SourceConn->State(), db::adStateClosed);
}

TEST_F(ConnectionStep, ProbeLetsThroughOnlyADatabaseWithEitherOrvoTable) {
    ensureProbeDatabases();
    struct Case {
        const char* database;
        bool passes;
    };
    for (const Case& probe : {Case{"Probe12Neither", false}, Case{"Probe12Profile", true}, Case{"Probe12Stock", true},
                              Case{"Probe12Both", true}}) {
        SCOPED_TRACE(probe.database);
        // OrvoBIE::shared() and the message boxes outlive each form, so every case starts from a
        // reset state and an empty box list.
        boxes.clear();
        OrvoBIE::shared().reset();
        auto form = openOnStep1();
        fillSide(*form, 0, probe.database);
        press(*form, 3);
        auto& shared = OrvoBIE::shared();
        EXPECT_EQ(shared.SourceInfo.Database, probe.database);
        EXPECT_EQ(shared.SourceInfo.DbType, "Microsofe OLE DB SQL Server 7.0");
        if (probe.passes) {
            EXPECT_EQ(form->state().CurrentStep, 2);
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_EQ(shared.SourceConn->State(), db::adStateOpen);
        } else {
            EXPECT_EQ(form->state().CurrentStep, 1);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            // Probe12Neither is the only failing case, so its name is written into the expected
            // text.
            EXPECT_EQ(boxes.boxes()[0].text, "系统检测到服务器[" + sandboxServer() +
                                                 "]上的所选数据库[Probe12Neither]不是Orvo工业版数据库!\r\n"
                                                 "请重新选择数据库，再继续.........");
            EXPECT_EQ(boxes.boxes()[0].title, "Brenmar提示：");
            EXPECT_EQ(boxes.boxes()[0].style, ui::style::Information);
        }
        // The form is closed before the next case opens a fresh one.
        form->reject();
    }
}

TEST_F(ConnectionStep, TargetSideReopensItsConnectionFromTheBoxesOnEachNext) {
    ensureProbeDatabases();
    auto form = openOnStep1();
    fillSide(*form, 0, "Probe12Both");
    press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 2);
    fillSide(*form, 1, "Probe12Stock");
    press(*form, 3);
    EXPECT_EQ(form->state().CurrentStep, 3);
    auto& shared = OrvoBIE::shared();
    EXPECT_EQ(shared.TargetInfo.Server, sandboxServer());
    // The catalog of the open target connection shows which database Next really connected to, not
    // only what TargetInfo holds.
    EXPECT_EQ(shared.TargetConn->Properties("Initial Catalog"), "Probe12Stock");

    // Back, another database, Next: the open connection is closed and
    // opened anew on the new choice.
    press(*form, 2);
    combo(*form, "cbDatabase", 1)->setEditText("Probe12Profile");
    press(*form, 3);
    EXPECT_EQ(form->state().CurrentStep, 3);
    EXPECT_EQ(shared.TargetConn->Properties("Initial Catalog"), "Probe12Profile");
    EXPECT_EQ(shared.TargetInfo.Database, "Probe12Profile");
}

// While a server does not answer, the form goes on running: the wait
// pointer shows, a box names the server, and cancelling it ends the wait at
// once. The refresh then leaves the list alone and Next stays on the step,
// both without a message.
TEST_F(ConnectionStep, AServerThatNeverAnswersIsAWaitThatCanBeCancelled) {
    const SilentServer silent;
    // A short login timeout bounds each wait on the silent server.
    store("LoginTimeout", "2");
    auto form = openOnStep1();
    fillSide(*form, 0, "kept");
    combo(*form, "cbServer", 0)->setEditText(QString::fromStdString(silent.name()));
    combo(*form, "cbDatabase", 0)->addItems({"a", "b"});
    combo(*form, "cbDatabase", 0)->setEditText("kept");

    struct Seen {
        QString text;
        bool waitPointer = false;
    };
    std::vector<Seen> waits;
    QTimer watch;
    // Polled every 50 ms while the refresh and Next wait; this fires only because the form keeps
    // its event loop running. It records the box's label and whether the override pointer is the
    // wait shape, then clicks the box's button to cancel.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = form->findChild<QProgressDialog*>("dlgConnecting");
        if (box == nullptr || !box->isVisible()) return;
        const QCursor* pointer = QApplication::overrideCursor();
        waits.push_back({box->labelText(), pointer != nullptr && pointer->shape() == Qt::WaitCursor});
        QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
    });
    watch.start(50);

    QTest::mouseClick(control<QPushButton>(*form, "cmdRefresh(0)"), Qt::LeftButton);
    press(*form, 3);
    watch.stop();

    // One wait for the refresh and one for Next, each cancelled once.
    ASSERT_EQ(waits.size(), 2u);
    for (const Seen& seen : waits) {
        EXPECT_TRUE(seen.text.contains(QString::fromStdString(silent.name()))) << seen.text.toStdString();
        EXPECT_TRUE(seen.waitPointer);
    }
    // After both cancels the override pointer has been removed again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(items(combo(*form, "cbDatabase", 0)), QStringList({"a", "b"}));
    EXPECT_EQ(combo(*form, "cbDatabase", 0)->currentText(), "kept");
    EXPECT_EQ(form->state().CurrentStep, 1);
    EXPECT_FALSE(orvo::isOpen(OrvoBIE::shared().SourceConn));
}

// A keyring that is not there.
class NoKeyring : public MemoryVault {
public:
    // The reason returned here appears after the colon in each side's note.
    std::optional<QString> whyNotKept() const override { return QStringLiteral("没有密钥环。"); }
};

// Where the passwords cannot be kept, both connection steps say so, and
// why, below their boxes; where they can, nothing is said.
TEST_F(ConnectionStep, AMissingKeyringIsNamedOnBothSteps) {
    auto kept = openOnStep1();
    // With the fixture's own vault the passwords can be kept, so the note stays hidden.
    EXPECT_FALSE(control<QLabel>(*kept, "lblPWNote(0)")->isVisible());
    // The first form is destroyed before the second is created, so the two never share the
    // singleton state at once.
    kept.reset();

    NoKeyring none;
    store("IntroductionScreen", "ShowIntro");
    auto form = create();
    // The vault is set before show(), so the steps are built knowing that the passwords cannot be
    // kept.
    form->setPasswordVault(none);
    form->show();
    ASSERT_EQ(form->state().CurrentStep, 1);
    fillConnectionBoxes(*form, 0);
    press(*form, 3);
    ASSERT_EQ(form->state().CurrentStep, 2);
    for (int side = 0; side < 2; ++side) {
        const QLabel* note = control<QLabel>(*form, wizard::arrayName("lblPWNote", side));
        // isVisibleTo its own panel, since step 1's panel is hidden once step 2 shows.
        EXPECT_TRUE(note->isVisibleTo(panel(*form, side + 1))) << side;
        EXPECT_EQ(note->text().toStdString(), "密码不会被记住，下次打开向导时需要重新输入：没有密钥环。");
    }
}

class ServerList : public ConnectionStep {
protected:
    // A sandbox of this test's own with its browser on an ephemeral port.
    void startBrowser() {
        // Port 0 lets the sandbox choose its browser's port; BrowseTargets then points the wizard
        // at that port alone.
        browser = std::make_unique<SandboxProcess>(browserData.path(), randomPassword(), 0);
        store("BrowseTargets", QString::fromStdString("127.0.0.1:" + std::to_string(*browser->browserPort())));
    }
    // Sends a synthetic FocusIn with a chosen reason without moving the real focus, reaching the
    // handler that acts on the reason.
    static void focusIn(QComboBox* box, Qt::FocusReason reason) {
        QFocusEvent event(QEvent::FocusIn, reason);
        QApplication::sendEvent(box, &event);
    }

    TempDir browserData;
    std::unique_ptr<SandboxProcess> browser;
};

TEST_F(ServerList, FocusIntoAServerBoxListsTheBrowsersServersOncePerForm) {
    startBrowser();
    auto form = openOnStep1();
    QComboBox* source = combo(*form, "cbServer", 0);
    source->setEditText("typed");
    source->setFocus(Qt::MouseFocusReason);
    // The browser reports the instance in the same "host,port" form the boxes use.
    const QString expected = QString::fromStdString("127.0.0.1," + std::to_string(browser->port()));
    EXPECT_EQ(items(source), QStringList({expected}));
    // Filling the list leaves the text the user typed in place.
    EXPECT_EQ(source->currentText().toStdString(), "typed");
    EXPECT_TRUE(boxes.boxes().empty());

    // The other side lists the same servers without asking again: the
    // browser is gone by now.
    browser->stop();
    // The browser is stopped, so this entry can only come from the list already loaded for this
    // form.
    focusIn(combo(*form, "cbServer", 1), Qt::TabFocusReason);
    EXPECT_EQ(items(combo(*form, "cbServer", 1)), QStringList({expected}));
    // A box is filled once only.
    focusIn(source, Qt::TabFocusReason);
    EXPECT_EQ(items(source), QStringList({expected}));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ServerList, FailedEnumerationIsReportedOncePerAttemptNotWhenTheFocusReturns) {
    store("BrowseTargets", "no-such-host.invalid");
    auto form = openOnStep1();
    QComboBox* source = combo(*form, "cbServer", 0);
    focusIn(source, Qt::MouseFocusReason);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // rfind with position 0 returning 0 means the text starts with the generic error prefix.
    EXPECT_EQ(boxes.boxes()[0].text.rfind("系统发生错误!\r\n错误原因:", 0), 0u);
    EXPECT_EQ(boxes.boxes()[0].style, ui::style::Information);
    EXPECT_EQ(source->count(), 0);

    // The focus coming back as the message closes is no new attempt.
    focusIn(source, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    // The user's next move into the box tries again.
    focusIn(source, Qt::TabFocusReason);
    EXPECT_EQ(boxes.boxes().size(), 2u);
    // After failed attempts the list is still not marked as loaded, so a later move into the box
    // tries again.
    EXPECT_FALSE(OrvoBIE::shared().ServerListLoaded);
}

TEST_F(ConnectionStep, EnteringAStepAgainRefillsItsBoxesFromTheSettingsWithoutRefreshing) {
    // Stored server and database fill step 1's boxes on entry; the database list stays empty
    // because no refresh runs, and nothing is contacted, so no message appears.
    store("SServer", "stored-server");
    store("SDatabase", "stored-db");
    auto form = openOnStep1();
    EXPECT_EQ(combo(*form, "cbServer", 0)->currentText().toStdString(), "stored-server");
    EXPECT_EQ(combo(*form, "cbDatabase", 0)->currentText().toStdString(), "stored-db");
    EXPECT_EQ(combo(*form, "cbDatabase", 0)->count(), 0);
    EXPECT_EQ(combo(*form, "cbDbType", 0)->count(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace orvo::test
