// orvobaseie transfer against catalogue rows, leftovers and servers that a
// careless or hostile hand has prepared: odd table names, texts that would
// be statements, a stale item script, counters that cannot be raised, a
// catalogue beyond the component's limits, and servers that never answer.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/app_folder_lock.h"
#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"

namespace orvo::test {
namespace {

constexpr const char* kDone = "\t传输完毕";
// An item refused before anything ran, and one rolled back whole.
constexpr const char* kRefused = "\t未传输：传输前已拒绝，目标数据库未改动";
constexpr const char* kRolledBack = "\t错误发生，传输中止，已全部回滚，目标数据库未改动";

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

struct Item {
    int id;
    std::string name;
    std::string master;
    std::string action = " ";
    std::string idtKey = " ";
    std::string userKey = "FID";
    std::string slave = " ";
    std::string slaveAction = " ";
    std::string slaveIdtKey = " ";
};

class HostileTest : public HostTest {
protected:
    // SOURCE and TARGET made afresh, the source's default catalogue installed
    // by the command itself, then ITEMS added as user items.
    void prepare(const std::string& source, const std::string& target, const std::vector<Item>& items) {
        load(source, AccountSet::Source);
        load(target, AccountSet::Target);
        ASSERT_EQ(run({"catalogue", "--source", connectionString(source)}).status, 0);
        setItems(source, items);
    }
    static void setItems(const std::string& source, const std::vector<Item>& items) {
        std::string statements = "DELETE FROM t_SysBaseImpExp WHERE FInterID>17\n";
        for (const Item& item : items)
            statements +=
                "INSERT INTO t_SysBaseImpExp(FInterID,FName,FMaster,FMasterAction,FMasterIdtKey,"
                "FMasterUserKey,FSlave,FSlaveAction,FSlaveIdtKey,FSlaveUserKey,FBaseNeed,FSysFlag) VALUES (" +
                std::to_string(item.id) + "," + quoted(item.name) + "," + quoted(item.master) + "," +
                quoted(item.action) + "," + quoted(item.idtKey) + "," + quoted(item.userKey) + "," +
                quoted(item.slave) + "," + quoted(item.slaveAction) + "," + quoted(item.slaveIdtKey) + ",' ',' ',0)\n";
        execute(source, statements);
    }
    Outcome transfer(const std::string& source, const std::string& target, const std::string& items,
                     const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {
            "transfer", "--source", connectionString(source), "--target", connectionString(target), "--items", items};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
};

// Bracketed names (with a quote, a doubled "]", a blank, Chinese) and an
// owner-qualified name transfer exactly: the target's table ends as the
// source's, and the counter row carries the table's own name.
TEST_F(HostileTest, BracketedQuotedAndOwnerQualifiedNamesTransferExactly) {
    const std::vector<std::string> tables = {"[t_Cur'rency]", "[t_Cur]]x]", "[币别 表]"};
    load("HoNamesSource", AccountSet::Source);
    load("HoNamesTarget", AccountSet::Target);
    ASSERT_EQ(run({"catalogue", "--source", connectionString("HoNamesSource")}).status, 0);
    std::vector<Item> items;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::string& table = tables[i];
        for (const char* database : {"HoNamesSource", "HoNamesTarget"})
            execute(database, "CREATE TABLE " + table + " (FID int NOT NULL PRIMARY KEY, FName varchar(20) NULL)");
        execute("HoNamesSource", "INSERT INTO " + table + " VALUES (1,'a''1')\nINSERT INTO " + table +
                                     " VALUES (7,NULL)\nINSERT INTO " + table + " VALUES (12,'c')");
        execute("HoNamesTarget", "INSERT INTO " + table + " VALUES (99,'old')");
        items.push_back({18 + static_cast<int>(i), "名称" + std::to_string(i), table, " ", "FID"});
    }
    items.push_back({21, "带所有者", "dbo.t_Currency", "FCurrencyID>1", "FCurrencyID", "FNumber"});
    setItems("HoNamesSource", items);

