// Data safety of a whole transfer through orvobaseie: a user item whose
// table holds every column type with hostile values arrives exactly in every
// mode, and every way a table cannot be transferred whole fails its item
// without touching the target.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"

namespace orvo::test {
namespace {

constexpr const char* kDone = "\t传输完毕";
// An item refused before anything ran, and one rolled back whole.
constexpr const char* kRefused = "\t未传输：传输前已拒绝，目标数据库未改动";
constexpr const char* kRolledBack = "\t错误发生，传输中止，已全部回滚，目标数据库未改动";

// One column of the hostile table: its declaration and its value in each
// row as a T-SQL literal of the source's INSERT ("NULL" for none). A
// value list shorter than the rows repeats from its start.
struct Column {
    const char* name;
    const char* type;
    std::vector<std::string> values;
    // How the target holds a source NULL or empty text (the component's
    // rules): char/varchar NULL as a blank, an empty text as NULL.
    enum class Text { None, Narrow, Other } text = Text::None;
};

std::string quoted(const std::string& value, const char* prefix = "") {
    std::string out = std::string(prefix) + "'";
    for (char c : value) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The hostile texts, one per row: lines reading GO that would run a
// statement, lone CR and LF, blanks at both ends, tabs, quotes, comment
// marks, values of 8,000 (4,000 for Unicode) and 100,000 characters, characters outside code
// page 936, NULL and empty. WIDE: for a Unicode column; LONG: the column
// holds more than 8,000 bytes.
std::vector<std::string> hostileTexts(bool wide, bool large) {
    std::string lines;
    while (lines.size() < 100000) lines += "row " + std::to_string(lines.size()) + "\r\nGO\r\n";
    lines.resize(100000);
    const std::string full = "\r" + std::string(wide ? 3998 : 7998, 'x') + "\n";  // the column's whole length
    const char* prefix = wide ? "N" : "";
    return {quoted("line1\r\nGO\r\nINSERT INTO t_Canary VALUES (1)\r\nGO\r\n--", prefix),
            quoted("\r", prefix),
            quoted("a\nb\n", prefix),
            quoted("  blanks at both ends  ", prefix),
            quoted("\ttab\tin\t", prefix),
            quoted("it's \"quoted\" ''", prefix),
            quoted("-- no comment /* nor this */ go", prefix),
            quoted("go", prefix),
            quoted(large ? lines : full, prefix),
            quoted(wide ? "한국어 þ 😀 中文\r\n" : "中文\r\n", prefix),
            "NULL",
            quoted("", prefix)};
}

std::vector<Column> hostileColumns(int rowCount) {
    std::vector<std::string> ids;
    for (int i = 1; i <= rowCount; ++i) ids.push_back(std::to_string(i));
    return {
        {"FID", "int NOT NULL PRIMARY KEY", ids},
        {"FVarchar", "varchar(8000) NULL", hostileTexts(false, false), Column::Text::Narrow},
        {"FChar", "char(12) NULL", {"'a\r\nGO'", "NULL", "''", "' x '"}, Column::Text::Narrow},
        {"FText", "text NULL", hostileTexts(false, true), Column::Text::Other},
        {"FNVarchar", "nvarchar(4000) NULL", hostileTexts(true, false), Column::Text::Other},
        {"FNChar", "nchar(12) NULL", {"N'한\r\nGO'", "NULL", "N' 😀 '"}, Column::Text::Other},
        {"FNText", "ntext NULL", hostileTexts(true, true), Column::Text::Other},
        {"FVarcharMax", "varchar(max) NULL", hostileTexts(false, true), Column::Text::Narrow},
        {"FNVarcharMax", "nvarchar(max) NULL", hostileTexts(true, true), Column::Text::Other},
        {"FVarBinaryMax", "varbinary(max) NULL", {"0x0D0A474F", "0x", "NULL"}},
        {"FTiny", "tinyint NULL", {"0", "255", "NULL"}},
        {"FSmall", "smallint NULL", {"-32768", "32767"}},
        {"FBig", "bigint NULL", {"-9223372036854775808", "9223372036854775807", "NULL"}},
        {"FBit", "bit NOT NULL", {"1", "0"}},
        {"FReal", "real NULL", {"0.1", "3.4E+38", "-1.17549435E-38", "NULL"}},
        {"FFloat", "float NULL", {"0.1", "1.7976931348623157E+308", "2.2250738585072014E-308", "-1.0E0", "NULL"}},
        {"FDecimal", "decimal(28,10) NULL", {"123456789012345678.0123456789", "-0.0000000001", "NULL"}},
        {"FNumeric", "numeric(9,2) NULL", {"9999999.99", "0"}},
        {"FMoney", "money NULL", {"922337203685477.5807", "-922337203685477.5808", "0.0001", "NULL"}},
        {"FSmallMoney", "smallmoney NULL", {"214748.3647", "-214748.3648"}},
        {"FDate",
         "datetime NULL",
         {"'2001-03-05T00:00:00.000'", "'1753-01-01T00:00:00.000'", "'9999-12-31T23:59:59.997'", "NULL",
          "'2003-07-09T08:05:09.003'"}},
        {"FSmallDate", "smalldatetime NULL", {"'2079-06-06T23:59:00'", "'1900-01-01T00:00:00'", "NULL"}},
        {"FDay", "date NULL", {"'0001-01-01'", "'9999-12-31'", "'2001-03-05'", "NULL"}},
        {"FTime", "time(7) NULL", {"'23:59:59.9999999'", "'00:00:00'", "'08:05:09.0000001'", "NULL"}},
        {"FDateTime2",
         "datetime2(7) NULL",
         {"'0001-01-01T00:00:00.0000000'", "'9999-12-31T23:59:59.9999999'", "'2001-03-05T08:05:09.1234567'", "NULL"}},
        {"FOffset",
         "datetimeoffset(7) NULL",
         {"'2001-03-05T08:05:09.1234567+08:00'", "'9999-12-31T23:59:59.9999999-14:00'", "'0001-01-01T00:00:00+00:00'",
          "NULL"}},
        {"FXml", "xml NULL", {"N'<a x=\"1\">\r\nGO\r\n中文 한</a>'", "NULL", "N'<b/>'"}},
        {"FBinary", "binary(4) NULL", {"0x0D0A474F", "NULL", "0x00"}},
        {"FVarBinary", "varbinary(100) NULL", {"0x0D0A474F0D0A", "0x", "NULL"}},
        {"FImage", "image NULL", {"0x0A0D", "NULL"}},
        {"FGuid", "uniqueidentifier NULL", {"'6F9619FF-8B86-D011-B42D-00C04FC964FF'", "NULL"}},
        {"FStamp", "timestamp", {}},
    };
}

class DataSafetyTest : public HostTest {
protected:
    static constexpr int kRows = 12;

    // SOURCE and TARGET as two account databases with the hostile table
    // (the target's with ROWS of its own) and a user item for it alone.
    void makeDatabases(const std::string& source, const std::string& target, const std::string& targetRows) {
        makeTarget(source, target, targetRows);
        makeSource(source);
    }

    // TARGET alone (SOURCE's table made too), as makeDatabases makes it.
    void makeTarget(const std::string& source, const std::string& target, const std::string& targetRows) {
        for (const std::string& database : {source, target}) {
            profileDatabase(sandbox(), database, "8.0", "0");
            std::string create = "CREATE TABLE t_Hostile (";
            for (const Column& column : hostileColumns(kRows))
                create += std::string(column.name) + " " + column.type + ",";
            create.back() = ')';
            execute(database, create);
        }
        execute(target,
                "CREATE TABLE t_Canary (FID int NULL)\n"
                "CREATE TABLE t_SubMessage (FInterID int NOT NULL, FID varchar(10) NULL, FTypeID int NULL)\n"
                "CREATE TABLE t_Supplier (FItemID int NOT NULL, FStatus int NULL)\n"
                "CREATE TABLE t_Organization (FItemID int NOT NULL, FStatus int NULL)\n" +
                    targetRows);
    }

    void makeSource(const std::string& source) {
        for (int row = 0; row < kRows; ++row) {
            std::string names, values;
            for (const Column& column : hostileColumns(kRows)) {
                if (column.values.empty()) continue;
                names += std::string(names.empty() ? "" : ",") + column.name;
                values +=
                    (values.empty() ? "" : ",") + column.values[static_cast<std::size_t>(row) % column.values.size()];
            }
            execute(source, "INSERT INTO t_Hostile (" + names + ") VALUES (" + values + ")");
        }
        execute(
            source,
            std::string(kCatalogueTable) +
                "INSERT INTO t_SysBaseImpExp VALUES (1, '刁钻数据', 't_Hostile', ' ', ' ', 'FID', ' ', ' ', ' ', ' ', "
                "' ', 0)");
    }

    // The hostile table's rows in DATABASE, ordered by FID, without the
    // timestamp (the target makes its own); with AS_TARGET the source's
    // rows as the component's rules put them into the target.
    static std::vector<std::vector<std::optional<std::string>>> hostileRows(const std::string& database,
                                                                            bool asTarget = false) {
        std::string select;
        std::vector<Column> columns;
        for (Column& column : hostileColumns(kRows)) {
            if (column.values.empty()) continue;
            select += std::string(select.empty() ? "" : ",") + column.name;
            columns.push_back(std::move(column));
        }
        auto table =
            OdbcConnection(connectionString(database)).query("SELECT " + select + " FROM t_Hostile ORDER BY FID");
        if (!asTarget) return table;
        for (auto& row : table)
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (columns[i].text == Column::Text::Narrow && !row[i])
                    row[i] = std::string(columns[i].name) == "FChar" ? std::string(12, ' ') : " ";
                else if (columns[i].text != Column::Text::None && row[i] && row[i]->empty())
                    row[i].reset();
            }
        return table;
    }

    Outcome transfer(const std::string& source, const std::string& target, const std::vector<std::string>& more) {
        std::vector<std::string> args = {"transfer", "--source", connectionString(source), "--target",
                                         connectionString(target)};
        if (std::find(more.begin(), more.end(), "--items") == more.end()) args.insert(args.end(), {"--items", "1"});
        args.insert(args.end(), more.begin(), more.end());
        return run(args, {}, {"LC_ALL=zh_CN.gbk"});
    }
};

// In each mode the target's table equals the source's afterwards, nothing
// ran that a value held, and the archive replayed with another client (the
// runner's transaction aside, the same batches) gives the same table.
TEST_F(DataSafetyTest, HostileValuesArriveExactlyInEveryMode) {
    struct ModeCase {
        const char* mode;
        const char* targetRows;  // the target's own rows before the run
    };
    const ModeCase cases[] = {
        {"replace", "INSERT INTO t_Hostile (FID, FBit) VALUES (99, 1)"},
        {"append", ""},
        {"verify", "INSERT INTO t_Hostile (FID, FBit) VALUES (1, 1)"},
    };
    for (const ModeCase& c : cases) {
        const std::string source = std::string("SafeSource_") + c.mode;
        const std::string target = std::string("SafeTarget_") + c.mode;
        makeDatabases(source, target, c.targetRows);
        const std::string archive = (state.path() / (std::string(c.mode) + ".sql")).string();
        const Outcome outcome = transfer(source, target, {"--mode", c.mode, "--archive", archive, "--keep-archive"});
        EXPECT_EQ(outcome.status, 0) << c.mode << "\n" << outcome.both();
        EXPECT_EQ(itemLines(outcome.out), std::vector<std::string>{std::string("刁钻数据") + kDone}) << c.mode;
        const auto arrived = hostileRows(target);
        const auto expected = hostileRows(source, true);
        ASSERT_EQ(arrived.size(), expected.size()) << c.mode;
        for (std::size_t row = 0; row < expected.size(); ++row)
            for (std::size_t column = 0; column < expected[row].size(); ++column)
                EXPECT_EQ(arrived[row][column], expected[row][column])
                    << c.mode << " row " << row + 1 << " column " << column + 1;
        EXPECT_TRUE(rows(target, "SELECT * FROM t_Canary").empty()) << c.mode;

        std::ifstream in(archive, std::ios::binary);
        const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(script.find("\r\nGO\r\n"), std::string::npos) << c.mode;

        // The archive replayed by FreeTDS's tsql on a copy of the target as
        // it was gives the same table.
        const std::string replay = std::string("SafeReplay_") + c.mode;
        makeTarget(replay + "_unused", replay, c.targetRows);
        {
            ChildProcess tsql({"/usr/bin/env", "LC_ALL=zh_CN.gbk", "/bin/sh", "-c",
                               "tsql -H 127.0.0.1 -p \"$1\" -U sa -P \"$2\" -D \"$3\" <\"$4\" >/dev/null 2>&1", "sh",
                               std::to_string(sandbox().port()), sandbox().password(), replay, archive});
            tsql.closeInput();
            tsql.wait();
        }
        EXPECT_EQ(hostileRows(replay), arrived) << c.mode;
        EXPECT_TRUE(rows(replay, "SELECT * FROM t_Canary").empty()) << c.mode;
    }
}

// Every way a table cannot be transferred whole fails its item before
// anything of it runs (or rolls all of it back): the target keeps its rows,
// the command exits 1 and names the table, and the next item still runs.
TEST_F(DataSafetyTest, AnItemThatCannotRunWholeKeepsTheTargetAndExitsWithOne) {
    struct FailCase {
        const char* what;
        std::string source;  // statements run on the source after it is made
        std::string target;  // on the target
        std::vector<std::string> options;
        const char* says;
        const char* status;
    };
    std::string converting;
    for (const Column& column : hostileColumns(kRows))
        converting +=
            std::string(column.name) + " " + (std::string(column.name) == "FVarchar" ? "int NULL" : column.type) + ",";
    converting.back() = ')';
    const FailCase cases[] = {
        {"no column the target can take",
         "",
         "DROP TABLE t_Hostile\nCREATE TABLE t_Hostile (FOther int NULL)\nINSERT INTO t_Hostile VALUES (99)",
         {"--add-missing-columns", "no"},
         "表[t_Hostile]无法完整传输：目标数据库的对应表中没有一个字段能够写入",
         kRefused},
        {"a table the source lacks",
         "UPDATE t_SysBaseImpExp SET FSlave='t_Missing' WHERE FInterID=1",
         "CREATE TABLE t_Missing (FID int NULL)\nINSERT INTO t_Missing VALUES (99)",
         {},
         "表[t_Missing]无法完整传输：无法读取数据库源中该表的数据",
         kRefused},
        {"a conversion error that rolls the transaction back",
         "",
         "DROP TABLE t_Hostile\nCREATE TABLE t_Hostile (" + converting +
             "\nINSERT INTO t_Hostile (FID, FBit) VALUES (99, 1)",
         {"--on-error", "ignore"},
         "该部分已执行的全部语句均已回滚，其数据一条也未保留",
         kRolledBack},
    };
    int number = 0;
    for (const FailCase& c : cases) {
        const std::string source = "SafeFailSource" + std::to_string(++number);
        const std::string target = "SafeFailTarget" + std::to_string(number);
        makeDatabases(source, target, "INSERT INTO t_Hostile (FID, FBit) VALUES (99, 1)");
        execute(
            source,
            "CREATE TABLE t_Next (FID int NULL)\nINSERT INTO t_Next VALUES (5)\n"
            "INSERT INTO t_SysBaseImpExp VALUES (2, '下一项', 't_Next', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0)");
        execute(target, "CREATE TABLE t_Next (FID int NULL)");
        if (!c.source.empty()) execute(source, c.source);
        std::istringstream statements(c.target);
        for (std::string statement; std::getline(statements, statement);) execute(target, statement);
        const std::vector<std::string> before = rows(target, "SELECT * FROM t_Hostile");
        const std::vector<std::string> missingBefore =
            c.source.empty() ? std::vector<std::string>{} : rows(target, "SELECT * FROM t_Missing");

        std::vector<std::string> options = {"--items", "1,2"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Outcome outcome = transfer(source, target, options);
        EXPECT_EQ(outcome.status, 1) << c.what << "\n" << outcome.both();
        EXPECT_EQ(itemLines(outcome.out),
                  (std::vector<std::string>{std::string("刁钻数据") + c.status, std::string("下一项") + kDone}))
            << c.what << "\n"
            << outcome.out;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.what << "\n" << outcome.err;
        EXPECT_EQ(rows(target, "SELECT * FROM t_Hostile"), before) << c.what;
        if (!c.source.empty()) {
            EXPECT_EQ(rows(target, "SELECT * FROM t_Missing"), missingBefore) << c.what;
        }
        EXPECT_EQ(rows(target, "SELECT FID FROM t_Next"), std::vector<std::string>{"5"}) << c.what;
    }
}

// A dry run writes nothing but its archive: a missing or older catalogue
// stays as it is and the run says which catalogue it used; a real run
// names the older catalogue it replaced. The purge at the end deletes the
// component's own temporary files, never a kept archive.
TEST_F(DataSafetyTest, ADryRunLeavesTheCatalogueAndAKeptArchiveOutlivesThePurge) {
    makeDatabases("SafeDrySource", "SafeDryTarget", "");
    execute("SafeDrySource", "DROP TABLE t_SysBaseImpExp");
    const std::string catalogueExists = "SELECT name FROM sysobjects WHERE name='t_SysBaseImpExp'";
    Outcome outcome = transfer("SafeDrySource", "SafeDryTarget", {"--dry-run"});
    EXPECT_NE(outcome.err.find("试运行：数据库源中没有基础资料目录 t_SysBaseImpExp，使用内存中的默认目录（未安装）\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(rows("SafeDrySource", catalogueExists).empty());

    execute("SafeDrySource",
            "CREATE TABLE t_SysBaseImpExp (FInterID int NOT NULL, FName varchar(80) NOT NULL, FMaster varchar(80) NOT "
            "NULL)\n"
            "INSERT INTO t_SysBaseImpExp VALUES (1, '旧项目', 't_Hostile')");
    const std::vector<std::string> older = rows("SafeDrySource", "SELECT * FROM t_SysBaseImpExp");
    outcome = transfer("SafeDrySource", "SafeDryTarget", {"--dry-run"});
    EXPECT_NE(outcome.err.find("试运行：数据库源中的基础资料目录 t_SysBaseImpExp 为旧格式（缺少字段 FMasterIdtKey），"
                               "未作改动，使用内存中的默认目录\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(rows("SafeDrySource", "SELECT * FROM t_SysBaseImpExp"), older);

    outcome = transfer("SafeDrySource", "SafeDryTarget", {});
    EXPECT_NE(outcome.err.find("数据库源中的基础资料目录 t_SysBaseImpExp 为旧格式（缺少字段 FMasterIdtKey），"
                               "已替换为默认目录；被替换的项目：1 旧项目\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(rows("SafeDrySource", "SELECT Count(*) FROM t_SysBaseImpExp"), std::vector<std::string>{"17"});

    execute("SafeDrySource",
            "INSERT INTO t_SysBaseImpExp VALUES (18, '刁钻数据', 't_Hostile', ' ', ' ', 'FID', ' ', ' ', ' ', ' ', ' "
            "', 0)");
    for (const char* name : {"stale~.tmp", "notes.tmp"}) std::ofstream(stateFolder() + name) << "x";
    const std::string archive = stateFolder() + "keep~.tmp";
    outcome = transfer("SafeDrySource", "SafeDryTarget", {"--items", "18", "--archive", archive, "--keep-archive"});
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_TRUE(std::filesystem::exists(stateFolder() + "notes.tmp"));
    EXPECT_FALSE(std::filesystem::exists(stateFolder() + "stale~.tmp"));
}

}  // namespace
}  // namespace orvo::test
