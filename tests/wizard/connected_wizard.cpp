#include "tests/wizard/connected_wizard.h"

#include "core/orvo_bie.h"
#include "tests/support/odbc_client.h"

namespace orvo::test {

std::unique_ptr<frmWizard> ConnectedWizardTest::openWith(const char* sourceVersion, const char* targetVersion,
                                                         const char* icClosed) {
    odbcEnvironment();
    profile(kSource, sourceVersion, "0");
    profile(kTarget, targetVersion, icClosed);
    OrvoBIE& state = OrvoBIE::shared();
    auto form = create();
    state.SourceConn->Open(sharedSandbox().connectionString(kSource));
    state.TargetConn->Open(sharedSandbox().connectionString(kTarget));
    form->show();
    return form;
}

void ConnectedWizardTest::profile(const std::string& database, const char* version, const char* icClosed) {
    OdbcConnection(sharedSandbox().connectionString("master")).run("CREATE DATABASE [" + database + "]");
    OdbcConnection connection(sharedSandbox().connectionString(database));
    connection.run("DROP TABLE t_SystemProfile");
    connection.query(
        "CREATE TABLE t_SystemProfile (FCategory varchar(30) NOT NULL, FKey varchar(30) NOT NULL, "
        "FValue varchar(255) NULL)");
    connection.query(std::string("INSERT INTO t_SystemProfile VALUES ('Base', 'Version', '") + version +
                     "') INSERT INTO t_SystemProfile VALUES ('IC', 'ICClosed', '" + icClosed + "')");
}

std::string ConnectedWizardTest::server() { return "127.0.0.1," + std::to_string(sharedSandbox().port()); }

std::vector<std::string> ConnectedWizardTest::boxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : boxes.boxes()) {
        EXPECT_EQ(box.title, "Brenmar提示：");
        EXPECT_EQ(box.style, 64);
        texts.push_back(box.text);
    }
    boxes.clear();
    return texts;
}

}  // namespace orvo::test
