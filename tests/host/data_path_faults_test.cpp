// Faults on the data path of orvobaseie transfer: a server that stops
// answering in the middle of the source's rows, and reals at the edges of
// their range.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/texts.h"
#include "tests/host/host_fixture.h"
#include "tests/support/child_process.h"

namespace orvo::test {
namespace {

constexpr const char* kDone = "\t传输完毕";
// The read failed before anything ran on the target.
constexpr const char* kRefused = "\t未传输：传输前已拒绝，目标数据库未改动";

class DataPathTest : public HostTest {
protected:
    // SOURCE on FROM and TARGET on TO made as account databases that hold
    // TABLE (DEFINITION: its column list) and what the command's fixed
    // batches touch; the source's catalogue is the command's own, plus item
    // 18 for TABLE with the user key KEY.
    void makePair(SandboxProcess& from, const std::string& source, SandboxProcess& to, const std::string& target,
                  const std::string& table, const std::string& definition, const std::string& key) {
        profileDatabase(from, source, "8.0", "0");
        profileDatabase(to, target, "8.0", "0");
        OdbcConnection(from.connectionString(source)).query("CREATE TABLE " + table + " (" + definition + ")");
        OdbcConnection(to.connectionString(target))
            .query("CREATE TABLE " + table + " (" + definition +
                   ")\n"
                   "CREATE TABLE t_SubMessage (FInterID int NOT NULL, FID varchar(10) NULL, FTypeID int NULL)\n"
                   "CREATE TABLE t_Supplier (FItemID int NOT NULL, FStatus int NULL)\n"
                   "CREATE TABLE t_Organization (FItemID int NOT NULL, FStatus int NULL)");
        ASSERT_EQ(run({"catalogue", "--source", from.connectionString(source)}).status, 0);
        OdbcConnection(from.connectionString(source))
            .query(
                "INSERT INTO t_SysBaseImpExp(FInterID,FName,FMaster,FMasterAction,FMasterIdtKey,FMasterUserKey,"
                "FSlave,FSlaveAction,FSlaveIdtKey,FSlaveUserKey,FBaseNeed,FSysFlag) VALUES (18,'数据','" +
                table + "',' ',' ','" + key + "',' ',' ',' ',' ',' ',0)");
    }
};

// The bytes queued on the loopback connections to or from PORT: sent and
// not yet acknowledged, or received and not yet read (/proc/net/tcp).
unsigned long queuedBytes(std::uint16_t port) {
    char hexPort[8];
    std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    unsigned long queued = 0;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (!local.ends_with(hexPort) && !remote.ends_with(hexPort)) continue;
        queued += std::stoul(queues.substr(0, 8), nullptr, 16) + std::stoul(queues.substr(9), nullptr, 16);
    }
    return queued;
}

// The resident memory of PROCESS in kilobytes; nothing once it has ended.
std::optional<long> residentKilobytes(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return std::nullopt;
}

// A server that stops (SIGSTOP) while the source's rows stream to the
// client fails the item after the query timeout, with the timeout's
// message: the command ends with status 1, the target keeps its rows, and
// the client's memory stays near what the rows read so far take. A client
// that runs on past 30 seconds or half a gigabyte is killed and fails the
// test instead of hanging it.
TEST_F(DataPathTest, ASourceStalledWhileItsRowsAreReadEndsTheItemWithinTheTimeout) {
    TempDir data;
    SandboxProcess stalling(data.path(), randomPassword());
    makePair(stalling, "DpStallSource", sandbox(), "DpStallTarget", "t_Stall", "FID int NOT NULL, FName char(30) NULL",
             "FID");
    {
        OdbcConnection source(stalling.connectionString("DpStallSource"));
        source.query("INSERT INTO t_Stall VALUES (1, 'a row of thirty characters ...')");
        for (int doubling = 0; doubling < 18; ++doubling)
            source.query("INSERT INTO t_Stall SELECT FID + (SELECT Max(FID) FROM t_Stall), FName FROM t_Stall");
        ASSERT_EQ(source.query("SELECT Count(*) FROM t_Stall").at(0).at(0), "262144");
    }
    execute("DpStallTarget", "INSERT INTO t_Stall VALUES (5, 'kept')");
    const std::vector<std::string> before = rows("DpStallTarget", "SELECT FID, FName FROM t_Stall");

    ChildProcess client(
        {"/usr/bin/env", "XDG_STATE_HOME=" + (state.path() / "state").string(), buildPath("host/orvobaseie").string(),
         "transfer", "--source", stalling.connectionString("DpStallSource"), "--target",
         connectionString("DpStallTarget"), "--items", "18", "--query-timeout", "3"},
        {}, true);
    client.closeInput();
    // The answers before the rows are a few hundred bytes each and read at
    // once; once the rows stream (10 MB of them), tens of kilobytes to a
    // megabyte stand queued at any moment, as the client takes them.
    const auto started = std::chrono::steady_clock::now();
    while (queuedBytes(stalling.port()) < 32 * 1024 &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kill(stalling.pid(), SIGSTOP), 0);
    const auto stopped = std::chrono::steady_clock::now();
    long peak = 0;
    bool ended = false;
    while (!ended && peak < 512 * 1024 && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(30)) {
        const std::optional<long> resident = residentKilobytes(client.pid());
        ended = !resident;
        peak = std::max(peak, resident.value_or(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int status = ended ? client.wait() : client.stop(SIGKILL, std::chrono::milliseconds(0));
    const std::string out = client.readAll();
    kill(stalling.pid(), SIGCONT);

    EXPECT_TRUE(ended) << "still running after 30 s or with " << peak << " kB resident";
    EXPECT_LT(peak, 256 * 1024) << "kB resident at most";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << out;
    EXPECT_EQ(itemLines(out), std::vector<std::string>{std::string("数据") + kRefused}) << out;
    EXPECT_NE(out.find(engine::texts::kSourceUnreadable), std::string::npos) << out;
    EXPECT_NE(out.find("Timeout expired"), std::string::npos) << out;
    EXPECT_EQ(rows("DpStallTarget", "SELECT FID, FName FROM t_Stall"), before);
}

// The reals of t_Reals at CONNECTIONSTRING ordered by FID and value, read
// by the driver as C floats: their bits.
std::vector<std::uint32_t> realBits(const std::string& connectionString) {
    OdbcConnection connection(connectionString);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::vector<std::uint32_t> bits;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt))) return bits;
    float value = 0;
    SQLLEN indicator = 0;
    SQLCHAR query[] = "SELECT FValue FROM t_Reals ORDER BY FID, FValue";
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, query, SQL_NTS)) &&
        SQL_SUCCEEDED(SQLBindCol(stmt, 1, SQL_C_FLOAT, &value, sizeof value, &indicator)))
        while (SQL_SUCCEEDED(SQLFetch(stmt))) bits.push_back(std::bit_cast<std::uint32_t>(value));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return bits;
}