    const Outcome outcome = transfer("HoNamesSource", "HoNamesTarget", "18,19,20,21");
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    EXPECT_EQ(itemLines(outcome.out, kDone).size(), 4u) << outcome.out;
    for (const std::string& table : tables)
        EXPECT_EQ(rows("HoNamesTarget", "SELECT FID, FName FROM " + table + " ORDER BY FID"),
                  (std::vector<std::string>{"1|a'1", "7| ", "12|c"}))
            << table;
    EXPECT_EQ(rows("HoNamesTarget", "SELECT * FROM t_Currency WHERE FCurrencyID>1 ORDER BY FCurrencyID"),
              rows("HoNamesSource", "SELECT * FROM t_Currency WHERE FCurrencyID>1 ORDER BY FCurrencyID"));
    EXPECT_EQ(rows("HoNamesTarget",
                   "SELECT FName, FNext FROM t_Identity WHERE FName IN "
                   "('t_Cur''rency', 't_Cur]x', '币别 表') ORDER BY FName"),
              (std::vector<std::string>{"t_Cur'rency|13", "t_Cur]x|13", "币别 表|13"}));
}

// Every way of smuggling a statement through the catalogue is refused
// before anything runs: the message names the item and the column, the
// command exits 1, and neither database changes (the canary tables keep
// their row, the fixed batches have not run).
TEST_F(HostileTest, SmugglingCatalogueRowsAreRefusedBeforeAnythingRuns) {
    prepare("HoSmuggleSource", "HoSmuggleTarget", {});
    for (const char* database : {"HoSmuggleSource", "HoSmuggleTarget"})
        execute(database,
                "CREATE TABLE canary (FID int NULL)\nINSERT INTO canary VALUES (1)\n"
                "UPDATE t_Supplier SET FStatus=NULL");
    const std::vector<std::string> sourceBefore = snapshot("HoSmuggleSource");
    const std::vector<std::string> targetBefore = snapshot("HoSmuggleTarget");
    struct Case {
        Item item;
        const char* says;
    };
    const Case cases[] = {
        {{18, "坏表名", "t_Currency;DELETE canary"}, "的字段FMaster不是合法的表名：t_Currency;DELETE canary"},
        {{18, "坏计数键", "t_Currency", " ", "FCurrencyID),0) FROM t_Currency DELETE canary --"},
         "的字段FMasterIdtKey不是合法的字段名：FCurrencyID),0) FROM t_Currency DELETE canary --"},
        {{18, "坏条件", "t_Currency", "FCurrencyID>1;DELETE canary"},
         "的字段FMasterAction不是单一的筛选条件（含有语句分隔符 ;）：FCurrencyID>1;DELETE canary"},
        {{18, "坏条件", "t_Currency", "FCurrencyID>1 DELETE canary"},
         "的字段FMasterAction不是单一的筛选条件（含有语句关键字 DELETE）：FCurrencyID>1 DELETE canary"},
        {{18, "坏条件", "t_Currency", "FCurrencyID IN (1,2"},
         "的字段FMasterAction不是单一的筛选条件（圆括号不配对）：FCurrencyID IN (1,2"},
        {{18, "坏从表", "t_Currency", " ", " ", "FNumber", "t_Item,canary]"}, "的字段FSlave不是合法的表名：canary]"},
        {{18, "坏从表条件", "t_Currency", " ", " ", "FNumber", "t_Item", "FItemClassID=8 --"},
         "的字段FSlaveAction不是单一的筛选条件（含有注释）：FItemClassID=8 --"},
    };
    for (const Case& c : cases) {
        setItems("HoSmuggleSource", {c.item});
        const Outcome outcome = transfer("HoSmuggleSource", "HoSmuggleTarget", "10,18", {"--mode", "append"});
        EXPECT_EQ(outcome.status, 1) << outcome.both();
        EXPECT_NE(outcome.err.find("基础资料[" + c.item.name + "]（FInterID 18）" + c.says +
                                   "\n为保护数据，本次传输未执行任何操作，两个数据库均未改动。"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(itemLines(outcome.out, kRefused), std::vector<std::string>{c.item.name + kRefused}) << outcome.out;
        EXPECT_TRUE(itemLines(outcome.out, kDone).empty()) << outcome.out;
        for (const char* database : {"HoSmuggleSource", "HoSmuggleTarget"})
            EXPECT_EQ(rows(database, "SELECT FID FROM canary"), std::vector<std::string>{"1"}) << c.item.master;
    }
    EXPECT_EQ(snapshot("HoSmuggleSource"), sourceBefore);
    EXPECT_EQ(snapshot("HoSmuggleTarget"), targetBefore);
}

// An item name that climbs out of the state folder still names a script
// inside it: where "../escape~.tmp" would lie a folder stands, and the item
// transfers all the same.
TEST_F(HostileTest, ItemScriptsStayInsideTheStateFolder) {
    prepare("HoEscapeSource", "HoEscapeTarget",
            {{18, "../escape", "t_Currency", "FCurrencyID>1", "FCurrencyID", "FNumber"}});
    std::filesystem::create_directories(stateFolder() + "../escape~.tmp");
    const Outcome outcome = transfer("HoEscapeSource", "HoEscapeTarget", "18");
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    EXPECT_EQ(itemLines(outcome.out, kDone), std::vector<std::string>{std::string("../escape") + kDone});
    EXPECT_EQ(rows("HoEscapeTarget", "SELECT * FROM t_Currency WHERE FCurrencyID>1 ORDER BY FCurrencyID"),
              rows("HoEscapeSource", "SELECT * FROM t_Currency WHERE FCurrencyID>1 ORDER BY FCurrencyID"));
}

// What a run killed in the middle of an item leaves behind (its item script,
// here with a row the source no longer has) is never run again: the next
// run in append mode gives the source's current data, and the leftover is
// gone.
TEST_F(HostileTest, AKilledRunsItemScriptIsNotReplayed) {
    prepare("HoStaleSource", "HoStaleTarget", {});
    std::filesystem::create_directories(stateFolder());
    {
        std::ofstream stale(stateFolder() + "币别信息~.tmp", std::ios::binary);
        stale << "\r\nSET IDENTITY_INSERT t_Currency ON\r\nGo\r\n"
                 "Insert into t_Currency(FCurrencyID,FNumber,FName,FExchangeRate,FScale,FDeleted)\r\n"
                 "VALUES (77,'OLD','旧币别',1,2,0)\r\nGo\r\n";
        std::ofstream(stateFolder() + "其他项目~.tmp", std::ios::binary) << "Go\r\n";
    }
    const Outcome outcome = transfer("HoStaleSource", "HoStaleTarget", "10", {"--mode", "append"});
    EXPECT_EQ(outcome.status, 0) << outcome.both();
    EXPECT_EQ(itemLines(outcome.out, kDone), std::vector<std::string>{std::string("币别信息") + kDone});
    EXPECT_TRUE(rows("HoStaleTarget", "SELECT FNumber FROM t_Currency WHERE FCurrencyID=77").empty());
    for (const std::string& number : rows("HoStaleSource", "SELECT FNumber FROM t_Currency WHERE FCurrencyID>1"))
        EXPECT_EQ(rows("HoStaleTarget", "SELECT FNumber FROM t_Currency WHERE FNumber='" + number + "'").size(), 1u)
            << number;
    EXPECT_FALSE(std::filesystem::exists(stateFolder() + "币别信息~.tmp"));
    EXPECT_FALSE(std::filesystem::exists(stateFolder() + "其他项目~.tmp"));
}

// The counters are raised inside the item's transaction: when one cannot
// be raised, the item's rows are taken back with it, and the item fails.
TEST_F(HostileTest, ACounterThatCannotBeRaisedTakesTheItemBack) {
    prepare("HoCounterSource", "HoCounterTarget",
            {{18, "计数失败", "t_Currency", "FCurrencyID>1", "FNoSuchColumn", "FNumber"}});
    const std::vector<std::string> before = rows("HoCounterTarget", "SELECT * FROM t_Currency ORDER BY FCurrencyID");
    ASSERT_NE(before, rows("HoCounterSource", "SELECT * FROM t_Currency ORDER BY FCurrencyID"));
    const Outcome outcome = transfer("HoCounterSource", "HoCounterTarget", "18");
    EXPECT_EQ(outcome.status, 1) << outcome.both();
    EXPECT_EQ(itemLines(outcome.out, kRolledBack), std::vector<std::string>{std::string("计数失败") + kRolledBack});
    EXPECT_NE(outcome.err.find("系统在执行[Select Isnull(Max(FNoSuchColumn),0)+1 as FIdtSeed From t_Currency]"
                               "时发生错误！"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(rows("HoCounterTarget", "SELECT * FROM t_Currency ORDER BY FCurrencyID"), before);
}

// A catalogue that BaseItems cannot hold whole is refused with its reason
// and nothing runs.
TEST_F(HostileTest, CataloguesBeyondTheLimitsAreRefused) {
    prepare("HoLimitSource", "HoLimitTarget", {{32768, "过大编号", "t_Currency"}});
    Outcome outcome = transfer("HoLimitSource", "HoLimitTarget", "10");
    EXPECT_EQ(outcome.status, 1) << outcome.both();
    EXPECT_NE(outcome.err.find("基础资料目录 t_SysBaseImpExp 超出本组件的限制：FInterID 为 32768 的行超出 -32768 至 "
                               "32767 的范围。为避免传输错误的基础资料，目录未被载入，请先修正该表。"),
              std::string::npos)
        << outcome.err;
    EXPECT_TRUE(itemLines(outcome.out, kDone).empty());

    execute("HoLimitSource",
            "DELETE FROM t_SysBaseImpExp WHERE FInterID>17\n"
            "CREATE TABLE digits (d int NOT NULL)\n"
            "INSERT INTO digits VALUES (0)\nINSERT INTO digits VALUES (1)\nINSERT INTO digits VALUES (2)\n"
            "INSERT INTO digits VALUES (3)\nINSERT INTO digits VALUES (4)\nINSERT INTO digits VALUES (5)\n"
            "INSERT INTO digits VALUES (6)\nINSERT INTO digits VALUES (7)\nINSERT INTO digits VALUES (8)\n"
            "INSERT INTO digits VALUES (9)\n"
            "INSERT INTO t_SysBaseImpExp(FInterID,FName,FMaster,FSysFlag) "
            "SELECT 18+a.d+10*b.d+100*c.d+1000*e.d+10000*f.d,'x','t_Currency',0 "
            "FROM digits a, digits b, digits c, digits e, digits f "
            "WHERE 18+a.d+10*b.d+100*c.d+1000*e.d+10000*f.d<=32768");
    outcome = run({"catalogue", "--source", connectionString("HoLimitSource")});
    EXPECT_EQ(outcome.status, 1) << outcome.both();
    EXPECT_NE(outcome.err.find("超出本组件的限制：共有 32768 行，最多只能有 32767 行。"), std::string::npos)
        << outcome.err;
}

// A port on which the kernel completes every connection but nobody ever
// answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listener");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A server that never answers the login (one that accepts and stays
// silent, one stopped with SIGSTOP) ends the command within the login
// timeout: the connection is refused (status 2), nothing runs, the folder
// lock is free again.
TEST_F(HostileTest, ASilentServerEndsTheLoginWithinTheTimeout) {
    const SilentListener silent;
    TempDir data;
    SandboxProcess stopped(data.path(), randomPassword());
    loadAccountSet(stopped, "HoStoppedTarget", AccountSet::Target);
    ASSERT_EQ(kill(stopped.pid(), SIGSTOP), 0);
    for (const std::string& target :
         {"Driver={SQL Server};Server=127.0.0.1," + std::to_string(silent.port()) + ";Database=x;Uid=sa;Pwd=x",
          stopped.connectionString("HoStoppedTarget")}) {
        const Outcome outcome = run({"transfer", "--source", connectionString(sharedSource()), "--target", target,
                                     "--items", "10", "--login-timeout", "2", "--query-timeout", "2"});
        EXPECT_EQ(outcome.status, 2) << outcome.both();
        EXPECT_TRUE(itemLines(outcome.out, kDone).empty());
        EXPECT_TRUE(AppFolderLock(stateFolder()).held());
    }
    kill(stopped.pid(), SIGCONT);
}

// A server stopped in the middle of an item (while the command waits for
// an answer about a missing column) fails that item when its batches time
// out: the command ends with status 1, the item is rolled back (the target
// keeps its rows once the server runs again), and the folder lock is free.
TEST_F(HostileTest, AServerStoppedMidItemFailsTheItemWithinTheTimeout) {
    TempDir data;
    SandboxProcess stopped(data.path(), randomPassword());
    loadAccountSet(stopped, "HoMidTarget", AccountSet::Target);
    OdbcConnection(stopped.connectionString("HoMidTarget"))
        .run(
            "DROP TABLE t_Exp\n"
            "CREATE TABLE t_Exp (FItemID int IDENTITY(1, 1) NOT NULL, FNumber varchar(80) NOT NULL, "
            "FName varchar(255) NOT NULL, CONSTRAINT PK_t_Exp PRIMARY KEY (FItemID))\n"
            "SET IDENTITY_INSERT t_Exp ON\nINSERT INTO t_Exp (FItemID, FNumber, FName) VALUES (5, 'K', 'kept')");
    const std::string errors = (state.path() / "mid-stderr.txt").string();
    ChildProcess process({"/usr/bin/env",
                          "XDG_STATE_HOME=" + (state.path() / "state").string(),
                          "/bin/sh",
                          "-c",
                          "err=$1; shift; exec \"$@\" 2>\"$err\"",
                          "sh",
                          errors,
                          buildPath("host/orvobaseie").string(),
                          "transfer",
                          "--source",
                          connectionString(sharedSource()),
                          "--target",
                          stopped.connectionString("HoMidTarget"),
                          "--items",
                          "11",
                          "--add-missing-columns",
                          "ask",
                          "--login-timeout",
                          "2",
                          "--query-timeout",
                          "2"});
    const auto asked = [&] {
        std::ifstream in(errors, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        return text.find("在目标数据库中的对应表中并不存在！") != std::string::npos;
    };
    for (int i = 0; i < 600 && !asked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(asked());
    ASSERT_EQ(kill(stopped.pid(), SIGSTOP), 0);
    process.write("c\n");
    process.closeInput();
    const std::string out = process.readAll();
    const int status = process.wait();
    kill(stopped.pid(), SIGCONT);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
    EXPECT_EQ(itemLines(out, kRefused), std::vector<std::string>{std::string("备注资料") + kRefused}) << out;
    EXPECT_TRUE(AppFolderLock(stateFolder()).held());
    EXPECT_EQ(OdbcConnection(stopped.connectionString("HoMidTarget")).query("SELECT FItemID, FName FROM t_Exp"),
              (std::vector<std::vector<std::optional<std::string>>>{{"5", "kept"}}));
}

}  // namespace
}  // namespace orvo::test
