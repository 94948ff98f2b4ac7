// The command line's tests: orvobaseie run as a process against the
// program's sandbox, through the real driver, with the sample account sets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/account_sets.h"
#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {

struct Outcome {
    int status = -1;  // the exit status, -1 when the process did not exit
    std::string out;
    std::string err;

    std::string both() const { return out + err; }
};

class HostTest : public ::testing::Test {
protected:
    // Points the driver manager (also the children's) at the build's
    // odbcinst.ini.
    static void SetUpTestSuite() { odbcEnvironment(); }

    static SandboxProcess& sandbox() { return sharedSandbox(); }
    static std::string connectionString(const std::string& database) { return sandbox().connectionString(database); }

    // DATABASE made afresh as the sample set WHICH.
    static void load(const std::string& database, AccountSet which) { loadAccountSet(sandbox(), database, which); }

    // The source set "CliSource", loaded once per program; a real run
    // changes only its department accounts, which nothing here compares.
    static const std::string& sharedSource();

    // Runs program() with ARGS, INPUT on its standard input, ENVIRONMENT
    // ("NAME=value" entries) added to its environment, and the user's state
    // folder in this test's folder (stateFolder()).
    Outcome run(const std::vector<std::string>& args, const std::string& input = {},
                const std::vector<std::string>& environment = {});

    // The program that run() starts: the build tree's orvobaseie unless a
    // test chooses another.
    std::filesystem::path program = buildPath("host/orvobaseie");

    // The folder that run() gives orvobaseie for its state, ending in "/".
    std::string stateFolder() const;

    // Every table of the account set in DATABASE: its column names, then
    // its rows as text, sorted; NULL as "NULL".
    static std::vector<std::string> snapshot(const std::string& database);

    // The rows of QUERY in DATABASE, values joined by "|".
    static std::vector<std::string> rows(const std::string& database, const std::string& query);

    // The catalogue table as the component lays it out, made empty.
    static constexpr const char* kCatalogueTable =
        "CREATE TABLE t_SysBaseImpExp (FInterID int NOT NULL, FName varchar(80) NOT NULL, "
        "FMaster varchar(80) NOT NULL, FMasterAction varchar(255) NULL, FMasterIdtKey varchar(255) NULL, "
        "FMasterUserKey varchar(255) NULL, FSlave varchar(80) NULL, FSlaveAction varchar(255) NULL, "
        "FSlaveIdtKey varchar(80) NULL, FSlaveUserKey varchar(80) NULL, FBaseNeed varchar(80) NULL, "
        "FSysFlag int NOT NULL)\n";

    // The company information table remade with a column the source lacks
    // and that takes no NULL: every row of item 13 fails.
    static constexpr const char* kFailingComInfo =
        "DROP TABLE t_ComInfo\n"
        "CREATE TABLE t_ComInfo (FItemID int IDENTITY(1, 1) NOT NULL, FID varchar(20) NOT NULL, "
        "FName varchar(255) NOT NULL, FAddress varchar(255) NULL, FTaxNumber varchar(40) NULL, "
        "FBank varchar(80) NULL, FBankAccount varchar(40) NULL, FPhone varchar(40) NULL, "
        "FEnglishName nvarchar(255) NULL, FFoundDate datetime NULL, FRequired int NOT NULL)";

    // The target tables that the run's last fixed batch updates.
    static constexpr const char* kPartnerTables =
        "CREATE TABLE t_SubMessage (FInterID int NOT NULL, FID varchar(10) NULL, FTypeID int NULL)\n"
        "CREATE TABLE t_Supplier (FItemID int NOT NULL, FStatus int NULL)\n"
        "CREATE TABLE t_Organization (FItemID int NOT NULL, FStatus int NULL)\n";

    // "transfer" of catalogue item 1 from SOURCE to TARGET, then MORE.
    static std::vector<std::string> transferOfItemOne(const std::string& source, const std::string& target,
                                                      const std::vector<std::string>& more);

    // Runs STATEMENTS in DATABASE; throws when one fails.
    static void execute(const std::string& database, const std::string& statements);

    // The lines of TEXT that contain PART.
    static std::vector<std::string> linesWith(const std::string& text, const std::string& part);
    // The items' lines of a transfer's output ("name\tstatus\tcounts\ttime")
    // as "name\tstatus", those whose name and status contain PART.
    static std::vector<std::string> itemLines(const std::string& text, const std::string& part = "\t");

    TempDir state;
};

}  // namespace orvo::test
