// The proof before an item commits: in replace and verify mode the target's
// rows are read back inside the item's transaction and must be exactly the
// rows written from the source, by SQL Server's own equality. A target that
// holds something else (a narrower decimal that rounds, a code page that
// lacks a character) fails the item, which is rolled back with a message
// naming the table, the key and the column.
#include <nlohmann/json.hpp>

#include <fstream>

#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

using Json = nlohmann::json;

class ProofTest : public HostTest {
protected:
    // SOURCE (with COLLATION) and TARGET with a table t_P, whose price
    // column the target declares as TARGETPRICE; the source holds three
    // rows, the target one of its own.
    void make(const std::string& source, const std::string& target, const std::string& collation,
              const std::string& targetPrice) {
        execute("master", "CREATE DATABASE " + source + " COLLATE " + collation);
        for (const std::string& database : {source, target}) {
            profileDatabase(sandbox(), database, "8.0", "0");
            execute(database,
                    "CREATE TABLE t_P (FID int NOT NULL PRIMARY KEY, FNumber varchar(20) NOT NULL, "
                    "FPrice " +
                        (database == source ? std::string("decimal(18,4)") : targetPrice) +
                        " NULL, FName varchar(40) NULL, FCode char(6) NULL)");
        }
        execute(source,
                "INSERT INTO t_P VALUES (1, 'A1', 1.5, N'plain', NULL)\n"
                "INSERT INTO t_P VALUES (2, 'A2', 2.25, N'café ÿ ß æ', 'x')\n"
                "INSERT INTO t_P VALUES (3, 'A3', 1.2345, N'中文', '')\n" +
                    std::string(kCatalogueTable) +
                    "INSERT INTO t_SysBaseImpExp VALUES (1, '价目', 't_P', ' ', ' ', 'FNumber', ' ', ' ', "
                    "' ', ' ', ' ', 0)");
        execute(target, "INSERT INTO t_P VALUES (9, 'B9', 9, 'old', 'o')\n" + std::string(kPartnerTables));
    }

    Json transfer(const std::string& source, const std::string& target, const std::string& mode, Outcome& outcome,
                  const std::vector<std::string>& more = {}) {
        const std::string report = stateFolder() + source + ".json";
        std::vector<std::string> args = transferOfItemOne(source, target, {"--mode", mode, "--report", report});
        args.insert(args.end(), more.begin(), more.end());
        outcome = run(args);
        std::ifstream in(report);
        return Json::parse(in)["items"][0];
    }
};

TEST_F(ProofTest, ACopyThatDiffersIsRolledBackNamingTableKeyAndColumn) {
    struct Case {
        const char* name;
        const char* collation;
        const char* targetPrice;
        const char* mode;
        std::vector<std::string> options;
        const char* status;
        const char* proof;
        const char* says;  // in the item's reason; nothing for a commit
    };
    const Case cases[] = {
        {"same types", "Chinese_PRC_CI_AS", "decimal(18,4)", "replace", {}, "done", "proved", nullptr},
        {"same types, verify", "Chinese_PRC_CI_AS", "decimal(18,4)", "verify", {}, "done", "proved", nullptr},
        {"wider types", "Chinese_PRC_CI_AS", "decimal(20,6)", "replace", {}, "done", "proved", nullptr},
        {"a narrower decimal",
         "Chinese_PRC_CI_AS",
         "decimal(18,2)",
         "replace",
         {},
         "rolledBack",
         "failed",
         "表[t_P]的数据核对未通过：关键字 FNumber=A3 的行，字段 FPrice 在数据库源中为 1.2345，在目标数据库中为 1.23"},
        {"a code page without the characters",
         "Latin1_General_CI_AS",
         "decimal(18,4)",
         "verify",
         {},
         "rolledBack",
         "failed",
         "表[t_P]的数据核对未通过：关键字 FNumber=A2 的行，字段 FName 在数据库源中为 café ÿ ß æ"},
        {"no proof asked for",
         "Chinese_PRC_CI_AS",
         "decimal(18,2)",
         "replace",
         {"--no-proof"},
         "done",
         "notChecked",
         nullptr},
        {"append mode", "Chinese_PRC_CI_AS", "decimal(18,4)", "append", {}, "done", "notChecked", nullptr},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string source = "ProofSource" + std::to_string(++number);
        const std::string target = "ProofTarget" + std::to_string(number);
        make(source, target, c.collation, c.targetPrice);
        const std::vector<std::string> before = rows(target, "SELECT * FROM t_P ORDER BY FID");
        Outcome outcome;
        const Json item = transfer(source, target, c.mode, outcome, c.options);
        EXPECT_EQ(item["status"], c.status) << c.name << "\n" << outcome.both();
        EXPECT_EQ(item["tables"][0]["proof"], c.proof) << c.name;
        EXPECT_EQ(outcome.status, std::string(c.status) == "done" ? 0 : 1) << c.name;
        if (c.says == nullptr) continue;
        EXPECT_NE(item["reason"].get<std::string>().find(c.says), std::string::npos)
            << c.name << "\n"
            << item["reason"].get<std::string>();
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.name << "\n" << outcome.err;
        EXPECT_EQ(rows(target, "SELECT * FROM t_P ORDER BY FID"), before) << c.name;
    }
}

}  // namespace
}  // namespace orvo::test