// Reals at the edges of their range and reals whose shortest digits name
// another double arrive bit for bit, one row a batch and grouped. In append
// mode with the real as the user key, the guard finds the target's largest
// real again (the row is not doubled), and the target's 1 at the source's
// FID of 0.1 does not hide the source's row.
TEST_F(DataPathTest, RealsAtTheirLimitsArriveBitForBit) {
    const std::vector<std::uint32_t> reals = {0x7F7FFFFF, 0xFF7FFFFF, 0x00800000, 0x80800000, 0x00000001,
                                              0x80000001, 0x007FFFFF, 0x3DCCCCCD, 0x60AD78EC, 0x3EAAAAAB};
    const auto literal = [](std::uint32_t bits) {
        char digits[32];
        return std::string(
            digits, std::to_chars(digits, digits + sizeof digits, static_cast<double>(std::bit_cast<float>(bits))).ptr);
    };
    std::string insert;
    for (std::size_t i = 0; i < reals.size(); ++i)
        insert += "INSERT INTO t_Reals VALUES (" + std::to_string(i) + ", " + literal(reals[i]) + ")\n";
    struct ModeCase {
        const char* name;
        std::vector<std::string> options;
        std::string key;
        std::string targetRows;
        std::vector<std::uint32_t> arrived;  // the target's reals afterwards, by FID and value
    };
    std::vector<std::uint32_t> guarded = reals;
    guarded.insert(guarded.begin() + 8, 0x3F800000);
    const ModeCase cases[] = {
        {"OneRow", {"--rows-per-batch", "1"}, "FID", "INSERT INTO t_Reals VALUES (3, 1)", reals},
        {"Grouped", {}, "FID", "INSERT INTO t_Reals VALUES (3, 1)", reals},
        {"Guarded",
         {"--mode", "append"},
         "FValue",
         "INSERT INTO t_Reals VALUES (0, " + literal(reals[0]) + ")\nINSERT INTO t_Reals VALUES (7, 1)",
         guarded},
    };
    for (const ModeCase& c : cases) {
        const std::string source = std::string("DpReals") + c.name + "Source";
        const std::string target = std::string("DpReals") + c.name + "Target";
        makePair(sandbox(), source, sandbox(), target, "t_Reals", "FID int NOT NULL, FValue real NULL", c.key);
        execute(source, insert);
        execute(target, c.targetRows);
        ASSERT_EQ(realBits(connectionString(source)), reals) << c.name;
        std::vector<std::string> args = {
            "transfer", "--source", connectionString(source), "--target", connectionString(target), "--items", "18"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << c.name << "\n" << outcome.both();
        EXPECT_EQ(itemLines(outcome.out), std::vector<std::string>{std::string("数据") + kDone}) << c.name;
        EXPECT_EQ(realBits(connectionString(target)), c.arrived) << c.name;
    }
}

}  // namespace
}  // namespace orvo::test
