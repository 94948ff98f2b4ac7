// orvobaseie compare: a read-only comparison by user key that counts the
// rows only in the source, only in the target, different and identical,
// names the first differing keys with their columns, changes neither
// database, and says after a transfer that both sides hold the same rows.
#include <nlohmann/json.hpp>

#include <fstream>

#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

class CompareTest : public HostTest {
protected:
    // Both databases get the same t_P, the source also gets catalogue item 1 naming t_P with user
    // key FNumber, and the target gets the partner tables.
    void make(const std::string& source, const std::string& target) {
        for (const std::string& database : {source, target}) {
            profileDatabase(sandbox(), database, "8.0", "0");
            execute(database,
                    "CREATE TABLE t_P (FID int NOT NULL PRIMARY KEY, FNumber varchar(20) NOT NULL, "
                    "FPrice decimal(18,4) NULL, FName varchar(40) NULL)");
        }
        // By FNumber: A1 matches, A2 differs in FPrice (2.25 vs 2.5) and FName, A3 and A4 are only
        // in the source, and A5 only in the target.
        execute(source,
                "INSERT INTO t_P VALUES (1, 'A1', 1.5, 'same')\n"
                "INSERT INTO t_P VALUES (2, 'A2', 2.25, 'source name')\n"
                "INSERT INTO t_P VALUES (3, 'A3', 3, 'only here')\n"
                "INSERT INTO t_P VALUES (4, 'A4', NULL, NULL)\n" +
                    std::string(kCatalogueTable) +
                    "INSERT INTO t_SysBaseImpExp VALUES (1, '价目', 't_P', ' ', ' ', 'FNumber', ' ', ' ', "
                    "' ', ' ', ' ', 0)");
        // Trailing blanks and a decimal's zeros compare as SQL Server's "="
        // compares them.
        execute(target,
                "INSERT INTO t_P VALUES (1, 'A1', 1.50, 'same   ')\n"
                "INSERT INTO t_P VALUES (2, 'A2', 2.5, 'target name')\n"
                "INSERT INTO t_P VALUES (5, 'A5', 5, 'only there')\n" +
                    std::string(kPartnerTables));
    }

    Outcome compare(const std::string& source, const std::string& target, const std::string& report) {
        // --items 1 picks the catalogue row with FInterID 1 that make inserts.
        return run({"compare", "--source", connectionString(source), "--target", connectionString(target), "--items",
                    "1", "--report", report});
    }
};

TEST_F(CompareTest, CountsEachKindOfRowAndChangesNothing) {
    make("CmpSource", "CmpTarget");
    const std::vector<std::string> source = snapshot("CmpSource"), target = snapshot("CmpTarget");
    // The JSON report goes to a file in the test's state folder.
    const std::string report = (state.path() / "compare.json").string();
    const Outcome outcome = compare("CmpSource", "CmpTarget", report);
    // Status 1 is the result when the two sides differ; the identical run below gives 0.
    EXPECT_EQ(outcome.status, 1) << outcome.both();
    EXPECT_EQ(linesWith(outcome.out, "\t"),
              std::vector<std::string>{"价目\tt_P\t仅源有 2，仅目标有 1，不同 1，相同 1"});
    EXPECT_NE(outcome.out.find("  不同：FNumber=A2: FPrice, FName\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("两个数据库中所选项目的数据不同"), std::string::npos);
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in);
    EXPECT_EQ(json["same"], false);
    const nlohmann::json& table = json["items"][0]["tables"][0];
    EXPECT_EQ(table["onlySource"], 2);
    EXPECT_EQ(table["onlyTarget"], 1);
    EXPECT_EQ(table["different"], 1);
    EXPECT_EQ(table["identical"], 1);
    // Whole-database snapshots taken before the compare must match afterwards, so the compare
    // wrote to neither side.
    EXPECT_EQ(snapshot("CmpSource"), source);
    EXPECT_EQ(snapshot("CmpTarget"), target);
}

TEST_F(CompareTest, AfterATransferBothSidesHoldTheSameRows) {
    make("CmpSource2", "CmpTarget2");
    const Outcome transferred = run({"transfer", "--source", connectionString("CmpSource2"), "--target",
                                     connectionString("CmpTarget2"), "--items", "1"});
    ASSERT_EQ(transferred.status, 0) << transferred.both();
    // A report path of "-" sends the JSON to standard output, which is why it is parsed from
    // outcome.out.
    const Outcome outcome = compare("CmpSource2", "CmpTarget2", "-");
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    const nlohmann::json json = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(json["same"], true);
    // All four source rows, A1 to A4, now compare identical on the target.
    EXPECT_EQ(json["items"][0]["tables"][0]["identical"], 4);
}

}  // namespace
}  // namespace orvo::test
