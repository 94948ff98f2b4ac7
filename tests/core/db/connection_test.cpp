#include "core/db/connection.h"

#include "core/db/db_error.h"
#include "core/routines.h"
#include "tests/core/db/core_db_fixture.h"
#include "tests/core/failure_number.h"

namespace orvo::test {
namespace {

class ConnectionTest : public CoreDbTest {
protected:
    static void SetUpTestSuite() { recreate("OrvoConn", "t_Here", "FHere int NULL"); }

    // The failure that opening TEXT gives; fails the test when it opens.
    static db::DbError refusal(const std::string& text) {
        db::Connection connection;
        try {
            connection.Open(text);
        } catch (const db::DbError& e) {
            EXPECT_EQ(connection.State(), db::adStateClosed);
            return e;
        }
        ADD_FAILURE() << "opened " << text;
        return db::DbError(0, "", "");
    }
};

TEST_F(ConnectionTest, OpensClosesAndAnswersTheFivePropertiesForTheComponentsString) {
    db::Connection connection;
    connection.setCursorLocation(db::adUseClient);
    connection.Open(connectionString("OrvoConn"), "", "", -1);
    EXPECT_EQ(connection.State(), db::adStateOpen);
    EXPECT_FALSE(connection.Properties("DBMS Name").empty());
    EXPECT_EQ(connection.Properties("Data Source"), server());
    EXPECT_EQ(connection.Properties("Initial Catalog"), "OrvoConn");
    EXPECT_EQ(connection.Properties("User ID"), "sa");
    EXPECT_EQ(connection.Properties("Password"), password());
    EXPECT_EQ(failureNumber([&] { connection.Properties("Provider"); }), 3265);
    EXPECT_EQ(failureNumber([&] { connection.Open(connectionString("OrvoConn")); }), 3705);
    connection.Close();
    EXPECT_EQ(connection.State(), db::adStateClosed);
    EXPECT_EQ(failureNumber([&] { connection.Execute("select 1"); }), 3704);
    EXPECT_EQ(failureNumber([&] { connection.Properties("DBMS Name"); }), 3704);
}

TEST_F(ConnectionTest, HostStringsInBothStylesOpenAndReportTheSameProperties) {
    const std::string odbc = "DRIVER={SQL Server};SERVER=" + server() + ";DATABASE=OrvoConn;UID=sa;PWD=" + password();
    const std::string ado = "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=" + password() +
                            ";Initial Catalog=OrvoConn;Data Source=" + server();
    for (const std::string& text : {odbc, ado}) {
        db::Connection connection;
        connection.Open(text);
        EXPECT_EQ(connection.Properties("Data Source"), server()) << text;
        EXPECT_EQ(connection.Properties("Initial Catalog"), "OrvoConn");
        EXPECT_EQ(connection.Properties("User ID"), "sa");
        EXPECT_EQ(connection.Properties("Password"), password());
        EXPECT_EQ(connection.Execute("select FHere from t_Here").RecordCount(), 0);  // only OrvoConn has it
    }
}

TEST_F(ConnectionTest, InitialCatalogIsTheCurrentDatabaseWhenTheStringNamesNone) {
    db::Connection connection;
    connection.Open("Driver={SQL Server};Server=" + server() + ";Uid=sa;Pwd=" + password());
    EXPECT_EQ(connection.Properties("Initial Catalog"), "master");
}

TEST_F(ConnectionTest, RefusedLoginAndDatabaseCarryTheServersNumberAndText) {
    const db::DbError login = refusal(db::componentConnectionString(server(), "OrvoConn", "sa", "wrong"));
    EXPECT_EQ(login.number(), 18456);
    EXPECT_NE(login.description().find("Login failed for user 'sa'."), std::string::npos) << login.description();

    // FreeTDS lists the login failure first, then its cause.
    const db::DbError database = refusal(connectionString("NoSuchDb"));
    EXPECT_NE(
        database.description().find("Cannot open database \"NoSuchDb\" requested by the login. The login failed."),
        std::string::npos)
        << database.description();
}

TEST_F(ConnectionTest, ATypedValueCannotAddAttributes) {
    // Unbracketed, the database would read "OrvoConn" and the password an
    // attribute of its own.
    const db::DbError e = refusal(connectionString("OrvoConn;Pwd=x"));
    EXPECT_NE(e.description().find("Cannot open database \"OrvoConn;Pwd=x\""), std::string::npos) << e.description();
    EXPECT_EQ(failureNumber([] { connectionString("OrvoConn};Pwd=x"); }), Failure::kUnspecified);
}

TEST_F(ConnectionTest, APasswordWithSemicolonAndBracesLogsIn) {
    TempDir data;
    SandboxProcess braced(data.path(), "se;mi}co{lon");
    OpenSourceConnection(server(braced), "master", "sa", "se;mi}co{lon");
    EXPECT_EQ(OrvoBIE::shared().ErrorFlag, 0);
    EXPECT_TRUE(boxes.boxes().empty());
    ASSERT_NE(OrvoBIE::shared().SourceConn, nullptr);
    EXPECT_EQ(OrvoBIE::shared().SourceConn->State(), db::adStateOpen);
    EXPECT_EQ(OrvoBIE::shared().SourceConn->Properties("Password"), "se;mi}co{lon");
}

TEST_F(ConnectionTest, OpenSourceAndTargetRecordTheOutcomeInErrorFlag) {
    OrvoBIE& state = OrvoBIE::shared();
    state.renewAtWizardCreation();
    OpenTargetConnection(server(), "OrvoConn", "sa", "wrong");
    EXPECT_EQ(state.ErrorFlag, -1);
    EXPECT_EQ(state.TargetConn->State(), db::adStateClosed);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const auto& box = boxes.boxes()[0];
    EXPECT_EQ(box.title, "Brenmar提示：");
    EXPECT_EQ(box.style, 64);
    EXPECT_EQ(box.text.rfind("系统发生错误!\r\n错误原因:", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("Login failed for user 'sa'."), std::string::npos);
    EXPECT_EQ(box.text.find(password()), std::string::npos);
    EXPECT_EQ(box.text.substr(box.text.size() - 2), "\r\n");  // the caller's text is empty
    EXPECT_FALSE(state.Pending.isSet());

    OpenSourceConnection(server(), "OrvoConn", "sa", password());
    EXPECT_EQ(state.ErrorFlag, 0);
    EXPECT_EQ(state.SourceConn->State(), db::adStateOpen);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

}  // namespace
}  // namespace orvo::test
