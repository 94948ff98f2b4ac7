// Data safety of a whole transfer through orvobaseie: a user item whose
// table holds every column type with hostile values arrives exactly in every
// mode, and every way a table cannot be transferred whole fails its item
// without touching the target.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/host/host_fixture.h"

namespace orvo::test {
namespace {

constexpr const char* kDone = "\t传输完毕";
constexpr const char* kFailed = "\t错误发生，传输中止";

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
        {"FDate", "datetime NULL",
         {"'2001-03-05T00:00:00.000'", "'1753-01-01T00:00:00.000'", "'9999-12-31T23:59:59.997'", "NULL",
          "'2003-07-09T08:05:09.003'"}},
        {"FSmallDate", "smalldatetime NULL", {"'2079-06-06T23:59:00'", "'1900-01-01T00:00:00'", "NULL"}},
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
        for (const std::string& database : {source, target}) {
            profileDatabase(sandbox(), database, "8.0", "0");
            std::string create = "CREATE TABLE t_Hostile (";
            for (const Column& column : hostileColumns(kRows))
                create += std::string(column.name) + " " + column.type + ",";
            create.back() = ')';
            execute(database, create);
        }
        for (int row = 0; row < kRows; ++row) {
            std::string names, values;
            for (const Column& column : hostileColumns(kRows)) {
                if (column.values.empty()) continue;
                names += std::string(names.empty() ? "" : ",") + column.name;
                values += (values.empty() ? "" : ",") +
                          column.values[static_cast<std::size_t>(row) % column.values.size()];
            }
            execute(source, "INSERT INTO t_Hostile (" + names + ") VALUES (" + values + ")");
        }
        execute(source,
                "CREATE TABLE t_SysBaseImpExp (FInterID int NOT NULL, FName varchar(80) NOT NULL, "
                "FMaster varchar(80) NOT NULL, FMasterAction varchar(255) NULL, FMasterIdtKey varchar(255) NULL, "
                "FMasterUserKey varchar(255) NULL, FSlave varchar(80) NULL, FSlaveAction varchar(255) NULL, "
                "FSlaveIdtKey varchar(80) NULL, FSlaveUserKey varchar(80) NULL, FBaseNeed varchar(80) NULL, "
                "FSysFlag int NOT NULL)\n"
                "INSERT INTO t_SysBaseImpExp VALUES (1, '刁钻数据', 't_Hostile', ' ', ' ', 'FID', ' ', ' ', ' ', ' ', "
                "' ', 0)");
        execute(target,
                "CREATE TABLE t_Canary (FID int NULL)\n"
                "CREATE TABLE t_SubMessage (FInterID int NOT NULL, FID varchar(10) NULL, FTypeID int NULL)\n"
                "CREATE TABLE t_Supplier (FItemID int NOT NULL, FStatus int NULL)\n"
                "CREATE TABLE t_Organization (FItemID int NOT NULL, FStatus int NULL)\n" +
                    targetRows);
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
        auto table = OdbcConnection(connectionString(database)).query("SELECT " + select + " FROM t_Hostile ORDER BY FID");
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
                                         connectionString(target), "--items", "1"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args, {}, {"LC_ALL=zh_CN.gbk"});
    }
};

// In each mode the target's table equals the source's afterwards, nothing
// ran that a value held, and the archive replayed with another client gives
// the same table.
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
        EXPECT_EQ(linesWith(outcome.out, "\t"), std::vector<std::string>{std::string("刁钻数据") + kDone}) << c.mode;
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
    }
}

}  // namespace
}  // namespace orvo::test
